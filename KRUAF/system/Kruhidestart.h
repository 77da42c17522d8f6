// Hiding and showing the task bar and its Start button, for kiosk-like
// programs. The windows are found by class and caption among the windows
// this layer knows; a desktop without them (Linux has no task bar window)
// makes every call raise, and no real desktop panel is ever touched.
#pragma once

#include "win32/WinUser.h"

namespace Nkruaf {

// EKRUException "Failed to locate the TaskBar" when there is none.
win32::HWND GetTaskBarHandle();
// Windows XP: the task bar's "Button" child captioned "Start"; Windows
// Vista: the top-level window of class atom 0xC017 captioned "Start".
// EKRUException "Failed to locate the Start Button" on other systems or
// when there is none.
win32::HWND GetStartButtonHandle();

void HideTaskBar();
void ShowTaskBar();
void HideStartButton();
void ShowStartButton();

// The Start button's visibility as a property.
class TKRUHideStart {
public:
    bool GetVisible() const;
    void SetVisible(bool visible);
};

// Puts the Start button's visibility back as it was at construction.
class TKRUHideStartGuard {
public:
    TKRUHideStartGuard();
    TKRUHideStartGuard(const TKRUHideStartGuard&) = delete;
    TKRUHideStartGuard& operator=(const TKRUHideStartGuard&) = delete;
    ~TKRUHideStartGuard();

private:
    bool WasVisible;
    TKRUHideStart HideStart;
};

} // namespace Nkruaf
