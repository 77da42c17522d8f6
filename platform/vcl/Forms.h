// Forms, the application object and the screen.
//
// A form is a top-level window: a Qt widget for what the user sees and a
// window handle of the win32 layer (created on first need, class name = the
// form's class name, text = its caption) so that messages posted to it,
// from any thread or from another instance, reach Dispatch on the main
// thread. Forms are built in code; a form created with `new` calls
// AfterConstruction at the end of its constructor to fire OnCreate, and
// Application->CreateForm does it for the forms it makes.
//
// The application runs the one event loop: HandleMessage takes a message
// of the main thread's queue (Qt's events are processed by the same calls)
// and, when the queue is drained, goes idle once (OnIdle, action updates)
// and waits.
#pragma once

#include "vcl/Controls.h"

#include "rtl/Messages.h"
#include "rtl/SysUtils.h"
#include "win32/WinUser.h"

#include <QMargins>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QScrollArea;

namespace vcl {

class TMainMenu;
class TApplicationEvents;
class TMonitor;

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

using rtl::TMessage;

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter,
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = rtl::Set<TBorderIcon, biSystemMenu, biHelp>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = rtl::Closure<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = rtl::Closure<void(TObject* Sender, bool& CanClose)>;
using TExceptionEvent = rtl::Closure<void(TObject* Sender, rtl::Exception* E)>;
// The same type as TCloseQueryEvent (its type information names that one).
using TIdleEvent = rtl::Closure<void(TObject* Sender, bool& Done)>;
using THelpEvent = rtl::Closure<bool(uint16_t Command, intptr_t Data, bool& CallHelp)>;

// The help command F1 sends: Data points to the form's help file (UTF-16,
// NUL-terminated), which may name a place in it after a '#'.
constexpr uint16_t HELP_COMMAND = 0x0102;

// The least width and height a form can be given, by a caller or by the user
// resizing its window (0: no bound). A form smaller than a new bound grows
// to it. The bound in force (MinWidth, MinHeight) is no more than the work
// area of the form's monitor holds with the window's frame, so the user can
// always make the whole window fit; what is asked for beyond that the
// form's client area keeps, and scrolls over.
class TSizeConstraints {
public:
    explicit TSizeConstraints(TCustomForm* form) : form_(form) {}

    int MinWidth() const;
    int MinHeight() const;
    void SetMinWidth(int value);
    void SetMinHeight(int value);

private:
    friend class TCustomForm;
    TCustomForm* form_;
    int minWidth_ = 0;
    int minHeight_ = 0;
};

// One of a form's scroll bars: where the window is smaller than the client
// area its controls need (Range, in client pixels), the client area keeps
// that size and the scroll bar shows the rest.
class TControlScrollBar {
public:
    TControlScrollBar(TCustomForm* form, bool horizontal) : form_(form), horizontal_(horizontal) {}

    // The width (height) of the client area the controls need; 0: none.
    int Range() const { return range_; }
    void SetRange(int value);
    // How far the client area is scrolled.
    int Position() const;
    void SetPosition(int value);
    bool IsScrollBarVisible() const;

private:
    TCustomForm* form_;
    bool horizontal_;
    int range_ = 0;
};

class TCustomForm : public TWinControl {
    RTL_CLASS(TCustomForm, TWinControl)
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Fires OnCreate once.
    void AfterConstruction();

    // The form's window handle, a top-level window created on first use. It
    // follows the form's visibility and window state, and ShowWindow,
    // EnableWindow, SetForegroundWindow and BringWindowToTop on it steer the
    // form.
    win32::HWND Handle() override;
    // Runs the message handlers: WM_CLOSE goes to Close, WM_NEXTDLGCTL with
    // lParam TRUE focuses the control whose handle wParam carries, the rest
    // to DefaultHandler.
    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

    void Show();
    void Hide() { SetVisible(false); }
    bool Visible() const override;
    void SetVisible(bool value) override;
    // Runs the form modally through the modal service; returns ModalResult.
    virtual TModalResult ShowModal();
    // Closes as the user's close button does: OnCloseQuery, then OnClose's
    // action; closing the main form ends the application.
    void Close();
    virtual bool CloseQuery();
    bool Modal() const { return modal_; }
    // The modal loop: runs messages until ModalResult is set (the modal
    // service calls it; a closing attempt that OnCloseQuery or OnClose
    // refuses keeps the form open).
    TModalResult RunModalLoop();

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }

    bool Active() const;
    // The control with the focus on this form, kept while the form is
    // inactive; null while the form itself has it.
    TWinControl* ActiveControl() const;
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    // In the terms of Width and Height.
    TSizeConstraints* Constraints() { return &constraints_; }
    // The client area's scroll bars (ClientWidth and ClientHeight are the
    // size of the whole client area, shown or scrolled away).
    TControlScrollBar* HorzScrollBar() { return &horzScrollBar_; }
    TControlScrollBar* VertScrollBar() { return &vertScrollBar_; }
    // The client area's size as the window shows it without scroll bars:
    // the window's size less its menu bar.
    void SetClientWidth(int value) override;
    void SetClientHeight(int value) override;
    // Moves the form into the work area of the monitor (its own when none
    // is given), frame included, and makes it smaller where it is larger.
    // A shown form moves so by itself whenever the window manager gives its
    // window a new frame, which its first placement could not count; it is
    // made smaller then only when it has a least size (Constraints or the
    // scroll bars' ranges) to go down to.
    void MakeFullyVisible(TMonitor* AMonitor = nullptr);
    // Scrolls the control that took the focus into view.
    void FocusChanged() override;
    TWindowState WindowState() const;
    void SetWindowState(TWindowState value);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle value);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    // The title bar's buttons: biSystemMenu the close button (and the
    // window menu), the others only where the border has room for them
    // (not on dialogs and tool windows).
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons value);
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }
    UnicodeString HelpFile() const { return helpFile_; }
    void SetHelpFile(const UnicodeString& value) { helpFile_ = value; }
    UnicodeString HelpKeyword() const { return helpKeyword_; }
    void SetHelpKeyword(const UnicodeString& value) { helpKeyword_ = value; }
    // F1: asks the application's help handlers for this form's help file,
    // handed as the text of a HELP_COMMAND.
    void ShowHelp();
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* value);
    // The monitor that holds the form's centre.
    TMonitor* Monitor() const;
    // A stay-on-top form drops the hint while suspended (a box of another
    // program must come above it) and takes it back after.
    void SuspendTopMost(bool suspended);
    bool TopMostSuspended() const { return topMostSuspended_; }

    // True when the key is a shortcut of the form's menu or action lists,
    // which then ran it.
    virtual bool IsShortCut(uint16_t Key, TShiftState Shift);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

protected:
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoHide();
    virtual void Activate();
    virtual void Deactivate();
    virtual void DoClose(TCloseAction& Action);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;
    QWidget* ClientWidget() const override { return client_; }
    void BoundsChanged() override;
    void Notification(TComponent* AComponent, rtl::TOperation Operation) override;

private:
    friend class FormWidget;
    friend class TSizeConstraints;
    friend class TControlScrollBar;
    // The window's frame as the window manager draws it (none before).
    QMargins frameMargins() const;
    // The window's least size from the constraints and the ranges, cut to
    // the work area.
    void applyLeastSize();
    // Called when the window's frame may have changed.
    void frameChanged();
    // Moves the window into the work area, frame included; with shrink, a
    // larger one is made as small as the area first.
    void fitWorkArea(const TRect& area, const QMargins& frame, bool shrink);
    int menuHeight() const;
    void placeOnFirstShow();
    void focusControl(TWinControl* control);
    void layoutClient();
    void applyWindowFlags();
    void syncHandleVisibility(bool shown);
    void syncHandleState();
    TCloseAction closeAction();
    void release();

    QScrollArea* scroller_ = nullptr;
    QWidget* client_ = nullptr;
    TSizeConstraints constraints_{this};
    TControlScrollBar horzScrollBar_{this, true};
    TControlScrollBar vertScrollBar_{this, false};
    QMargins frame_; // the frame the window was last fitted with
    bool created_ = false;
    bool shownOnce_ = false;
    bool modal_ = false;
    TModalResult modalResult_ = mrNone;
    TPosition position_ = poDesigned;
    TFormStyle formStyle_ = fsNormal;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = TBorderIcons() << biSystemMenu << biMinimize << biMaximize;
    bool keyPreview_ = false;
    bool topMostSuspended_ = false;
    bool closeGreyed_ = false;
    UnicodeString helpFile_;
    UnicodeString helpKeyword_;
    TMainMenu* menu_ = nullptr;
};

