// ShellExecuteW, for opening: a document, a folder or a link (a web page,
// a mail address) is handed to the desktop, which opens it with the user's
// program for it ("xdg-open" with the name as its only argument, no shell
// in between). Other verbs and parameters are not supported.
#pragma once

#include "win32/WinUser.h"

#include <functional>
#include <string>

namespace win32 {

// The desktop's opener, which ShellExecuteW and SHOpenFolderAndSelectItems
// hand names to: "xdg-open" with the name as its only argument. It runs on
// after the call; false, with the last error set, when it could not start.
bool OpenWithDesktop(const std::u16string& name);

// Told of a name the opener could not open: it ended with a failure status
// (no program for the name, or no way to find one), having said why on its
// standard error only. Called on the thread that waited for the opener.
using OpenFailedHandler = std::function<void(const std::u16string& name)>;
// Replaces the handler (empty: none) and returns the one before.
OpenFailedHandler SetOpenFailedHandler(OpenFailedHandler handler);

// Above 32 when the desktop took the name; ERROR_FILE_NOT_FOUND for no
// name, SE_ERR_NOASSOC when the desktop could not be asked or for what is
// not supported (a verb other than "open" or null, parameters).
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);

constexpr INT SE_ERR_NOASSOC = 31;

// The result of ShellExecuteW as a number.
inline INT_PTR ShellExecuteResult(HINSTANCE result)
{
    return reinterpret_cast<INT_PTR>(result);
}

} // namespace win32
