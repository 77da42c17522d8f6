/*
 * Gives controls their common behaviour on top of Qt widgets. An event filter on the widget turns
 * Qt events into calls such as MouseDown, KeyDown and Resize, which raise the matching events
 * inside Deliver. The parent link is kept twice, in Qt's widget tree and in parent_ with
 * controls_, and SetParent changes both. Aligned children are placed by Realign after changes of
 * size, alignment or visibility. Apart from the widget, a TWinControl can have a win32 window,
 * made when Handle is first asked for, whose messages run through windowProc to Dispatch.
 */
#include "vcl/Controls.h"

#include "vcl/ActnList.h"
#include "vcl/Consts.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace vcl {

// ---------------------------------------------------------------- helpers

QString ToQString(const UnicodeString& value)
{
    // The length is passed, so a text with a null character inside is not cut there.
    return QString::fromUtf16(value.c_str(), value.Length());
}

UnicodeString FromQString(const QString& value)
{
    return UnicodeString(std::u16string(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size())));
}

// Runs program code called from Qt. An exception must not unwind through Qt's event loop or signal
// code, so it ends here and goes to the application together with the sender.
void Deliver(TObject* Sender, const std::function<void()>& call)
{
    try {
        call();
    } catch (...) {
        Application->HandleException(Sender);
    }
}

namespace {

struct KeyPair {
    int qt;
    uint16_t vk;
};
// Searched in both directions, and the first match wins: Enter and Return both give VK_RETURN, but
// VK_RETURN gives back Key_Return because that row comes first.
constexpr KeyPair keyTable[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},       {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
};

} // namespace

// Gives 0 for a key without a virtual-key code; the key filter relies on that to tell such keys
// apart.
uint16_t VirtualKeyFromQt(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return uint16_t(qtKey); // the same codes as the virtual keys
    // Both ranges run without gaps, so F5 becomes VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint16_t(VK_F1 + (qtKey - Qt::Key_F1));
    for (const auto& pair : keyTable)
        if (pair.qt == qtKey)
            return pair.vk;
    return 0;
}

// The reverse of VirtualKeyFromQt, with 0 again for no match.
int QtKeyFromVirtual(uint16_t key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return key;
    if (key >= VK_F1 && key < VK_F1 + 24)
        return Qt::Key_F1 + (key - VK_F1);
    for (const auto& pair : keyTable)
        if (pair.vk == key)
            return pair.qt;
    return 0;
}

TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier)
        shift << ssShift;
    if (modifiers & Qt::ControlModifier)
        shift << ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift << ssAlt;
    if (buttons & Qt::LeftButton)
        shift << ssLeft;
    if (buttons & Qt::RightButton)
        shift << ssRight;
    if (buttons & Qt::MiddleButton)
        shift << ssMiddle;
    return shift;
}

// Packs the key into the low byte and adds a flag for each of Shift, Ctrl and Alt; mouse buttons
// in the set are dropped.
TShortCut ShortCut(uint16_t Key, TShiftState Shift)
{
    TShortCut result = Key & 0xFF;
    if (Shift.Contains(ssShift))
        result |= scShift;
    if (Shift.Contains(ssCtrl))
        result |= scCtrl;
    if (Shift.Contains(ssAlt))
        result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut value, uint16_t& Key, TShiftState& Shift)
{
    Key = value & 0xFF;
    // Emptied first, as the caller's set may still hold states from before.
    Shift = TShiftState();
    if (value & scShift)
        Shift << ssShift;
    if (value & scCtrl)
        Shift << ssCtrl;
    if (value & scAlt)
        Shift << ssAlt;
}

// Names the shortcut through Qt: 'S' with scCtrl gives "Ctrl+S". The text is empty for 0 and for a
// key that Qt's table here does not cover.
UnicodeString ShortCutToText(TShortCut value)
{
    int qtKey = QtKeyFromVirtual(value & 0xFF);
    if (value == 0 || qtKey == 0)
        return UnicodeString();
    int combined = qtKey;
    if (value & scShift)
        combined |= Qt::SHIFT;
    if (value & scCtrl)
        combined |= Qt::CTRL;
    if (value & scAlt)
        combined |= Qt::ALT;
    // The portable form does not depend on the user's language, unlike Qt's native one.
    return FromQString(QKeySequence(combined).toString(QKeySequence::PortableText));
}

