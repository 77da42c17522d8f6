// Starting programs, and restarts handed over between real processes.
#include "system/Krulaunchapp.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/Handles.h"
#include "win32/Process.h"
#include "win32/Synch.h"
#include "win32/Time.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Nkruaf;

namespace {

// Quoted so that a path with spaces stays one argument. Each byte becomes one UTF-16 unit, which
// fits an ASCII path.
const std::u16string Helper = [] {
    const std::string path = RINGSIFT_RESTART_HELPER;
    return u"\"" + std::u16string(path.begin(), path.end()) + u"\"";
}();

// The fixture has the same name as the function under test and hides it inside the tests, hence
// the Nkruaf:: before each call.
class LaunchApp : public ::testing::Test {
protected:
    // Runs the helper with the arguments and waits for its result file.
    std::string Outcome(const std::string& arguments)
    {
        const std::string file = folder_.path("outcome").string();
        // Every call uses the same file name, so a result left by the previous call would end the
        // wait below at once and be returned again.
        std::filesystem::remove(file);
        const std::u16string line = Helper + u" " + std::u16string(arguments.begin(), arguments.end());
        win32::PROCESS_INFORMATION info{};
        Nkruaf::LaunchApp(true, u"", (line + u" \"" + std::u16string(file.begin(), file.end()) + u"\"").c_str(),
                          u"", &info);
        // The process was started suspended by the true above and runs from here on. That start
        // needs the info structure, as its thread handle is the means to resume it.
        win32::ResumeThread(info.hThread);
        win32::WaitForSingleObject(info.hProcess, 10000);
        win32::CloseHandle(info.hProcess);
        win32::CloseHandle(info.hThread);
        // The process waited for may end before the result is written, since a restart goes on in
        // another one. This allows 200 times 50 ms, 10 seconds, for the file.
        for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
            win32::Sleep(50);
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        // Empty if the file did not appear in time, which matches none of the expected outcomes.
        return text.str();
    }

    testsupport::TempFolder folder_;
};

TEST_F(LaunchApp, RefusesWhatCannotWork)
{
    const std::filesystem::path here = std::filesystem::current_path();
    const std::u16string missing = folder_.Wide("missing");
    try {
        Nkruaf::LaunchApp(missing.c_str(), u"sh -c true");
        ADD_FAILURE() << "started";
    } catch (const EKRUFileFolderException& e) {
        EXPECT_EQ(e.Message, rtl::UnicodeString((u"Directory does not exist: '" + missing + u"'").c_str()));
    }
    // The refused launch must not have left this process in another folder.
    EXPECT_EQ(std::filesystem::current_path(), here);
    EXPECT_THROW(Nkruaf::LaunchApp(true, u"", u"sh -c true", u"", nullptr), EKRUInvalidParameter);
    EXPECT_THROW(Nkruaf::LaunchApp(u"", u"ringsift-no-such-program"), EKRUCreateProcess);
}

TEST_F(LaunchApp, ReadyOnlyForProgramsWithAMessageQueue)
{
    // False is no failure here: the shell is started but has no message queue to become ready
    // with. The file name is relative, so it appears in the folder only if the program ran there.
    EXPECT_FALSE(Nkruaf::LaunchApp(folder_.Wide().c_str(), u"sh -c \"pwd > here\""));
    for (int i = 0; i < 100 && !std::filesystem::exists(folder_.path("here")); ++i)
        win32::Sleep(20);
    EXPECT_TRUE(std::filesystem::exists(folder_.path("here"))) << "ran in the working folder";

    win32::PROCESS_INFORMATION info{};
    EXPECT_TRUE(Nkruaf::LaunchApp(false, u"", (Helper + u" idle").c_str(), u"", &info));
    // Nothing else in the test ends the idle helper, so it is terminated here.
    win32::TerminateProcess(info.hProcess, 0);
    win32::CloseHandle(info.hProcess);
    win32::CloseHandle(info.hThread);
}

TEST_F(LaunchApp, ProgramThatEndsBeforeItIsReadyRaises)
{
    // The first wait times out; a later one fails as the program ends.
    win32::PROCESS_INFORMATION info{};
    // The structure is filled in before the raise, so the caller still owns both handles and
    // closes them below.
    EXPECT_THROW(Nkruaf::LaunchApp(false, u"", (Helper + u" exit 200").c_str(), u"", &info), EKRUWin32Exception);
    // Its descriptors go once it has been reaped, which the failed wait
    // does not wait for.
    EXPECT_EQ(win32::WaitForSingleObject(info.hProcess, 5000), win32::WAIT_OBJECT_0);
    win32::CloseHandle(info.hProcess);
    win32::CloseHandle(info.hThread);
}

// What happens in the other processes reaches this test as text in the result file: "ok", or the
// message of the timeout.
TEST_F(LaunchApp, RestartHandOver)
{
    EXPECT_EQ(Outcome("wait 100 0"), "ok") << "not restarted";
    // Old instance ends at once, the new one waits for it.
    EXPECT_EQ(Outcome("restart 0 5000 0"), "ok");
    // The old one lingers longer than the new one waits.
    EXPECT_EQ(Outcome("restart 3000 300 0"), "Timed out waiting for application restart");
    // The old one is gone before the new one asks.
    EXPECT_EQ(Outcome("restart 0 5000 500"), "ok");
}

TEST(TypedSharedMemory, HoldsOneValueAndOpensOnce)
{
    TKRUTypedSharedMemory<win32::DWORD> block, reader;
    ASSERT_TRUE(block.Create(u"ringsift-typed-block-test", smmReadWrite, nullptr));
    *block.Value = 4711;
    // Creating again on an object that still holds its block raises and leaves the value intact,
    // as the reader finds below.
    EXPECT_THROW(block.Create(u"ringsift-typed-block-test", smmReadWrite, nullptr), EKRUSharedMemoryException);
    EXPECT_TRUE(TKRUTypedSharedMemory<win32::DWORD>::MemoryExists(u"ringsift-typed-block-test"));
    ASSERT_TRUE(reader.Open(u"ringsift-typed-block-test", smmRead, nullptr));
    EXPECT_EQ(*reader.Value, 4711u);
    // The name exists while a mapping is open, so both objects have to be closed before
    // MemoryExists can answer false.
    reader.Close();
    block.Close();
    EXPECT_EQ(block.Value, nullptr);
    EXPECT_FALSE(TKRUTypedSharedMemory<win32::DWORD>::MemoryExists(u"ringsift-typed-block-test"));
}

} // namespace
