// A network of the calling thread's own: a fresh network namespace in
// which only the loopback is up. Tests use it for network failures (no
// route, echo requests ignored) without touching the machine's network.
#pragma once

namespace testsupport {

// Moves the calling thread (only it) into the private network; false when
// the system does not allow it (no root, no namespaces). The thread stays
// there until it ends, so run this on a thread of the test's own.
bool EnterPrivateNetwork();

// In the private network: the loopback stops answering echo requests
// (IPv4 only). False when that cannot be set.
bool IgnoreEchoRequests();

} // namespace testsupport
