// TControl and TWinControl: the base of every visual component.
//
// A control is a TComponent that owns one Qt widget and keeps no copy of
// what the widget already knows (text, geometry, check state): the widget is
// the one source of truth. Ownership follows the VCL: the owner destroys the
// components it owns, a parent destroys the controls placed on it, and a
// control leaving either removes itself from the other, so nothing is
// deleted twice. The Qt parent of a widget is only where it is shown.
//
// Every call from Qt into a component's event goes through Deliver, so an
// exception from a handler goes to Application->HandleException and never
// into Qt's event loop.
#pragma once

#include "vcl/Graphics.h"

#include "rtl/Closure.h"
#include "rtl/Component.h"
#include "rtl/Messages.h"
#include "rtl/Set.h"
#include "rtl/TypInfo.h"
#include "rtl/UString.h"
#include "win32/WinUser.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vcl {

using rtl::TComponent;
using rtl::TObject;
using rtl::TNotifyEvent;
using rtl::UnicodeString;

class TWinControl;
class TCustomForm;
class TPopupMenu;
class ControlEventFilter;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = rtl::Set<TShiftStateItem, ssShift, ssDouble>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Button results of modal forms and message dialogs.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;
constexpr TModalResult mrClose = 11;

// Mouse cursors (the VCL's crXXX numbers).
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crAppStart = -19;

// Virtual key codes used by key events and shortcuts.
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_F1 = 0x70;

// A key with its modifiers: the virtual key in the low byte.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(uint16_t Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, TShiftState& Shift);
// "Ctrl+F", "F5", "Shift+Del"...; 0 gives "".
UnicodeString ShortCutToText(TShortCut ShortCut);

using TKeyEvent = rtl::Closure<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = rtl::Closure<void(TObject* Sender, char16_t& Key)>;
using TMouseEvent = rtl::Closure<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = rtl::Closure<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

class TBasicAction;

// What follows an action (a control, a menu item).
class TActionClient {
public:
    virtual ~TActionClient() = default;
    // The action's state changed (or it was just linked): copy it.
    virtual void ActionChanged(TBasicAction* Action) = 0;
    // The action is being destroyed: drop it.
    virtual void ActionGone(TBasicAction* Action) = 0;
};

// Moves the client from the action it follows (Link, may be null) to Value
// (may be null), which it then follows.
void RelinkAction(TActionClient* Client, TBasicAction*& Link, TBasicAction* Value);

// Runs an event call coming from Qt; an exception goes to the application.
void Deliver(TObject* Sender, const std::function<void()>& call);

class TControl : public TComponent, public TActionClient {
    RTL_CLASS(TControl, TComponent)
public:
    ~TControl() override;

    // Where the control is shown; a control without parent is not shown
    // (forms excepted). The parent destroys its controls.
    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int ClientWidth() const;
    int ClientHeight() const;
    virtual void SetClientWidth(int value);
    virtual void SetClientHeight(int value);

    // The width at which the control shows its text and items whole, in its
    // font and the platform's style (the widget's size hint); what a form
    // laid out by its texts measures against.
    int PreferredWidth() const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);

    // The control's own wish, not whether a hidden parent hides it.
    virtual bool Visible() const;
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const;
    virtual void SetEnabled(bool value);

    UnicodeString Hint() const { return hint_; }
    void SetHint(const UnicodeString& value);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);

    UnicodeString Caption() const { return GetText(); }
    void SetCaption(const UnicodeString& value) { SetText(value); }

    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* value);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);

    // The widget's font; what a control leaves alone it takes from its
    // parent.
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* value) { font_->Assign(value); }
    // The background; until set, the one the widget shows.
    TColor Color() const;
    void SetColor(TColor value);

    // The form the control is on (itself for a form).
    TCustomForm* GetParentForm() const;

    void Repaint();
    void Invalidate() { Repaint(); }
    void BringToFront();
    // While held, the control paints nothing, however often it changes; the
    // last release paints it once. Holds nest.
    void HoldRepaint();
    void ReleaseRepaint();
    bool RepaintHeld() const { return repaintHolds_ > 0; }

    // The widget shown for this control.
    QWidget* Widget() const { return widget_; }
    // The control whose widget this is, or null.
    static TControl* FromWidget(const QWidget* widget);

    // The action the control follows and runs when clicked.
    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* value);

    // As the user's click: OnClick, or the action's Execute.
    virtual void Click();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    TControl(TComponent* AOwner, QWidget* widget);

    // Caption or Text, whichever the control has; kept by the widget.
    virtual UnicodeString GetText() const;
    virtual void SetText(const UnicodeString& value);

    // Mouse events from the widget (in client coordinates).
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void DblClick();
    virtual void Resize();
    // Called after SetBounds placed the widget.
    virtual void BoundsChanged() {}

    void Notification(TComponent* AComponent, rtl::TOperation Operation) override;
    // Copies Caption, Enabled, Hint and Visible of the action.
    void ActionChanged(TBasicAction* Action) override;
    void ActionGone(TBasicAction* Action) override;

    // Gives a further widget of the control (a client area) the control's
    // event handling.
    void WatchWidget(QWidget* widget);

    // Controls without a clicked signal of their own click on a left release.
    void SetClicksOnMouseUp(bool value) { clicksOnMouseUp_ = value; }

    template <typename W>
    W* As() const { return static_cast<W*>(widget_.data()); }

