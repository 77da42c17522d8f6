/*
 * Puts forms, the screen and the application object on top of Qt widgets and a Win32-style message
 * queue. A form has two faces: a FormWidget, whose Qt events become the form's own events, and a
 * window handle made on demand, whose messages arrive in Dispatch; the sync methods carry the
 * widget's visibility and state over to the handle. TApplication takes messages off the queue one
 * at a time and idles when it is empty, and a modal form repeats that same step in a nested loop.
 * Ending the program goes through WM_QUIT: taking it off the queue sets the terminated flag that
 * the loops test. The globals Application and Screen are shared by everything here, forms entering
 * and leaving Screen's list as they are built and destroyed, and Initialize has to come before
 * Run.
 */
#include "vcl/Forms.h"

#include "vcl/ActnList.h"
#include "vcl/Consts.h"
#include "vcl/Dialogs.h"
#include "vcl/EventLoop.h"
#include "vcl/Menus.h"
#include "vcl/QtTranslations.h"

#include "win32/MainThreadHook.h"
#include "win32/SessionEnd.h"
#include "win32/ThreadIds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace vcl {

// Both globals are built during static initialisation, before Initialize makes the QApplication.
// That is why the screen's methods ask for QGuiApplication::instance() before they touch cursors
// or monitors.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

// The top-level widget of a form: turns window events into the form's.
class FormWidget : public QWidget {
public:
    // Runs from the initialiser list of the form's constructor, when the form is not yet complete,
    // so it may store the pointer but not use it.
    explicit FormWidget(TCustomForm* form) : form_(form) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The form decides; a closing form hides its widget itself.
        event->ignore();
        // Close can ask, hide, minimise, or post a release; it does not delete the form inside
        // this event, so the widget is still there when the call returns.
        if (alive())
            Deliver(form_, [this] { form_->Close(); });
    }
    void showEvent(QShowEvent*) override
    {
        // New flags can give the form a new window.
        if (windowHandle() && windowHandle() != watchedWindow_) {
            // The filter sits on the QWindow, not on the widget, so it has to be installed again
            // whenever applyWindowFlags leads Qt to make another window.
            windowHandle()->installEventFilter(this);
            watchedWindow_ = windowHandle();
        }
        if (!alive())
            return;
        // Set before OnShow runs, so that ActiveForm can fall back on this form while Qt still
        // reports no form as the active window.
        Screen->lastActive_ = form_;
        // The handle is marked visible before OnShow, so a handler that opens a dialog finds this
        // form among the windows DisableTaskWindows collects.
        form_->syncHandleVisibility(true);
        // Each showing is fitted to the work area once the window manager
        // has framed it, whatever was done to the form while hidden.
        form_->frame_ = QMargins();
        // Comes last, when the handle and the frame record already describe a shown form.
        Deliver(form_, [this] { form_->DoShow(); });
    }
    void resizeEvent(QResizeEvent*) override { form_->layoutClient(); }
    void moveEvent(QMoveEvent*) override
    {
        // Qt can deliver a move together with a new frame. When the margins are the ones already
        // recorded, frameChanged returns at once, so ordinary dragging costs nothing more.
        if (isVisible() && alive())
            form_->frameChanged();
    }
    void hideEvent(QHideEvent*) override
    {
        if (!alive())
            return;
        form_->syncHandleVisibility(false);
        Deliver(form_, [this] { form_->DoHide(); });
    }
    void changeEvent(QEvent* event) override
    {
        // Catches state changes made by the user or the window manager as well as those from
        // SetWindowState, so the handle's style follows the widget whoever changed it.
        if (event->type() == QEvent::WindowStateChange && alive())
            form_->syncHandleState();
        if (event->type() == QEvent::ActivationChange && alive()) {
            if (isActiveWindow()) {
                // Remembered even after the window loses activation, because ActiveForm falls back
                // on it.
                Screen->lastActive_ = form_;
                Deliver(form_, [this] { form_->Activate(); });
            } else {
                Deliver(form_, [this] { form_->Deactivate(); });
            }
        }
        QWidget::changeEvent(event);
    }

    // A hidden form keeps the bounds it was given: the window's report of
    // the bounds it had when shown can come after the form was hidden and
    // moved or resized.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true swallows the event before the widget can take over the reported bounds.
        // While the form is visible it returns false and the event takes its normal way, without
        // reaching the frame test below for a resize.
        if (watched == windowHandle() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            return !isVisible();
        // The window manager frames a window once it is mapped and tells
        // the client where it then stands.
        if (watched == windowHandle() && isVisible() && alive() &&
            (event->type() == QEvent::Expose || event->type() == QEvent::Move))
            form_->frameChanged();
        return QWidget::eventFilter(watched, event);
    }

private:
    // A form being destroyed takes no more events of its window.
    bool alive() const { return !form_->ComponentState().Contains(rtl::csDestroying); }

    // A plain pointer back to the form; alive() must be asked before passing events on, since the
    // widget can still receive them while the form is being destroyed.
    TCustomForm* form_;
    // A QPointer becomes null when Qt destroys the window, so a new window that happens to get the
    // old address is still recognised as new.
    QPointer<QWindow> watchedWindow_;
};

