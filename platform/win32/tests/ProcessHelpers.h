// Helpers for the tests that need a second process.
#pragma once

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace win32::test {

// Runs `body` in a forked child and returns its exit code (the body's
// result), or -1 when the child did not exit normally.
inline pid_t StartChild(const std::function<int()>& body)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

inline int JoinChild(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

inline int RunChild(const std::function<int()>& body)
{
    return JoinChild(StartChild(body));
}

// A name no other test run uses.
inline std::u16string UniqueName(const char* stem)
{
    static int counter = 0;
    std::string text = std::string("ringsift-test-") + stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    return std::u16string(text.begin(), text.end());
}

} // namespace win32::test
