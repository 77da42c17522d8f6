/*
 * Two scope guards. One disables the thread's other windows and enables them again, bringing the
 * remembered active form to the front, on Reset, on destruction or when a watched form is freed.
 * The other lowers stay-on-top forms and raises them again at its end. A set WindowList means that
 * windows are disabled at present.
 */
#include "system/forms/Kruwindowutils.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"
#include "rtl/ResString.h"

namespace Nkruaf {

TKRUTaskWindowsGuard::TKRUTaskWindowsGuard(win32::HWND activeWindow)
    : Sink(std::make_unique<TKRUComponentNotificationSink>(nullptr))
{
    Sink->OnObservedDestroyed = rtl::MakeClosure<&TKRUTaskWindowsGuard::OnFormDestroyed>(this);
    Reset(activeWindow);
}

TKRUTaskWindowsGuard::~TKRUTaskWindowsGuard()
{
    Reset(nullptr);
    Sink->OnObservedDestroyed = nullptr;
}

void TKRUTaskWindowsGuard::Reset(win32::HWND activeWindow)
{
    if (WindowList) {
        ReEnableTaskWindows();
        Sink->Clear();
    }
    if (activeWindow) {
        // ShowForm sets ActiveForm beforehand for a display, because the shown form may be the
        // active one by now.
        if (!ActiveForm)
            ActiveForm = vcl::Screen->ActiveForm();
        WindowList = vcl::DisableTaskWindows(activeWindow);
    }
}

void TKRUTaskWindowsGuard::ReEnableTaskWindows()
{
    if (WindowList) {
        vcl::EnableTaskWindows(WindowList);
        // Cleared, so the destructor does not enable the list again after OnFormDestroyed did.
        WindowList = nullptr;
    }
    if (ActiveForm) {
        win32::EnableWindow(ActiveForm->Handle(), win32::TRUE);
        win32::SetForegroundWindow(ActiveForm->Handle());
        ActiveForm = nullptr;
    }
}

void TKRUTaskWindowsGuard::ShowForm(vcl::TForm* form, bool formUsable, bool untilDestroyed)
{
    if (WindowList)
        throw EKRUException(rtl::LoadResString(E_TaskWindowGuardInUse));
    if (untilDestroyed)
        Sink->AddObserved(form);
    if (formUsable) {
        Reset(form->Handle());
        form->Show();
    } else {
        ActiveForm = vcl::Screen->ActiveForm();
        form->Show();
        // Comes after Show, since only visible windows are disabled and the shown form has to be
        // among them.
        Reset(reinterpret_cast<win32::HWND>(-1));
    }
}

void TKRUTaskWindowsGuard::OnFormDestroyed(rtl::TObject*, rtl::TComponent*, bool& deleteFromCollection)
{
    ReEnableTaskWindows();
    deleteFromCollection = true;
}

TKRUFormNormalizer::TKRUFormNormalizer(bool all) : ForegroundWindow(win32::GetForegroundWindow())
{
    if (all)
        vcl::Application->NormalizeAllTopMosts();
    else
        vcl::Application->NormalizeTopMosts();
}

TKRUFormNormalizer::~TKRUFormNormalizer()
{
    vcl::Application->RestoreTopMosts();
    // The zeros do not count: SWP_NOMOVE and SWP_NOSIZE keep position and size.
    if (ForegroundWindow)
        win32::SetWindowPos(ForegroundWindow, win32::HWND_TOP, 0, 0, 0, 0,
                            win32::SWP_SHOWWINDOW | win32::SWP_NOMOVE | win32::SWP_NOSIZE);
}

} // namespace Nkruaf