// The client area's scroll area: keys are the controls' and the form's, so
// only the mouse and the focus scroll it.
class ClientScroller : public QScrollArea {
public:
    explicit ClientScroller(QWidget* parent) : QScrollArea(parent)
    {
        // layoutClient gives the scroller the exact client size and works out the view from it, so
        // a frame here would make the sums wrong by its width.
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        // The client widget is sized by layoutClient alone; with a resizable widget Qt would set
        // the size itself.
        setWidgetResizable(false);
    }

protected:
    // An ignored key event goes on to the parent widget, so arrow and page keys reach the form
    // instead of scrolling.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// ------------------------------------------------------- TSizeConstraints

int TSizeConstraints::MinWidth() const { return form_->Widget()->minimumWidth(); }
// Both getters read the limit in force on the widget, not the value that was set. With a least
// width of 300 set and a horizontal range of 400, the width reads 400; the work area can also make
// it smaller.
int TSizeConstraints::MinHeight() const { return form_->Widget()->minimumHeight(); }

void TSizeConstraints::SetMinWidth(int value)
{
    // The wish is kept apart from the widget's minimum, so applyLeastSize can work it out again
    // when a range, the frame or the monitor changes.
    minWidth_ = value;
    form_->applyLeastSize();
}

void TSizeConstraints::SetMinHeight(int value)
{
    minHeight_ = value;
    form_->applyLeastSize();
}

// ------------------------------------------------------ TControlScrollBar

void TControlScrollBar::SetRange(int value)
{
    if (value == range_)
        return;
    // A range is the size the controls need. It counts towards the least size of the window and
    // decides in layoutClient whether a bar appears, so both have to be worked out again.
    range_ = value;
    form_->applyLeastSize();
    form_->layoutClient();
}

int TControlScrollBar::Position() const
{
    const QScrollArea* area = form_->scroller_;
    return (horizontal_ ? area->horizontalScrollBar() : area->verticalScrollBar())->value();
}

void TControlScrollBar::SetPosition(int value)
{
    // Qt limits the value to what the bar can scroll, so a position past the end stops at the end.
    QScrollArea* area = form_->scroller_;
    (horizontal_ ? area->horizontalScrollBar() : area->verticalScrollBar())->setValue(value);
}

bool TControlScrollBar::IsScrollBarVisible() const
{
    // Answers from the policy, which layoutClient sets to either always on or always off. The
    // answer is therefore right for a hidden form too, where the bar itself would report that it
    // is not visible.
    const QScrollArea* area = form_->scroller_;
    return (horizontal_ ? area->horizontalScrollBarPolicy() : area->verticalScrollBarPolicy()) ==
           Qt::ScrollBarAlwaysOn;
}

// ------------------------------------------------------------- TCustomForm

namespace {

// Posted by Close for caFree and answered in Dispatch, which destroys the form.
constexpr unsigned CM_RELEASE = 0xB000 + 33;

} // namespace

// The scroller and the client widget must exist before the first layout, which uses both without
// testing them. The form enters Screen's list last, once it can be laid out.
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner, new FormWidget(this))
{
    // No stop of Tab's own: from the last control Tab goes round to the
    // first, not to the form, which shows no focus.
    Widget()->setFocusPolicy(Qt::ClickFocus);
    scroller_ = new ClientScroller(Widget());
    client_ = new QWidget;
    scroller_->setWidget(client_);
    // Painted as the form's own background, as without the scroll area.
    client_->setAutoFillBackground(false);
    WatchWidget(client_);
    Widget()->resize(320, 240);
    // Qt holds back the resize event of a widget that is not shown yet, so the first layout is
    // made by hand.
    layoutClient();
    Screen->forms_.push_back(this);
}

// The order matters: first the form is marked as being destroyed, then OnDestroy runs with the
// form still registered and its handle intact, then the globals forget the form, and the handle
// goes last.
TCustomForm::~TCustomForm()
{
    // From here on FormWidget's alive() is false, so hide and activation events caused by the
    // teardown no longer reach the form's handlers.
    Destroying();
    // OnDestroy pairs with OnCreate: a form whose AfterConstruction never ran gets neither.
    if (created_ && OnDestroy)
        Deliver(this, [this] { OnDestroy(this); });
    auto& forms = Screen->forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Screen->lastActive_ == this)
        Screen->lastActive_ = nullptr;
    // Without this Application would keep a pointer to a destroyed form, which EndSession,
    // Minimize and MessageBox would follow.
    if (Application->MainForm() == this)
        Application->SetMainForm(nullptr);
    DestroyHandle();
}

void TCustomForm::AfterConstruction()
{
    if (created_)
        return;
    // Set before the handler runs, so OnCreate fires once even if the handler comes back here, and
    // OnDestroy still follows if it throws.
    created_ = true;
    DoCreate();
}

// Creates the handle at first use. The widget may have been shown, minimised or maximised before
// that, so the new handle is brought up to its state at once. The sync methods call Handle()
// again, which by then returns the existing one.
win32::HWND TCustomForm::Handle()
{
    if (!HandleAllocated()) {
        CreateHandle(win32::WS_OVERLAPPEDWINDOW, nullptr);
        syncHandleVisibility(Widget()->isVisible());
        syncHandleState();
    }
    return inherited::Handle();
}

void TCustomForm::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case win32::WM_CLOSE:
        Close();
        break;
    case CM_RELEASE:
        release();
        break;
    case win32::WM_ENABLE:
        Widget()->setEnabled(Message.WParam != 0);
        break;
    // The handle's show, size and activation calls steer the form.
    case win32::WM_SHOWWINDOW:
        // Acts only on a difference: a message that repeats the state the widget already has does
        // not raise the form or show it again.
        if ((Message.WParam != 0) != Visible())
            SetVisible(Message.WParam != 0);
        break;
    case win32::WM_SIZE: {
        const TWindowState state = Message.WParam == win32::SIZE_MINIMIZED   ? wsMinimized
                                   : Message.WParam == win32::SIZE_MAXIMIZED ? wsMaximized
                                                                             : wsNormal;
        // Like WM_SHOWWINDOW, only a real change is passed on. Size codes other than minimised and
        // maximised count as normal, so a plain resize of a normal form does nothing here.
        if (state != WindowState())
            SetWindowState(state);
        break;
    }
    case win32::WM_ACTIVATE:
        if (Message.WParam != win32::WA_INACTIVE) {
            Widget()->raise();
            Widget()->activateWindow();
            Screen->lastActive_ = this;
        }
        break;
    case win32::WM_NCPAINT:
        // The window menu may have changed: a greyed close command greys
        // the close button.
        if (win32::HMENU menu = HandleAllocated() ? win32::GetSystemMenu(Handle(), win32::FALSE) : nullptr) {
            bool greyed = win32::GetMenuState(menu, win32::SC_CLOSE, win32::MF_BYCOMMAND) & win32::MF_GRAYED;
            // The last state is remembered because this message comes with painting, and
            // applyWindowFlags sets new window flags and shows the window again, which must not
            // happen on each paint.
            if (greyed != closeGreyed_) {
                closeGreyed_ = greyed;
                applyWindowFlags();
            }
        }
        break;
    case win32::WM_NEXTDLGCTL:
        // A nonzero LParam says that WParam holds the handle of the control to focus.
        if (Message.LParam != 0)
            focusControl(FromHandle(reinterpret_cast<win32::HWND>(Message.WParam)));
        break;
    default:
        DefaultHandler(Message);
        break;
    }
}

void TCustomForm::DefaultHandler(TMessage& Message)
{
    // WM_CLOSE is the form's (above); the default would destroy the handle.
    if (Message.Msg != win32::WM_CLOSE)
        inherited::DefaultHandler(Message);
}

