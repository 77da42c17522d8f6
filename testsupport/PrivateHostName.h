// A host name of the calling thread's own: a fresh UTS namespace, so that
// tests can give the machine a name without renaming it.
#pragma once

#include <string>

namespace testsupport {

// Moves the calling thread (only it) into a namespace of its own with that
// host name; false when the system does not allow it (no root, no
// namespaces). The thread stays there until it ends, so run this on a
// thread of the test's own.
bool EnterPrivateHostName(const std::string& name);

} // namespace testsupport
