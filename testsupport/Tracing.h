// Whether this process may debug its children here: a container or the
// Yama module may refuse ptrace.
#pragma once

#include <string>

namespace testsupport {

// Why tracing a child is refused here, or empty when it is allowed.
std::string TracingRefused();

} // namespace testsupport
