/*
 * Exercises hidden windows, window enumeration and system menu items through real window calls.
 * The hidden-window tests allocate a window around a message closure, or an empty one, and check
 * what reaches it and how long the window class stays registered. The other tests share a fixture
 * that points user32 at a library and creates five top-level windows and a child. A Collector
 * there records each window an enumeration reports and clears the continue flag once it has
 * enough.
 */
#include "system/Kruwindowutils.h"

#include "User32Path.h"
#include "win32/Modules.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Nkruaf;

namespace {

bool classRegistered()
{
    win32::WNDCLASSW wc{};
    return win32::GetClassInfoW(win32::GetModuleHandleW(nullptr), cKRUHiddenWindowClass, &wc);
}

struct Handler {
    std::vector<unsigned> messages;
    void Handle(rtl::TMessage& message)
    {
        messages.push_back(message.Msg);
        // Echoing the sum checks both parameters and the result at once: 40 and 2 must come back
        // as 42.
        message.Result = message.Msg == win32::WM_USER ? message.WParam + message.LParam : 0;
    }
};

TEST(HiddenWindow, MessagesGoToTheClosure)
{
    Handler handler;
    win32::HWND window = KRUAllocateHWND(rtl::MakeClosure<&Handler::Handle>(&handler));
    ASSERT_TRUE(window);
    EXPECT_EQ(win32::SendMessageW(window, win32::WM_USER, 40, 2), 42);
    // A posted message waits in the thread's queue, so the loop below must dispatch it before the
    // window is destroyed.
    win32::PostMessageW(window, win32::WM_USER + 1, 0, 0);
    win32::MSG msg;
    while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE))
        win32::DispatchMessageW(&msg);
    KRUDeallocateHWND(window);
    // Destruction also goes through the closure, so the handler has to outlive the deallocation.
    // The list is compared whole, so a creation message reaching the handler would fail too.
    EXPECT_EQ(handler.messages, (std::vector<unsigned>{win32::WM_USER, win32::WM_USER + 1, win32::WM_DESTROY,
                                                        win32::WM_NCDESTROY}));
    EXPECT_FALSE(win32::IsWindow(window));
}

TEST(HiddenWindow, EmptyHandlerBehavesAsADefaultWindow)
{
    win32::HWND window = KRUAllocateHWND(TKRUWndMethod());
    EXPECT_TRUE(win32::SetWindowTextW(window, u"hidden"));
    EXPECT_EQ(win32::SendMessageW(window, win32::WM_GETTEXTLENGTH, 0, 0), 6);
    EXPECT_EQ(win32::SendMessageW(window, win32::WM_USER, 1, 1), 0);
    KRUDeallocateHWND(window);
}

TEST(HiddenWindow, ClassStaysWhileOneWindowLives)
{
    Handler handler;
    KRUDeallocateHWND(nullptr); // nothing
    win32::HWND first = KRUAllocateHWND(rtl::MakeClosure<&Handler::Handle>(&handler));
    win32::HWND second = KRUAllocateHWND(TKRUWndMethod());
    EXPECT_TRUE(classRegistered());
    KRUDeallocateHWND(first);
    EXPECT_TRUE(classRegistered());
    KRUDeallocateHWND(second);
    EXPECT_FALSE(classRegistered());
}

// Top-level windows of the test's own class, made and freed per test.
class EnumeratedWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::WNDCLASSW wc{};
        wc.lpfnWndProc = win32::DefWindowProcW;
        wc.lpszClassName = u"EnumeratedWindow";
        ASSERT_TRUE(win32::RegisterClassW(&wc));
        for (int i = 0; i < 5; ++i)
            windows.push_back(make(win32::WS_OVERLAPPEDWINDOW, nullptr));
        // Needs windows[0] as its parent, so it comes after the loop.
        child = make(win32::WS_CHILD, windows[0]);
    }
    // Destroying windows[0] takes the child with it. The class goes last because it cannot be
    // unregistered while a window still uses it.
    void TearDown() override
    {
        for (win32::HWND h : windows)
            win32::DestroyWindow(h);
        win32::UnregisterClassW(u"EnumeratedWindow", nullptr);
    }
    static win32::HWND make(win32::DWORD style, win32::HWND parent)
    {
        return win32::CreateWindowExW(0, u"EnumeratedWindow", u"", style, 0, 0, 0, 0, parent, nullptr, nullptr,
                                      nullptr);
    }

    // Set on construction, before SetUp runs, and cleared only after TearDown.
    User32Path user32{realUser32};
    std::vector<win32::HWND> windows;
    win32::HWND child = nullptr;
};

