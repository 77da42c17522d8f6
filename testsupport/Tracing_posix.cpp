/*
 * Finds out whether ptrace is permitted by trying it on a forked child that only sleeps, then
 * kills and reaps the child and words any refusal.
 */
#include "testsupport/Tracing.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string TracingRefused()
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("no child to trace: ") + std::strerror(errno);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const bool seized = ::ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0;
    // Saved at once, because kill and waitpid below can overwrite errno before the message is
    // built.
    const int error = errno;
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, __WALL) < 0 && errno == EINTR) {
    }
    if (seized)
        return {};
    std::string scope = "none";
    std::ifstream("/proc/sys/kernel/yama/ptrace_scope") >> scope;
    return std::string("tracing is refused here (") + std::strerror(error) + ", Yama ptrace_scope " + scope + ")";
}

} // namespace testsupport
