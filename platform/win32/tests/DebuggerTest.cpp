// Debugging a child process: the events of attaching, of its threads, of
// breakpoints and faults, of its end, and letting go of it.
#include "win32/Debugger.h"

#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/Pipe.h"
#include "win32/Process.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"

#include "testsupport/TempFolder.h"
#include "testsupport/Tracing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>

using namespace win32;

// Two steps are needed because ## does not expand its operands. RINGSIFT_WIDEN expands the program
// macro first and RINGSIFT_WIDEN2 then puts the u before the string; in one step the result would
// be the unknown name uRINGSIFT_DEBUGGEE_PROGRAM.
#define RINGSIFT_WIDEN2(text) u##text
#define RINGSIFT_WIDEN(text) RINGSIFT_WIDEN2(text)

namespace {

// Gives each test its own debuggee with pipes as standard input and output. Tell sends a command
// byte and Answer reads the reply, which shows whether the process runs or is held. Next, Continue
// and Attach are the debugger's side. They must run on the thread that attached, since debugging
// belongs to that thread.
class DebuggerTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        if (const std::string reason = testsupport::TracingRefused(); !reason.empty())
            GTEST_SKIP() << reason;
        HANDLE childInput, childOutput;
        ASSERT_TRUE(CreatePipe(&childInput, &input_, nullptr, 0));
        ASSERT_TRUE(CreatePipe(&output_, &childOutput, nullptr, 0));
        STARTUPINFOW info{};
        info.cb = sizeof info;
        info.dwFlags = STARTF_USESTDHANDLES;
        info.hStdInput = childInput;
        info.hStdOutput = childOutput;
        // CreateProcessW takes a writable command line, so it gets a string of its own and not the
        // literal.
        std::u16string commandLine = RINGSIFT_WIDEN(RINGSIFT_DEBUGGEE_PROGRAM);
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &info,
                                   &process_));
        // The child's ends are closed here so that the pipe breaks when the child ends. With a
        // write end still open in this process, Answer would wait out its full time.
        CloseHandle(childInput);
        CloseHandle(childOutput);
        pid_ = process_.dwProcessId;
        // The first reply proves that the program has reached its command loop, and so has already
        // reset SIGUSR1, before a test attaches.
        Tell('p');
        ASSERT_EQ(Answer(), 'P');
    }

    void TearDown() override
    {
        // Lets go first, so that a process held at an event is no longer under the debugger when
        // it is terminated. The result is ignored because many tests have already let go or seen
        // the process end.
        DebugActiveProcessStop(pid_);
        // googletest runs TearDown even after SetUp skipped or failed, when there may be no
        // process.
        if (process_.hProcess) {
            TerminateProcess(process_.hProcess, 1);
            // Its descriptors are closed once the handle is signalled, before
            // the folder's leak check.
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        CloseHandle(input_);
        CloseHandle(output_);
    }

    // Sends any byte, not just a command letter: the exit code after x goes this way too. A failed
    // ASSERT leaves only this function, not the test.
    void Tell(char command)
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(input_, &command, 1, &written, nullptr));
    }

    // The debuggee's next answer, or 0 when none comes in time.
    char Answer(int milliseconds = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        DWORD available = 0;
        // Polls because a plain ReadFile would block for good on a process that is held. The loop
        // also ends when the peek fails, as it does on a broken pipe.
        while (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) && available == 0
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        char answer = 0;
        DWORD n = 0;
        if (available == 0 || !ReadFile(output_, &answer, 1, &n, nullptr))
            return 0;
        return answer;
    }

    // Leaves the process held at the event, so the caller has to continue it or let go. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    DEBUG_EVENT Next()
    {
        DEBUG_EVENT event{};
        EXPECT_TRUE(WaitForDebugEvent(&event, 5000)) << GetLastError();
        EXPECT_EQ(event.dwProcessId, pid_);
        return event;
    }

    // DBG_CONTINUE swallows the exception; DBG_EXCEPTION_NOT_HANDLED passes it back to the
    // process.
    void Continue(const DEBUG_EVENT& event, DWORD status = DBG_CONTINUE)
    {
        EXPECT_TRUE(ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status)) << GetLastError();
    }

    // For events whose details can be checked while the process already runs on.
    DEBUG_EVENT NextContinued()
    {
        const DEBUG_EVENT event = Next();
        Continue(event);
        return event;
    }

    // Attaches and takes the three events of attaching to a one-thread
    // process.
    void Attach()
    {
        ASSERT_TRUE(DebugActiveProcess(pid_)) << GetLastError();
        const DEBUG_EVENT created = NextContinued();
        ASSERT_EQ(created.dwDebugEventCode, CREATE_PROCESS_DEBUG_EVENT);
        // The event brings two open handles that are the receiver's to close.
        CloseHandle(created.u.CreateProcessInfo.hProcess);
        CloseHandle(created.u.CreateProcessInfo.hThread);
        // The break-in comes last, and once it is continued the process runs freely.
        ASSERT_EQ(NextContinued().dwDebugEventCode, EXCEPTION_DEBUG_EVENT);
    }

    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    PROCESS_INFORMATION process_{};
    DWORD pid_ = 0;
};