void TCustomForm::focusControl(TWinControl* control)
{
    // Only a control of this form; a hidden form gives it the focus when
    // it is shown.
    if (control && control != this && control->GetParentForm() == this && control->Enabled()) {
        control->Widget()->setFocus(Qt::OtherFocusReason);
        FocusChanged();
    }
}

UnicodeString TCustomForm::GetText() const { return FromQString(Widget()->windowTitle()); }

void TCustomForm::SetText(const UnicodeString& value)
{
    Widget()->setWindowTitle(ToQString(value));
    // The widget's title is the one GetText reads. The handle gets a copy only if it exists, so
    // setting a caption does not create one.
    if (HandleAllocated())
        win32::SetWindowTextW(Handle(), value.c_str());
}

void TCustomForm::Show()
{
    // The handle is made before the widget is shown, so that showEvent can mark it visible and
    // DisableTaskWindows can find the form.
    Handle();
    if (!shownOnce_)
        placeOnFirstShow();
    Widget()->show();
    // On a form that is already visible show() changes nothing, and these two calls are what bring
    // it to the front.
    Widget()->raise();
    Widget()->activateWindow();
}

bool TCustomForm::Visible() const { return Widget()->isVisible(); }

void TCustomForm::SetVisible(bool value)
{
    if (value)
        Show();
    else
        Widget()->hide();
}

void TCustomForm::placeOnFirstShow()
{
    // Set whatever the position is, so a form is placed at most once, and one the user has moved
    // stays put when it is shown again.
    shownOnce_ = true;
    const TCustomForm* around = nullptr;
    switch (position_) {
    case poMainFormCenter:
        around = Application->MainForm();
        break;
    case poOwnerFormCenter:
        // An owner that is not a form, or no owner, gives null here, and the main form takes its
        // place.
        around = dynamic_cast<const TCustomForm*>(Owner());
        if (!around)
            around = Application->MainForm();
        break;
    case poScreenCenter:
    case poDesktopCenter:
        break;
    default:
        return;
    }
    // A reference form that is hidden, or is this form itself, cannot be centred on; the primary
    // work area is used instead.
    TRect area;
    if (around && around != this && around->Visible())
        area = {around->Left(), around->Top(), around->Left() + around->Width(), around->Top() + around->Height()};
    else
        area = Screen->PrimaryMonitor()->WorkareaRect();
    // Half the spare room goes on each side: a form of 400 by 300 in an area of 1024 by 738 from
    // the origin lands at 312, 219. A form larger than the area gets a negative offset.
    Widget()->move(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2);
}

// Sets up the modal state and leaves the waiting to the installed modal service, so a service may
// also answer at once without showing the form.
TModalResult TCustomForm::ShowModal()
{
    // Tested before anything changes, so a refused call leaves no modal level to undo.
    if (modal_ || Visible())
        throw rtl::EInvalidOperation(rtl::LoadResString(SCannotShowModal));
    modalResult_ = mrNone;
    modal_ = true;
    ++Application->modalLevel_;
    // Undoes the modal state on every way out, including an exception from the service. The return
    // value is computed before this destructor runs, so hiding the form here does not affect it.
    struct ModalEnd {
        TCustomForm* form;
        ~ModalEnd()
        {
            --Application->modalLevel_;
            form->modal_ = false;
            form->Widget()->hide();
        }
    } end{this};
    return GetModalService()->showModal(this);
}

// Shows the form and handles messages until there is a result that CloseQuery and OnClose accept,
// the form is hidden, or the application terminates. Close only sets the result while the form is
// modal; the closing questions are asked here.
TModalResult TCustomForm::RunModalLoop()
{
    // Input goes back where it was: the main form, or the modal form that
    // opened this one.
    QPointer<QWidget> previous = QApplication::activeWindow();
    // Qt applies the modality when a window is shown, so it has to be set before Show.
    Widget()->setWindowModality(Qt::ApplicationModal);
    Show();
    for (;;) {
        Application->HandleMessage();
        // Hidden by code, the form can no longer be answered: it ends as
        // cancelled rather than wait for an answer nobody can give.
        if (!Widget()->isVisible()) {
            if (modalResult_ == mrNone)
                modalResult_ = mrCancel;
            break;
        }
        // WM_QUIT has been taken off the queue by now and will not come again, so the flag has to
        // end this loop as well as the ones around it.
        if (Application->Terminated() && modalResult_ == mrNone)
            modalResult_ = mrCancel;
        if (modalResult_ == mrNone)
            continue;
        // A refused close keeps the form open.
        TCloseAction action = caNone;
        // The action starts as caNone, so a refused CloseQuery and an OnClose that sets caNone
        // look the same below. Any other action just ends the loop.
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        // Once the application is terminating, a refusal no longer keeps the form open.
        if (action != caNone || Application->Terminated())
            break;
        // Clears the refused answer; otherwise the next turn would ask the closing questions again
        // without the user having done anything.
        modalResult_ = mrNone;
    }
    // Hidden while still modal: Qt unblocks the other windows only when a
    // modal window hides, and a window made non-modal first stays blocking.
    Widget()->hide();
    Widget()->setWindowModality(Qt::NonModal);
    // The pointer is null if that window was destroyed meanwhile, and a hidden one is left alone,
    // since it cannot take the input.
    if (previous && previous->isVisible() && previous != Widget()) {
        previous->raise();
        previous->activateWindow();
    }
    return modalResult_;
}

// A modal form only records mrCancel, and its loop does the rest. Otherwise CloseQuery may refuse,
// then OnClose may change the action, and caNone keeps the form open.
void TCustomForm::Close()
{
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = closeAction();
    DoClose(action);
    if (action == caNone)
        return;
    // For the main form any action but caNone ends the application, so caMinimize or caFree set by
    // OnClose has no meaning of its own there.
    if (Application->MainForm() == this) {
        Application->Terminate();
        Widget()->hide();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Hide();
        // Destroyed from the queue, once the caller's handler has returned.
        win32::PostMessageW(Handle(), CM_RELEASE, 0, 0);
        break;
    default:
        break;
    }
}

TCloseAction TCustomForm::closeAction() { return formStyle_ == fsMDIChild ? caMinimize : caHide; }

// Reached from Dispatch by way of the queue. Nothing may touch the form after this, and Dispatch
// accordingly does nothing more than leave its switch.
void TCustomForm::release() { delete this; }

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action)
{
    if (OnClose)
        OnClose(this, Action);
}

void TCustomForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide()
{
    if (OnHide)
        OnHide(this);
}

void TCustomForm::Activate()
{
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate()
{
    if (OnDeactivate)
        OnDeactivate(this);
}

bool TCustomForm::Active() const { return Screen->ActiveForm() == this; }

TWinControl* TCustomForm::ActiveControl() const
{
    // While focus moves, the application's focus widget is already the new
    // one; the window's own is where the focus stays while it is inactive.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != Widget())
        focus = Widget()->focusWidget();
    // A control's inner widget (a labelled edit's line) stands for it.
    for (; focus && focus != Widget(); focus = focus->parentWidget())
        if (auto* control = dynamic_cast<TWinControl*>(FromWidget(focus)))
            return control;
    return nullptr;
}

TWindowState TCustomForm::WindowState() const
{
    Qt::WindowStates state = Widget()->windowState();
    // Tested first because Qt can report a window as both minimised and maximised, and such a
    // window counts as minimised.
    if (state & Qt::WindowMinimized)
        return wsMinimized;
    if (state & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState value)
{
    // Clears both bits before setting one, and keeps the other bits, such as the active one, as
    // they are.
    Qt::WindowStates state = Widget()->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (value == wsMinimized)
        state |= Qt::WindowMinimized;
    else if (value == wsMaximized)
        state |= Qt::WindowMaximized;
    Widget()->setWindowState(state);
}

void TCustomForm::SetFormStyle(TFormStyle value)
{
    formStyle_ = value;
    applyWindowFlags();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value)
{
    borderStyle_ = value;
    applyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons value)
{
    borderIcons_ = value;
    applyWindowFlags();
}

void TCustomForm::syncHandleVisibility(bool shown)
{
    // Thread-window walks (DisableTaskWindows) see the form through its handle.
    if (HandleAllocated())
        win32::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                            win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE |
                                (shown ? win32::SWP_SHOWWINDOW : win32::SWP_HIDEWINDOW));
}

void TCustomForm::syncHandleState()
{
    // Set directly, not through ShowWindow, whose WM_SIZE would come back.
    if (!HandleAllocated())
        return;
    const TWindowState state = WindowState();
    auto style = static_cast<win32::DWORD>(win32::GetWindowLongPtrW(Handle(), win32::GWL_STYLE));
    style &= ~(win32::WS_MINIMIZE | win32::WS_MAXIMIZE);
    if (state == wsMinimized)
        style |= win32::WS_MINIMIZE;
    else if (state == wsMaximized)
        style |= win32::WS_MAXIMIZE;
    win32::SetWindowLongPtrW(Handle(), win32::GWL_STYLE, style);
}

// Takes the stay-on-top hint away without changing formStyle_, so the form still counts as
// fsStayOnTop and the hint can come back. A repeated call returns early, which lets
// RestoreTopMosts call this for each form.
void TCustomForm::SuspendTopMost(bool suspended)
{
    if (topMostSuspended_ == suspended)
        return;
    topMostSuspended_ = suspended;
    if (formStyle_ == fsStayOnTop)
        applyWindowFlags();
}

void TCustomForm::applyWindowFlags()
{
    // The flags are built afresh from the form's properties each time, so every setter can just
    // store its value and call this. Only the default border styles allow minimise and maximise
    // buttons.
    Qt::WindowFlags flags = Qt::Window;
    bool minMax = false;
    switch (borderStyle_) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        // Assigned, not added: the window type replaces Qt::Window.
        flags = Qt::Dialog;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool;
        break;
    default:
        minMax = true;
        break;
    }
    if (borderStyle_ != bsNone) {
        // With CustomizeWindowHint Qt gives the window only the decorations named here. A bsDialog
        // form with biSystemMenu and biMinimize thus gets a title, a system menu and a close
        // button, but no minimise button.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (borderIcons_.Contains(biSystemMenu))
            flags |= Qt::WindowSystemMenuHint | (closeGreyed_ ? Qt::WindowFlags() : Qt::WindowCloseButtonHint);
        if (minMax && borderIcons_.Contains(biMinimize))
            flags |= Qt::WindowMinimizeButtonHint;
        if (minMax && borderIcons_.Contains(biMaximize))
            flags |= Qt::WindowMaximizeButtonHint;
        if (borderIcons_.Contains(biHelp))
            flags |= Qt::WindowContextHelpButtonHint;
    }
    if (formStyle_ == fsStayOnTop && !topMostSuspended_)
        flags |= Qt::WindowStaysOnTopHint;
    // Has to be read before the flags are set, since afterwards the window is hidden and the
    // answer would be lost.
    bool shown = Widget()->isVisible();
    Widget()->setWindowFlags(flags);
    if (shown)
        Widget()->show(); // Qt hides a window whose flags change
}

void TCustomForm::SetMenu(TMainMenu* value)
{
    // The form asks to be told when the menu is freed, and Notification then clears menu_. The
    // request to the old menu is withdrawn so that only the current one is watched.
    if (menu_)
        menu_->RemoveFreeNotification(this);
    menu_ = value;
    if (value) {
        value->MenuBar()->setParent(Widget());
        // Qt hides a widget when it gets a new parent, so the bar has to be shown again.
        value->MenuBar()->show();
        value->FreeNotification(this);
    }
    layoutClient();
}

void TCustomForm::BoundsChanged() { layoutClient(); }

int TCustomForm::menuHeight() const
{
    // Uses the size hint, not the bar's present height, so the value is already right before
    // layoutClient has placed the bar.
    return menu_ ? menu_->MenuBar()->sizeHint().height() : 0;
}

// The menu bar on top, the client area below it: as large as the window
// leaves it, and no smaller than the ranges, with scroll bars where the
// window is smaller.
void TCustomForm::layoutClient()
{
    QWidget* w = Widget();
    const int menu = menuHeight();
    if (menu_)
        menu_->MenuBar()->setGeometry(0, 0, w->width(), menu);
    // A window lower than its menu bar would give a negative height, so it stops at zero.
    const QSize shown(w->width(), std::max(w->height() - menu, 0));
    scroller_->setGeometry(0, menu, shown.width(), shown.height());
    // One scroll bar takes room from the other's direction.
    const int extent = scroller_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
    bool horizontal = false;
    bool vertical = false;
    QSize view = shown;
    // The second pass sees the room the first pass's bars took. With a range of 400 by 300 in a
    // view of 400 by 290 and bars of 16, the first pass finds only the vertical one; that leaves a
    // width of 384, so the second turns on the horizontal one too. Bars only take room away, so
    // none is turned off again and two passes are enough.
    for (int pass = 0; pass < 2; ++pass) {
        horizontal = horzScrollBar_.Range() > view.width();
        vertical = vertScrollBar_.Range() > view.height();
        view = QSize(shown.width() - (vertical ? extent : 0), shown.height() - (horizontal ? extent : 0));
    }
    scroller_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // In that example the client becomes 400 by 300. Without bars it fills the whole view, so
    // controls aligned to an edge reach the window's edge.
    client_->resize(std::max(view.width(), horzScrollBar_.Range()), std::max(view.height(), vertScrollBar_.Range()));
}

