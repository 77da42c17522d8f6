// Start-up switches and the hand-over file.
#include "shell/HandOverFile.h"
#include "shell/StartupSwitches.h"

#include "ShellFixture.h"

#include "vcl/Forms.h"
#include "win32/CodePages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace shelltest;
using rtl::UnicodeString;

namespace {

// Puts a command line in force for one scope through vcl::SetCommandLine and empties it again on
// leaving, so a case can't inherit the arguments of the one before. Keep the object alive while
// anything still reads the command line.
struct CommandLine {
    explicit CommandLine(std::vector<UnicodeString> args) { vcl::SetCommandLine(args); }
    ~CommandLine() { vcl::SetCommandLine({}); }
};

TEST(StartupSwitches, ParsedFromTheCommandLine)
{
    TempHome home;
    const fs::path list = home.root() / "calls.txt";
    // The list must be on disk before the cases run, because whether an argument names an existing
    // file decides which one is taken. The stream is a temporary, so the file is written and
    // closed by the end of this statement.
    std::ofstream(list) << "x\r\n";
    struct Case {
        std::vector<UnicodeString> args;
        bool beside, fileList, noDelete, debugView, showAll;
        TFileListKind kind;
        // Position picks the list, not the switch beside it. With "/filelist /filelist_nodelete
        // <list>" the second argument is itself a switch and names no file, so the third is used.
        UnicodeString listPath;
    } cases[] = {
        {{u"ringsift"}, false, false, false, false, false, flNone, u""},
        {{u"ringsift", u"/m"}, true, false, false, false, false, flNone, u""},
        {{u"ringsift", u"-M", u"/DebugView", u"-SHOWALLAUDIO"}, true, false, false, true, true, flNone, u""},
        {{u"ringsift", u"/FILELIST", u(list)}, false, true, false, false, false, flDeleteRecordings, u(list)},
        {{u"ringsift", u"-filelist_nodelete", u(list)}, false, false, true, false, false, flDeleteListOnly, u(list)},
        // Both: "filelist_nodelete" wins.
        {{u"ringsift", u"/filelist", u"/filelist_nodelete", u(list)}, false, true, true, false, false,
         flDeleteListOnly, u(list)},
        // The second argument names no file: the third is the list.
        {{u"ringsift", u"/m", u"/filelist", u"third"}, true, true, false, false, false, flDeleteRecordings,
         u"third"},
        // Nor is there a third: the second stays, to be told missing.
        {{u"ringsift", u"/filelist", u"missing"}, false, true, false, false, false, flDeleteRecordings, u"missing"},
        // Neither a switch without its prefix nor one with a different rest counts.
        {{u"ringsift", u"m", u"/filelists", u"--m"}, false, false, false, false, false, flNone, u""},
    };
    for (const Case& c : cases) {
        CommandLine line(c.args);
        const TStartupSwitches s = TStartupSwitches::FromCommandLine();
        // The label is the first argument after the program name; the first case has none, hence
        // the size check.
        const std::string what = c.args.size() > 1 ? c.args[1].ToUtf8() : "(none)";
        EXPECT_EQ(s.StartBeside, c.beside) << what;
        EXPECT_EQ(s.FileList, c.fileList) << what;
        EXPECT_EQ(s.FileListNoDelete, c.noDelete) << what;
        EXPECT_EQ(s.DebugView, c.debugView) << what;
        EXPECT_EQ(s.ShowAllAudio, c.showAll) << what;
        EXPECT_EQ(s.FileListKind(), c.kind) << what;
        // FileListArgument() is only asked for when a list switch was given. It takes no arguments
        // and reads the command line again, so `line` must still be in scope here.
        if (c.kind != flNone) {
            EXPECT_EQ(FileListArgument(), c.listPath) << what;
        }
    }
}

TEST(StartupSwitches, KindNamesReadInAnyCase)
{
    EXPECT_EQ(FileListKindFromName(u"FileList"), flDeleteRecordings);
    EXPECT_EQ(FileListKindFromName(u"FILELIST_NODELETE"), flDeleteListOnly);
    // The trailing blank makes it another name: case is ignored, blanks are not trimmed.
    EXPECT_EQ(FileListKindFromName(u"filelist "), flNone);
    EXPECT_EQ(FileListKindName(flDeleteListOnly), u"filelist_nodelete");
}

TEST(HandOverFile, LivesPrivatelyAndKeepsTheListPathExactly)
{
    // Must come before any handover call, since the path is built below the XDG_RUNTIME_DIR that
    // it sets.
    TempHome home;
    const UnicodeString path = handover::HandOverPath();
    EXPECT_EQ(path.ToUtf8(), (home.root() / "run" / "ringsift" / "kz.dat").string());

    // A path the ANSI code page could not carry arrives unchanged.
    const UnicodeString list = u(home.root() / "Приём 通話.txt");
    // The list itself is never created: writing a hand-over passes the path on without needing the
    // file.
    ASSERT_TRUE(handover::WriteHandOverFile({u"filelist", list}));
    struct stat st {};
    ASSERT_EQ(::stat(path.ToUtf8().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat((home.root() / "run" / "ringsift").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    rtl::TStringList lines;
    ASSERT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Read);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], u"filelist");
    EXPECT_EQ(lines[1], list);

    // Besides being checked itself, the deletion clears the way for the next write, which would
    // otherwise wait for this hand-over to go.
    EXPECT_TRUE(handover::DeleteHandOverFile());
    EXPECT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Missing);