TEST_F(DebuggerTest, AttachingReportsTheProcessItsThreadsAndABreakIn)
{
    Tell('t');
    ASSERT_EQ(Answer(), 'T');
    ASSERT_TRUE(DebugActiveProcess(pid_)) << GetLastError();

    const DEBUG_EVENT created = NextContinued();
    ASSERT_EQ(created.dwDebugEventCode, CREATE_PROCESS_DEBUG_EVENT);
    // On Linux the main thread's id equals the process id; other tests here rely on this too.
    EXPECT_EQ(created.dwThreadId, pid_);
    const CREATE_PROCESS_DEBUG_INFO& info = created.u.CreateProcessInfo;
    EXPECT_EQ(GetProcessId(info.hProcess), pid_);
    // A wait of 0 that times out shows that the handle is usable and the thread has not ended.
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));

    const DEBUG_EVENT thread = NextContinued();
    EXPECT_EQ(thread.dwDebugEventCode, CREATE_THREAD_DEBUG_EVENT);
    EXPECT_NE(thread.dwThreadId, pid_);

    const DEBUG_EVENT breakIn = NextContinued();
    EXPECT_EQ(breakIn.dwDebugEventCode, EXCEPTION_DEBUG_EVENT);
    EXPECT_EQ(breakIn.u.Exception.ExceptionRecord.ExceptionCode, EXCEPTION_BREAKPOINT);
    EXPECT_EQ(breakIn.u.Exception.dwFirstChance, 1u);

    // Nothing more happens until the process does something.
    DEBUG_EVENT none{};
    EXPECT_FALSE(WaitForDebugEvent(&none, 50));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    Tell('p');
    EXPECT_EQ(Answer(), 'P');
}

TEST_F(DebuggerTest, LaterThreadsAreReportedAsTheyStartAndEnd)
{
    Attach();
    for (int round = 0; round < 2; ++round) {
        Tell('t');
        const DEBUG_EVENT started = NextContinued();
        EXPECT_EQ(started.dwDebugEventCode, CREATE_THREAD_DEBUG_EVENT);
        EXPECT_NE(started.dwThreadId, pid_);
        EXPECT_EQ(Answer(), 'T');
        Tell('j');
        // The debuggee sends J only after join returns, so the end of the thread must be taken and
        // continued before the answer is read.
        const DEBUG_EVENT ended = NextContinued();
        EXPECT_EQ(ended.dwDebugEventCode, EXIT_THREAD_DEBUG_EVENT);
        EXPECT_EQ(ended.dwThreadId, started.dwThreadId);
        EXPECT_EQ(ended.u.ExitThread.dwExitCode, 0u);
        EXPECT_EQ(Answer(), 'J');
    }
}

TEST_F(DebuggerTest, ABreakpointContinuedRunsOn)
{
    Attach();
    Tell('b');
    // Next and not NextContinued, because the test has to see the process held before it goes on.
    const DEBUG_EVENT event = Next();
    ASSERT_EQ(event.dwDebugEventCode, EXCEPTION_DEBUG_EVENT);
    EXPECT_EQ(event.dwThreadId, pid_);
    EXPECT_EQ(event.u.Exception.ExceptionRecord.ExceptionCode, EXCEPTION_BREAKPOINT);
    EXPECT_NE(event.u.Exception.ExceptionRecord.ExceptionAddress, nullptr);
    // Held until continued.
    EXPECT_EQ(Answer(100), 0);
    // Continuing drops the SIGTRAP. Passed back, its default action would end the process and B
    // would never come.
    Continue(event);
    EXPECT_EQ(Answer(), 'B');
}

TEST_F(DebuggerTest, AFaultPassedBackEndsTheProcess)
{
    Attach();
    Tell('s');
    const DEBUG_EVENT fault = Next();
    ASSERT_EQ(fault.dwDebugEventCode, EXCEPTION_DEBUG_EVENT);
    const EXCEPTION_RECORD& record = fault.u.Exception.ExceptionRecord;
    EXPECT_EQ(record.ExceptionCode, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(record.NumberParameters, 2u);
    // The second parameter is the address that was accessed.
    EXPECT_EQ(record.ExceptionInformation[1], 0u); // the null pointer
    // The debuggee has set the default action for SIGSEGV, so passing the fault back ends it.
    // DBG_CONTINUE would run the same write again and fault again.
    Continue(fault, DBG_EXCEPTION_NOT_HANDLED);

    const DEBUG_EVENT end = NextContinued();
    EXPECT_EQ(end.dwDebugEventCode, EXIT_PROCESS_DEBUG_EVENT);
    // An end by signal is reported as 128 plus its number, so SIGSEGV, 11, gives 139.
    EXPECT_EQ(end.u.ExitProcess.dwExitCode, 128u + SIGSEGV);
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process_.hProcess, &code));
    EXPECT_EQ(code, 128u + SIGSEGV);
}

