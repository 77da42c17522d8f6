/*
 * Routes window messages and window walks to closures. A hidden window carries its closure as two
 * pointers in its extra bytes, written after creation and read back by the window procedure.
 * Allocation registers the class if needed and counts the window; freeing counts down and drops
 * the class at zero, with the count and registration under one lock. The enumerator keeps the
 * arguments of the current walk in its own fields and passes its address through the system call,
 * so one callback serves the three modes.
 */
#include "system/Kruwindowutils.h"

#include "foundation/Krusyncpolicies.h"
#include "foundation/kruCoreExceptions.h"
#include "system/Kruatomictype.h"
#include "win32/Modules.h"

namespace Nkruaf {

namespace {

// Byte offsets into the extra bytes that registerClass reserves: in a 64-bit build the code
// pointer is at 0 and the object pointer at 8, filling the 16 bytes.
constexpr int codeOffset = 0;
constexpr int objectOffset = sizeof(void*);

// Guards the class registration and the count of hidden windows.
struct HiddenWindowClass {
    TKRUCriticalSectionSyncPolicy lock;
    int windowCount = 0;
};

HiddenWindowClass& hiddenClass()
{
    static HiddenWindowClass state;
    return state;
}

win32::HINSTANCE moduleInstance() { return win32::GetModuleHandleW(nullptr); }

void registerClass()
{
    win32::WNDCLASSW existing{};
    // A class of this name with another window procedure would send the messages elsewhere, so it
    // is replaced; one with this procedure is kept as it is.
    if (win32::GetClassInfoW(moduleInstance(), cKRUHiddenWindowClass, &existing)) {
        if (existing.lpfnWndProc == &HiddenWindowProc)
            return;
        win32::UnregisterClassW(cKRUHiddenWindowClass, moduleInstance());
    }
    win32::WNDCLASSW wc{};
    wc.lpfnWndProc = &HiddenWindowProc;
    wc.cbWndExtra = 2 * sizeof(void*);
    wc.hInstance = moduleInstance();
    wc.lpszClassName = cKRUHiddenWindowClass;
    win32::RegisterClassW(&wc);
}

} // namespace

win32::HWND KRUAllocateHWND(TKRUWndMethod handler)
{
    HiddenWindowClass& state = hiddenClass();
    Nkrugenerics::TKRUSyncWriteLock lock(&state.lock);
    registerClass();
    // Messages sent during creation arrive before the pointers are stored. The extra bytes are
    // still zero then, so HiddenWindowProc passes them to DefWindowProcW.
    win32::HWND window = win32::CreateWindowExW(win32::WS_EX_TOOLWINDOW, cKRUHiddenWindowClass, u"", win32::WS_POPUP,
                                                0, 0, 0, 0, nullptr, nullptr, moduleInstance(), nullptr);
    if (!window)
        throw EKRUWin32Exception();
    const rtl::TMethod method = handler.ToMethod();
    win32::SetWindowLongPtrW(window, codeOffset, win32::LONG_PTR(method.Code));
    win32::SetWindowLongPtrW(window, objectOffset, win32::LONG_PTR(method.Data));
    // Counted after the window exists, so a failed creation leaves the count unchanged.
    ++state.windowCount;
    return window;
}

void KRUDeallocateHWND(win32::HWND window)
{
    if (!window)
        return;
    // Destroyed before the class is dropped, as Windows refuses to unregister a class that still
    // has windows. The closure still receives the destruction messages, so its object must be
    // alive here.
    win32::DestroyWindow(window);
    HiddenWindowClass& state = hiddenClass();
    Nkrugenerics::TKRUSyncWriteLock lock(&state.lock);
    if (--state.windowCount <= 0) {
        state.windowCount = 0;
        win32::UnregisterClassW(cKRUHiddenWindowClass, moduleInstance());
    }
}

win32::LRESULT HiddenWindowProc(win32::HWND window, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam)
{
    const rtl::TMethod method{reinterpret_cast<void*>(win32::GetWindowLongPtrW(window, codeOffset)),
                              reinterpret_cast<void*>(win32::GetWindowLongPtrW(window, objectOffset))};
    const TKRUWndMethod handler = TKRUWndMethod::FromMethod(method);
    if (!handler)
        return win32::DefWindowProcW(window, msg, wParam, lParam);
    rtl::TMessage message{msg, wParam, lParam, 0};
    handler(message);
    return message.Result;
}

win32::HMENU SetSystemMenuItemState(win32::HWND window, unsigned itemId, bool enabled)
{
    win32::HMENU menu = win32::GetSystemMenu(window, win32::FALSE);
    if (menu) {
        // MF_BYCOMMAND makes itemId a command identifier such as SC_CLOSE, not a position in the
        // menu.
        win32::EnableMenuItem(menu, itemId, win32::MF_BYCOMMAND | (enabled ? win32::MF_ENABLED : win32::MF_GRAYED));
        win32::DrawMenuBar(window);
    }
    return menu;
}

void TKRUWindowEnumerator::Start(win32::HWND parent, win32::DWORD threadId, void* data)
{
    // The first two fields select the mode in EnumWindowsProc: a parent means child windows, a
    // thread id means thread windows, neither means top-level windows.
    ParentWindow = parent;
    ThreadId = threadId;
    Data = data;
}

bool TKRUWindowEnumerator::EnumWindows(void* data)
{
    if (!TKRUUser32::EnumWindows)
        return false;
    Start(nullptr, 0, data);
    return TKRUUser32::EnumWindows(&EnumWindowsProc, win32::LPARAM(this));
}

bool TKRUWindowEnumerator::EnumChildWindows(win32::HWND parent, void* data)
{
    if (!TKRUUser32::EnumChildWindows)
        return false;
    Start(parent, 0, data);
    return TKRUUser32::EnumChildWindows(parent, &EnumWindowsProc, win32::LPARAM(this));
}

bool TKRUWindowEnumerator::EnumThreadWindows(win32::DWORD threadId, void* data)
{
    if (!TKRUUser32::EnumThreadWindows)
        return false;
    Start(nullptr, threadId, data);
    return TKRUUser32::EnumThreadWindows(threadId, &EnumWindowsProc, win32::LPARAM(this));
}

win32::BOOL TKRUWindowEnumerator::EnumWindowsProc(win32::HWND window, win32::LPARAM enumerator)
{
    auto* self = reinterpret_cast<TKRUWindowEnumerator*>(enumerator);
    if (!self)
        return win32::FALSE;
    bool continueEnum = true;
    if (self->ParentWindow) {
        if (!self->OnChildWindow)
            return win32::FALSE;
        self->OnChildWindow(self, self->ParentWindow, window, self->Data, continueEnum);
    } else if (self->ThreadId) {
        if (!self->OnThreadWindow)
            return win32::FALSE;
        self->OnThreadWindow(self, self->ThreadId, window, self->Data, continueEnum);
    } else {
        if (!self->OnWindow)
            return win32::FALSE;
        self->OnWindow(self, window, self->Data, continueEnum);
    }
    // False ends the walk, and EnumWindows then reports false to its caller as well.
    return continueEnum;
}

} // namespace Nkruaf