void TCustomForm::SetClientWidth(int value) { SetWidth(value); }
// The window has to hold the menu bar as well: a client height of 300 under a bar of 22 makes a
// window height of 322.
void TCustomForm::SetClientHeight(int value) { SetHeight(value + menuHeight()); }

QMargins TCustomForm::frameMargins() const
{
    // Before Qt has made a window there is no frame to ask for, and empty margins stand for that.
    const QWindow* window = Widget()->windowHandle();
    return window ? window->frameMargins() : QMargins();
}

// The least size is the larger of the set limit and the range, capped at the work area less the
// frame. A needed height of 900 in an area of 768 with a frame of 30 becomes 738; without the cap
// the window could not be made to fit the screen. The outer max keeps a tiny area from giving a
// negative size.
void TCustomForm::applyLeastSize()
{
    const TRect area = Monitor()->WorkareaRect();
    const QMargins frame = frameMargins();
    const int width = std::max(constraints_.minWidth_, horzScrollBar_.Range());
    const int height =
        std::max(constraints_.minHeight_, vertScrollBar_.Range() > 0 ? vertScrollBar_.Range() + menuHeight() : 0);
    Widget()->setMinimumSize(std::max(std::min(width, area.Width() - frame.left() - frame.right()), 0),
                             std::max(std::min(height, area.Height() - frame.top() - frame.bottom()), 0));
}

namespace {

// Moves a window into the area, frame included; with shrink, a larger one
// is made as small as the area first (no smaller than its least size).
void fitInto(QWidget* w, const TRect& area, const QMargins& frame, bool shrink)
{
    if (shrink) {
        // The widget's size excludes the frame, so the frame is taken off the area before the two
        // are compared.
        const QSize fitting(std::min(w->width(), area.Width() - frame.left() - frame.right()),
                            std::min(w->height(), area.Height() - frame.top() - frame.bottom()));
        if (fitting != w->size())
            w->resize(fitting);
    }
    // Where the window stands, frame included; a window larger than the
    // area keeps its top left corner in it.
    const QRect outer(w->pos(), w->size().grownBy(frame));
    // In an area from 0 to 1024, a window 300 wide at 900 moves to 724. One 1100 wide would have
    // an upper limit of -76; the max raises that to 0, which also keeps the limits in the order
    // std::clamp requires.
    const QPoint inside(std::clamp(outer.x(), area.Left, std::max(area.Left, area.Right - outer.width())),
                        std::clamp(outer.y(), area.Top, std::max(area.Top, area.Bottom - outer.height())));
    if (inside != outer.topLeft())
        w->move(inside);
}

} // namespace

// Only a form that knows the least size its controls need is made smaller.
void TCustomForm::frameChanged()
{
    const QMargins frame = frameMargins();
    // Events that bring no new frame end here. showEvent empties frame_, so the frame found at
    // each showing counts as new.
    if (frame == frame_)
        return;
    // Recorded before the window is fitted: fitting moves and resizes it, and the events from that
    // come back here and must find nothing new.
    frame_ = frame;
    // A minimised or maximised window has its place from the window manager and is neither moved
    // nor resized.
    if (WindowState() != wsNormal)
        return;
    applyLeastSize();
    const bool knowsLeastSize = constraints_.minWidth_ > 0 || constraints_.minHeight_ > 0 ||
                                horzScrollBar_.Range() > 0 || vertScrollBar_.Range() > 0;
    fitWorkArea(Monitor()->WorkareaRect(), frame, knowsLeastSize);
}

// A window shown a moment ago may not have its frame yet: the frame the
// window manager gives it then fits it again.
void TCustomForm::MakeFullyVisible(TMonitor* AMonitor)
{
    // Comes first because the resize in fitInto is held to the widget's minimum, which may date
    // from another monitor or frame.
    applyLeastSize();
    // Recorded so that frameChanged acts again only if the window manager later gives the window a
    // different frame.
    frame_ = frameMargins();
    fitWorkArea((AMonitor ? AMonitor : Monitor())->WorkareaRect(), frame_, true);
}

// A window made lower than its controls need gets a vertical scroll bar,
// which takes width its controls had: where the area has the room, the
// window grows by the bar rather than scroll both ways (and so for a
// window made narrower).
void TCustomForm::fitWorkArea(const TRect& area, const QMargins& frame, bool shrink)
{
    QWidget* w = Widget();
    fitInto(w, area, frame, shrink);
    if (!shrink)
        return;
    const int extent = scroller_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
    const int height = w->height() - menuHeight();
    QSize size = w->size();
    // With ranges of 400 by 300 and bars of 16, a window of 400 by 250 without a menu needs the
    // vertical bar; it is widened to 416, or as far as the area allows, and the horizontal bar
    // stays away.
    if (vertScrollBar_.Range() > height && horzScrollBar_.Range() <= w->width())
        size.setWidth(std::min(std::max(w->width(), horzScrollBar_.Range() + extent),
                               area.Width() - frame.left() - frame.right()));
    else if (horzScrollBar_.Range() > w->width() && vertScrollBar_.Range() <= height)
        size.setHeight(std::min(std::max(w->height(), vertScrollBar_.Range() + menuHeight() + extent),
                                area.Height() - frame.top() - frame.bottom()));
    if (size != w->size()) {
        w->resize(size);
        // Growing may have pushed an edge out of the area, so the window is moved back, this time
        // without shrinking it.
        fitInto(w, area, frame, false);
    }
}

void TCustomForm::FocusChanged()
{
    inherited::FocusChanged();
    // Brings the focused control into view when the client area is scrolled. Widgets outside the
    // client area, such as the menu bar, are left out, as the scroller can only show what lies
    // inside its own widget.
    if (QWidget* focused = Widget()->focusWidget(); focused && client_->isAncestorOf(focused))
        scroller_->ensureWidgetVisible(focused, 0, 0);
}

