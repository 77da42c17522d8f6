/*
 * Lists the desktops of the process's window station and reads the name of a thread's desktop.
 * GetThreadDesktopName goes through GetUserDesktopObjectName, which asks the system first for the
 * size and then for the text.
 */
#include "system/Krudesktop.h"

#include "win32/Desktops.h"
#include "win32/ThreadIds.h"

#include <algorithm>
#include <vector>

namespace Nkruaf {

// The process's window-station handle is left open: it must not be closed.
void EnumerateCurrentDesktopNames(TKRUStringQ* names)
{
    if (!names)
        return;
    win32::EnumDesktopsW(
        win32::GetProcessWindowStation(),
        [](win32::LPWSTR name, intptr_t list) {
            // The list travels as the callback's integer argument; returning TRUE keeps the
            // enumeration going.
            reinterpret_cast<TKRUStringQ*>(list)->push_back(rtl::UnicodeString(name));
            return win32::TRUE;
        },
        reinterpret_cast<intptr_t>(names));
}

rtl::UnicodeString GetUserDesktopObjectName(win32::DWORD threadId, int informationIndex)
{
    const win32::HDESK desktop = win32::GetThreadDesktop(threadId);
    win32::DWORD needed = 0;
    // Meant to fail: it only fills needed, which counts bytes and stays 0 when there is nothing to
    // give.
    win32::GetUserObjectInformationW(desktop, informationIndex, nullptr, 0, &needed);
    if (needed < sizeof(char16_t))
        return {};
    // "Default" needs 16 bytes with its NUL, which makes 8 elements and the extra one, 9.
    std::vector<char16_t> buffer(needed / sizeof(char16_t) + 1, u'\0');
    if (!win32::GetUserObjectInformationW(desktop, informationIndex, buffer.data(), needed, &needed))
        return {};
    // Up to the first NUL; the extra element ends a text the system left open.
    return rtl::UnicodeString(buffer.data());
}

rtl::UnicodeString GetThreadDesktopName(win32::DWORD threadId)
{
    return GetUserDesktopObjectName(threadId ? threadId : win32::GetCurrentThreadId(), win32::UOI_NAME);
}

std::pair<TKRUStringQ::iterator, bool> DesktopNameExists(TKRUStringQ& names, const rtl::UnicodeString& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    return {found, found != names.end()};
}

} // namespace Nkruaf