namespace {
// The constructor stores the control under this name and FromWidget reads it back, so both must
// use the same one.
constexpr const char* controlProperty = "vclControl";
} // namespace

// The part before the bar. In "Save|Saves the file" the bar is at 5, counted from 1, so the first
// 4 characters are "Save". A hint without a bar serves as both short and long.
UnicodeString GetShortHint(const UnicodeString& Hint)
{
    int bar = Hint.Pos(u"|");
    return bar == 0 ? Hint : Hint.SubString(1, bar - 1);
}

UnicodeString GetLongHint(const UnicodeString& Hint)
{
    int bar = Hint.Pos(u"|");
    // For the same hint this takes 19 - 5 = 14 characters from position 6: "Saves the file".
    return bar == 0 ? Hint : Hint.SubString(bar + 1, Hint.Length() - bar);
}

QCursor CursorToQt(TCursor cursor)
{
    switch (cursor) {
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    // Covers crDefault too, so a control with the default cursor shows the arrow.
    default:
        return Qt::ArrowCursor;
    }
}

// Turns the widget's events into the control's. Key events are handled once,
// by the control whose widget receives them; the widget then gets the event
// in a nested delivery that the filters of its parents leave alone.
class ControlEventFilter : public QObject {
public:
    explicit ControlEventFilter(TControl* control) : control_(control) {}

    // False leaves the event to the widget as well. True ends it here, which happens for a context
    // menu that was shown and for keys, whose delivery key() does itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key that key() is passing on comes through the filters again and must go straight to
        // the widget. A control being destroyed gets no more events, since its derived parts may
        // be gone.
        if (event == nestedKey_ || control_->ComponentState().Contains(rtl::csDestroying))
            return false;
        QWidget* widget = control_->Widget();
        auto* win = dynamic_cast<TWinControl*>(control_);
        // A window with a client area under its menu bar tells of its
        // resizing once that area has its new size, so OnResize reads the
        // new client size.
        const bool windowClient = win && win->ClientWidget() != widget && widget->isWindow();
        // The client area is a widget of its own here, and only its resizing matters: the children
        // sit on it, so they are aligned to its new size.
        if (win && watched == win->ClientWidget() && watched != widget) {
            if (event->type() == QEvent::Resize) {
                win->Realign();
                if (windowClient)
                    Deliver(control_, [this] { control_->Resize(); });
            }
            return false;
        }
        // WatchWidget can put this filter on further widgets; apart from the client area above,
        // their events are not the control's.
        if (watched != widget)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
            if (windowClient)
                return false;
            // Aligns before Resize is called, so an OnResize handler finds the children in their
            // new places.
            if (win && win->ClientWidget() == widget)
                win->Realign();
            Deliver(control_, [this] { control_->Resize(); });
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonDblClick:
            mouse(static_cast<QMouseEvent*>(event));
            return false;
        case QEvent::ContextMenu:
            // Without a menu of its own the control lets the event go on, and Qt offers it to the
            // parent if the widget ignores it.
            if (control_->PopupMenu()) {
                control_->showPopup(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
            return false;
        case QEvent::Enter:
            Application->SetHint(GetLongHint(control_->Hint()));
            return false;
        case QEvent::FocusIn:
            if (win) {
                // The form hears of the new focus before the control's OnEnter runs.
                focusChanged(win);
                Deliver(control_, [win] { win->DoEnter(); });
            }
            return false;
        case QEvent::FocusOut:
            if (win) {
                focusChanged(win);
                Deliver(control_, [win] { win->DoExit(); });
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (win)
                return key(win, watched, static_cast<QKeyEvent*>(event));
            return false;
        default:
            return false;
        }
    }

private:
    static void focusChanged(TWinControl* win)
    {
        if (TCustomForm* form = win->GetParentForm())
            form->FocusChanged();
    }

    void mouse(QMouseEvent* event)
    {
        // A move carries no button and falls through to mbLeft, but the MouseMove case does not
        // pass it on.
        TMouseButton button = event->button() == Qt::RightButton    ? mbRight
                              : event->button() == Qt::MiddleButton ? mbMiddle
                                                                    : mbLeft;
        // On a release buttons() no longer contains the button let go. Adding it back gives the
        // handler ssLeft for the release of the left button just as for its press.
        TShiftState shift = ShiftFromQt(event->modifiers(), event->buttons() | event->button());
        QPoint pos = event->position().toPoint();
        int x = pos.x();
        int y = pos.y();
        TControl* control = control_;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            Deliver(control, [=] { control->MouseDown(button, shift, x, y); });
            break;
        case QEvent::MouseButtonRelease:
            Deliver(control, [=] { control->MouseUp(button, shift, x, y); });
            // Click follows MouseUp, and only when the left button is let go over the widget;
            // dragging off before the release cancels it.
            if (button == mbLeft && control->clicksOnMouseUp_ && control->Widget()->rect().contains(pos))
                Deliver(control, [=] { control->Click(); });
            break;
        case QEvent::MouseMove:
            Deliver(control, [=] { control->MouseMove(shift, x, y); });
            break;
        // The one type left is the double click. Qt sends it in place of the second press, so that
        // press raises OnDblClick and not OnMouseDown.
        default:
            Deliver(control, [=] { control->DblClick(); });
            break;
        }
    }

