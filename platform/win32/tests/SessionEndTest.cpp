// A session's end: the first SIGTERM or SIGHUP reaches the asking thread's
// queue as WM_ENDSESSION, a second one ends the process.

#include "win32/SessionEnd.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>

namespace {

TEST(SessionEnd, TheFirstSignalIsAMessageTheSecondEndsTheProcess)
{
    for (const int first : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(first);
        int told[2];
        ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
        const pid_t child = win32::test::StartChild([&] {
            close(told[0]);
            if (!win32::PostSessionEndTo(win32::GetCurrentThreadId()))
                return 1;
            std::raise(first);
            win32::MSG msg;
            if (win32::GetMessageW(&msg, nullptr, 0, 0) <= 0 || msg.message != win32::WM_ENDSESSION ||
                msg.wParam != win32::TRUE)
                return 2;
            const char byte = 1;
            if (write(told[1], &byte, 1) != 1)
                return 3;
            // The close under way: the next signal does not wait for it.
            std::raise(SIGTERM);
            return 4;
        });
        close(told[1]);
        char byte = 0;
        EXPECT_EQ(read(told[0], &byte, 1), 1) << "no WM_ENDSESSION after the first signal";
        close(told[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal");
    }
}

} // namespace
