// Starting programs by argument vector, and showing a file in the file
// manager through them.
#include "win32/Spawn.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/ShellFolders.h"

#include "testsupport/FakePrograms.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using namespace win32;
using testsupport::FakePrograms;

TEST(RunProgram, ExitCodeOutputAndArgumentsAsGiven)
{
    // The second sh becomes $0 of the script, and the last two strings become "$@". printf repeats
    // its format for each, so the bars show where an argument ends. The space and the $(x);' must
    // arrive untouched, which they would not if a shell had joined and read the line again. Output
    // holds what went to stderr as well.
    const ProgramOutcome outcome =
        RunProgram({u"sh", u"-c", u"printf '%s|' \"$@\"; echo oops >&2; exit 7", u"sh", u"a b", u"$(x);'"});
    EXPECT_TRUE(outcome.Started);
    EXPECT_EQ(outcome.ExitCode, 7);
    EXPECT_EQ(outcome.Output, "a b|$(x);'|oops\n");

    int waits = 0;
    EXPECT_EQ(RunProgram({u"sleep", u"0.2"}, [&] { ++waits; }).ExitCode, 0);
    EXPECT_GT(waits, 2) << "the caller keeps running while it waits";
}

TEST(RunProgram, MissingProgramIsNotStarted)
{
    // An empty argument list names no program and fails in the same way.
    for (const ProgramArguments& arguments : {ProgramArguments{u"ringsift-no-such-program"}, ProgramArguments{}}) {
        SetLastError(0);
        EXPECT_FALSE(RunProgram(arguments).Started);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
        EXPECT_FALSE(SpawnProgram(arguments));
    }
}

// The program ends, though a child it left running keeps the output open
// (a mail client started by xdg-email does).
TEST(RunProgram, DoesNotWaitForWhatTheProgramLeftRunning)
{
    // The background sleep inherits the output. Reading until its end would take 5 seconds, so the
    // limit of 3 tells the two behaviours apart.
    const auto start = std::chrono::steady_clock::now();
    const ProgramOutcome outcome = RunProgram({u"sh", u"-c", u"sleep 5 & echo started"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Output, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

class OpenFolderAndSelect : public testsupport::TempFolderTest {
protected:
    // Shows the path; the result.
    HRESULT show(const std::u16string& path)
    {
        PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
        EXPECT_NE(item, nullptr);
        // The same list serves as the folder argument and as the only selected item. The array
        // merely borrows it, so it is freed once, after the call.
        LPCITEMIDLIST items[] = {item};
        const HRESULT hr = SHOpenFolderAndSelectItems(item, 1, items, 0);
        ILFree(item);
        return hr;
    }

    FakePrograms programs;
};

TEST_F(OpenFolderAndSelect, AsksTheFileManagerToShowTheItem)
{
    programs.Add("dbus-send");
    programs.Add("xdg-open");
    std::ofstream(Native("a,b é.au")) << "x";
    EXPECT_EQ(show(PathFromNative(Native("a,b é.au"))), S_OK);
    const auto calls = programs.Calls("dbus-send");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].back(), "string:");
    // Escaping works on UTF-8 bytes, so é becomes %C3%A9. The comma has to be escaped too, because
    // dbus-send splits an array argument at commas.
    EXPECT_EQ(calls[0][calls[0].size() - 2], "array:string:file://" + root_ + "/a%2Cb%20%C3%A9.au");
    EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), "org.freedesktop.FileManager1.ShowItems"),
              calls[0].end());
    // xdg-open is only the fallback and must not run as well.
    EXPECT_TRUE(programs.Calls("xdg-open").empty());
}

TEST_F(OpenFolderAndSelect, OpensTheFolderWithoutAFileManagerService)
{
    programs.Add("dbus-send", 1);
    programs.Add("xdg-open");
    std::ofstream(Native("a.au")) << "x";
    EXPECT_EQ(show(PathFromNative(Native("a.au"))), S_OK);
    // The opener may still be starting when the call returns, so its record is waited for.
    const auto calls = programs.WaitForCalls("xdg-open", 1);
    ASSERT_EQ(calls.size(), 1u);
    // The argument is the folder around the file, not the file.
    EXPECT_EQ(calls[0], FakePrograms::Call{root_});
}

TEST_F(OpenFolderAndSelect, MissingFileOrEmptyPath)
{
    programs.Add("dbus-send");
    // Making the item list works for a missing file, as show() checks, so the error comes from the
    // attempt to show it.
    EXPECT_EQ(show(PathFromNative(Native("gone.au"))), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(programs.Calls("dbus-send").empty());
    EXPECT_EQ(ILCreateFromPathW(u""), nullptr);
    EXPECT_EQ(ILCreateFromPathW(nullptr), nullptr);
}