    bool key(TWinControl* win, QObject* watched, QKeyEvent* event)
    {
        // Stays false when a handler throws, so the widget still gets the key.
        bool swallowed = false;
        uint16_t vk = VirtualKeyFromQt(event->key());
        TShiftState shift = ShiftFromQt(event->modifiers());
        // A key without a virtual-key code ('*', '#', '.' on some layouts)
        // cannot be cleared by a handler, so it is never swallowed as one.
        const bool hasCode = vk != 0;
        Deliver(win, [&] {
            if (event->type() == QEvent::KeyPress) {
                // The handlers get vk by reference and swallow the key by setting it to 0.
                swallowed = hasCode && win->KeyDown(vk, shift);
                QString text = event->text();
                // KeyPress is for single printable characters that KeyDown let through. Enter, Tab
                // and Ctrl with a letter carry control characters, so they raise no OnKeyPress.
                if (!swallowed && text.size() == 1 && text[0].isPrint()) {
                    char16_t ch = text[0].unicode();
                    swallowed = win->KeyPress(ch);
                }
            } else {
                swallowed = hasCode && win->KeyUp(vk, shift);
            }
        });
        if (swallowed)
            return true;
        // Let the widget have it; its parents' filters must not see it again.
        // Qt passes a key the widget ignores on to its parents inside this
        // delivery, so the key is done once it returns: accepted, the outer
        // delivery does not hand it to the parents (and their controls) again.
        QEvent* outer = nestedKey_;
        nestedKey_ = event;
        QCoreApplication::sendEvent(watched, event);
        // Put back rather than cleared: the widget may run an event loop of its own, such as a
        // dialog's, in which other keys pass through here before this one is done.
        nestedKey_ = outer;
        event->accept();
        return true;
    }

    TControl* control_;
    // Static, because the parents have filters of their own and these must recognise the same
    // event.
    static inline QEvent* nestedKey_ = nullptr;
};

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner, QWidget* widget)
    : TComponent(AOwner), widget_(widget), font_(std::make_unique<TFont>(widget))
{
    // Stored as a TControl pointer turned into void*, since FromWidget casts it back to exactly
    // that type.
    widget->setProperty(controlProperty, QVariant::fromValue(static_cast<void*>(this)));
    filter_ = new ControlEventFilter(this);
    widget->installEventFilter(filter_);
}

