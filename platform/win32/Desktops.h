// Window stations and desktops, a stand-in: the process has one window
// station, "WinSta0", holding the desktop "Default"; every thread of the
// process is on it. Its handles are not kernel objects: the process's window
// station must not be closed (CloseWindowStation refuses it, as Windows does
// for the handle GetProcessWindowStation gives).
#pragma once

#include "win32/WinTypes.h"

#include <string>

namespace win32 {

using HWINSTA = struct HWINSTA__*;
using HDESK = struct HDESK__*;
using DESKTOPENUMPROCW = BOOL (*)(LPWSTR lpszDesktop, intptr_t lParam);

constexpr int UOI_FLAGS = 1;
constexpr int UOI_NAME = 2;
constexpr int UOI_TYPE = 3;

HWINSTA GetProcessWindowStation();
// FALSE (with ERROR_INVALID_HANDLE) for the process's window station.
BOOL CloseWindowStation(HWINSTA hWinSta);
// Calls the callback for each desktop until it returns FALSE; gives what
// the last call returned.
BOOL EnumDesktopsW(HWINSTA hwinsta, DESKTOPENUMPROCW lpEnumFunc, intptr_t lParam);
// Null with ERROR_INVALID_PARAMETER for an id that is no thread of this process.
HDESK GetThreadDesktop(DWORD dwThreadId);
// UOI_NAME and UOI_TYPE ("WindowStation"/"Desktop") of a window station or
// desktop, as a NUL-terminated UTF-16 text; *lpnLengthNeeded takes its size
// in bytes. ERROR_INSUFFICIENT_BUFFER when nLength is short.
BOOL GetUserObjectInformationW(HANDLE hObj, int nIndex, LPVOID pvInfo, DWORD nLength, DWORD* lpnLengthNeeded);

// Tests: desktops listed after "Default", until cleared with none.
void AddDesktopNameForTesting(const std::u16string& name);
void ClearTestDesktopNames();

} // namespace win32