    // So does a path whose bytes are no UTF-8, as a folder listing gives it.
    const std::string native = (home.root() / "caf\xE9 \xFF\xFE.txt").string();
    const UnicodeString undecodable(win32::PathFromNative(native));
    ASSERT_TRUE(handover::WriteHandOverFile({u"filelist", undecodable}));
    ASSERT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Read);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1], undecodable);
    // Equal strings alone could hide a loss made on the way in; turning the line back into the
    // original bytes shows that none happened.
    EXPECT_EQ(win32::PathToNative(lines[1].str()), native);
}

// A hand-over never replaces one still waiting to be read: the next start's
// is written once the running instance has taken the first one in.
TEST(HandOverFile, ANewHandOverWaitsUntilTheOneBeforeIsTakenIn)
{
    TempHome home;
    ASSERT_TRUE(handover::WriteHandOverFile({u"filelist", u"/first.txt"}));
    std::atomic<bool> written = false;
    std::thread next([&] { written = handover::WriteHandOverFile({u"filelist_nodelete", u"/second.txt"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // False may also mean that the writer gave up, so the check after join() is needed to show
    // that it was really waiting.
    EXPECT_FALSE(written);
    rtl::TStringList lines;
    ASSERT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Read);
    EXPECT_EQ(lines[1], u"/first.txt");
    EXPECT_TRUE(handover::DeleteHandOverFile());
    next.join();
    EXPECT_TRUE(written);
    ASSERT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Read);
    EXPECT_EQ(lines[0], u"filelist_nodelete");
    EXPECT_EQ(lines[1], u"/second.txt");
    // Nothing but the one hand-over is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.root() / "run" / "ringsift"), fs::directory_iterator()), 1);
}

TEST(HandOverFile, AnOldStyleFileIsReadInTheAnsiCodePage)
{
    TempHome home;
    // Asking for the path also makes the "ringsift" folder: TempHome creates only "run", and
    // open() below would fail without its parent.
    const std::string path = handover::HandOverPath().ToUtf8();
    // Mode 0600 matters, as a file others may read is refused before its text counts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const char bytes[] = "filelist_nodelete\r\nC:\\Appels\\caf\xE9.txt\r\n";
    // The array is 40 bytes with its closing NUL; 39 are written, so no stray NUL ends up in the
    // file.
    ASSERT_EQ(::write(fd, bytes, sizeof bytes - 1), ssize_t(sizeof bytes - 1));
    ::close(fd);
    rtl::TStringList lines;
    ASSERT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Read);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1], u"C:\\Appels\\café.txt");
}

TEST(HandOverFile, RefusesWhatIsNoPrivateFileOfOurs)
{
    TempHome home;
    const fs::path file = handover::HandOverPath().ToUtf8();
    const fs::path elsewhere = home.root() / "elsewhere.txt";
    // The target holds a well-formed hand-over, so a refusal can only come from the link, not from
    // the text.
    std::ofstream(elsewhere) << "filelist\r\n/etc/passwd\r\n";
    rtl::TStringList lines;

    // A link planted where the file goes is neither followed nor removed.
    fs::create_symlink(elsewhere, file);
    EXPECT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Refused);
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_TRUE(handover::DeleteHandOverFile());
    EXPECT_TRUE(fs::exists(elsewhere));

    // Readable by others: not written by us.
    std::ofstream(file) << "filelist\r\n/x\r\n";
    // Sets exactly 0604, whatever the umask gave the new file; the one extra read bit is enough
    // for a refusal.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Refused);
    fs::remove(file);

    // A folder there is no hand-over either, and stays.
    fs::create_directory(file);
    EXPECT_EQ(handover::ReadHandOverFile(lines), handover::TReadResult::Refused);
    EXPECT_FALSE(handover::DeleteHandOverFile());
    EXPECT_TRUE(fs::is_directory(file));
}

TEST(HandOverFile, NoFolderWhenTheRuntimeFolderIsOpenToOthers)
{
    TempHome home;
    fs::create_directory(home.root() / "run" / "ringsift");
    // Set explicitly because the umask would trim the mode at creation. Only this inner folder is
    // open; "run" keeps the owner-only mode from TempHome.
    fs::permissions(home.root() / "run" / "ringsift", fs::perms::all);
    // An empty path is how the caller learns that there is no acceptable place, and the write then
    // fails instead of using the folder.
    EXPECT_TRUE(handover::HandOverPath().IsEmpty());
    EXPECT_FALSE(handover::WriteHandOverFile({u"filelist", u"/x"}));
}

} // namespace