TControl::~TControl()
{
    // The order matters: the action and the parent let go of the control first, and the filter is
    // off the widget before the widget is deleted, so the events of its destruction reach no
    // half-destroyed control.
    Destroying();
    if (action_)
        action_->UnregisterClient(this);
    if (widget_)
        widget_->removeEventFilter(filter_);
    if (parent_)
        parent_->removeControl(this);
    // Reads null when Qt has already deleted the widget along with a parent widget.
    delete widget_.data();
    delete filter_;
}

void TControl::WatchWidget(QWidget* widget) { widget->installEventFilter(filter_); }

// Looks at this widget alone, not at its parents, and gives null for one that belongs to no
// control.
TControl* TControl::FromWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    return static_cast<TControl*>(widget->property(controlProperty).value<void*>());
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == parent_)
        return;
    if (AParent == this)
        throw rtl::EInvalidOperation(u"A control cannot have itself as its parent");
    // Takes the control out of the old parent's list and clears parent_.
    if (parent_)
        parent_->removeControl(this);
    // The window belongs under the old parent's; the next use makes one
    // under the new parent's.
    if (auto* win = dynamic_cast<TWinControl*>(this))
        win->DestroyHandle();
    parent_ = AParent;
    if (parent_) {
        widget_->setParent(parent_->ClientWidget());
        // Qt hides a widget when its parent changes, so the control's own setting is applied
        // again. This comes before insertControl, which may align the control.
        widget_->setVisible(visible_);
        parent_->insertControl(this);
    } else {
        // Qt hides the widget here, and it stays hidden: shown without a parent it would become a
        // window of its own.
        widget_->setParent(nullptr);
    }
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
// The single setters go through SetBounds, so that the clamping and the realigning are done in one
// place.
void TControl::SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
void TControl::SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
void TControl::SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
void TControl::SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (widget_->isWindow()) {
        // A window's Left and Top are its frame's, its size the client's: a
        // new size alone must not move it by the frame's border and title.
        if (ALeft != Left() || ATop != Top())
            widget_->move(ALeft, ATop);
        widget_->resize(std::max(AWidth, 0), std::max(AHeight, 0));
    } else {
        // Qt is never handed a negative size; it becomes 0.
        widget_->setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
    }
    BoundsChanged();
    // An aligned control that changes size moves its neighbours. Realign sets the geometry on the
    // widgets directly, so it does not come back through here.
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

// A frame without a layout (a group box) says its caption's width only as
// its minimum.
int TControl::PreferredWidth() const
{
    return widget_->sizeHint().expandedTo(widget_->minimumSizeHint()).width();
}

int TControl::ClientWidth() const
{
    auto* win = dynamic_cast<const TWinControl*>(this);
    return win ? win->ClientWidget()->width() : Width();
}

int TControl::ClientHeight() const
{
    auto* win = dynamic_cast<const TWinControl*>(this);
    return win ? win->ClientWidget()->height() : Height();
}

// Adds the difference between outer and client size: at width 300 with a client width of 290,
// asking for 400 sets 400 + 300 - 290 = 410.
void TControl::SetClientWidth(int value) { SetWidth(value + Width() - ClientWidth()); }
void TControl::SetClientHeight(int value) { SetHeight(value + Height() - ClientHeight()); }

void TControl::SetAlign(TAlign value)
{
    align_ = value;
    // Also needed when the new value is alNone, since the other controls then take the room this
    // one gives up.
    if (parent_)
        parent_->Realign();
}

bool TControl::Visible() const { return visible_; }

void TControl::SetVisible(bool value)
{
    visible_ = value;
    // Without a parent the value is only remembered, as showing the widget would open it as a
    // window; SetParent applies it later.
    if (parent_)
        widget_->setVisible(value);
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

// Reads the control's own setting. A control on a disabled parent still answers true here,
// although Qt's isEnabled would be false.
bool TControl::Enabled() const { return !widget_->testAttribute(Qt::WA_ForceDisabled); }
void TControl::SetEnabled(bool value) { widget_->setEnabled(value); }

void TControl::SetHint(const UnicodeString& value)
{
    hint_ = value;
    // The tool tip gets the short part only; the long part goes to the application when the mouse
    // enters.
    widget_->setToolTip(showHint_ ? ToQString(GetShortHint(hint_)) : QString());
}

void TControl::SetShowHint(bool value)
{
    showHint_ = value;
    // Sets the same hint again so that the tool tip appears or goes away.
    SetHint(hint_);
}

void TControl::SetPopupMenu(TPopupMenu* value)
{
    // The old menu need not report its end any more, while the new one must, so that Notification
    // can clear the pointer.
    if (popupMenu_)
        popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value)
        value->FreeNotification(this);
}

