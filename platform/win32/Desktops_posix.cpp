/*
 * Answers the Win32 window-station and desktop calls from two static objects whose addresses serve
 * as the handles. GetProcessWindowStation and GetThreadDesktop hand those addresses out, and the
 * other calls recognise a handle by comparing it with them. Only the extra test names change at
 * run time, and a mutex guards them.
 */
#include "win32/Desktops.h"

#include "win32/Errors.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {

namespace {

// Addresses of these objects serve as the handles.
struct Station {
} station;
struct Desktop {
} defaultDesktop;

std::mutex namesMutex;
std::vector<std::u16string> testNames;

// Linux keeps a folder under /proc/self/task for each live thread, named by its id, so the id of a
// thread that has ended is refused too.
bool isThreadOfProcess(DWORD id)
{
    const std::string task = "/proc/self/task/" + std::to_string(id);
    return ::access(task.c_str(), F_OK) == 0;
}

} // namespace

HWINSTA GetProcessWindowStation() { return reinterpret_cast<HWINSTA>(&station); }

BOOL CloseWindowStation(HWINSTA)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL EnumDesktopsW(HWINSTA hwinsta, DESKTOPENUMPROCW lpEnumFunc, intptr_t lParam)
{
    if (hwinsta != GetProcessWindowStation() || !lpEnumFunc) {
        SetLastError(hwinsta != GetProcessWindowStation() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The callback gets pointers into this local copy, so text it changes doesn't reach testNames,
    // and the pointers die when the function returns.
    std::vector<std::u16string> names{u"Default"};
    {
        // The lock ends with this block, before the callbacks run; a callback may therefore add or
        // clear test names without deadlocking.
        std::lock_guard lock(namesMutex);
        names.insert(names.end(), testNames.begin(), testNames.end());
    }
    BOOL result = TRUE;
    for (std::u16string& name : names) {
        result = lpEnumFunc(name.data(), lParam);
        if (!result)
            break;
    }
    return result;
}

HDESK GetThreadDesktop(DWORD dwThreadId)
{
    if (!isThreadOfProcess(dwThreadId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HDESK>(&defaultDesktop);
}

BOOL GetUserObjectInformationW(HANDLE hObj, int nIndex, LPVOID pvInfo, DWORD nLength, DWORD* lpnLengthNeeded)
{
    const bool isStation = hObj == static_cast<void*>(&station);
    if (!isStation && hObj != static_cast<void*>(&defaultDesktop)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::u16string text;
    if (nIndex == UOI_NAME)
        text = isStation ? u"WinSta0" : u"Default";
    else if (nIndex == UOI_TYPE)
        text = isStation ? u"WindowStation" : u"Desktop";
    else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size counts the NUL: "Default" takes (7 + 1) * 2 = 16 bytes. It is stored before the
    // buffer check, so a caller can ask for it with a null buffer.
    const DWORD bytes = DWORD((text.size() + 1) * sizeof(char16_t));
    if (lpnLengthNeeded)
        *lpnLengthNeeded = bytes;
    if (!pvInfo || nLength < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pvInfo, text.c_str(), bytes);
    return TRUE;
}

void AddDesktopNameForTesting(const std::u16string& name)
{
    std::lock_guard lock(namesMutex);
    testNames.push_back(name);
}

void ClearTestDesktopNames()
{
    std::lock_guard lock(namesMutex);
    testNames.clear();
}

} // namespace win32