void TCustomForm::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    // The menu is on its way out, so the pointer is dropped before the layout, which would
    // otherwise ask the menu for its bar.
    if (Operation == rtl::opRemove && AComponent == menu_) {
        menu_ = nullptr;
        layoutClient();
    }
}

TMonitor* TCustomForm::Monitor() const
{
    // The centre of the form decides, so a form across two monitors belongs to the one holding its
    // middle.
    return Screen->MonitorFromPoint(Left() + Width() / 2, Top() + Height() / 2);
}

bool TCustomForm::IsShortCut(uint16_t Key, TShiftState Shift)
{
    TShortCut shortCut = ShortCut(Key, Shift);
    // The low byte holds the key. Without one there are only modifiers, which are no shortcut by
    // themselves.
    if ((shortCut & 0xFF) == 0)
        return false;
    if (menu_ && menu_->IsShortCut(shortCut))
        return true;
    // The menu has the first say, then the action lists among the form's components in their
    // order; the first that takes the shortcut ends the search.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)))
            if (list->IsShortCut(shortCut))
                return true;
    return false;
}

// ----------------------------------------------------------------- TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}
TScreen::~TScreen() = default;

void TScreen::SetCursor(TCursor value)
{
    if (value == cursor_)
        return;
    if (QGuiApplication::instance()) {
        // Qt keeps override cursors on a stack. The old one is taken off before a new one is put
        // on, so changing between two cursors keeps one entry, and going back to crDefault leaves
        // none.
        if (cursor_ != crDefault)
            QGuiApplication::restoreOverrideCursor();
        if (value != crDefault)
            QGuiApplication::setOverrideCursor(CursorToQt(value));
    }
    cursor_ = value;
}

TCustomForm* TScreen::ActiveForm() const
{
    // The fallback below serves when the active window is not a form, for instance one of Qt's
    // dialogs, or when the application has no active window at all.
    if (auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(QApplication::activeWindow())))
        return form;
    return lastActive_ && lastActive_->Visible() ? lastActive_ : nullptr;
}

// Fills the list at first use, and the other monitor methods call it before they read. It leaves
// at least one monitor behind, which PrimaryMonitor relies on when it takes the front one.
void TScreen::loadMonitors() const
{
    if (!monitors_.empty())
        return;
    QList<QScreen*> screens = QGuiApplication::instance() ? QGuiApplication::screens() : QList<QScreen*>();
    // Right and Bottom lie one past the last pixel, whereas QRect::right() is the last pixel
    // itself: a screen 1920 wide at 0 gives Right 1920, not 1919.
    const auto rect = [](const QRect& r) { return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; };
    int num = 0;
    for (QScreen* screen : screens) {
        monitors_.push_back(std::make_unique<TMonitor>(num, rect(screen->geometry()),
                                                       screen == QGuiApplication::primaryScreen(),
                                                       rect(screen->availableGeometry())));
        ++num;
    }
    if (monitors_.empty()) {
        const TRect screen{0, 0, 1024, 768};
        monitors_.push_back(std::make_unique<TMonitor>(0, screen, true, screen));
    }
}

void TScreen::SetMonitors(const std::vector<TRect>& bounds, const std::vector<TRect>& workareas)
{
    // The given monitors replace those of Qt, the first being the primary. A monitor without a
    // work area of its own uses its full bounds. With no bounds at all the list stays empty, and
    // the next query loads Qt's screens again.
    monitors_.clear();
    for (size_t i = 0; i < bounds.size(); ++i)
        monitors_.push_back(
            std::make_unique<TMonitor>(int(i), bounds[i], i == 0, i < workareas.size() ? workareas[i] : bounds[i]));
}

int TScreen::MonitorCount() const
{
    loadMonitors();
    return int(monitors_.size());
}

TMonitor* TScreen::Monitors(int Index) const
{
    loadMonitors();
    // An index out of range throws std::out_of_range; a negative one becomes a huge size_t and
    // ends the same way.
    return monitors_.at(size_t(Index)).get();
}

TMonitor* TScreen::PrimaryMonitor() const
{
    loadMonitors();
    for (const auto& monitor : monitors_)
        if (monitor->Primary())
            return monitor.get();
    return monitors_.front().get();
}

TMonitor* TScreen::MonitorFromPoint(int X, int Y) const
{
    loadMonitors();
    for (const auto& monitor : monitors_) {
        TRect r = monitor->BoundsRect();
        // Left and top belong to the monitor, right and bottom do not, so a point on the border of
        // two adjoining monitors falls into one only. A point outside all of them counts as on the
        // primary.
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return monitor.get();
    }
    return PrimaryMonitor();
}

// ------------------------------------------------------------ TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}
TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    if (!QApplication::instance()) {
        // Qt keeps the references; they must outlive the application.
        static std::string program = ParamStr(0).ToUtf8();
        static char* argv[] = {program.data(), nullptr};
        static int argc = 1;
        new QApplication(argc, argv);
        ApplyQtLanguage();
    }
    InstallQtEventLoop();
    // The main thread's queue from now on: a worker's Synchronize before the
    // first message call would otherwise find no queue to wake.
    win32::MSG msg;
    win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_NOREMOVE);
    // A service that was installed earlier is kept. The default one is static because only its
    // address is handed over.
    if (!GetModalService()) {
        static QtModalService real;
        SetModalService(&real);
    }
}

namespace {

// What a close without the display meets instead of dialogs: every
// question is answered at once, as one that could not be asked.
class NoDisplayModalService : public ModalService {
public:
    int messageBox(const win32::MessageBoxRequest&) override { return 0; }
    void beep(win32::UINT) override {}
    TModalResult messageDlg(const MessageDlgRequest&) override { return mrNone; }
    // The form is never shown: ShowModal returns mrCancel at once, and its cleanup runs as usual.
    TModalResult showModal(TCustomForm*) override { return mrCancel; }
    bool executeDialog(TCommonDialog*) override { return false; }
};

} // namespace

void TApplication::Run()
{
    win32::PostSessionEndTo(win32::GetCurrentThreadId());
    WatchDisplayEnd(endSessionWithoutDisplay);
    // Lets endSessionWithoutDisplay act only while this loop is there to take the WM_QUIT it leads
    // to.
    running_ = true;
    if (mainForm_ && ShowMainForm)
        mainForm_->Show();
    while (!terminated_)
        HandleMessage();
    running_ = false;
}

