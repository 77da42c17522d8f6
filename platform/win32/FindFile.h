// Folder listings: FindFirstFileW / FindNextFileW / FindClose.
//
// The pattern is a folder and a wildcard mask ("/data/calls/*.au"). Masks
// follow Windows' rules: letters match regardless of case, '*' matches any
// run of characters (dots too), '?' exactly one, and a mask ending in ".*"
// also matches names without that dot ("*.*" matches every name). There are
// no 8.3 names to match. "." and ".." are listed when the mask matches them.
//
// The listing is taken whole when the search starts and comes out with "."
// and ".." first, then ordered by name regardless of case, so results do not
// depend on the file system's order.
#pragma once

#include "win32/FileApi.h"
#include "win32/Time.h"
#include "win32/WinTypes.h"

#include <string_view>

namespace win32 {

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14]; // always empty
};

// The ANSI form of the record, as ANSI callers receive it.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Fails with ERROR_PATH_NOT_FOUND when the folder is missing and with
// ERROR_FILE_NOT_FOUND when nothing matches. The handle is closed with
// FindClose, not CloseHandle.
HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
// ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE findFile);

// The mask rule above, for a single name.
bool MatchesWildcard(std::u16string_view name, std::u16string_view mask);

} // namespace win32
