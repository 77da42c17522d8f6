// Shell32.dll, bound at run time: the common entry points, and the folder
// location and change-notification ones in TKRUShell32Ex.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"
#include "win32/ShellFolders.h"
#include "win32/WinUser.h"

namespace Nkruaf {

class TKRUShell32 : public TKRUDLLLoader {
public:
    // Loads "Shell32.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUShell32();
    ~TKRUShell32() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    win32::BOOL (*Shell_NotifyIconA)(win32::DWORD message, win32::NOTIFYICONDATAA* data) = nullptr;
    win32::BOOL (*Shell_NotifyIconW)(win32::DWORD message, win32::NOTIFYICONDATAW* data) = nullptr;
    win32::HRESULT (*SHGetDesktopFolder)(win32::IShellFolder** folder) = nullptr;
    void (*SHChangeNotify)(win32::LONG eventId, win32::UINT flags, win32::LPCVOID item1,
                           win32::LPCVOID item2) = nullptr;
    win32::HRESULT (*SHEmptyRecycleBinA)(win32::HWND owner, win32::LPCSTR rootPath, win32::DWORD flags) = nullptr;
    win32::HRESULT (*SHEmptyRecycleBinW)(win32::HWND owner, win32::LPCWSTR rootPath, win32::DWORD flags) = nullptr;
    win32::HRESULT (*DllGetVersion)(win32::DLLVERSIONINFO* versionInfo) = nullptr;
    win32::HRESULT (*SHGetFolderPathA)(win32::HWND owner, int csidl, win32::HANDLE token, win32::DWORD flags,
                                       win32::LPSTR path) = nullptr;
    win32::HRESULT (*SHGetFolderPathW)(win32::HWND owner, int csidl, win32::HANDLE token, win32::DWORD flags,
                                       win32::LPWSTR path) = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

class TKRUShell32Ex : public TKRUShell32 {
public:
    // The entry points of TKRUShell32 and these five more.
    TKRUShell32Ex();
    ~TKRUShell32Ex() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    win32::ULONG (*SHChangeNotifyRegister)(win32::HWND window, int sources, win32::LONG events, win32::UINT message,
                                           int entries, const win32::SHChangeNotifyEntry* items) = nullptr;
    win32::BOOL (*SHChangeNotifyDeregister)(win32::ULONG registration) = nullptr;
    win32::HRESULT (*SHGetFolderLocation)(win32::HWND owner, int csidl, win32::HANDLE token, win32::DWORD reserved,
                                          win32::PIDLIST_ABSOLUTE* list) = nullptr;
    win32::BOOL (*SHGetPathFromIDListA)(win32::LPCITEMIDLIST list, win32::LPSTR path) = nullptr;
    win32::BOOL (*SHGetPathFromIDListW)(win32::LPCITEMIDLIST list, win32::LPWSTR path) = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
