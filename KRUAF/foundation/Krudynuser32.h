// User32.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"
#include "win32/WinUser.h"
#include "com/Guid.h"

namespace Nkruaf {

using PROPENUMPROCEXA = win32::BOOL (*)(win32::HWND, win32::LPSTR, win32::HANDLE, win32::ULONG_PTR);
using PROPENUMPROCEXW = win32::BOOL (*)(win32::HWND, win32::LPWSTR, win32::HANDLE, win32::ULONG_PTR);

// Holds one function pointer per entry point, each null until the constructor binds it and null
// again after UnloadLibrary. Test a member before calling it.
class TKRUUser32 : public TKRUDLLLoader {
public:
    // Loads "User32.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUUser32();
    ~TKRUUser32() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    // Null also means that the window has no property of that name.
    win32::HANDLE (*GetPropW)(win32::HWND window, win32::LPCWSTR name) = nullptr;
    win32::BOOL (*SetPropW)(win32::HWND window, win32::LPCWSTR name, win32::HANDLE data) = nullptr;
    // Hands back the stored handle and detaches it from the window; whatever it refers to is still
    // the caller's to free.
    win32::HANDLE (*RemovePropW)(win32::HWND window, win32::LPCWSTR name) = nullptr;
    // The int is the callback's last value, or -1 when no property was found.
    int (*EnumPropsExA)(win32::HWND window, PROPENUMPROCEXA enumFunc, win32::LPARAM lParam) = nullptr;
    int (*EnumPropsExW)(win32::HWND window, PROPENUMPROCEXW enumFunc, win32::LPARAM lParam) = nullptr;
    int (*MessageBoxTimeoutA)(win32::HWND owner, win32::LPCSTR text, win32::LPCSTR caption, win32::UINT type,
                              win32::WORD languageId, win32::DWORD milliseconds) = nullptr;
    int (*MessageBoxTimeoutW)(win32::HWND owner, win32::LPCWSTR text, win32::LPCWSTR caption, win32::UINT type,
                              win32::WORD languageId, win32::DWORD milliseconds) = nullptr;
    // The callback returns FALSE to stop early, and the call then returns FALSE too, so that
    // result alone does not prove an error.
    win32::BOOL (*EnumWindows)(win32::WNDENUMPROC enumFunc, win32::LPARAM lParam) = nullptr;
    win32::BOOL (*EnumChildWindows)(win32::HWND parent, win32::WNDENUMPROC enumFunc, win32::LPARAM lParam) = nullptr;
    win32::BOOL (*EnumThreadWindows)(win32::DWORD threadId, win32::WNDENUMPROC enumFunc,
                                     win32::LPARAM lParam) = nullptr;
    // Keep the returned handle, since UnregisterPowerSettingNotification needs it to end the
    // notifications.
    win32::HPOWERNOTIFY (*RegisterPowerSettingNotification)(win32::HANDLE recipient, const com::GUID* powerSettingGuid,
                                                            win32::DWORD flags) = nullptr;
    win32::BOOL (*UnregisterPowerSettingNotification)(win32::HPOWERNOTIFY handle) = nullptr;

private:
    // Defined in the .cpp, so only code there can instantiate it.
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
