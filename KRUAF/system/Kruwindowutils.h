// Window helpers that need no form: a hidden message window whose messages
// go to a closure.
#pragma once

#include "foundation/Krudynuser32.h"
#include "rtl/Closure.h"
#include "rtl/Messages.h"
#include "win32/WinUser.h"

namespace Nkruaf {

using TKRUWndMethod = rtl::Closure<void(rtl::TMessage& message)>;

// Name of the window class of the hidden windows.
inline constexpr char16_t cKRUHiddenWindowClass[] = u"KRUHiddenWnd";

// A hidden window of the calling thread whose messages go to handler, which
// answers through the message's Result and calls DefWindowProcW for what it
// does not handle. The class is registered while such windows live (any
// thread may make and free them). EKRUWin32Exception when the window cannot
// be made.
win32::HWND KRUAllocateHWND(TKRUWndMethod handler);
// Destroys the window (null does nothing); the last one unregisters the class.
void KRUDeallocateHWND(win32::HWND window);
// The window procedure of the class: the closure in the window's extra bytes
// (code, then object), or DefWindowProcW when it is empty.
win32::LRESULT HiddenWindowProc(win32::HWND window, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam);

// Greys or enables one item of the window's system menu and redraws the menu
// bar; returns the menu, or null when the window has none.
win32::HMENU SetSystemMenuItemState(win32::HWND window, unsigned itemId, bool enabled);

class TKRUWindowEnumerator;
using TKRUWindowEvent =
    rtl::Closure<void(TKRUWindowEnumerator* sender, win32::HWND window, void* data, bool& continueEnum)>;
using TKRUChildWindowEvent = rtl::Closure<void(TKRUWindowEnumerator* sender, win32::HWND parent, win32::HWND window,
                                               void* data, bool& continueEnum)>;
using TKRUThreadWindowEvent = rtl::Closure<void(TKRUWindowEnumerator* sender, win32::DWORD threadId,
                                                win32::HWND window, void* data, bool& continueEnum)>;

// Walks top-level, child or thread windows through the closure of the mode;
// a closure clears continueEnum to stop. An empty closure stops at the first
// window.
class TKRUWindowEnumerator : public TKRUUser32 {
public:
    TKRUWindowEnumerator() = default;

    // Each returns false when User32 lacks the entry point, else whether the
    // system walk succeeded.
    bool EnumWindows(void* data);
    bool EnumChildWindows(win32::HWND parent, void* data);
    bool EnumThreadWindows(win32::DWORD threadId, void* data);

    TKRUWindowEvent OnWindow;
    TKRUChildWindowEvent OnChildWindow;
    TKRUThreadWindowEvent OnThreadWindow;

private:
    static win32::BOOL EnumWindowsProc(win32::HWND window, win32::LPARAM enumerator);
    void Start(win32::HWND parent, win32::DWORD threadId, void* data);

    win32::HWND ParentWindow = nullptr;
    win32::DWORD ThreadId = 0;
    void* Data = nullptr;
};

} // namespace Nkruaf