struct Collector {
    std::vector<win32::HWND> seen;
    size_t stopAfter;
    explicit Collector(size_t stopAfter) : stopAfter(stopAfter) {}
    void* data = nullptr;
    // Call it after adding to seen: with stopAfter 3 the flag is true at sizes 1 and 2 and false
    // at 3.
    void Stop(bool& continueEnum, void* d)
    {
        data = d;
        continueEnum = seen.size() < stopAfter;
    }
    void Window(TKRUWindowEnumerator*, win32::HWND window, void* d, bool& continueEnum)
    {
        seen.push_back(window);
        Stop(continueEnum, d);
    }
    void Child(TKRUWindowEnumerator*, win32::HWND, win32::HWND window, void* d, bool& continueEnum)
    {
        seen.push_back(window);
        Stop(continueEnum, d);
    }
    void Thread(TKRUWindowEnumerator*, win32::DWORD, win32::HWND window, void* d, bool& continueEnum)
    {
        seen.push_back(window);
        Stop(continueEnum, d);
    }
};

TEST_F(EnumeratedWindows, EachModeCallsItsClosureUntilItStops)
{
    TKRUWindowEnumerator enumerator;
    Collector collector(3);
    int data = 0;
    enumerator.OnWindow = rtl::MakeClosure<&Collector::Window>(&collector);
    enumerator.EnumWindows(&data);
    EXPECT_EQ(collector.seen.size(), 3u);
    EXPECT_EQ(collector.data, &data);

    // Only the mode's own closure counts: the others stop at the first window.
    collector = Collector(100);
    enumerator.OnThreadWindow = rtl::MakeClosure<&Collector::Thread>(&collector);
    EXPECT_TRUE(enumerator.EnumThreadWindows(win32::GetCurrentThreadId(), nullptr));
    // A limit of 100 lets the run finish. The child is not a top-level window, so the count is
    // five; another top-level window on this thread would upset it.
    EXPECT_EQ(collector.seen.size(), windows.size());
    collector = Collector(100);
    // OnWindow and OnThreadWindow are set by now, but OnChildWindow is not, so nothing may be
    // collected.
    enumerator.EnumChildWindows(windows[0], nullptr);
    EXPECT_TRUE(collector.seen.empty());
    enumerator.OnChildWindow = rtl::MakeClosure<&Collector::Child>(&collector);
    EXPECT_TRUE(enumerator.EnumChildWindows(windows[0], nullptr));
    EXPECT_EQ(collector.seen, std::vector<win32::HWND>{child});
}

TEST_F(EnumeratedWindows, MissingEntryPointsReportFalse)
{
    User32Path stub(RINGSIFT_STUB_USER32);
    TKRUWindowEnumerator enumerator;
    Collector collector(100);
    enumerator.OnWindow = rtl::MakeClosure<&Collector::Window>(&collector);
    EXPECT_FALSE(enumerator.EnumWindows(nullptr));
    EXPECT_TRUE(collector.seen.empty());
}

TEST_F(EnumeratedWindows, SystemMenuItemState)
{
    // This child was made without a system menu, so there is no handle to return.
    EXPECT_EQ(SetSystemMenuItemState(child, win32::SC_CLOSE, false), nullptr);
    win32::HMENU menu = SetSystemMenuItemState(windows[1], win32::SC_CLOSE, false);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(win32::GetMenuState(menu, win32::SC_CLOSE, win32::MF_BYCOMMAND), win32::MF_GRAYED);
    EXPECT_EQ(SetSystemMenuItemState(windows[1], win32::SC_CLOSE, true), menu);
    // MF_ENABLED is zero, so this holds only when no grayed or disabled flag is left.
    EXPECT_EQ(win32::GetMenuState(menu, win32::SC_CLOSE, win32::MF_BYCOMMAND), win32::MF_ENABLED);
}

} // namespace