TEST_F(DebuggerTest, TheExitIsReportedWithItsCodeAndEndsTheDebugging)
{
    Attach();
    Tell('x');
    Tell(42);
    // The exit event is held like any other, and its ids are needed again below.
    const DEBUG_EVENT end = Next();
    EXPECT_EQ(end.dwDebugEventCode, EXIT_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(end.u.ExitProcess.dwExitCode, 42u);
    Continue(end);
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process_.hProcess, &code));
    EXPECT_EQ(code, 42u);

    DEBUG_EVENT none{};
    // The error is a timeout and not an invalid handle, because this thread has debugged before;
    // AttachingFails shows the other case.
    EXPECT_FALSE(WaitForDebugEvent(&none, 20));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    EXPECT_FALSE(ContinueDebugEvent(end.dwProcessId, end.dwThreadId, DBG_CONTINUE));
    EXPECT_FALSE(DebugActiveProcessStop(pid_));
}

TEST_F(DebuggerTest, AnInterruptContinuedIsNotDelivered)
{
    Attach();
    ::kill(static_cast<pid_t>(pid_), SIGINT); // would end it
    // SIGINT arrives as DBG_CONTROL_C, and continuing it drops the signal. The answer to p proves
    // that the process lived on.
    const DEBUG_EVENT interrupt = NextContinued();
    ASSERT_EQ(interrupt.dwDebugEventCode, EXCEPTION_DEBUG_EVENT);
    EXPECT_EQ(interrupt.u.Exception.ExceptionRecord.ExceptionCode, DBG_CONTROL_C);
    Tell('p');
    EXPECT_EQ(Answer(), 'P');
}

TEST_F(DebuggerTest, OtherSignalsReachTheProcessUnseen)
{
    Attach();
    ::kill(static_cast<pid_t>(pid_), SIGUSR1); // ends it, as without a debugger
    // No exception event comes for the signal itself: the first event is already the end, with 128
    // plus the signal number.
    const DEBUG_EVENT end = NextContinued();
    EXPECT_EQ(end.dwDebugEventCode, EXIT_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(end.u.ExitProcess.dwExitCode, 128u + SIGUSR1);
}

TEST_F(DebuggerTest, StoppingLeavesTheProcessRunning)
{
    Attach();
    Tell('b');
    const DEBUG_EVENT held = Next();
    ASSERT_EQ(held.dwDebugEventCode, EXCEPTION_DEBUG_EVENT);
    // Letting go must also resume a held process and drop its SIGTRAP, or the B below would not
    // come.
    EXPECT_TRUE(DebugActiveProcessStop(pid_));
    EXPECT_EQ(Answer(), 'B');
    Tell('p');
    EXPECT_EQ(Answer(), 'P');
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), WAIT_TIMEOUT);
    // Free to be debugged again.
    Attach();
    EXPECT_TRUE(DebugActiveProcessStop(pid_));
}

TEST_F(DebuggerTest, AttachingFails)
{
    EXPECT_FALSE(DebugActiveProcess(GetCurrentProcessId()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The last error belongs to a thread, so it is read inside the new one.
    std::thread([] {
        DEBUG_EVENT event{};
        EXPECT_FALSE(WaitForDebugEvent(&event, 0));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE); // never debugged
    }).join();

    // Debugged by another thread.
    std::promise<void> attached, done;
    // The thread that attached must also let go. The two promises keep it attached while this
    // thread makes its checks, and done has to be set before join or both would wait forever.
    std::thread other([&] {
        // With ASSERT a failure would return before attached is set and leave the test waiting.
        EXPECT_TRUE(DebugActiveProcess(pid_));
        attached.set_value();
        done.get_future().wait();
        EXPECT_TRUE(DebugActiveProcessStop(pid_));
    });
    attached.get_future().wait();
    EXPECT_FALSE(DebugActiveProcess(pid_));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ContinueDebugEvent(pid_, pid_, DBG_CONTINUE)); // not this thread's
    done.set_value();
    other.join();

    // Twice from one thread.
    Attach();
    EXPECT_FALSE(DebugActiveProcess(pid_));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DebugActiveProcessStop(pid_));

    // A process that has ended.
    Tell('x');
    Tell(0);
    // Waits for the end first, so that attaching meets a process that is gone and fails with
    // another code than one already being debugged.
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(DebugActiveProcess(pid_));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