// Needs a popup menu to be set; the event filter checks that first. PopupComponent is set before
// the menu opens, so its handlers can tell which control it was opened for.
void TControl::showPopup(const QPoint& pos)
{
    popupMenu_->PopupComponent = this;
    popupMenu_->Popup(pos.x(), pos.y());
}

void TControl::SetCursor(TCursor value)
{
    cursor_ = value;
    widget_->setCursor(CursorToQt(value));
}

namespace {

// What a widget paints its background with; a scrolling widget (a memo, a
// list) shows its viewport's.
QPalette::ColorRole backgroundRole(const QWidget* widget)
{
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget))
        return area->viewport()->backgroundRole();
    return widget->backgroundRole();
}

} // namespace

TColor TControl::Color() const
{
    // Until a colour is set, the answer is the one the widget's palette gives at that moment.
    return colorSet_ ? color_ : ColorFromQt(widget_->palette().color(backgroundRole(widget_)));
}

void TControl::SetColor(TColor value)
{
    color_ = value;
    colorSet_ = true;
    QPalette palette = widget_->palette();
    palette.setColor(backgroundRole(widget_), ColorToQt(value));
    widget_->setPalette(palette);
    // Without this a plain widget would not paint the background in the new colour.
    widget_->setAutoFillBackground(true);
}

// Climbs to the topmost control, starting with this one, so a form without a parent finds itself.
// Null when the topmost control is not a form.
TCustomForm* TControl::GetParentForm() const
{
    const TControl* control = this;
    while (control->parent_)
        control = control->parent_;
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

// Only schedules the painting; Qt does it on returning to the event loop and merges several
// requests.
void TControl::Repaint() { widget_->update(); }
void TControl::BringToFront() { widget_->raise(); }

// Holds nest: only the first turns updates off, and only the matching last release turns them on
// again.
void TControl::HoldRepaint()
{
    if (repaintHolds_++ == 0 && widget_)
        widget_->setUpdatesEnabled(false);
}

void TControl::ReleaseRepaint()
{
    // A release without a hold is ignored, so the count cannot go below zero.
    if (repaintHolds_ == 0)
        return;
    // Qt repaints the whole widget when updates come back on.
    if (--repaintHolds_ == 0 && widget_)
        widget_->setUpdatesEnabled(true);
}

void TControl::Click()
{
    // A handler of the control's own runs instead of the action. When OnClick is just the action's
    // OnExecute, the click goes through Execute, so that the action's own steps are not passed by.
    if (OnClick && (!action_ || OnClick != action_->OnExecute))
        OnClick(this);
    else if (action_)
        action_->Execute();
}

void TControl::SetAction(TBasicAction* value)
{
    RelinkAction(this, action_, value);
}

void TControl::ActionChanged(TBasicAction* Action)
{
    // Each change of the action overwrites these four properties, so a value set on the control by
    // hand lasts only until then.
    if (auto* a = dynamic_cast<TCustomAction*>(Action)) {
        SetCaption(a->Caption());
        SetEnabled(a->Enabled());
        SetHint(a->Hint());
        SetVisible(a->Visible());
    }
}

// Only forgets the pointer; there is no need to unregister from an action that is ending the link
// itself.
void TControl::ActionGone(TBasicAction*) { action_ = nullptr; }

UnicodeString TControl::GetText() const { return FromQString(widget_->windowTitle()); }
void TControl::SetText(const UnicodeString& value) { widget_->setWindowTitle(ToQString(value)); }

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation == rtl::opRemove && AComponent == popupMenu_)
        popupMenu_ = nullptr;
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget)
{
    // The widget takes focus by Tab and by click unless a derived control chooses otherwise.
    widget->setFocusPolicy(Qt::StrongFocus);
}

