// The shell's special folders, mapped onto the XDG folders of the user and
// onto settable system folders.
//
//   CSIDL_PERSONAL        the XDG documents folder ($XDG_DOCUMENTS_DIR, else ~/Documents)
//   CSIDL_APPDATA         $XDG_CONFIG_HOME (~/.config)
//   CSIDL_LOCAL_APPDATA   $XDG_DATA_HOME (~/.local/share)
//   CSIDL_INTERNET_CACHE  $XDG_CACHE_HOME (~/.cache)
//   CSIDL_COMMON_APPDATA  $RINGSIFT_COMMON_APPDATA, else /var/lib
//   CSIDL_CDBURN_AREA     $XDG_DATA_HOME/Ringsift/CD Burning
//   CSIDL_WINDOWS         $RINGSIFT_WINDOWS_DIR, else /usr
//   CSIDL_SYSTEM          $RINGSIFT_SYSTEM_DIR, else /usr/lib
//
// Paths come back without a trailing '/', as the shell gives them. The
// environment overrides let tests run in temporary folders.
#pragma once

#include "win32/FileApi.h"
#include "win32/WinTypes.h"

namespace win32 {

struct HWND__;
using HWND = HWND__*;

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_INTERNET_CACHE = 0x0020;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_CDBURN_AREA = 0x003B;
constexpr int CSIDL_FLAG_CREATE = 0x8000; // create the folder when it is missing

constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// An opaque shell item list; here it holds one path. Free with CoTaskMemFree.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// path: a buffer of MAX_PATH characters. E_INVALIDARG for an unknown folder.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, WCHAR* path);
BOOL SHGetSpecialFolderPathW(HWND owner, WCHAR* path, int csidl, BOOL create);
HRESULT SHGetFolderLocation(HWND owner, int csidl, HANDLE token, DWORD reserved, PIDLIST_ABSOLUTE* list);
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* list);
// path: a buffer of MAX_PATH characters.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, WCHAR* path);

// An item list holding the path, which need not exist; null for an empty
// path. Free with ILFree.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path);
void ILFree(PIDLIST_ABSOLUTE list);

// Shows the item (items[0], else the folder itself) in the user's file
// manager: selected in its folder through the desktop's FileManager1 D-Bus
// service, or, where no file manager offers it, its folder opened by the
// desktop's opener (OpenWithDesktop). Fails with the error of a path that
// is not there.
HRESULT SHOpenFolderAndSelectItems(LPCITEMIDLIST folder, UINT count, LPCITEMIDLIST* items, DWORD flags);

// The folders of CSIDL_WINDOWS and CSIDL_SYSTEM. The length without the
// NUL, or the size needed with it when the buffer is too small.
UINT GetWindowsDirectoryW(WCHAR* buffer, UINT size);
UINT GetSystemDirectoryW(WCHAR* buffer, UINT size);

} // namespace win32
