// User32.dll.
#include "sysdlls/Export.h"
#include "win32/WinUser.h"

using namespace win32;

SYSDLL_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) { return win32::EnumWindows(proc, lParam); }

SYSDLL_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    return win32::EnumChildWindows(parent, proc, lParam);
}

SYSDLL_EXPORT BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam)
{
    return win32::EnumThreadWindows(threadId, proc, lParam);
}
