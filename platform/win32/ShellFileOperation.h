// SHFileOperationW, for deleting: files and whole folders, optionally into
// the freedesktop trash ($XDG_DATA_HOME/Trash, with its .trashinfo record)
// so the user can restore them.
//
// Names in the source list are taken literally (no wildcard expansion). A
// name on another file system than the trash cannot go there
// (ERROR_NOT_SAME_DEVICE); nothing is copied instead.
// Deleting a folder never follows a symbolic link out of it: a link is
// removed as a link. Moving, copying and renaming are not supported.
#pragma once

#include "win32/ShellFolders.h"

#include <string>

namespace win32 {

constexpr UINT FO_MOVE = 0x0001;
constexpr UINT FO_COPY = 0x0002;
constexpr UINT FO_DELETE = 0x0003;
constexpr UINT FO_RENAME = 0x0004;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001;
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
constexpr FILEOP_FLAGS FOF_FILESONLY = 0x0080;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCTW {
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom; // names, each NUL-ended, the list ended by a second NUL
    LPCWSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};

// 0 when every name was deleted (or moved to the trash); otherwise the
// Win32 code of the first failure, after which the rest are not attempted.
int SHFileOperationW(SHFILEOPSTRUCTW* operation);

namespace detail {

// For the layer's own removals: the folder `name` in the open folder
// `parentFd`, with everything below it, never through a link (a link is
// removed as a link). 0, or the errno of the first failure.
int RemoveTreeAt(int parentFd, const std::string& name);

} // namespace detail

} // namespace win32