class TForm : public TCustomForm {
    RTL_CLASS(TForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
};

// One display; the screen's list can be replaced (tests, saved layouts).
class TMonitor : public TObject {
    RTL_CLASS(TMonitor, TObject)
public:
    TMonitor(int num, const TRect& bounds, bool primary, const TRect& workarea)
        : num_(num), bounds_(bounds), workarea_(workarea), primary_(primary)
    {
    }
    int MonitorNum() const { return num_; }
    bool Primary() const { return primary_; }
    TRect BoundsRect() const { return bounds_; }
    // The bounds less what the desktop keeps for itself (panels, docks).
    TRect WorkareaRect() const { return workarea_; }
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }

private:
    int num_;
    TRect bounds_;
    TRect workarea_;
    bool primary_;
};

class TScreen : public TComponent {
    RTL_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* AOwner);
    ~TScreen() override;

    // crDefault restores the controls' own cursors.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);

    // The form that has the focus; the last form activated when the
    // platform has no active window (offscreen).
    TCustomForm* ActiveForm() const;
    int FormCount() const { return int(forms_.size()); }
    TCustomForm* Forms(int Index) const { return forms_.at(size_t(Index)); }

    // The displays, read from Qt on first use unless set.
    int MonitorCount() const;
    TMonitor* Monitors(int Index) const;
    TMonitor* PrimaryMonitor() const;
    TMonitor* MonitorFromPoint(int X, int Y) const;
    // Replaces the displays (the first rectangle is the primary one), with
    // their work areas (each its bounds unless given).
    void SetMonitors(const std::vector<TRect>& bounds, const std::vector<TRect>& workareas = {});
    int Width() const { return PrimaryMonitor()->Width(); }
    int Height() const { return PrimaryMonitor()->Height(); }

private:
    friend class TCustomForm;
    friend class TApplication;
    friend class FormWidget;
    void loadMonitors() const;

    TCursor cursor_ = crDefault;
    std::vector<TCustomForm*> forms_;
    TCustomForm* lastActive_ = nullptr;
    mutable std::vector<std::unique_ptr<TMonitor>> monitors_;
};

class TApplication : public TComponent {
    RTL_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Makes sure Qt runs, joins its loop to the main thread's queue and
    // installs the real modal service unless another one is installed.
    void Initialize();

    template <typename T>
    void CreateForm(T*& Reference)
    {
        Reference = new T(this);
        Reference->AfterConstruction();
        if (!mainForm_)
            mainForm_ = Reference;
    }
    TCustomForm* MainForm() const { return mainForm_; }
    void SetMainForm(TCustomForm* value) { mainForm_ = value; }

    // Shows the main form (unless ShowMainForm is false) and runs messages
    // until Terminate; from here on a session's end runs EndSession, and so
    // does the end of the display's connection (before Qt ends the
    // process), where questions can no longer be asked.
    void Run();
    // One message, or one idle turn and a wait when there is none.
    void HandleMessage();
    // Runs every message there is, then returns.
    void ProcessMessages();
    // Ends Run once the messages before it have run.
    void Terminate();
    // Whether the message being handled runs inside other work: a modal
    // window, message box or file dialog is open, or a handler runs the
    // messages (ProcessMessages) while it works. Work that replaces what
    // the windows show waits until it runs from the application's own loop.
    bool InNestedLoop() const { return loopDepth_ > 1 || modalLevel_ > 0; }
    // The user's session ends (Run posts it at SIGTERM or SIGHUP): the main
    // form closes as the user's close does, so it keeps what it keeps at a
    // close, and Run ends even where the form refused.
    void EndSession();
    bool Terminated() const { return terminated_; }

    void Restore();
    void Minimize();
    void BringToFront();

    // Stay-on-top forms lose the hint until the matching RestoreTopMosts;
    // calls nest. NormalizeTopMosts leaves the main form as it is.
    void NormalizeTopMosts();
    void NormalizeAllTopMosts();
    void RestoreTopMosts();

    // Routes the exception being handled (call it inside a catch) to
    // OnException, or shows it.
    void HandleException(TObject* Sender);
    void ShowException(rtl::Exception* E);
    int MessageBox(const UnicodeString& Text, const UnicodeString& Caption, unsigned Flags = 0);

    UnicodeString Title() const { return title_; }
    void SetTitle(const UnicodeString& value) { title_ = value; }
    UnicodeString ExeName() const;
    bool MainFormOnTaskBar = false;
    bool ShowMainForm = true;
    int HintHidePause = 2500;

