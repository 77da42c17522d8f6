// Debugging a child process through the closures of TKRUDebugger.
#include "system/Krudebugger.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/FileApi.h"
#include "win32/Modules.h"
#include "win32/Pipe.h"
#include "win32/Process.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"

#include "testsupport/TempFolder.h"
#include "testsupport/Tracing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Nkruaf;

// Two steps are needed: the outer macro expands its argument first, and only then does the inner
// one put the u in front. Pasting directly would join the u to the name of the macro instead of
// its text.
#define RINGSIFT_WIDEN2(text) u##text
#define RINGSIFT_WIDEN(text) RINGSIFT_WIDEN2(text)

namespace {

// Maps Kernel32 to the build's stand-in (or to another library) for one test.
class Kernel32 {
public:
    explicit Kernel32(const char* name = "kernel32")
    {
        // The name completes a file name, so psapi gives libpsapi.so in the build's folder. The
        // mapping is global and takes effect for whatever loads kernel32 afterwards.
        win32::SetModulePath(u"kernel32", std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/lib" + name + ".so");
    }
    ~Kernel32() { win32::SetModulePath(u"kernel32", ""); }
};

// Starts a child program and steers it through two pipes: a test writes one-byte commands and
// reads one-byte answers. The debugger's closures run on another thread and add what they see to
// seen_, which the test reads under the same lock.
class Debugger : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = testsupport::TracingRefused(); !reason.empty())
            GTEST_SKIP() << reason;
        win32::HANDLE childInput, childOutput;
        // CreatePipe() gives the read end first. The child reads from the first pipe and writes to
        // the second, and the test keeps the opposite ends.
        ASSERT_TRUE(win32::CreatePipe(&childInput, &input_, nullptr, 0));
        ASSERT_TRUE(win32::CreatePipe(&output_, &childOutput, nullptr, 0));
        win32::STARTUPINFOW info{};
        info.cb = sizeof info;
        info.dwFlags = win32::STARTF_USESTDHANDLES;
        info.hStdInput = childInput;
        info.hStdOutput = childOutput;
        std::u16string commandLine = RINGSIFT_WIDEN(RINGSIFT_DEBUGGEE_PROGRAM);
        ASSERT_TRUE(win32::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, win32::FALSE, 0, nullptr, nullptr,
                                          &info, &process_));
        // The child has its own ends now. If the test kept a write end open as well, the output
        // pipe would not report its end when the child goes away.
        win32::CloseHandle(childInput);
        win32::CloseHandle(childOutput);
        debugger_.OnCreateProcessEvent = TKRUDebugEventProc::Bind<&Debugger::Created>(this);
        debugger_.OnExceptionEvent = TKRUDebugEventProc::Bind<&Debugger::Raised>(this);
        debugger_.OnExitProcessEvent = TKRUDebugEventProc::Bind<&Debugger::Ended>(this);
    }

    void TearDown() override
    {
        // Debugging has to end before the fixture is destroyed: lock_ and seen_ are declared after
        // debugger_, so they go first, and a closure running then would use dead members.
        debugger_.StopDebugProcess();
        // TearDown also runs after a skipped or failed SetUp, when there may be no process;
        // process_ starts zeroed so that this can tell.
        if (process_.hProcess) {
            win32::TerminateProcess(process_.hProcess, 1);
            win32::CloseHandle(process_.hProcess);
            win32::CloseHandle(process_.hThread);
        }
        win32::CloseHandle(input_);
        win32::CloseHandle(output_);
    }

    void Tell(char command)
    {
        win32::DWORD written = 0;
        // A failed assertion leaves only this function; the test goes on and then fails at the
        // missing answer or event.
        ASSERT_TRUE(win32::WriteFile(input_, &command, 1, &written, nullptr));
    }

    char Answer()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        win32::DWORD available = 0;
        // Peeks instead of reading, because a read would block for as long as the child stays
        // silent. The loop also ends when peeking fails or five seconds have passed, and without a
        // byte the answer is 0.
        while (win32::PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) && available == 0
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        char answer = 0;
        win32::DWORD n = 0;
        if (available == 0 || !win32::ReadFile(output_, &answer, 1, &n, nullptr))
            return 0;
        return answer;
    }

    // The events the closures saw so far, as "<event code>:<detail>".
    std::vector<std::string> Seen()
    {
        // Returns a copy made under the lock, so the caller can compare it while new events come
        // in.
        std::lock_guard guard(lock_);
        return seen_;
    }

    // Events arrive from the other thread in their own time, so tests wait for a number of them
    // before comparing. Seeing more than count is also a success.
    bool WaitUntilSeen(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Seen().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Seen().size() >= count;
    }

    void Created(TKRUDebugger* sender, win32::DWORD processId, win32::DWORD, void* eventInfo, win32::DWORD&)
    {
        EXPECT_EQ(sender, &debugger_);
        EXPECT_EQ(processId, process_.dwProcessId);
        EXPECT_NE(win32::GetCurrentThreadId(), testThread_);
        auto* info = static_cast<win32::CREATE_PROCESS_DEBUG_INFO*>(eventInfo);
        // Closes the two handles delivered with the event; those in process_ are still needed and
        // stay open until TearDown.
        win32::CloseHandle(info->hProcess);
        win32::CloseHandle(info->hThread);
        Record("created");
    }

    void Raised(TKRUDebugger*, win32::DWORD, win32::DWORD, void* eventInfo, win32::DWORD& continueStatus)
    {
        // Each event starts out as handled. A closure changes that through the reference, which
        // here happens only for an access violation while passBack_ is set, so breakpoints are
        // always continued.
        EXPECT_EQ(continueStatus, win32::DBG_CONTINUE);
        const auto* info = static_cast<win32::EXCEPTION_DEBUG_INFO*>(eventInfo);
        const win32::DWORD code = info->ExceptionRecord.ExceptionCode;
        if (code == win32::EXCEPTION_ACCESS_VIOLATION && passBack_)
            continueStatus = win32::DBG_EXCEPTION_NOT_HANDLED;
        Record(code == win32::EXCEPTION_BREAKPOINT ? "breakpoint" : "exception " + std::to_string(code));
    }

    void Ended(TKRUDebugger*, win32::DWORD, win32::DWORD, void* eventInfo, win32::DWORD&)
    {
        Record("exit " + std::to_string(static_cast<win32::EXIT_PROCESS_DEBUG_INFO*>(eventInfo)->dwExitCode));
    }

    void Record(const std::string& what)
    {
        std::lock_guard guard(lock_);
        seen_.push_back(what);
    }

    testsupport::TempFolder leaks_;
    Kernel32 kernel32_;
    TKRUDebugger debugger_;
    win32::HANDLE input_ = nullptr;
    win32::HANDLE output_ = nullptr;
    win32::PROCESS_INFORMATION process_{};
    // Taken while the fixture is built on the test's thread, so Created() can check that it runs
    // on a different one.
    const win32::DWORD testThread_ = win32::GetCurrentThreadId();
    bool passBack_ = false;
    std::mutex lock_;
    std::vector<std::string> seen_;
};

