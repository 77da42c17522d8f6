// Window helpers that need no form: a hidden message window whose messages
// go to a closure.
#pragma once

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

} // namespace Nkruaf