// Each child deleted below takes itself out of controls_ through removeControl, which is what ends
// the loop. The children must go before ~TControl deletes the widget that theirs sit on.
TWinControl::~TWinControl()
{
    Destroying();
    // A parent destroys the controls placed on it.
    while (!controls_.empty())
        delete controls_.back();
    DestroyHandle();
}

namespace {

// One window class per control class, named after it (FindWindowW finds
// forms by class name and caption).
void registerWindowClass(const UnicodeString& className, win32::WNDPROC proc)
{
    static std::mutex mutex;
    static std::map<std::u16string, bool> registered;
    std::lock_guard lock(mutex);
    // The first lookup of a name adds it as false; it turns true once the class has been
    // registered.
    if (registered[className.str()])
        return;
    win32::WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className.c_str();
    win32::RegisterClassW(&wc);
    registered[className.str()] = true;
}

} // namespace

// Makes the window on first use. Asking the parent for its handle does the same one level up, so
// the whole chain of parents gets windows first.
win32::HWND TWinControl::Handle()
{
    if (!handle_) {
        if (!Parent())
            throw rtl::EInvalidOperation(rtl::Format(rtl::LoadResString(SParentRequired), {Name()}));
        CreateHandle(win32::WS_CHILD | win32::WS_VISIBLE, Parent()->Handle());
    }
    return handle_;
}

win32::HWND TWinControl::CreateHandle(win32::DWORD style, win32::HWND parent)
{
    const UnicodeString className = ClassName();
    registerWindowClass(className, &TWinControl::windowProc);
    const UnicodeString caption = GetText();
    // The window has no size or place: Left, Top, Width and Height come from the Qt widget.
    handle_ = win32::CreateWindowExW(0, className.c_str(), caption.c_str(), style, 0, 0, 0, 0, parent, nullptr,
                                     nullptr, this);
    if (!handle_)
        throw rtl::EOSError(rtl::LoadResString(SWindowHandleError));
    // Set only after creation, so messages sent while the window is being made find no control and
    // get the default handling.
    win32::SetWindowLongPtrW(handle_, win32::GWLP_USERDATA, reinterpret_cast<win32::LONG_PTR>(this));
    return handle_;
}

void TWinControl::DestroyHandle()
{
    if (!handle_)
        return;
    // Unhooked first: the control may be half destroyed.
    win32::SetWindowLongPtrW(handle_, win32::GWLP_USERDATA, 0);
    // handle_ is null before the window goes, so nothing called meanwhile can pick up the dying
    // handle.
    win32::DestroyWindow(std::exchange(handle_, nullptr));
}

TWinControl* TWinControl::FromHandle(win32::HWND window)
{
    // Any handle may come in a message: only a window of a control has one.
    if (!window || win32::GetWindowLongPtrW(window, win32::GWLP_WNDPROC) !=
                       reinterpret_cast<win32::LONG_PTR>(&TWinControl::windowProc))
        return nullptr;
    // Null too for a control's window that is still being made or has been unhooked.
    return reinterpret_cast<TWinControl*>(win32::GetWindowLongPtrW(window, win32::GWLP_USERDATA));
}

win32::LRESULT TWinControl::windowProc(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam)
{
    TWinControl* control = FromHandle(hwnd);
    if (!control)
        return win32::DefWindowProcW(hwnd, msg, wParam, lParam);
    // A child window goes with its parent's: the control makes a new one
    // when asked again.
    if (msg == win32::WM_NCDESTROY) {
        win32::SetWindowLongPtrW(hwnd, win32::GWLP_USERDATA, 0);
        // The handle is stale from here on; with null in its place, Handle makes a new window.
        control->handle_ = nullptr;
        return 0;
    }
    rtl::TMessage message{msg, wParam, lParam, 0};
    control->Dispatch(message);
    return message.Result;
}

