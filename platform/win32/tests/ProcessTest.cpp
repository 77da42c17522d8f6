// Starting programs with CreateProcessW, pipes, waits on processes, exit
// codes, suspended starts and handing a mapping to a child.
#include "win32/Process.h"

#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/FileMapping.h"
#include "win32/Handles.h"
#include "win32/InputIdle.h"
#include "win32/Pipe.h"
#include "win32/ProcessStatus.h"
#include "win32/Synch.h"
#include "win32/Time.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace win32;
using testsupport::TempFolderTest;

// Two steps are needed because ## pastes its argument unexpanded. RINGSIFT_WIDEN first expands the
// program macro to its string literal, then RINGSIFT_WIDEN2 puts the u prefix before it; in one
// step the prefix would join the macro's name.
#define RINGSIFT_WIDEN2(text) u##text
#define RINGSIFT_WIDEN(text) RINGSIFT_WIDEN2(text)
#define RINGSIFT_IDLE_PROGRAM_U RINGSIFT_WIDEN(RINGSIFT_IDLE_PROGRAM)

namespace {

// Start launches a program and leaves the outcome in `started_`; Run builds on it to collect
// output and exit code. Tests that call Start themselves must check `started_` before using the
// handles, and end with Close.
class ProcessTest : public TempFolderTest {
protected:
    // Starts the command line; the output handles (when given) become the
    // child's standard output and error.
    PROCESS_INFORMATION Start(std::u16string commandLine, DWORD flags = 0, HANDLE output = nullptr,
                              LPCWSTR folder = nullptr, LPVOID environment = nullptr, LPCWSTR program = nullptr)
    {
        STARTUPINFOW info{};
        info.cb = sizeof info;
        if (output) {
            info.dwFlags = STARTF_USESTDHANDLES;
            info.hStdOutput = output;
            info.hStdError = output;
        }
        PROCESS_INFORMATION process{};
        // Cleared so that an error read after Start comes from this launch and not from an earlier
        // call.
        SetLastError(0);
        // CreateProcessW takes a writable command line, which is why Start receives its own copy
        // of the string. Handle inheritance is on so that the output handle can reach the child.
        started_ = CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, flags, environment, folder,
                                  &info, &process);
        return process;
    }

    // Runs the command line to its end; its output and exit code.
    std::string Run(const std::u16string& commandLine, DWORD& exitCode, LPCWSTR folder = nullptr,
                    LPVOID environment = nullptr)
    {
        HANDLE readEnd, writeEnd;
        EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        PROCESS_INFORMATION process = Start(commandLine, CREATE_UNICODE_ENVIRONMENT, writeEnd, folder, environment);
        // The parent's write end must go before the reading starts. While it is open the pipe has
        // a writer, and ReadFile would wait for ever after the child ended.
        CloseHandle(writeEnd);
        std::string output;
        char buffer[256];
        DWORD n = 0;
        // Reading comes before waiting: a child that fills the pipe would block in its write, and
        // a wait for its end would then time out.
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n)
            output.append(buffer, n);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
        CloseHandle(readEnd);
        // When the start failed there is no process to wait for, and the caller's `exitCode` keeps
        // its old value.
        if (started_) {
            EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
            EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &exitCode));
            Close(process);
        }
        return output;
    }

    // Waits for the end first: the watcher closes the child's descriptors
    // (its pidfd above all) before the handle is signalled, and a wait that
    // saw the end through a copy of the pidfd may return before that. The
    // leak check of the folder would then find them open.
    static void Close(PROCESS_INFORMATION& process)
    {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }

    // Result of the latest Start, overwritten by each call.
    BOOL started_ = FALSE;
};

