// Shell32.dll.
#include "sysdlls/Export.h"
#include "win32/ShellFolders.h"

using namespace win32;

// Forwards folder lookups, as a path or as an item list, to the win32 layer.
SYSDLL_EXPORT HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, WCHAR* path)
{
    return win32::SHGetFolderPathW(owner, csidl, token, flags, path);
}

SYSDLL_EXPORT HRESULT SHGetFolderLocation(HWND owner, int csidl, HANDLE token, DWORD reserved,
                                          PIDLIST_ABSOLUTE* list)
{
    return win32::SHGetFolderLocation(owner, csidl, token, reserved, list);
}

// Takes no buffer size, so the caller must bring room for MAX_PATH characters.
SYSDLL_EXPORT BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, WCHAR* path)
{
    return win32::SHGetPathFromIDListW(list, path);
}