void TApplication::endSessionWithoutDisplay()
{
    TApplication* application = Application;
    if (!application || !application->running_ || application->terminated_)
        return;
    static NoDisplayModalService noDisplay;
    // Replaced before EndSession, because closing the main form runs its handlers, and a question
    // asked there could no longer be answered.
    SetModalService(&noDisplay);
    try {
        application->EndSession();
    } catch (...) {
        application->HandleException(application);
    }
}

namespace {

// Counts a running loop for as long as the scope lives, so nested calls add up and the count comes
// back on an exception too.
struct LoopScope {
    int& depth;
    explicit LoopScope(int& d) : depth(d) { ++depth; }
    ~LoopScope() { --depth; }
};

} // namespace

// One step of the loop: handles a single message or, if there is none, idles, which may wait for
// input. Callers repeat it and test their own end condition after each step.
void TApplication::HandleMessage()
{
    LoopScope scope(loopDepth_);
    if (!processMessage())
        idle();
}

void TApplication::ProcessMessages()
{
    // Empties the queue without idling or waiting, so a long operation can call it now and then. A
    // message whose handler threw counts as handled, and the next one follows.
    LoopScope scope(loopDepth_);
    while (processMessage()) {
    }
}

// Returns false only when the queue was empty; a quit, a session end or a handler that threw all
// count as a message.
bool TApplication::processMessage()
{
    try {
        win32::MSG msg;
        if (!win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE))
            return false;
        if (msg.message == win32::WM_QUIT) {
            // The message is gone once it is taken, however deep the loop that took it, so the
            // flag is what tells Run and all modal loops to end.
            terminated_ = true;
            rejectOpenDialogs();
            return true;
        }
        // Without a window the message is meant for the application itself. One addressed to a
        // window is dispatched to it like any other.
        if (msg.message == win32::WM_ENDSESSION && !msg.hwnd) {
            EndSession();
            return true;
        }
        win32::TranslateMessage(&msg);
        win32::DispatchMessageW(&msg);
    } catch (...) {
        HandleException(this);
    }
    return true;
}

// Qt's own dialogs (message boxes, file pickers) run loops of their own:
// they end with the application, as modal loops end at WM_QUIT, so a box
// nobody will answer never holds up the end of the program.
void TApplication::rejectOpenDialogs()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
}

void TApplication::idle()
{
    // A handler sets this to false to be called again straight away; then neither the actions are
    // updated nor input waited for. The same variable passes through all handlers, so a later one
    // can change what an earlier one chose.
    bool done = true;
    try {
        if (OnIdle)
            OnIdle(this, done);
        dispatchToEvents([&](TApplicationEvents* events) {
            if (events->OnIdle)
                events->OnIdle(this, done);
        });
        if (done)
            updateActions();
    } catch (...) {
        HandleException(this);
    }
    // After termination there may be no more input to wake the wait, and the loops must get to
    // test the flag.
    if (done && !terminated_)
        WaitForInput();
}

void TApplication::updateActions()
{
    // Works on a copy of the list: an update handler that creates a form adds to forms_, which
    // would invalidate the iteration.
    for (TCustomForm* form : std::vector(Screen->forms_)) {
        if (!form->Visible())
            continue;
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* list = dynamic_cast<TCustomActionList*>(form->Components(i)))
                list->UpdateActions();
    }
}

// Only posts the quit message. The flag is set when processMessage takes it, so the current
// handler runs to its end first.
void TApplication::Terminate() { win32::PostQuitMessage(0); }

void TApplication::EndSession()
{
    // The main form gets its chance to ask and save, but the application ends whatever it answers.
    if (mainForm_)
        mainForm_->Close();
    Terminate();
}

void TApplication::Restore()
{
    // Only a minimised application comes back; a maximised main form stays.
    if (mainForm_ && mainForm_->WindowState() == wsMinimized)
        mainForm_->SetWindowState(wsNormal);
}

void TApplication::Minimize()
{
    if (mainForm_)
        mainForm_->SetWindowState(wsMinimized);
}

void TApplication::BringToFront()
{
    // While a modal window is open it is what comes to the front: the main
    // window cannot answer, and raised it would hide the modal windows,
    // all but the topmost one, under it.
    QWidget* front = QApplication::activeModalWidget();
    // Without an open modal window the main form is the one raised; without either nothing
    // happens.
    if (!front && mainForm_)
        front = mainForm_->Widget();
    if (front) {
        front->raise();
        front->activateWindow();
    }
}

void TApplication::NormalizeTopMosts() { normalizeTopMosts(false); }

void TApplication::NormalizeAllTopMosts() { normalizeTopMosts(true); }

void TApplication::normalizeTopMosts(bool includeMain)
{
    // Calls are counted, and only the outermost one changes the forms. Two calls to normalise need
    // two to restore, and includeMain of an inner call has no effect.
    if (topMostLevel_++ > 0)
        return;
    for (TCustomForm* form : Screen->forms_)
        if (form->FormStyle() == fsStayOnTop && form->Visible() && (includeMain || form != mainForm_))
            form->SuspendTopMost(true);
}

void TApplication::RestoreTopMosts()
{
    // A call without a partner is ignored at level zero, which keeps the unsigned or signed count
    // from going below it; at level two the first call only counts down and the second restores
    // the forms.
    if (topMostLevel_ == 0 || --topMostLevel_ > 0)
        return;
    for (TCustomForm* form : Screen->forms_)
        form->SuspendTopMost(false);
}

// Disables the thread's visible windows apart from the given one and returns which they were.
// Windows already disabled are left out, so EnableTaskWindows does not enable them by mistake and
// pairs of calls can be nested. The caller owns the list and must hand it to EnableTaskWindows.
TTaskWindowList DisableTaskWindows(win32::HWND ActiveWindow)
{
    struct Walk {
        win32::HWND spared;
        std::vector<win32::HWND> windows;
    } walk{ActiveWindow, {}};
    win32::EnumThreadWindows(win32::GetCurrentThreadId(), [](win32::HWND window, win32::LPARAM param) {
        auto* walk = reinterpret_cast<Walk*>(param);
        if (window != walk->spared && win32::IsWindowVisible(window) && win32::IsWindowEnabled(window))
            walk->windows.push_back(window);
        return win32::TRUE;
    }, reinterpret_cast<win32::LPARAM>(&walk));
    // Done after the walk, because disabling sends messages to the windows, and their handlers
    // should not run in the middle of the enumeration.
    for (win32::HWND window : walk.windows)
        win32::EnableWindow(window, win32::FALSE);
    return new std::vector<win32::HWND>(std::move(walk.windows));
}