TEST_F(ProcessTest, ProgramsThatCannotRunFailBeforeAnythingStarts)
{
    // Three kinds of file: text without the execute bit, an executable file whose content is no
    // runnable format, and a script that could run but lies outside PATH.
    const std::string plain = folder_.File("plain.txt", "just text").string();
    const std::string notProgram = folder_.File("fake.exe", "MZ\x90").string();
    ::chmod(plain.c_str(), 0600);
    ::chmod(notProgram.c_str(), 0700);
    folder_.File("local-tool", "#!/bin/sh\n");
    ::chmod(Native("local-tool").c_str(), 0700);
    const std::u16string missingFolder = Path("nowhere");
    // The command line, program and folder are varied one at a time. An empty program name differs
    // from nullptr: nullptr takes the program from the command line, while "" is itself a path
    // that is not found.
    struct Case {
        std::u16string commandLine;
        LPCWSTR program;
        LPCWSTR folder;
        DWORD error;
    } const cases[] = {
        {u"ringsift-no-such-program", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
        {u"\"" + Path("missing") + u"\" a", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
        {Path() + u"/plain.txt", nullptr, nullptr, ERROR_ACCESS_DENIED},
        {Path(), nullptr, nullptr, ERROR_ACCESS_DENIED},
        {Path() + u"/fake.exe", nullptr, nullptr, ERROR_BAD_EXE_FORMAT},
        {u"sh -c true", u"", nullptr, ERROR_PATH_NOT_FOUND},
        {u"sh -c true", nullptr, missingFolder.c_str(), ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        PROCESS_INFORMATION process = Start(c.commandLine, 0, nullptr, c.folder, nullptr, c.program);
        EXPECT_FALSE(started_) << std::string(c.commandLine.begin(), c.commandLine.end());
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.commandLine.begin(), c.commandLine.end());
        // A failed start must leave the process information as Start zeroed it, so there is
        // nothing to close.
        EXPECT_EQ(process.hProcess, nullptr);
    }

    // A bare name is looked for on PATH only, never in the current folder.
    char here[4096];
    // The current folder belongs to the whole process, so it is saved here and set back for the
    // tests that follow.
    ASSERT_TRUE(::getcwd(here, sizeof here));
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    Start(u"local-tool");
    EXPECT_FALSE(started_);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(::chdir(here), 0);
}

TEST_F(ProcessTest, ArgumentsOutputAndExitCode)
{
    DWORD code = 0;
    // The word after the script becomes $0, leaving four arguments: a b, say "hi", \\x and an
    // empty one. printf repeats its format for each, so the empty argument shows as nothing
    // between two bars. Standard error shares the pipe, hence "err" at the end.
    EXPECT_EQ(Run(uR"(sh -c "printf '%s|' \"$@\"; printf err >&2; exit 7" sh "a b" "say \"hi\"" \\x "")", code),
              "a b|say \"hi\"|\\\\x||err") << "backslashes not before a quote stand for themselves";
    EXPECT_EQ(code, 7u);
}

TEST_F(ProcessTest, FolderAndEnvironmentApplyToTheChildOnly)
{
    const std::u16string here = std::filesystem::current_path().u16string();
    // Each entry ends with a NUL and one more NUL ends the block. The second entry's NUL is
    // written out and the literal's own terminator supplies the last.
    const char16_t block[] = u"GREETING=hello world\0PATH=/usr/bin:/bin\0";
    DWORD code = 1;
    EXPECT_EQ(Run(u"sh -c \"pwd; echo $GREETING\"", code, Path().c_str(), const_cast<char16_t*>(block)),
              root_ + "\nhello world\n");
    EXPECT_EQ(code, 0u);
    // The folder given to the child must not have moved this process.
    EXPECT_EQ(std::filesystem::current_path().u16string(), here);
}

TEST_F(ProcessTest, OnlyTheStandardDescriptorsPass)
{
    // Kept open across the run: if the descriptor passed to the child, the listing would show one
    // number more.
    HANDLE file = CreateFileW(Path("held.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD code = 1;
    // 3 is the listing's own folder descriptor.
    EXPECT_EQ(Run(u"ls /proc/self/fd", code), "0\n1\n2\n3\n");
    CloseHandle(file);
}

TEST_F(ProcessTest, ANewProcessBlocksNoSignal)
{
    // A signal mask is inherited through fork and exec, so a signal is blocked here to show that
    // the start clears it. The old mask is restored right after the run, before the result is
    // checked.
    sigset_t blocked, before;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    DWORD code = 1;
    const std::string mask = Run(u"grep ^SigBlk: /proc/self/status", code);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(mask, "SigBlk:\t0000000000000000\n");
}

TEST_F(ProcessTest, RunningTerminatedAndEndedProcesses)
{
    PROCESS_INFORMATION process = Start(u"sleep 30");
    ASSERT_TRUE(started_);
    EXPECT_EQ(GetProcessId(process.hProcess), process.dwProcessId);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    // A running process has an exit code to ask for too; STILL_ACTIVE stands in until it ends.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(process.hThread, 50), WAIT_TIMEOUT);

    // Opened while the process runs, since an ended one can no longer be opened by its id. It
    // shows that the exit code also reaches a handle that did not come from the start.
    HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, process.dwProcessId);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(TerminateProcess(process.hProcess, 42));
    EXPECT_EQ(WaitForSingleObject(opened, 5000), WAIT_OBJECT_0);
    // No waiting time is needed: the process has already been seen to end, and its thread handle
    // must be signalled with it.
    EXPECT_EQ(WaitForSingleObject(process.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 42u) << "the code given to TerminateProcess is the exit code";
    EXPECT_FALSE(TerminateProcess(process.hProcess, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    SetLastError(0);
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, process.dwProcessId), nullptr) << "an ended process";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(opened);
    Close(process);
}

TEST_F(ProcessTest, ProcessesThisOneDidNotStart)
{
    // This process is running, so a wait on its own handle can only time out.
    HANDLE self = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(::getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
    CloseHandle(self);
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 0), nullptr);
}

TEST_F(ProcessTest, SuspendedStartRunsOnlyOnceResumed)
{
    PROCESS_INFORMATION process = Start(u"sh -c \"exit 3\"", CREATE_SUSPENDED);
    ASSERT_TRUE(started_);
    // Time enough for the shell to exit if it had been running.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 200), WAIT_TIMEOUT);
    // ResumeThread returns the suspend count from before the call: 1 for the suspended start, then
    // 0 as the thread already runs.
    EXPECT_EQ(ResumeThread(process.hThread), 1u);
    EXPECT_EQ(ResumeThread(process.hThread), 0u);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(code, 3u);
    Close(process);

    process = Start(u"sh -c \"exit 3\"", CREATE_SUSPENDED);
    ASSERT_TRUE(started_);
    // Ended before it ever ran, the process reports the 9 given here and not the 3 of its script.
    EXPECT_TRUE(TerminateProcess(process.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(code, 9u);
    Close(process);
}

TEST_F(ProcessTest, DuplicatedMappingOutlivesItsCreator)
{
    // The temporary folder's name goes into the mapping's name, so that runs at the same time do
    // not share one mapping.
    const std::u16string name = u"ringsift-handover-" + std::filesystem::path(root_).filename().u16string();
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
    ASSERT_NE(mapping, nullptr);
    // Suspended because a child takes handles only until it first runs; the second
    // DuplicateHandle, after the resume, checks the refusal.
    PROCESS_INFORMATION process = Start(u"sleep 30", CREATE_SUSPENDED);
    ASSERT_TRUE(started_);
    HANDLE target = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), mapping, process.hProcess, &target, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(ResumeThread(process.hThread), 1u);
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), mapping, process.hProcess, &target, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS))
        << "only a child that has not run yet takes handles";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    // The creator lets go before the name is opened again, so that only the child can be keeping
    // it alive.
    CloseHandle(mapping);

    HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    EXPECT_NE(again, nullptr) << "the child holds the name";
    // Closed at once, or this handle would keep the name alive past the child's end and the last
    // check would fail.
    CloseHandle(again);

    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    Close(process);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr) << "gone with its last holder";
}

