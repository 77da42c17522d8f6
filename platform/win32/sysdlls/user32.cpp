// User32.dll.
#include "sysdlls/Export.h"
#include "win32/MessageBox.h"
#include "win32/WinUser.h"

using namespace win32;

// Forwards window enumeration and the timed message box to the win32 layer. The callback and its
// lParam go on as given, with no wrapper between.
SYSDLL_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) { return win32::EnumWindows(proc, lParam); }

SYSDLL_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    return win32::EnumChildWindows(parent, proc, lParam);
}

SYSDLL_EXPORT BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam)
{
    return win32::EnumThreadWindows(threadId, proc, lParam);
}

// The timeout is in milliseconds and passes on unconverted, as does the language.
SYSDLL_EXPORT int MessageBoxTimeoutW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD languageId,
                                     DWORD milliseconds)
{
    return win32::MessageBoxTimeoutW(owner, text, caption, type, languageId, milliseconds);
}
