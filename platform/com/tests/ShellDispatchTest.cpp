// Shell.Application: the two folder commands reach the desktop's opener as
// one argument each; the rest answer E_NOTIMPL and are recorded.
#include "com/BStr.h"
#include "com/ComBase.h"
#include "com/ShellDispatch.h"

#include "testsupport/FakePrograms.h"
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace com;

namespace {

// Gives each test a freshly created shell object and an empty command log. SetUp and TearDown
// mirror each other: initialise, create, then release and uninitialise.
class ShellDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Success codes are not negative, so S_FALSE from a thread that is already initialised
        // passes too. Either way one CoUninitialize is owed.
        ASSERT_GE(CoInitialize(nullptr), 0);
        // Must come before CoCreateInstance, which finds the class through this entry; repeating
        // it for each test does nothing more.
        RegisterShellClasses();
        // The log belongs to the process, so without this the sizes expected below would include
        // commands from earlier tests.
        ClearRecordedShellCommands();
        IDispatch* dispatch = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&dispatch)),
                  win32::S_OK);
        ASSERT_EQ(dispatch->QueryInterface(IID_IShellDispatch, reinterpret_cast<void**>(&shell)), win32::S_OK);
        // Drops the reference from the creation; shell keeps the one its own QueryInterface added.
        dispatch->Release();
    }
    void TearDown() override
    {
        // Still null if an assertion in SetUp failed, because TearDown runs even then. The object
        // is released before COM is left.
        if (shell)
            shell->Release();
        CoUninitialize();
    }

    // A folder as the caller passes it: a BSTR variant, freed afterwards.
    HRESULT Call(HRESULT (IShellDispatch::*command)(VARIANT), const char16_t* folder)
    {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(folder);
        // Passing the VARIANT by value copies the pointer and not the string, so the BSTR still
        // belongs to value and is freed here after the command returns.
        const HRESULT hr = (shell->*command)(value);
        VariantClear(&value);
        return hr;
    }

    testsupport::FakePrograms programs;
    IShellDispatch* shell = nullptr;
};

TEST_F(ShellDispatchTest, OpenAndExploreHandTheFolderToTheDesktop)
{
    programs.Add("xdg-open");
    // A shell would split this at the space and the semicolon and run the part in parentheses.
    // Arriving whole as one argument shows that none was involved.
    const char16_t* folder = u"/tmp/calls $(touch x); ls";
    EXPECT_EQ(Call(&IShellDispatch::Open, folder), win32::S_OK);
    EXPECT_EQ(Call(&IShellDispatch::Explore, u"/srv/rec"), win32::S_OK);
    const auto calls = programs.WaitForCalls("xdg-open", 2);
    ASSERT_EQ(calls.size(), 2u);
    // Both start at once, so they may arrive in either order.
    EXPECT_TRUE((calls[0] == testsupport::FakePrograms::Call {"/tmp/calls $(touch x); ls"} &&
                 calls[1] == testsupport::FakePrograms::Call {"/srv/rec"}) ||
                (calls[1] == testsupport::FakePrograms::Call {"/tmp/calls $(touch x); ls"} &&
                 calls[0] == testsupport::FakePrograms::Call {"/srv/rec"}));
    // Unlike the opener's calls, the log has a fixed order, since each command is recorded before
    // it returns.
    const auto recorded = RecordedShellCommands();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].method, "Open");
    EXPECT_EQ(recorded[0].folder, folder);
    EXPECT_EQ(recorded[1].method, "Explore");
}

TEST_F(ShellDispatchTest, RefusesWhatIsNoFolderAndAnOpenerThatIsMissing)
{
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 17; // a special-folder number
    // number owns nothing, so it needs no VariantClear.
    EXPECT_EQ(shell->Open(number), win32::E_INVALIDARG);
    EXPECT_EQ(Call(&IShellDispatch::Explore, u""), win32::E_INVALIDARG);
    // Narrows the search path to the folder of fake programs, to which this test has added no
    // opener, so starting it fails.
    testsupport::ScopedEnv path("PATH", programs.Folder().string());
    EXPECT_EQ(Call(&IShellDispatch::Open, u"/tmp"), win32::E_FAIL);
    // Refused and failed commands are logged as well: Open with a number, Explore with an empty
    // path, and Open without an opener.
    EXPECT_EQ(RecordedShellCommands().size(), 3u);
}

TEST_F(ShellDispatchTest, DesktopCommandsAreNotImplementedAndRecorded)
{
    // The order of the rows matters, as the log is compared with this table index by index.
    const struct {
        const char* method;
        HRESULT (IShellDispatch::*command)();
    } commands[] = {
        {"MinimizeAll", &IShellDispatch::MinimizeAll},
        {"UndoMinimizeALL", &IShellDispatch::UndoMinimizeALL},
        {"FileRun", &IShellDispatch::FileRun},
        {"CascadeWindows", &IShellDispatch::CascadeWindows},
        {"TileVertically", &IShellDispatch::TileVertically},
        {"TileHorizontally", &IShellDispatch::TileHorizontally},
        {"ShutdownWindows", &IShellDispatch::ShutdownWindows},
        {"SetTime", &IShellDispatch::SetTime},
        {"TrayProperties", &IShellDispatch::TrayProperties},
        {"FindFiles", &IShellDispatch::FindFiles},
        {"FindComputer", &IShellDispatch::FindComputer},
    };
    for (const auto& c : commands)
        EXPECT_EQ((shell->*c.command)(), win32::E_NOTIMPL) << c.method;
    const auto recorded = RecordedShellCommands();
    // Fatal on a mismatch, because the loop below uses the log's size to index commands.
    ASSERT_EQ(recorded.size(), std::size(commands));
    for (size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(recorded[i].method, commands[i].method);
        EXPECT_EQ(recorded[i].result, win32::E_NOTIMPL);
    }
    EXPECT_TRUE(programs.Calls("xdg-open").empty());
}

} // namespace