TEST_F(ProcessTest, PipePeekLeavesTheDataForReadFile)
{
    HANDLE readEnd, writeEnd;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    char buffer[16] = {};
    // The 99s show that peeking at an empty pipe writes both counts as 0; the call succeeds at
    // once instead of waiting for data.
    DWORD n = 99, total = 99;
    EXPECT_TRUE(PeekNamedPipe(readEnd, buffer, sizeof buffer, &n, &total, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(total, 0u);

    ASSERT_TRUE(WriteFile(writeEnd, "hello\nworld", 11, &n, nullptr));
    // The count is what was copied, 4 bytes, while the total is all that waits, 11.
    EXPECT_TRUE(PeekNamedPipe(readEnd, buffer, 4, &n, &total, nullptr));
    EXPECT_EQ(std::string(buffer, n), "hell");
    EXPECT_EQ(total, 11u);
    // Taking 6 of the 11 bytes leaves the 5 of "world" for the next peek.
    EXPECT_TRUE(ReadFile(readEnd, buffer, 6, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "hello\n");
    EXPECT_TRUE(PeekNamedPipe(readEnd, buffer, sizeof buffer, &n, &total, nullptr));
    EXPECT_EQ(std::string(buffer, n), "world");

    // Data written before the writer closed is still delivered; the broken pipe shows only once it
    // has been read.
    CloseHandle(writeEnd);
    EXPECT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "world");
    EXPECT_FALSE(PeekNamedPipe(readEnd, buffer, sizeof buffer, &n, &total, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(WriteFile(readEnd, "x", 1, &n, nullptr));
    CloseHandle(readEnd);

    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    CloseHandle(readEnd);
    EXPECT_FALSE(WriteFile(writeEnd, "x", 1, &n, nullptr)) << "no reader: an error, not SIGPIPE";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_DATA));
    CloseHandle(writeEnd);
}

TEST_F(ProcessTest, WaitsForOutputOrTheEnd)
{
    HANDLE readEnd, writeEnd;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    // The pauses give three moments to test: nothing written yet, output waiting, and the process
    // ended with the pipe empty.
    PROCESS_INFORMATION process = Start(u"sh -c \"sleep 0.3; echo x; sleep 0.3\"", 0, writeEnd);
    ASSERT_TRUE(started_);
    EXPECT_EQ(WaitForPipeOrProcess(readEnd, process.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForPipeOrProcess(readEnd, process.hProcess, 5000), WAIT_OBJECT_0);
    char buffer[8];
    DWORD n = 0;
    // The output must be taken out, or the next wait would return for it again instead of for the
    // end of the process.
    EXPECT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "x\n");
    EXPECT_EQ(WaitForPipeOrProcess(readEnd, process.hProcess, 5000), WAIT_OBJECT_0 + 1)
        << "the write end is still open here: the end of the process counts";
    // Only a read end can be waited on for output.
    EXPECT_EQ(WaitForPipeOrProcess(writeEnd, nullptr, 0), WAIT_FAILED);
    Close(process);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST_F(ProcessTest, InputIdleOnlyForProgramsOnThisLayer)
{
    EXPECT_TRUE(detail::ImageIsOnLayer(RINGSIFT_IDLE_PROGRAM));
    EXPECT_FALSE(detail::ImageIsOnLayer("/bin/sh"));
    // Six bytes that begin like an ELF file but stop inside its header must give false. The
    // literal is split because the E after \x7f would be read as another hex digit.
    EXPECT_FALSE(detail::ImageIsOnLayer(folder_.File("short", "\x7f" "ELF\2\1").string()));

    PROCESS_INFORMATION process = Start(u"\"" RINGSIFT_IDLE_PROGRAM_U "\" wait");
    ASSERT_TRUE(started_);
    EXPECT_EQ(WaitForInputIdle(process.hProcess, 10000), 0u);
    EXPECT_EQ(WaitForInputIdle(process.hProcess, 0), 0u) << "stays idle";
    TerminateProcess(process.hProcess, 0);
    Close(process);

    process = Start(u"\"" RINGSIFT_IDLE_PROGRAM_U "\" exit");
    ASSERT_TRUE(started_);
    // A process that ends before it becomes idle fails the wait, and its exit code can still be
    // read afterwards.
    EXPECT_EQ(WaitForInputIdle(process.hProcess, 10000), WAIT_FAILED) << "ended before waiting";
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, 5000);
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(code, 4u);
    Close(process);

    process = Start(u"sleep 5");
    ASSERT_TRUE(started_);
    // The failure must come early and not after the 5000 ms allowed. The unsigned difference stays
    // right even if the tick count wraps in between.
    const DWORD start = GetTickCount();
    EXPECT_EQ(WaitForInputIdle(process.hProcess, 5000), WAIT_FAILED) << "a console program";
    EXPECT_LT(GetTickCount() - start, 1000u);
    TerminateProcess(process.hProcess, 0);
    Close(process);
}

} // namespace