using Events = std::vector<std::string>;

TEST_F(Debugger, EventsReachTheClosuresUntilStopped)
{
    // The handle is INVALID_HANDLE_VALUE only until the first start; after a stop or a failed
    // start it is null.
    EXPECT_EQ(debugger_.GetProcessHandle(), win32::INVALID_HANDLE_VALUE);
    ASSERT_TRUE(debugger_.StartDebugProcess(process_.dwProcessId));
    EXPECT_TRUE(debugger_.GetIsDebugging());
    EXPECT_EQ(win32::GetProcessId(debugger_.GetProcessHandle()), process_.dwProcessId);
    // Starting twice throws and leaves the running session untouched.
    EXPECT_THROW(debugger_.StartDebugProcess(process_.dwProcessId), EKRUDebuggerException);
    EXPECT_TRUE(debugger_.GetIsDebugging());

    Tell('b');
    EXPECT_EQ(Answer(), 'B');
    // The command x takes the next byte as the exit code, here 5. The four events are the
    // creation, a breakpoint that comes with attaching, the one caused by b, and the exit.
    Tell('x');
    Tell(5);
    ASSERT_TRUE(WaitUntilSeen(4));
    EXPECT_EQ(Seen(), (Events{"created", "breakpoint", "breakpoint", "exit 5"}));
    // The loop goes on until its owner stops it.
    EXPECT_TRUE(debugger_.GetIsDebugging());

    debugger_.StopDebugProcess();
    EXPECT_FALSE(debugger_.GetIsDebugging());
    EXPECT_EQ(debugger_.GetProcessHandle(), nullptr);
}

