// Two real program processes: the second start hands its file list to the
// first and ends; the first searches the list.
#include "shell/MainForm.h"

#include "ShellFixture.h"

#include "win32/Handles.h"
#include "win32/InputIdle.h"
#include "win32/Process.h"
#include "win32/Synch.h"
#include "win32/WinUser.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Handed to posix_spawn, so that a child gets the variables the test has set by then.
extern char** environ;

using namespace shelltest;

// Two steps are needed: an operand of ## is not macro-expanded, so pasting directly would give the
// single name uRINGSIFT_PROGRAM instead of a u"..." literal of its path.
#define RINGSIFT_WIDEN2(text) u##text
#define RINGSIFT_WIDEN(text) RINGSIFT_WIDEN2(text)

namespace {

// A child process whose output goes to a file, which the test can read while the child still runs.
// The destructor ends a child that is still running, so a failed assertion leaves no process
// behind.
class Program {
public:
    Program(const std::vector<std::string>& args, const fs::path& output) : output_(output)
    {
        std::vector<std::string> argv{RINGSIFT_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        // Holds pointers into argv's strings, so argv must be complete first: a later push_back
        // could move them. The closing null marks the end of the list.
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file must be opened as descriptor 1 before 2 is made a copy of it. Sharing one open
        // file, the two streams also share its write position and don't overwrite each other.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The -1 marks a failed start and keeps the destructor from signalling, since kill with -1
        // would reach every process it may signal.
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        // Once Wait has collected the child, the system may give its number to another process, so
        // it must not be signalled any more.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }

    // Waits for the end; the exit status, or -1 when it did not end in time.
    int Wait()
    {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs, so the condition can be polled. A
        // child can be collected just once: call this again after success and it polls in vain,
        // then gives -1.
        const bool ended = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended)
            return -1;
        exited_ = true;
        // A child ended by a signal gives 128 plus its number, such as 137 for SIGKILL (9), so a
        // crash can't pass for exit status 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int Count(const std::string& text) const
    {
        // The file is read afresh on each call, which lets WaitFor poll a log that is still
        // growing.
        std::ifstream in(output_);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    std::string Output() const
    {
        std::ifstream in(output_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    fs::path output_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Must be made before any Program, because a child takes its variables at the moment it is
// spawned.
struct Environment {
    testsupport::ScopedEnv debugView{"RINGSIFT_DEBUGVIEW", "1"};
    testsupport::ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
    testsupport::ScopedEnv leaks{"LSAN_OPTIONS", "suppressions=" RINGSIFT_TEST_DATA "/lsan.supp"};
};

TEST(TwoInstances, TheSecondHandsItsListToTheFirstAndEnds)
{
    TempHome home;
    Environment environment;
    RecordingsFolder recordings(home.root() / "rec");
    const auto first = recordings.AddRecordings("Line1", 3);
    const auto second = recordings.AddRecordings("Line2", 2);
    const fs::path firstList = WriteList(home.root() / "first.txt", first);
    const fs::path secondList = WriteList(home.root() / "second.txt", second);
    // Counting this line in a log tells how many searches that process has finished.
    const std::string searched = "Exiting SearchExecute()";

    // "/m": a full instance whatever else runs under this user.
    Program running({"/m", "/filelist_nodelete", firstList.string()}, home.root() / "first.log");
    ASSERT_TRUE(running.Started());
    // Started() says just that the process exists. The first search must be over before the second
    // start, so that a count of 2 later can come only from the list handed over.
    ASSERT_TRUE(WaitFor([&] { return running.Count(searched) == 1; })) << running.Output();

    Program second_start({"/filelist", secondList.string()}, home.root() / "second.log");
    ASSERT_TRUE(second_start.Started());
    EXPECT_EQ(second_start.Wait(), 0) << second_start.Output();
    EXPECT_EQ(second_start.Count(searched), 0);

    ASSERT_TRUE(WaitFor([&] { return running.Count(searched) == 2 && !fs::exists(firstList); }))
        << running.Output();
    EXPECT_TRUE(AllExist(first)); // "filelist_nodelete" kept the recordings
    EXPECT_TRUE(AllExist(second));

    const win32::HWND window = win32::FindWindowW(u"TFrmMain", u"Ringsift");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(win32::PostMessageW(window, win32::WM_CLOSE, 0, 0));
    // Waiting for the end comes before the file checks below, as the deletions happen during the
    // close.
    EXPECT_EQ(running.Wait(), 0) << running.Output();
    // The handed-over "filelist" went with the close, recordings and all.
    EXPECT_TRUE(NoneExist(second));
    EXPECT_FALSE(fs::exists(secondList));
}

// Without a runtime folder, the program's folders were named in the shared
// temporary folder, where another user could make them first: the second
// start then ran a second window and the list never reached the first. The
// user's own cache folder serves instead, which no one else can write to.
TEST(TwoInstances, AnotherUserTakingTheTemporaryNamesFirstChangesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the attacker needs a second account: run as root to have one";
    constexpr uid_t Attacker = 65534; // nobody
    TempHome home;
    Environment environment;
    RecordingsFolder recordings(home.root() / "rec");
    const fs::path firstList = WriteList(home.root() / "first.txt", recordings.AddRecordings("Line1", 2));
    const fs::path secondList = WriteList(home.root() / "second.txt", recordings.AddRecordings("Line2", 1));
    const fs::path shared = home.root() / "tmp";
    fs::create_directory(shared);
    // Everyone may create entries here, but the sticky bit keeps other accounts from removing or
    // renaming what isn't theirs.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // 0711 lets the second account pass through to the shared folder without listing this one.
    fs::permissions(home.root(), fs::perms(0711));
    testsupport::ScopedEnv temporary("TMPDIR", shared.string());
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    testsupport::ScopedEnv cache("XDG_CACHE_HOME", (home.root() / "cache").string());
    for (const char* name : {"ringsift-", "ringsift-objects-", "ringsift-windows-"}) {
        const std::string taken = (shared / name).string() + std::to_string(::geteuid());
        const pid_t attacker = ::fork();
        // The group goes first, because after setuid the child lacks the right to change it. _exit
        // skips the exit handlers and buffered output copied from the parent.
        if (attacker == 0)
            ::_exit(::setgid(Attacker) == 0 && ::setuid(Attacker) == 0 && ::mkdir(taken.c_str(), 0777) == 0 ? 0 : 1);
        int status = -1;
        ASSERT_EQ(::waitpid(attacker, &status, 0), attacker);
        ASSERT_EQ(status, 0) << "the attacker took " << taken;
    }
    const std::string searched = "Exiting SearchExecute()";

    Program running({"/filelist_nodelete", firstList.string()}, home.root() / "first.log");
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(WaitFor([&] { return running.Count(searched) == 1; })) << running.Output();

    Program second_start({"/filelist_nodelete", secondList.string()}, home.root() / "second.log");
    ASSERT_TRUE(second_start.Started());
    EXPECT_EQ(second_start.Wait(), 0) << "the second start ran a window of its own: " << second_start.Output();
    EXPECT_EQ(second_start.Count(searched), 0);
    // An expectation, not an assertion, so that the test still goes on to close the running
    // window.
    EXPECT_TRUE(WaitFor([&] { return running.Count(searched) == 2 && !fs::exists(firstList); },
                        {}, std::chrono::seconds(20)))
        << "the running window did not take the list: " << running.Output();

    const win32::HWND window = win32::FindWindowW(u"TFrmMain", u"Ringsift");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(win32::PostMessageW(window, win32::WM_CLOSE, 0, 0));
    EXPECT_EQ(running.Wait(), 0) << running.Output();
}

TEST(ProgramStart, TheStarterLearnsWhenTheProgramWaitsForInput)
{
    TempHome home;
    Environment environment;
    // A mutable string, as CreateProcessW takes a buffer it may write to. The quotes keep a path
    // with spaces together as one argument.
    std::u16string commandLine = u"\"" RINGSIFT_WIDEN(RINGSIFT_PROGRAM) u"\" /m";
    win32::STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = win32::STARTF_USESTDHANDLES; // no output: null handles
    win32::PROCESS_INFORMATION process{};
    ASSERT_TRUE(win32::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, win32::FALSE, 0, nullptr,
                                      nullptr, &info, &process));
    // 0 means the program became idle; a timeout or a failure gives another value.
    EXPECT_EQ(win32::WaitForInputIdle(process.hProcess, 60000), 0u);
    win32::TerminateProcess(process.hProcess, 1);
    // TerminateProcess only asks for the end, so the handle is waited on before it is closed.
    EXPECT_EQ(win32::WaitForSingleObject(process.hProcess, 10000), win32::WAIT_OBJECT_0);
    win32::CloseHandle(process.hProcess);
    win32::CloseHandle(process.hThread);
}

} // namespace
