// Guards around forms: one keeps the other windows of the thread disabled
// while a form is shown, one lowers stay-on-top forms for a scope.
#pragma once

#include "vcl/Forms.h"
#include "win32/WinUser.h"

#include <memory>

namespace rtl {
class TComponent;
class TObject;
} // namespace rtl

namespace Nkruaf {

class TKRUComponentNotificationSink;

class TKRUTaskWindowsGuard {
public:
    // Disables the thread's other windows now when activeWindow is set.
    explicit TKRUTaskWindowsGuard(win32::HWND activeWindow);
    TKRUTaskWindowsGuard(const TKRUTaskWindowsGuard&) = delete;
    TKRUTaskWindowsGuard& operator=(const TKRUTaskWindowsGuard&) = delete;
    // Enables the windows again.
    ~TKRUTaskWindowsGuard();

    // Enables what is disabled, then disables every visible, enabled window
    // of the thread but activeWindow ((HWND)-1 spares none, null disables
    // nothing). The form active at the first call gets the focus back later.
    void Reset(win32::HWND activeWindow);
    // Enables the windows and brings the remembered active form to the front.
    void ReEnableTaskWindows();
    // Shows form with the others disabled: usable, it keeps its input;
    // otherwise it is disabled too (a display). untilDestroyed enables the
    // others once the form is freed. EKRUException "TKRUTaskWindowsGuard is
    // already in use" while windows are disabled.
    void ShowForm(vcl::TForm* form, bool formUsable, bool untilDestroyed);

private:
    void OnFormDestroyed(rtl::TObject* sender, rtl::TComponent* observed, bool& deleteFromCollection);

    vcl::TCustomForm* ActiveForm = nullptr;
    vcl::TTaskWindowList WindowList = nullptr;
    std::unique_ptr<TKRUComponentNotificationSink> Sink;
};

// Stay-on-top forms lose the hint for the scope (all: the main form too);
// the window in front at the start comes back to the front after.
class TKRUFormNormalizer {
public:
    explicit TKRUFormNormalizer(bool all);
    TKRUFormNormalizer(const TKRUFormNormalizer&) = delete;
    TKRUFormNormalizer& operator=(const TKRUFormNormalizer&) = delete;
    ~TKRUFormNormalizer();

private:
    win32::HWND ForegroundWindow;
};

} // namespace Nkruaf