private:
    friend class TWinControl;
    friend class ControlEventFilter;
    void applyAlign();
    void showPopup(const QPoint& pos);

    QPointer<QWidget> widget_;
    ControlEventFilter* filter_ = nullptr;
    TWinControl* parent_ = nullptr;
    TAlign align_ = alNone;
    UnicodeString hint_;
    bool showHint_ = true;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    bool clicksOnMouseUp_ = true;
    int repaintHolds_ = 0;
    TBasicAction* action_ = nullptr;
    std::unique_ptr<TFont> font_;
    // Kept here: a system colour is no colour of the widget's palette.
    TColor color_ = clBtnFace;
    bool colorSet_ = false;
    // Kept here: a widget without a parent would be a window of its own.
    bool visible_ = true;
};

// Holds a control's repaints for as long as it lives.
class TRepaintHold {
public:
    explicit TRepaintHold(TControl& control) : control_(control) { control_.HoldRepaint(); }
    ~TRepaintHold() { control_.ReleaseRepaint(); }
    TRepaintHold(const TRepaintHold&) = delete;
    TRepaintHold& operator=(const TRepaintHold&) = delete;

private:
    TControl& control_;
};

// A control that can hold other controls and take the keyboard.
class TWinControl : public TControl {
    RTL_CLASS(TWinControl, TControl)
public:
    ~TWinControl() override;

    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int Index) const;

    bool Focused() const;
    bool CanFocus() const;
    virtual void SetFocus();
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int value) { tabOrder_ = value; }

    // Lays out the aligned controls again (Qt does not know VCL alignment).
    void Realign();

    // The control's window, made on first use: a child of its parent's
    // window (class name = the control's class name), so that messages
    // posted or sent to it reach Dispatch on the main thread. A control
    // without a parent has none and raises.
    virtual win32::HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    // Runs the message handlers; the base hands everything to
    // DefaultHandler.
    virtual void Dispatch(rtl::TMessage& Message);
    virtual void DefaultHandler(rtl::TMessage& Message);
    // Sends a message to the control's own handlers at once.
    win32::LRESULT Perform(unsigned Msg, win32::WPARAM WParam, win32::LPARAM LParam);
    // The control whose window this is, or null.
    static TWinControl* FromHandle(win32::HWND window);

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    TWinControl(TComponent* AOwner, QWidget* widget);

    // Key handling: the form sees a key first when its KeyPreview is set;
    // a handler that sets Key to 0 swallows it. Returns true when swallowed.
    virtual bool KeyDown(uint16_t& Key, TShiftState Shift);
    virtual bool KeyUp(uint16_t& Key, TShiftState Shift);
    virtual bool KeyPress(char16_t& Key);
    // Enter or Escape that the focused control leaves to the form's
    // buttons, offered to the controls on this one until one takes it.
    virtual bool DialogKey(uint16_t Key, TShiftState Shift);
    // Whether the control handles Enter or Escape itself while focused.
    virtual bool WantsDialogKey(uint16_t) const { return false; }
    // The focus moved on the form, also while the form is inactive (when Qt
    // tells no widget): told to every control on this one.
    virtual void FocusChanged();
    virtual void DoEnter();
    virtual void DoExit();

    // Where child widgets go; the widget itself unless overridden.
    virtual QWidget* ClientWidget() const { return Widget(); }

    // Makes the control's window with this style under parent (null for a
    // top-level window); raises when the window system refuses.
    win32::HWND CreateHandle(win32::DWORD style, win32::HWND parent);
    // Destroys the window (and the windows of the controls on it); the next
    // Handle makes a new one.
    void DestroyHandle();

private:
    friend class TControl;
    friend class ControlEventFilter;
    static win32::LRESULT windowProc(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam);
    void insertControl(TControl* control);
    void removeControl(TControl* control);

    std::vector<TControl*> controls_;
    win32::HWND handle_ = nullptr;
    int tabOrder_ = -1;
};

// A hint is "short|long": the tool tip shows the short part, the status
// line (Application->Hint) the long one; without a bar both are the whole.
UnicodeString GetShortHint(const UnicodeString& Hint);
UnicodeString GetLongHint(const UnicodeString& Hint);

QCursor CursorToQt(TCursor cursor);

// Translates a Qt key event into a virtual key and shift state.
uint16_t VirtualKeyFromQt(int qtKey);
int QtKeyFromVirtual(uint16_t key);
TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

// Text conversions between the RTL and Qt.
QString ToQString(const UnicodeString& value);
UnicodeString FromQString(const QString& value);

} // namespace vcl

RTL_ENUM_TYPEINFO(vcl::TAlign, "Controls", alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
RTL_ENUM_TYPEINFO(vcl::TShiftStateItem, "Classes", ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
RTL_SET_TYPEINFO(vcl::TShiftState, "Classes")
RTL_ENUM_TYPEINFO(vcl::TMouseButton, "Controls", mbLeft, mbRight, mbMiddle)
RTL_METHOD_TYPEINFO(vcl::TKeyEvent, "Controls", "Sender", "Key", "Shift")
RTL_METHOD_TYPEINFO(vcl::TKeyPressEvent, "Controls", "Sender", "Key")
RTL_METHOD_TYPEINFO(vcl::TMouseEvent, "Controls", "Sender", "Button", "Shift", "X", "Y")
RTL_METHOD_TYPEINFO(vcl::TMouseMoveEvent, "Controls", "Sender", "Shift", "X", "Y")
