/*
 * Checks that the task bar and the Start button are found, hidden and shown, using windows the
 * tests create under the expected class names and captions. Where the Start button is looked for
 * depends on the emulated system version: a child of the task bar for 5.1, a top-level window for
 * 6.0. Classes and windows go through the fixture, which records them so that its teardown can
 * remove them and reset the version before the next test.
 */
#include "system/Kruhidestart.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/Version.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

void Emulate(win32::DWORD major, win32::DWORD minor)
{
    win32::OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwPlatformId = win32::VER_PLATFORM_WIN32_NT;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wProductType = win32::VER_NT_WORKSTATION;
    win32::SetEmulatedVersion(v);
}

// Windows start out visible, so a hidden one later is the work of the code under test. The result
// has to go through Keep to be destroyed.
win32::HWND Make(const char16_t* className, const char16_t* caption, win32::HWND parent = nullptr)
{
    return win32::CreateWindowExW(0, className, caption, parent ? win32::WS_CHILD | win32::WS_VISIBLE : win32::WS_VISIBLE,
                                  0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

void ExpectRaises(const std::function<void()>& call, const char16_t* message)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, message);
    }
}

// Fake desktop windows of this process only, gone with the fixture.
class FakeShell : public ::testing::Test {
protected:
    // Windows go before their classes, since a class that still has windows cannot be
    // unregistered.
    void TearDown() override
    {
        for (win32::HWND w : windows)
            win32::DestroyWindow(w);
        for (const auto& name : classes)
            win32::UnregisterClassW(name.c_str(), nullptr);
        win32::ResetEmulatedVersion();
    }
    win32::ATOM Register(const std::u16string& name)
    {
        win32::WNDCLASSW wc{};
        wc.lpfnWndProc = win32::DefWindowProcW;
        wc.lpszClassName = name.c_str();
        win32::ATOM atom = win32::RegisterClassW(&wc);
        if (atom)
            classes.push_back(name);
        return atom;
    }
    win32::HWND Keep(win32::HWND w)
    {
        // The newest window goes to the front, so a child made after its parent is destroyed
        // first. The other way round the parent would take the child with it and leave a dead
        // handle in the list.
        windows.insert(windows.begin(), w);
        return w;
    }

    std::vector<win32::HWND> windows;
    std::vector<std::u16string> classes;
};

constexpr const char16_t* NoStartButton = u"Failed to locate the Start Button";

} // namespace

TEST_F(FakeShell, NothingIsFoundWithoutTheWindows)
{
    ExpectRaises(HideTaskBar, u"Failed to locate the TaskBar");
    Emulate(5, 1);
    ExpectRaises(HideStartButton, NoStartButton);
}

TEST_F(FakeShell, WindowsXPStartButtonIsATaskBarChild)
{
    Register(u"Shell_TrayWnd");
    Register(u"Button");
    win32::HWND taskBar = Keep(Make(u"Shell_TrayWnd", u""));
    win32::HWND start = Keep(Make(u"Button", u"Start", taskBar));

    // Another system: every Start-button call raises, the task bar still works.
    ExpectRaises([] { TKRUHideStartGuard guard; }, NoStartButton);
    ExpectRaises(ShowStartButton, NoStartButton);
    ExpectRaises([] { TKRUHideStart().GetVisible(); }, NoStartButton);
    HideTaskBar();
    EXPECT_FALSE(win32::IsWindowVisible(taskBar));
    ShowTaskBar();
    EXPECT_TRUE(win32::IsWindowVisible(taskBar));

    Emulate(5, 1);
    EXPECT_EQ(GetStartButtonHandle(), start);
    {
        // The guard puts back the visibility it found. The button was visible here, so the hiding
        // inside the block is undone.
        TKRUHideStartGuard guard;
        HideStartButton();
        EXPECT_FALSE(win32::IsWindowVisible(start));
    }
    EXPECT_TRUE(win32::IsWindowVisible(start));
}

TEST_F(FakeShell, WindowsVistaStartButtonIsATopLevelWindowOfAnAtom)
{
    // Classes fill the atoms up to the Start button's.
    win32::ATOM atom = 0;
    for (int i = 0; atom < 0xC017; ++i) {
        atom = Register(u"KruFiller" + std::u16string(1, char16_t(u'A' + i)));
        // Also ends the loop: a failed registration gives 0, which stays below 0xC017 and would
        // keep it running.
        ASSERT_NE(atom, 0);
    }
    ASSERT_EQ(atom, 0xC017);
    win32::HWND start = Keep(Make(classes.back().c_str(), u"Start"));
    // A second window of the same class, so the class atom alone does not settle which one is the
    // Start button; the caption has to match too.
    Keep(Make(classes.back().c_str(), u"Other"));

    Emulate(6, 0);
    EXPECT_EQ(GetStartButtonHandle(), start);
    TKRUHideStart startButton;
    startButton.SetVisible(false);
    {
        // The reverse of the XP case: the button is hidden on entry, so the guard must hide it
        // again after it was shown.
        TKRUHideStartGuard guard;
        ShowStartButton();
        EXPECT_TRUE(startButton.GetVisible());
    }
    EXPECT_FALSE(startButton.GetVisible());
}
