// Forms: bringing a window to the front against the foreground lock, the
// state of a form (window state, monitor, position, size) kept in an INI
// file, and message dialogs with a caption, a default button and an
// optional count-down that presses it.
#pragma once

#include "foundation/kruManagedContainer.h"
#include "rtl/Set.h"
#include "rtl/UString.h"
#include "vcl/Dialogs.h"
#include "win32/WinUser.h"

#include <map>
#include <memory>

namespace vcl {
class TForm;
class TLabel;
class TTimer;
} // namespace vcl

namespace Nkruaf {

// Shows an iconic window and makes it the foreground window: by joining the
// foreground window's input for the call, else by lifting the foreground
// lock time-out for the call. True when the window is now in front (the
// application is then restored).
bool ForceWindowToFront(win32::HWND window);
// Restores a minimised or maximised form; EKRUException for a null one.
void RestoreForm(vcl::TForm* form);

enum TKRUFormStateOption { fsoState, fsoPosition, fsoSize };
using TKRUFormStateOptions = rtl::Set<TKRUFormStateOption, fsoState, fsoSize>;

// Monitors count as lying side by side from x = 0 in the screen's order, so
// Left is kept relative to the left edge of the form's monitor.
class TKRUFormState {
public:
    TKRUFormState() = default;
    TKRUFormState(const TKRUFormState&) = default;
    TKRUFormState& operator=(TKRUFormState other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUFormState& other) noexcept;

    // Takes the form's state; Monitor and Left stay as they were when the
    // form's left edge lies on no monitor.
    void CaptureState(vcl::TForm* form);
    // A minimised or maximised state is applied alone; otherwise size and
    // position, the position only when Monitor names a monitor present.
    void RestoreState();
    // Writes the keys of the groups in Options to the section.
    bool SaveToINIFile(const rtl::UnicodeString& file, const rtl::UnicodeString& section);
    // False, with nothing changed, when the file or the section is missing;
    // a missing key keeps the form's current value.
    bool ReadFromINIFile(const rtl::UnicodeString& file, const rtl::UnicodeString& section, vcl::TForm* form,
                         bool restore);

    vcl::TForm* GetForm() const { return Form; }
    int GetMinMaxState() const { return MinMaxState; }
    int GetMonitor() const { return Monitor; }
    int GetTop() const { return Top; }
    int GetLeft() const { return Left; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }

    TKRUFormStateOptions Options = TKRUFormStateOptions() << fsoPosition << fsoSize;

private:
    vcl::TForm* Form = nullptr;
    int MinMaxState = 0; // 0 normal, 1 minimised, 2 maximised
    int Monitor = 0;
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
};

// A VCL message dialog whose caption (unless empty) replaces the dialog's
// own and whose button with the default result gets the focus once the
// dialog runs. The caller owns the form.
vcl::TForm* CreateMessageDialogEx(const rtl::UnicodeString& caption, const rtl::UnicodeString& message,
                                  vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons, int defaultResult);
// The first button of the form with that modal result gets the focus, or
// is pressed, through the form's message queue. A null form or no such
// button does nothing.
void SetActiveDialogButton(vcl::TForm* form, int result);
void ClickDialogButton(vcl::TForm* form, int result);
// Shows a message dialog modally and returns its modal result; with
// autoCloseSeconds above 0 a count-down presses the default button.
int KRUMsgDialog(const rtl::UnicodeString& caption, const rtl::UnicodeString& message, vcl::TMsgDlgType type,
                 vcl::TMsgDlgButtons buttons, int defaultResult, int autoCloseSeconds);

class TKRUComponentNotificationSink;

// A registered dialog. The form is watched, so one destroyed elsewhere is
// no longer handed out.
class TKRUDialogParams {
public:
    TKRUDialogParams();
    ~TKRUDialogParams();
    TKRUDialogParams(const TKRUDialogParams&) = delete;
    TKRUDialogParams& operator=(const TKRUDialogParams&) = delete;

    // The form, or null when there is none or it was destroyed.
    vcl::TForm* GetDialog();
    // Watches the form (null forgets it).
    void SetDialog(vcl::TForm* form);

    rtl::UnicodeString Caption;
    rtl::UnicodeString Message;
    vcl::TMsgDlgType DlgType = vcl::mtWarning;
    vcl::TMsgDlgButtons Buttons;
    int DefaultButton = 0;

private:
    vcl::TForm* Dialog = nullptr;
    std::unique_ptr<TKRUComponentNotificationSink> Sink;
};

using TKRUDialogParamsIndex = std::map<int, TKRUDialogParams*>;

// Message dialogs registered under ids, built at registration or on first
// show, and shown modally, optionally with a count-down ("Closing in N
// secs") that presses the default button at its end. Main thread only.
class TKRUDialogFactory {
public:
    explicit TKRUDialogFactory(bool createOnDemand);
    virtual ~TKRUDialogFactory();
    TKRUDialogFactory(const TKRUDialogFactory&) = delete;
    TKRUDialogFactory& operator=(const TKRUDialogFactory&) = delete;

    // Raise "Dialog ID already registered" for an id in use.
    void Register(int id, const rtl::UnicodeString& message, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons,
                  int defaultResult);
    void Register(int id, const rtl::UnicodeString& caption, const rtl::UnicodeString& message,
                  vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons, int defaultResult);
    // Shows the dialog modally, with a count-down of that many seconds
    // unless 0; the dialog stays built. Raises "Dialog ID not registered",
    // or "Dialog not available" when its form is gone and is not built on
    // demand.
    int ShowDialog(int id, int seconds);
    // Shows the form modally with the count-down below its contents; the
    // form is as before afterwards, also when showing it raised.
    int ShowCustomDialog(vcl::TForm* form, int result, int seconds);
    // The count-down's tick.
    void UpdateDialogClosingTime(rtl::TObject* sender);
    // Destroys the built dialogs; with clear the registrations go too.
    void FreeDialogs(bool clear);

private:
    using TDialogs = Nkrugenerics::TKRUManagedContainer<TKRUDialogParamsIndex, TKRUNoLockPolicy,
                                                        TKRUOwnPairSecondObjectsPolicy,
                                                        Nkrugenerics::TKRUNoAssignmentPolicy>;

    bool CreateOnDemand;
    TDialogs Dialogs;
    std::unique_ptr<vcl::TTimer> Timer;
    vcl::TForm* ActiveDialog = nullptr;
    int SavedClientHeight = 0;
    int AutoCloseResult = 0;
    vcl::TLabel* CountdownLabel = nullptr;
    int SecondsLeft = 0;
};

} // namespace Nkruaf