void TWinControl::Dispatch(rtl::TMessage& Message) { DefaultHandler(Message); }

void TWinControl::DefaultHandler(rtl::TMessage& Message)
{
    Message.Result = win32::DefWindowProcW(handle_, Message.Msg, Message.WParam, Message.LParam);
}

// Hands the message straight to Dispatch and returns its result, without a queue and without
// making a window.
win32::LRESULT TWinControl::Perform(unsigned Msg, win32::WPARAM WParam, win32::LPARAM LParam)
{
    rtl::TMessage message{Msg, WParam, LParam, 0};
    Dispatch(message);
    return message.Result;
}

TControl* TWinControl::Controls(int Index) const
{
    if (Index < 0 || Index >= ControlCount())
        throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {Index}));
    return controls_[size_t(Index)];
}

void TWinControl::insertControl(TControl* control)
{
    controls_.push_back(control);
    if (control->Align() != alNone)
        Realign();
}

void TWinControl::removeControl(TControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    // Clears the child's side of the link as well, so list and pointer stay in step.
    control->parent_ = nullptr;
}

bool TWinControl::Focused() const { return Widget()->hasFocus(); }
// Both tests include the parents: a control on a hidden or disabled parent cannot take focus.
bool TWinControl::CanFocus() const { return Widget()->isVisible() && Widget()->isEnabled(); }

void TWinControl::SetFocus()
{
    if (!CanFocus())
        throw rtl::EInvalidOperation(rtl::LoadResString(SCannotFocus));
    Widget()->setFocus(Qt::OtherFocusReason);
    // Qt sends no FocusIn while the window is inactive, so the form is told here as well.
    if (TCustomForm* form = GetParentForm())
        form->FocusChanged();
}

// Each pass cuts its controls off the remaining rectangle, in the order they were inserted. In a
// 200 by 100 area a top bar 29 high leaves 71, a left panel 50 wide then gets 50 by 71, and the
// client control fills 150 by 71 at (50, 29).
void TWinControl::Realign()
{
    QRect rest = ClientWidget()->rect();
    // The VCL's order: top, bottom, left, right, then the client filler. A
    // control may change its own height or width as it is placed (a tool
    // bar wraps its buttons); what follows takes the room it then leaves.
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* control : controls_) {
            // Hidden controls take no room. Visible gives the control's own setting, so alignment
            // also works before the form is on screen.
            if (control->Align() != pass || !control->Visible())
                continue;
            QWidget* w = control->Widget();
            switch (pass) {
            case alTop:
                w->setGeometry(rest.left(), rest.top(), rest.width(), w->height());
                rest.setTop(rest.top() + w->height());
                break;
            case alBottom:
                // A QRect's bottom is its last row: in a height of 100 it is 99, so a bar 20 high
                // goes to 99 + 1 - 20 = 80 and leaves 79 as the new bottom.
                w->setGeometry(rest.left(), rest.bottom() + 1 - w->height(), rest.width(), w->height());
                rest.setBottom(w->y() - 1);
                break;
            case alLeft:
                w->setGeometry(rest.left(), rest.top(), w->width(), rest.height());
                rest.setLeft(rest.left() + w->width());
                break;
            case alRight:
                w->setGeometry(rest.right() + 1 - w->width(), rest.top(), w->width(), rest.height());
                rest.setRight(w->x() - 1);
                break;
            default:
                // The rectangle is not reduced here, so several alClient controls lie on top of
                // each other.
                w->setGeometry(rest);
                break;
            }
        }
    }
}