void EnableTaskWindows(TTaskWindowList WindowList)
{
    // Takes over the list and deletes it on return, so each list may be passed once. Null is
    // accepted and does nothing.
    std::unique_ptr<std::vector<win32::HWND>> list(static_cast<std::vector<win32::HWND>*>(WindowList));
    if (!list)
        return;
    for (win32::HWND window : *list)
        if (win32::IsWindow(window))
            win32::EnableWindow(window, win32::TRUE);
}

// Must be called from inside a catch block: the exception is fetched by throwing it again, and
// with none in flight that would end the program. Other exception types are wrapped, so handlers
// always receive an rtl::Exception, which is valid only during the call.
void TApplication::HandleException(TObject* Sender)
{
    auto route = [&](rtl::Exception* e) {
        bool handled = false;
        if (OnException) {
            OnException(Sender, e);
            handled = true;
        }
        dispatchToEvents([&](TApplicationEvents* events) {
            if (events->OnException) {
                events->OnException(Sender, e);
                handled = true;
            }
        });
        // The message box is the last resort, shown only if neither OnException nor an events
        // component had a handler.
        if (!handled)
            ShowException(e);
    };
    // Nothing may leave here: the caller is often Qt's event loop.
    try {
        try {
            throw;
        } catch (rtl::Exception& e) {
            route(&e);
        } catch (std::exception& e) {
            rtl::Exception wrapped{UnicodeString(e.what())};
            route(&wrapped);
        } catch (...) {
            rtl::Exception wrapped{u"Unknown exception"};
            route(&wrapped);
        }
    } catch (rtl::Exception& e) {
        ShowException(&e);
    } catch (...) {
    }
}

void TApplication::ShowException(rtl::Exception* E)
{
    UnicodeString text = E->Message;
    // The string is indexed from 1, so this is the last character. Letters and digits come after
    // the full stop in character order and get one added; text that already ends in a full stop
    // stays as it is.
    if (text.Length() > 0 && text[text.Length()] > u'.')
        text += u".";
    MessageBox(text, title_, win32::MB_OK | win32::MB_ICONERROR);
}

int TApplication::MessageBox(const UnicodeString& Text, const UnicodeString& Caption, unsigned Flags)
{
    // Uses the main form's handle only if there is one, so that showing a message does not create
    // it.
    win32::HWND owner = mainForm_ && mainForm_->HandleAllocated() ? mainForm_->Handle() : nullptr;
    return win32::MessageBoxW(owner, Text.c_str(), Caption.c_str(), Flags);
}

UnicodeString TApplication::ExeName() const { return ParamStr(0); }

void TApplication::SetHint(const UnicodeString& value)
{
    // Setting the same hint again fires nothing, so OnHint reports changes only.
    if (value == hint_)
        return;
    hint_ = value;
    Deliver(this, [this] {
        if (OnHint)
            OnHint(this);
        dispatchToEvents([this](TApplicationEvents* events) {
            if (events->OnHint)
                events->OnHint(this);
        });
    });
}

void TCustomForm::ShowHelp()
{
    // Held in a local because HelpCommand gets only its address. The text is gone once this method
    // returns, so a help handler that wants to keep it must copy it.
    const UnicodeString file = HelpFile();
    Application->HelpCommand(HELP_COMMAND, reinterpret_cast<intptr_t>(file.c_str()));
}

bool TApplication::HelpCommand(uint16_t Command, intptr_t Data)
{
    bool callHelp = true;
    bool result = false;
    if (OnHelp)
        result = OnHelp(Command, Data, callHelp);
    dispatchToEvents([&](TApplicationEvents* events) {
        if (events->OnHelp)
            result = events->OnHelp(Command, Data, callHelp) || result;
    });
    return result;
}

// ------------------------------------------------------ TApplicationEvents

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner)
{
    // Registers with the global Application, not with the owner, so the component hears the
    // application's events from its construction until its destructor takes it off the list.
    Application->events_.push_back(this);
}

void TApplicationEvents::CancelDispatch() { Application->dispatchCancelled_ = true; }

TApplicationEvents::~TApplicationEvents()
{
    auto& events = Application->events_;
    events.erase(std::remove(events.begin(), events.end(), this), events.end());
}

void Beep() { win32::MessageBeep(0); }

// -------------------------------------------------------------- publishing

RTL_PUBLISHED(TCustomForm, "Forms")
{
    p.Property("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
    p.Property("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
    p.Property("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
    p.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
    p.Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    p.Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
    p.Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
    p.Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
    p.Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
    p.Property("HelpFile", &TCustomForm::HelpFile, &TCustomForm::SetHelpFile);
    p.Property("HelpKeyword", &TCustomForm::HelpKeyword, &TCustomForm::SetHelpKeyword);
    p.Property("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
    p.Property("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult);
    // The events are plain data members, so the same member pointer serves for reading and for
    // writing.
    p.Property("OnCreate", &TCustomForm::OnCreate, &TCustomForm::OnCreate);
    p.Property("OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::OnDestroy);
    p.Property("OnShow", &TCustomForm::OnShow, &TCustomForm::OnShow);
    p.Property("OnHide", &TCustomForm::OnHide, &TCustomForm::OnHide);
    p.Property("OnActivate", &TCustomForm::OnActivate, &TCustomForm::OnActivate);
    p.Property("OnDeactivate", &TCustomForm::OnDeactivate, &TCustomForm::OnDeactivate);
    p.Property("OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::OnCloseQuery);
    p.Property("OnClose", &TCustomForm::OnClose, &TCustomForm::OnClose);
}

RTL_IMPLEMENT_CLASS(TForm, "Forms")
RTL_IMPLEMENT_CLASS(TMonitor, "Forms")
RTL_IMPLEMENT_CLASS(TScreen, "Forms")
RTL_IMPLEMENT_CLASS(TApplication, "Forms")

RTL_PUBLISHED(TApplicationEvents, "AppEvnts")
{
    p.Property("OnException", &TApplicationEvents::OnException, &TApplicationEvents::OnException);
    p.Property("OnIdle", &TApplicationEvents::OnIdle, &TApplicationEvents::OnIdle);
    p.Property("OnHint", &TApplicationEvents::OnHint, &TApplicationEvents::OnHint);
    p.Property("OnHelp", &TApplicationEvents::OnHelp, &TApplicationEvents::OnHelp);
}

} // namespace vcl
