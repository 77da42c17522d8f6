#include "system/Kruwindowutils.h"

#include "win32/Modules.h"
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
        message.Result = message.Msg == win32::WM_USER ? message.WParam + message.LParam : 0;
    }
};

TEST(HiddenWindow, MessagesGoToTheClosure)
{
    Handler handler;
    win32::HWND window = KRUAllocateHWND(rtl::MakeClosure<&Handler::Handle>(&handler));
    ASSERT_TRUE(window);
    EXPECT_EQ(win32::SendMessageW(window, win32::WM_USER, 40, 2), 42);
    win32::PostMessageW(window, win32::WM_USER + 1, 0, 0);
    win32::MSG msg;
    while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE))
        win32::DispatchMessageW(&msg);
    KRUDeallocateHWND(window);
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

} // namespace