TEST_F(Debugger, AnExceptionNotHandledGoesBackToTheProcess)
{
    passBack_ = true;
    ASSERT_TRUE(debugger_.StartDebugProcess(process_.dwProcessId));
    Tell('s');
    ASSERT_TRUE(WaitUntilSeen(4));
    // Passed back, the access violation ends the process by its signal, and the exit code is 128
    // plus the signal number: 139 where SIGSEGV is 11.
    EXPECT_EQ(Seen(), (Events{"created", "breakpoint", "exception " + std::to_string(win32::EXCEPTION_ACCESS_VIOLATION),
                              "exit " + std::to_string(128 + SIGSEGV)}));
}

TEST_F(Debugger, StoppingLetsTheProcessRunOn)
{
    debugger_.StopDebugProcess(); // idle: nothing happens
    ASSERT_TRUE(debugger_.StartDebugProcess(process_.dwProcessId));
    // Waits for the creation and the first breakpoint, so that stopping comes after the events of
    // attaching.
    ASSERT_TRUE(WaitUntilSeen(2));
    debugger_.StopDebugProcess();
    Tell('p');
    EXPECT_EQ(Answer(), 'P');
    // A wait of 0 ms only asks for the state: a timeout means the process is still running.
    EXPECT_EQ(win32::WaitForSingleObject(process_.hProcess, 0), win32::WAIT_TIMEOUT);
    // And it can be debugged again.
    EXPECT_TRUE(debugger_.StartDebugProcess(process_.dwProcessId));
}

TEST_F(Debugger, AttachingFails)
{
    // This process, and one another debugger holds.
    EXPECT_FALSE(debugger_.StartDebugProcess(win32::GetCurrentProcessId()));
    EXPECT_FALSE(debugger_.GetIsDebugging());
    EXPECT_EQ(debugger_.GetProcessHandle(), nullptr);
    TKRUDebugger first;
    ASSERT_TRUE(first.StartDebugProcess(process_.dwProcessId));
    EXPECT_FALSE(debugger_.StartDebugProcess(process_.dwProcessId));
    EXPECT_FALSE(debugger_.GetIsDebugging());
    first.StopDebugProcess();

    // A process that has ended.
    Tell('x');
    Tell(0);
    // The process must really be gone before the next attempt. That attempt throws, whereas a
    // process that exists but cannot be attached to gives false.
    ASSERT_EQ(win32::WaitForSingleObject(process_.hProcess, 5000), win32::WAIT_OBJECT_0);
    EXPECT_THROW(debugger_.StartDebugProcess(process_.dwProcessId), EKRUWin32Exception);
    EXPECT_FALSE(debugger_.GetIsDebugging());
}

TEST_F(Debugger, WithoutTheDebuggingFunctionsNothingIsAttached)
{
    // Maps kernel32 to a library that loads but has no debugging functions, so GetIsLoaded() is
    // true and starting still fails. A new debugger is made after the mapping, since debugger_ was
    // built under the fixture's own.
    Kernel32 lacking("psapi");
    TKRUDebugger debugger;
    ASSERT_TRUE(debugger.GetIsLoaded());
    EXPECT_FALSE(debugger.StartDebugProcess(process_.dwProcessId));
    EXPECT_FALSE(debugger.GetIsDebugging());
    EXPECT_EQ(debugger.GetProcessHandle(), nullptr);
}

} // namespace
