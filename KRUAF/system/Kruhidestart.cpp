/*
 * Looks up the shell's task bar and Start button anew on each call and shows or hides them with
 * ShowWindow. No window handle is kept between calls, so a shell that restarts leaves no stale one
 * here. The free functions, the property class and the guard share the same two lookups, which
 * raise instead of returning null.
 */
#include "system/Kruhidestart.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krusystemversion.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"

namespace Nkruaf {

namespace {

constexpr win32::ATOM VistaStartButtonAtom = 0xC017;

} // namespace

win32::HWND GetTaskBarHandle()
{
    win32::HWND taskBar = win32::FindWindowW(u"Shell_TrayWnd", nullptr);
    if (!taskBar)
        throw EKRUException(rtl::LoadResString(E_FailedLocateTaskBar));
    return taskBar;
}

win32::HWND GetStartButtonHandle()
{
    TKRUSystemVersion version;
    win32::HWND button = nullptr;
    if (version.GetIsWinXP()) {
        // FindWindowExW with a null parent would search the desktop's children, so the button is
        // only looked for under a task bar that was found.
        win32::HWND taskBar = win32::FindWindowW(u"Shell_TrayWnd", nullptr);
        if (taskBar)
            button = win32::FindWindowExW(taskBar, nullptr, u"Button", u"Start");
    } else if (version.GetIsWinVista()) {
        button = win32::FindWindowW(win32::MAKEINTATOM(VistaStartButtonAtom), u"Start");
    }
    if (!button)
        throw EKRUException(rtl::LoadResString(E_FailedLocateStartButton));
    return button;
}

void HideTaskBar() { win32::ShowWindow(GetTaskBarHandle(), win32::SW_HIDE); }

void ShowTaskBar() { win32::ShowWindow(GetTaskBarHandle(), win32::SW_SHOW); }

void HideStartButton() { TKRUHideStart().SetVisible(false); }

void ShowStartButton() { TKRUHideStart().SetVisible(true); }

bool TKRUHideStart::GetVisible() const { return win32::IsWindowVisible(GetStartButtonHandle()); }

void TKRUHideStart::SetVisible(bool visible)
{
    win32::ShowWindow(GetStartButtonHandle(), visible ? win32::SW_SHOW : win32::SW_HIDE);
}

// Reading the state raises when there is no button; the guard is then never constructed and its
// destructor does not run.
TKRUHideStartGuard::TKRUHideStartGuard() : WasVisible(TKRUHideStart().GetVisible()) {}

TKRUHideStartGuard::~TKRUHideStartGuard()
{
    // A button gone meanwhile has nothing to restore; a destructor must not
    // raise.
    try {
        HideStart.SetVisible(WasVisible);
    } catch (const EKRUException&) {
    }
}

} // namespace Nkruaf
