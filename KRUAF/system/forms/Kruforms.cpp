/*
 * Brings windows to the front, saves and restores form layouts, and runs message dialogs that can
 * close themselves. A layout is captured from a form, optionally overlaid with values from an INI
 * file, and applied again, with the left edge held relative to a monitor. The dialog factory keeps
 * dialog parameters by id, creates the forms at registration or at first show, and lends its
 * single timer and countdown label to the dialog being shown. Ticks reach that dialog through
 * fields that ShowCustomDialog sets before the modal loop and clears after it.
 */
#include "system/forms/Kruforms.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufileutils.h"
#include "foundation/Krusystemversion.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"
#include "rtl/IniFiles.h"
#include "rtl/ResString.h"
#include "system/forms/Krutimerguard.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <utility>

namespace Nkruaf {

namespace {

// Systems that refuse SetForegroundWindow to a program not in front:
// Windows 98/ME and Windows 2000 on.
bool HasForegroundLock()
{
    // By version: 4.0 on the Windows platform gives false and 4.10 true; on the NT platform 4.0
    // gives false and 5.0 true.
    TKRUSystemVersion version;
    const win32::DWORD major = version.GetMajorVersion();
    if (version.GetIsWindowsPlatform())
        return major > 4 || (major == 4 && version.GetMinorVersion() > 0);
    return version.GetIsNTPlatform() && major > 4;
}

bool InFront(win32::HWND window) { return win32::GetForegroundWindow() == window; }

bool BringToTopThroughJoinedInput(win32::HWND window)
{
    // While the two threads share their input state, the window's thread can raise its window as
    // if it belonged to the thread in front.
    const win32::DWORD foregroundThread = win32::GetWindowThreadProcessId(win32::GetForegroundWindow(), nullptr);
    const win32::DWORD windowThread = win32::GetWindowThreadProcessId(window, nullptr);
    // Attaching fails, for instance, when both ids name the same thread; the caller then falls
    // back to changing the lock timeout.
    if (!win32::AttachThreadInput(foregroundThread, windowThread, win32::TRUE))
        return false;
    // Detaches when the function is left, after InFront has been evaluated, so the two threads do
    // not go on sharing input.
    struct Detach {
        win32::DWORD from, to;
        ~Detach() { win32::AttachThreadInput(from, to, win32::FALSE); }
    } detach{foregroundThread, windowThread};
    win32::BringWindowToTop(window);
    return InFront(window);
}

void BringToFrontWithoutLock(win32::HWND window)
{
    win32::DWORD timeout = 0;
    win32::SystemParametersInfoW(win32::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    // The set call takes the timeout in the pointer argument itself: nullptr means 0 ms, and
    // PutBack casts the saved number to a pointer in the same way. The setting affects the whole
    // session, which is why a destructor puts it back. SPIF_SENDCHANGE announces the change
    // without writing it to the user profile.
    win32::SystemParametersInfoW(win32::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, win32::SPIF_SENDCHANGE);
    struct PutBack {
        win32::DWORD timeout;
        ~PutBack()
        {
            win32::SystemParametersInfoW(win32::SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                         reinterpret_cast<win32::LPVOID>(static_cast<win32::ULONG_PTR>(timeout)),
                                         win32::SPIF_SENDCHANGE);
        }
    } putBack{timeout};
    win32::BringWindowToTop(window);
    win32::SetForegroundWindow(window);
}

// The left edge of monitor `index` with the monitors side by side from 0.
int MonitorOffset(int index)
{
    // With monitors 1920 and 1280 wide, index 0 gives 0, index 1 gives 1920 and index 2 gives
    // 3200.
    int offset = 0;
    for (int i = 0; i < index; ++i)
        offset += vcl::Screen->Monitors(i)->Width();
    return offset;
}

} // namespace

bool ForceWindowToFront(win32::HWND window)
{
    // An iconic window is shown first; that alone may bring it to the front, in which case the
    // next test ends the work.
    if (win32::IsIconic(window))
        win32::ShowWindow(window, win32::SW_SHOWDEFAULT);
    if (InFront(window))
        return true;
    if (HasForegroundLock()) {
        if (!BringToTopThroughJoinedInput(window))
            BringToFrontWithoutLock(window);
    } else {
        win32::BringWindowToTop(window);
        win32::SetForegroundWindow(window);
    }
    // Success is judged by which window is really in front, not by what the calls returned, and
    // the application is restored just in that case.
    const bool result = InFront(window);
    if (result)
        vcl::Application->Restore();
    return result;
}

void RestoreForm(vcl::TForm* form)
{
    if (!form)
        throw EKRUException(u"Parameter 'form' cannot be NULL");
    win32::ShowWindow(form->Handle(), win32::SW_RESTORE);
}

void TKRUFormState::Swap(TKRUFormState& other) noexcept
{
    // A field added to the state must be swapped here too, or it stays behind with the old object.
    std::swap(Form, other.Form);
    std::swap(MinMaxState, other.MinMaxState);
    std::swap(Monitor, other.Monitor);
    std::swap(Top, other.Top);
    std::swap(Left, other.Left);
    std::swap(Width, other.Width);
    std::swap(Height, other.Height);
    std::swap(Options, other.Options);
}

void TKRUFormState::CaptureState(vcl::TForm* form)
{
    Form = form;
    if (!Form)
        return;
    vcl::TCustomForm* mainForm = vcl::Application->MainForm();
    // MinMaxState is 1 for minimized, 2 for maximized and 0 for normal. A minimized main form
    // makes the state 1 even when this form is not iconic itself.
    if (win32::IsIconic(Form->Handle()) || (mainForm && win32::IsIconic(mainForm->Handle())))
        MinMaxState = 1;
    else if (win32::IsZoomed(Form->Handle()))
        MinMaxState = 2;
    else
        MinMaxState = 0;
    Top = Form->Top();
    Width = Form->Width();
    Height = Form->Height();
    const int formLeft = Form->Left();
    int edge = 0;
    // Finds the monitor whose span holds the left edge, with the monitors laid side by side from
    // 0, and keeps the distance from that monitor's edge. With two monitors 1920 wide, a left of
    // 2000 becomes Monitor 1, Left 80. A left edge outside the row leaves both fields as they
    // were. MonitorOffset must use the same layout, since RestoreState reverses this sum.
    for (int i = 0; i < vcl::Screen->MonitorCount(); ++i) {
        const int width = vcl::Screen->Monitors(i)->Width();
        if (edge <= formLeft && formLeft < edge + width) {
            Monitor = i;
            Left = formLeft - edge;
            return;
        }
        edge += width;
    }
}

void TKRUFormState::RestoreState()
{
    if (!Form)
        return;
    // A minimized or maximized state returns without applying the stored bounds.
    if (MinMaxState == 1) {
        win32::ShowWindow(Form->Handle(), win32::SW_MINIMIZE);
        return;
    }
    if (MinMaxState == 2) {
        win32::ShowWindow(Form->Handle(), win32::SW_SHOWMAXIMIZED);
        return;
    }
    // The left edge is rebuilt from its two parts: Left 80 on monitor 1, after a monitor 1920
    // wide, gives 2000 again.
    Form->SetTop(Top);
    Form->SetWidth(Width);
    Form->SetHeight(Height);
    // A layout saved with more monitors than now keeps the form where it is.
    if (Monitor >= 0 && Monitor < vcl::Screen->MonitorCount())
        Form->SetLeft(Left + MonitorOffset(Monitor));
}

bool TKRUFormState::SaveToINIFile(const rtl::UnicodeString& file, const rtl::UnicodeString& section)
{
    rtl::TIniFile ini(file);
    if (Options.Contains(fsoState))
        ini.WriteInteger(section, u"MinMaxState", MinMaxState);
    // Left is relative to Monitor, so the two are written and read as one group.
    if (Options.Contains(fsoPosition)) {
        ini.WriteInteger(section, u"Monitor", Monitor);
        ini.WriteInteger(section, u"Top", Top);
        ini.WriteInteger(section, u"Left", Left);
    }
    if (Options.Contains(fsoSize)) {
        ini.WriteInteger(section, u"Width", Width);
        ini.WriteInteger(section, u"Height", Height);
    }
    return true;
}

bool TKRUFormState::ReadFromINIFile(const rtl::UnicodeString& file, const rtl::UnicodeString& section,
                                    vcl::TForm* form, bool restore)
{
    // A missing file or section returns before the capture, so the object keeps its former state.
    if (!FileExists(file))
        return false;
    rtl::TIniFile ini(file);
    if (!ini.SectionExists(section))
        return false;
    // Captures the form first, so that groups not in Options and keys absent from the file take
    // the form's present values as defaults. It also sets the Form that RestoreState works on.
    CaptureState(form);
    if (Options.Contains(fsoState))
        MinMaxState = ini.ReadInteger(section, u"MinMaxState", MinMaxState);
    if (Options.Contains(fsoPosition)) {
        Monitor = ini.ReadInteger(section, u"Monitor", Monitor);
        Top = ini.ReadInteger(section, u"Top", Top);
        Left = ini.ReadInteger(section, u"Left", Left);
    }
    if (Options.Contains(fsoSize)) {
        Width = ini.ReadInteger(section, u"Width", Width);
        Height = ini.ReadInteger(section, u"Height", Height);
    }
    if (restore)
        RestoreState();
    return true;
}

// ------------------------------------------------------- message dialogs

namespace {

// The first button of the form with that modal result.
vcl::TButton* DialogButton(vcl::TForm* form, int result)
{
    // A null form gives no button, which makes SetActiveDialogButton and ClickDialogButton do
    // nothing.
    if (!form)
        return nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* button = dynamic_cast<vcl::TButton*>(form->Components(i)); button && button->ModalResult == result)
            return button;
    return nullptr;
}

rtl::UnicodeString ClosingText(int seconds)
{
    return u"Closing in " + rtl::IntToStr(seconds) + u" secs";
}

} // namespace

vcl::TForm* CreateMessageDialogEx(const rtl::UnicodeString& caption, const rtl::UnicodeString& message,
                                  vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons, int defaultResult)
{
    vcl::TForm* form = vcl::CreateMessageDialog(message, type, buttons);
    if (!form)
        return nullptr;
    // An empty caption leaves the title that the VCL gave the dialog.
    if (!caption.IsEmpty())
        form->SetCaption(caption);
    SetActiveDialogButton(form, defaultResult);
    return form;
}

void SetActiveDialogButton(vcl::TForm* form, int result)
{
    // Posted, not sent, so the focus moves once the dialog's message loop runs, even though
    // callers ask before ShowModal. TRUE says that the first argument is the handle of the control
    // to focus.
    if (vcl::TButton* button = DialogButton(form, result))
        win32::PostMessageW(form->Handle(), win32::WM_NEXTDLGCTL, reinterpret_cast<win32::WPARAM>(button->Handle()),
                            win32::TRUE);
}

void ClickDialogButton(vcl::TForm* form, int result)
{
    // Posting returns at once; the button is pressed later by the message loop, after the timer
    // handler has finished.
    if (vcl::TButton* button = DialogButton(form, result))
        win32::PostMessageW(button->Handle(), win32::BM_CLICK, 0, 0);
}

int KRUMsgDialog(const rtl::UnicodeString& caption, const rtl::UnicodeString& message, vcl::TMsgDlgType type,
                 vcl::TMsgDlgButtons buttons, int defaultResult, int autoCloseSeconds)
{
    // The local factory creates the form when it is shown and frees it on return. With
    // autoCloseSeconds at 0 the dialog waits for the user.
    TKRUDialogFactory factory(true);
    factory.Register(1, caption, message, type, buttons, defaultResult);
    return factory.ShowDialog(1, autoCloseSeconds);
}

TKRUDialogParams::TKRUDialogParams() : Sink(std::make_unique<TKRUComponentNotificationSink>(nullptr)) {}

TKRUDialogParams::~TKRUDialogParams() = default;

vcl::TForm* TKRUDialogParams::GetDialog()
{
    // The sink drops the item of a form destroyed elsewhere.
    TKRUComponentCollection* observed = Sink->ObservedComponents();
    // Dialog is refreshed from the sink on each call, so code that needs the form must call this
    // and not read the field, which may hold a destroyed form.
    Dialog = observed->GetCount() == 1 ? static_cast<vcl::TForm*>(observed->GetItem(0)->Observed()) : nullptr;
    return Dialog;
}

void TKRUDialogParams::SetDialog(vcl::TForm* form)
{
    Dialog = form;
    TKRUComponentCollection* observed = Sink->ObservedComponents();
    // Reuses the first item, which keeps the count at one as GetDialog expects.
    TKRUComponentItem* item = observed->GetCount() > 0 ? observed->GetItem(0) : observed->Add();
    item->SetObserved(form);
}

TKRUDialogFactory::TKRUDialogFactory(bool createOnDemand)
    : CreateOnDemand(createOnDemand), Timer(std::make_unique<vcl::TTimer>(nullptr))
{
    // The timer stays off outside a countdown; its interval of 1000 ms makes one tick stand for
    // one second.
    Timer->SetEnabled(false);
    Timer->SetInterval(1000);
    Timer->SetOnTimer(rtl::MakeClosure<&TKRUDialogFactory::UpdateDialogClosingTime>(this));
}

TKRUDialogFactory::~TKRUDialogFactory()
{
    // The timer goes before the dialogs, so no tick can reach a form that is being freed.
    Timer->SetEnabled(false);
    Timer.reset();
    FreeDialogs(true);
}

void TKRUDialogFactory::Register(int id, const rtl::UnicodeString& message, vcl::TMsgDlgType type,
                                 vcl::TMsgDlgButtons buttons, int defaultResult)
{
    Register(id, rtl::UnicodeString(), message, type, buttons, defaultResult);
}

void TKRUDialogFactory::Register(int id, const rtl::UnicodeString& caption, const rtl::UnicodeString& message,
                                 vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons, int defaultResult)
{
    // A duplicate id is refused before anything is created or stored, so the earlier registration
    // stays intact.
    if (Dialogs.find(id) != Dialogs.end())
        throw EKRUException(rtl::LoadResString(E_DialogIDAlreadyRegistered));
    auto params = std::make_unique<TKRUDialogParams>();
    params->Caption = caption;
    params->Message = message;
    params->DlgType = type;
    params->Buttons = buttons;
    params->DefaultButton = defaultResult;
    TKRUDialogParams* registered = params.release();
    Dialogs[id] = registered;
    if (!CreateOnDemand)
        registered->SetDialog(CreateMessageDialogEx(caption, message, type, buttons, defaultResult));
}

int TKRUDialogFactory::ShowDialog(int id, int seconds)
{
    auto found = Dialogs.find(id);
    if (found == Dialogs.end())
        throw EKRUException(rtl::LoadResString(E_DialogIDNotRegistered));
    TKRUDialogParams* params = found->second;
    // A form destroyed since the last showing is created again from the stored parameters. Without
    // CreateOnDemand it is not, and the call ends in E_DialogNotAvailable.
    if (!params->GetDialog() && CreateOnDemand)
        params->SetDialog(CreateMessageDialogEx(params->Caption, params->Message, params->DlgType, params->Buttons,
                                                params->DefaultButton));
    vcl::TForm* dialog = params->GetDialog();
    if (!dialog)
        throw EKRUException(rtl::LoadResString(E_DialogNotAvailable));
    // The form is kept between showings, so the focus may be on another button; the default one is
    // activated afresh each time.
    SetActiveDialogButton(dialog, params->DefaultButton);
    if (seconds == 0)
        return dialog->ShowModal();
    return ShowCustomDialog(dialog, params->DefaultButton, seconds);
}

int TKRUDialogFactory::ShowCustomDialog(vcl::TForm* form, int result, int seconds)
{
    SavedClientHeight = form->ClientHeight();
    CountdownLabel = new vcl::TLabel(nullptr);
    // Whatever happens from here, a later tick must find no dialog to press
    // and the form must be as it was.
    struct Restore {
        TKRUDialogFactory* factory;
        vcl::TForm* form;
        ~Restore()
        {
            // Runs when ShowModal returns or throws. The label has no owner and must be deleted
            // here, and without the old height a dialog shown again would grow by two more lines
            // each time.
            factory->Timer->SetEnabled(false);
            delete std::exchange(factory->CountdownLabel, nullptr);
            factory->ActiveDialog = nullptr;
            form->SetClientHeight(factory->SavedClientHeight);
        }
    } restore{this, form};
    CountdownLabel->SetParent(form);
    CountdownLabel->SetCaption(ClosingText(seconds));
    const int lineHeight = CountdownLabel->Canvas()->TextHeight(CountdownLabel->Caption());
    // Adds two text lines and puts the label on the upper one. With a client height of 120 and
    // lines of 13, the form grows to 146 and the label sits at 120, with 8 pixels free on either
    // side.
    form->SetClientHeight(form->ClientHeight() + 2 * lineHeight);
    // The label does not size itself: it spans the form, so every count fits.
    CountdownLabel->SetBounds(8, form->ClientHeight() - 2 * lineHeight, form->ClientWidth() - 16, lineHeight);
    // What a tick reads is set before the timer starts; the ticks themselves arrive through the
    // message loop of ShowModal.
    AutoCloseResult = result;
    ActiveDialog = form;
    SecondsLeft = seconds;
    Timer->SetEnabled(true);
    return form->ShowModal();
}

void TKRUDialogFactory::UpdateDialogClosingTime(rtl::TObject*)
{
    TKRUTimerGuard guard(Timer.get(), 0);
    // Compares the count before lowering it. Starting from 3, the first tick shows 2, the second
    // shows 1 and the third presses the button, so the dialog closes after three seconds.
    if (SecondsLeft-- == 1) {
        guard.Disable();
        if (ActiveDialog)
            ClickDialogButton(ActiveDialog, AutoCloseResult);
    } else if (CountdownLabel) {
        CountdownLabel->SetCaption(ClosingText(SecondsLeft));
    }
}

void TKRUDialogFactory::FreeDialogs(bool clear)
{
    for (auto& [id, params] : Dialogs) {
        // The form is detached from the sink before it is deleted, so GetDialog cannot return it
        // afterwards. With clear false the registrations stay, and a factory that creates on
        // demand can build the forms again.
        vcl::TForm* dialog = params->GetDialog();
        params->SetDialog(nullptr);
        delete dialog;
    }
    if (clear)
        Dialogs.clear();
}

} // namespace Nkruaf