// Offers the key in a fixed order and stops at the first taker: the form's shortcuts, the form's
// preview, the control's own handler, help for F1, then the form's buttons for Enter and Escape.
// True means the widget does not get the key.
bool TWinControl::KeyDown(uint16_t& Key, TShiftState Shift)
{
    TCustomForm* form = GetParentForm();
    if (form && form->IsShortCut(Key, Shift))
        return true;
    // A form that has the focus itself is left out here, or its OnKeyDown would run twice for one
    // key.
    if (form && form != this && form->KeyPreview()) {
        if (form->OnKeyDown)
            form->OnKeyDown(form, Key, Shift);
        if (Key == 0)
            return true;
    }
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    // A plain F1 nobody took asks for the form's help.
    if (form && Key == VK_F1 && Shift.Empty()) {
        form->ShowHelp();
        return true;
    }
    // Enter and Escape nobody took answer the form: its buttons click.
    if (form && (Key == VK_RETURN || Key == VK_ESCAPE) && !WantsDialogKey(Key) && form->DialogKey(Key, Shift))
        return true;
    // A key that a handler set to 0 counts as taken.
    return Key == 0;
}

bool TWinControl::KeyUp(uint16_t& Key, TShiftState Shift)
{
    TCustomForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview()) {
        if (form->OnKeyUp)
            form->OnKeyUp(form, Key, Shift);
        // The form's handler took the key, so the control's own does not run.
        if (Key == 0)
            return true;
    }
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
    return Key == 0;
}

// Called by the filter after KeyDown let the key through; as there, the form's preview comes first
// and a Key of 0 means taken.
bool TWinControl::KeyPress(char16_t& Key)
{
    TCustomForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview()) {
        if (form->OnKeyPress)
            form->OnKeyPress(form, Key);
        if (Key == 0)
            return true;
    }
    if (OnKeyPress)
        OnKeyPress(this, Key);
    return Key == 0;
}

// Asks the children in depth, and the first that answers ends the search. It walks a copy of the
// list because a button's click may add or remove controls.
bool TWinControl::DialogKey(uint16_t Key, TShiftState Shift)
{
    for (TControl* control : std::vector(controls_))
        if (auto* win = dynamic_cast<TWinControl*>(control); win && win->DialogKey(Key, Shift))
            return true;
    return false;
}

// Passes the news down the tree, so that controls at any depth can react to the form's new focus.
void TWinControl::FocusChanged()
{
    for (TControl* control : controls_)
        if (auto* win = dynamic_cast<TWinControl*>(control))
            win->FocusChanged();
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

// -------------------------------------------------------------- publishing

RTL_PUBLISHED(TControl, "Controls")
{
    p.Property("Left", &TControl::Left, &TControl::SetLeft);
    p.Property("Top", &TControl::Top, &TControl::SetTop);
    p.Property("Width", &TControl::Width, &TControl::SetWidth);
    p.Property("Height", &TControl::Height, &TControl::SetHeight);
    p.Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
    p.Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    p.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    p.Property("Hint", &TControl::Hint, &TControl::SetHint);
    p.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    p.Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
    p.Property("Font", &TControl::Font, &TControl::SetFont);
    p.Property("Color", &TControl::Color, &TControl::SetColor);
    p.Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    p.Property("Action", &TControl::Action, &TControl::SetAction);
    // Events are plain fields, so the same member is given for reading and for writing.
    p.Property("OnClick", &TControl::OnClick, &TControl::OnClick);
    p.Property("OnDblClick", &TControl::OnDblClick, &TControl::OnDblClick);
    p.Property("OnResize", &TControl::OnResize, &TControl::OnResize);
    p.Property("OnMouseDown", &TControl::OnMouseDown, &TControl::OnMouseDown);
    p.Property("OnMouseUp", &TControl::OnMouseUp, &TControl::OnMouseUp);
    p.Property("OnMouseMove", &TControl::OnMouseMove, &TControl::OnMouseMove);
}

RTL_PUBLISHED(TWinControl, "Controls")
{
    p.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    p.Property("OnKeyDown", &TWinControl::OnKeyDown, &TWinControl::OnKeyDown);
    p.Property("OnKeyUp", &TWinControl::OnKeyUp, &TWinControl::OnKeyUp);
    p.Property("OnKeyPress", &TWinControl::OnKeyPress, &TWinControl::OnKeyPress);
    p.Property("OnEnter", &TWinControl::OnEnter, &TWinControl::OnEnter);
    p.Property("OnExit", &TWinControl::OnExit, &TWinControl::OnExit);
}

} // namespace vcl
