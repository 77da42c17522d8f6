/*
 * Sends message boxes and beeps to one process-wide ModalInteraction held in an atomic pointer.
 * Both box functions meet in showMessageBox, which checks the button set, fills in a request and
 * either hands it to the service or answers by itself. Each use loads the pointer once, so a swap
 * cannot turn it null between the test and the call.
 */
#include "win32/MessageBox.h"

#include "win32/DebugOutput.h"
#include "win32/Errors.h"
#include "win32/Synch.h"

#include <atomic>
#include <string>
#include <vector>

namespace win32 {

namespace {

std::atomic<ModalInteraction*> installedService{nullptr};

// An empty result marks an unknown set; callers test for it.
std::vector<int> buttonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return {IDOK};
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {};
    }
}

} // namespace

ModalInteraction* SetModalInteraction(ModalInteraction* service)
{
    return installedService.exchange(service);
}

ModalInteraction* GetModalInteraction()
{
    return installedService.load();
}

int DefaultMessageBoxButton(UINT type)
{
    auto buttons = buttonsOf(type);
    if (buttons.empty())
        return 0;
    // MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103, so the index is 1 and the answer IDNO. MB_YESNO |
    // MB_DEFBUTTON3 gives index 2 in a set of two and falls back to IDYES.
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

namespace {

int showMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, DWORD timeoutMs)
{
    if (buttonsOf(type).empty()) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    // The views borrow the caller's strings, so they hold only during this call. A null pointer
    // must not reach the string_view constructor, which would read through it.
    MessageBoxRequest request{owner, text ? std::u16string_view(text) : std::u16string_view(),
                              caption ? std::u16string_view(caption) : std::u16string_view(u"Error"), type,
                              timeoutMs};
    if (ModalInteraction* service = installedService.load())
        return service->messageBox(request);
    std::u16string line(request.caption);
    line += u": ";
    line += request.text;
    OutputDebugStringW(line.c_str());
    return timeoutMs == INFINITE ? DefaultMessageBoxButton(type) : IDTIMEOUT;
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return showMessageBox(owner, text, caption, type, INFINITE);
}

int MessageBoxTimeoutW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD, DWORD timeoutMs)
{
    return showMessageBox(owner, text, caption, type, timeoutMs);
}

BOOL MessageBeep(UINT type)
{
    if (ModalInteraction* service = installedService.load())
        service->beep(type);
    return TRUE;
}

} // namespace win32