    // The long hint of the control under the mouse; setting it fires OnHint.
    UnicodeString Hint() const { return hint_; }
    void SetHint(const UnicodeString& value);
    // Asks OnHelp (the application's and the events components') for help.
    bool HelpCommand(uint16_t Command, intptr_t Data);

    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TNotifyEvent OnHint;
    THelpEvent OnHelp;

private:
    friend class TApplicationEvents;
    friend class TCustomForm; // counts its modal showing
    friend class QtOwnLoop;   // counts a native dialog's loop
    // Calls each events component in turn until one cancels the dispatch.
    // An event a handler raises meanwhile is dispatched with a cancel of its
    // own, and the one under way goes on as it stood.
    template <typename Call>
    void dispatchToEvents(Call call)
    {
        struct Restore {
            bool& cancelled;
            bool outer;
            ~Restore() { cancelled = outer; }
        } restore{dispatchCancelled_, std::exchange(dispatchCancelled_, false)};
        for (TApplicationEvents* events : std::vector(events_)) {
            call(events);
            if (dispatchCancelled_)
                break;
        }
    }
    bool processMessage();
    static void endSessionWithoutDisplay();
    void normalizeTopMosts(bool includeMain);
    void idle();
    void updateActions();
    static void rejectOpenDialogs();

    TCustomForm* mainForm_ = nullptr;
    int topMostLevel_ = 0;
    int loopDepth_ = 0;  // HandleMessage and ProcessMessages under way
    int modalLevel_ = 0; // modal forms and native dialogs open
    bool terminated_ = false;
    bool running_ = false; // in Run, not terminated yet
    UnicodeString title_;
    UnicodeString hint_;
    std::vector<TApplicationEvents*> events_;
    bool dispatchCancelled_ = false;
};

// Application events on a form: each such component gets them as well.
class TApplicationEvents : public TComponent {
    RTL_CLASS(TApplicationEvents, TComponent)
public:
    explicit TApplicationEvents(TComponent* AOwner);
    ~TApplicationEvents() override;

    // From inside a handler: the event under way reaches no events
    // component after this one.
    void CancelDispatch();

    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TNotifyEvent OnHint;
    THelpEvent OnHelp;
};

extern TApplication* Application;
extern TScreen* Screen;

// The command line lives in the rtl, as the VCL finds it in SysUtils.
using rtl::FindCmdLineSwitch;
using rtl::ParamCount;
using rtl::ParamStr;
using rtl::SetCommandLine;

// Disables every visible, enabled top-level window of the calling thread but
// ActiveWindow ((HWND)-1 spares none); EnableTaskWindows takes the list back,
// enables those windows still alive and frees it (null does nothing).
using TTaskWindowList = void*;
TTaskWindowList DisableTaskWindows(win32::HWND ActiveWindow);
void EnableTaskWindows(TTaskWindowList WindowList);

// The default beep, through the modal service.
void Beep();

} // namespace vcl

RTL_ENUM_TYPEINFO(vcl::TPosition, "Forms", poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                  poDesktopCenter, poMainFormCenter, poOwnerFormCenter)
RTL_ENUM_TYPEINFO(vcl::TWindowState, "Forms", wsNormal, wsMinimized, wsMaximized)
RTL_ENUM_TYPEINFO(vcl::TFormStyle, "Forms", fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)
RTL_ENUM_TYPEINFO(vcl::TFormBorderStyle, "Forms", bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
RTL_ENUM_TYPEINFO(vcl::TBorderIcon, "Forms", biSystemMenu, biMinimize, biMaximize, biHelp)
RTL_SET_TYPEINFO(vcl::TBorderIcons, "Forms")
RTL_ENUM_TYPEINFO(vcl::TCloseAction, "Forms", caNone, caHide, caFree, caMinimize)
RTL_METHOD_TYPEINFO(vcl::TCloseEvent, "Forms", "Sender", "Action")
RTL_METHOD_TYPEINFO(vcl::TCloseQueryEvent, "Forms", "Sender", "CanClose")
RTL_METHOD_TYPEINFO(vcl::TExceptionEvent, "Forms", "Sender", "E")
RTL_METHOD_TYPEINFO(vcl::THelpEvent, "Forms", "Command", "Data", "CallHelp")
