/*
 * Builds the extra controls on Qt widgets: a control hands its widget to the base constructor, and
 * its setters store a value and then push it to that widget. The category panel is the intricate
 * one: collapsed_, expandedHeight_ and folding_ together decide whether a height change is a fold
 * or a new open height, and its group reaches into the same state when the header height changes.
 * Images redraw through their picture's OnChange, splitters turn a press, moves and a release into
 * a new size for the control they touch, and the timer restarts from one place. The published
 * property tables close the file.
 */
#include "vcl/ExtCtrls.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace vcl {

// ------------------------------------------------------------------- panel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, new QLabel)
{
    As<QLabel>()->setAlignment(Qt::AlignCenter);
    SetBevelOuter(bvRaised);
    Widget()->setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetBevelOuter(TBevelCut value)
{
    bevelOuter_ = value;
    auto* frame = As<QLabel>();
    // bvSpace is drawn like bvNone, without a frame; only BevelOuter() still tells them apart.
    frame->setFrameShape(value == bvNone || value == bvSpace ? QFrame::NoFrame : QFrame::Panel);
    frame->setFrameShadow(value == bvLowered ? QFrame::Sunken : QFrame::Raised);
}

UnicodeString TPanel::GetText() const { return FromQString(As<QLabel>()->text()); }
void TPanel::SetText(const UnicodeString& value) { As<QLabel>()->setText(ToQString(value)); }

// --------------------------------------------------------- category panel

namespace {

// The header: Enter folds or opens as Space and a click do.
class FoldHeader : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter on the keypad carries KeypadModifier, so that bit is masked out. Enter with Shift,
        // Ctrl or Alt goes on to QToolButton.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // click() emits clicked, so the key takes the same path as the mouse, through the
            // constructor's connection to SetCollapsed.
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

} // namespace

// Folded, the panel's controls are hidden, and Qt answers no accelerator of
// a hidden control; the panel answers them itself. It looks at keys before
// any widget does, as Qt's shortcuts are looked at, so a focused edit cannot
// take the letter first.
class TCategoryPanel::AcceleratorFilter : public QObject {
public:
    AcceleratorFilter(TCategoryPanel& panel, QObject* parent) : QObject(parent), panel_(panel)
    {
        // A filter on the application object sees an event before the receiving widget does. The
        // filter is a child of the panel's frame and goes when the frame goes.
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // This runs for events of the whole application, so the cheap tests come first. An open
        // panel leaves its accelerators to Qt.
        if (event->type() != QEvent::KeyPress || !panel_.collapsed_)
            return false;
        // A key for a widget of the panel's window (not for the window
        // itself, which hands it to the focused widget).
        QWidget* frame = panel_.Widget();
        auto* receiver = qobject_cast<QWidget*>(watched);
        if (!receiver || receiver->window() != frame->window() || !frame->isVisible() || !frame->isEnabled())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* target = panel_.acceleratorTarget(key->keyCombination());
        if (!target)
            return false;
        Deliver(&panel_, [this] { panel_.Expand(); });
        // Expand fires OnExpand, whose handler can fold the panel again; the focus must not go to
        // a control that is hidden once more.
        if (!panel_.collapsed_)
            target->setFocus(Qt::ShortcutFocusReason);
        // The key is used up even if the panel ended up folded, so the focused widget does not
        // receive it as well.
        return true;
    }

private:
    TCategoryPanel& panel_;
};

TCategoryPanel::TCategoryPanel(TComponent* AOwner) : TWinControl(AOwner, new QFrame)
{
    auto* frame = As<QFrame>();
    frame->setFrameShape(QFrame::StyledPanel);
    Widget()->setFocusPolicy(Qt::NoFocus);
    header_ = new FoldHeader(frame);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::DownArrow);
    header_->setAutoRaise(true);
    // Tab reaches it; a click leaves the focus where it was.
    header_->setFocusPolicy(Qt::TabFocus);
    QObject::connect(header_, &QToolButton::clicked, [this] { Deliver(this, [this] { SetCollapsed(!collapsed_); }); });
    client_ = new QWidget(frame);
    WatchWidget(client_);
    new AcceleratorFilter(*this, frame);
    // Sized last, since the layout uses header_ and client_ without testing them for null.
    SetBounds(0, 0, 200, 200);
}

QWidget* TCategoryPanel::acceleratorTarget(const QKeyCombination& key) const
{
    // The match is exact: Alt with Shift or Ctrl held as well is no accelerator here.
    if (key.keyboardModifiers() != Qt::AltModifier)
        return nullptr;
    // The search also goes into nested containers. If two controls share a letter, the first one
    // found wins.
    for (QWidget* widget : client_->findChildren<QWidget*>()) {
        QString caption;
        QWidget* target = widget;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            caption = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
            // A label's accelerator stands for its buddy, so the buddy is what gets tested below
            // and receives the focus.
            caption = label->text();
            target = label->buddy();
        }
        // A caption of "&Name" gives Alt+N. A caption without a marked letter, or a widget that is
        // neither button nor label with a buddy, gives an empty sequence and is passed over.
        const QKeySequence accelerator = QKeySequence::mnemonic(caption);
        // Visibility and enabling are judged relative to client_. While folded, client_ itself is
        // hidden, so a plain isVisible() would refuse every control on it.
        if (!accelerator.isEmpty() && accelerator[0] == key && target->isVisibleTo(client_) &&
            target->isEnabledTo(client_) && target->focusPolicy() != Qt::NoFocus)
            return target;
    }
    return nullptr;
}

void TCategoryPanel::SetParent(TWinControl* AParent)
{
    TWinControl::SetParent(AParent);
    if (dynamic_cast<TCategoryPanelGroup*>(AParent))
        SetAlign(alTop);
    // The header's height depends on the group, so a change of parent needs a new layout.
    layoutHeader();
}

TCategoryPanelGroup* TCategoryPanel::PanelGroup() const { return dynamic_cast<TCategoryPanelGroup*>(Parent()); }

int TCategoryPanel::headerHeight() const
{
    TCategoryPanelGroup* group = PanelGroup();
    // Outside a group the height equals the group's own initial value, 24.
    return group ? group->HeaderHeight() : 24;
}

UnicodeString TCategoryPanel::GetText() const { return FromQString(header_->text()); }
void TCategoryPanel::SetText(const UnicodeString& value) { header_->setText(ToQString(value)); }

void TCategoryPanel::SetCollapsed(bool value)
{
    // Setting the state it already has fires no event and leaves the focus alone.
    if (value == collapsed_)
        return;
    collapsed_ = value;
    // The focus moves before layoutHeader hides the client area; otherwise Qt would choose the
    // next widget for it.
    if (value && client_->isAncestorOf(Widget()->window()->focusWidget()))
        header_->setFocus(Qt::OtherFocusReason);
    // folding_ marks the height change as the panel's own, so BoundsChanged returns at once. With
    // an open height of 200 and a header of 24, folding sets Height to 24 while expandedHeight_
    // stays 200, and opening sets 200 again.
    folding_ = true;
    SetHeight(value ? headerHeight() : expandedHeight_);
    folding_ = false;
    // Needed here because BoundsChanged skipped its own layout while folding_ was set.
    layoutHeader();
    // Fired last, so a handler finds the new state, height and layout in place.
    TNotifyEvent& event = value ? OnCollapse : OnExpand;
    if (event)
        event(this);
}

void TCategoryPanel::BoundsChanged()
{
    if (folding_)
        return;
    if (!collapsed_) {
        // While open, each height set from outside becomes the one a later Expand restores.
        expandedHeight_ = Height();
    } else if (Height() != headerHeight()) {
        // A new height for a folded panel is the height it opens to.
        expandedHeight_ = Height();
        // The panel snaps back to its header: setting 150 on a folded panel with a header of 24
        // stores 150 in expandedHeight_ and returns Height to 24.
        folding_ = true;
        SetHeight(headerHeight());
        folding_ = false;
    }
    layoutHeader();
}

void TCategoryPanel::Resize()
{
    layoutHeader();
    TWinControl::Resize();
}

void TCategoryPanel::layoutHeader()
{
    int header = headerHeight();
    header_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
    header_->setGeometry(0, 0, Width(), header);
    // The client area takes what the header leaves: a Height of 200 with a header of 24 gives 176.
    // A panel shorter than its header gets 0, not a negative height.
    client_->setGeometry(0, header, Width(), std::max(Height() - header, 0));
    client_->setVisible(!collapsed_);
}

TCategoryPanelGroup::TCategoryPanelGroup(TComponent* AOwner) : TWinControl(AOwner, new QFrame)
{
    As<QFrame>()->setFrameShape(QFrame::StyledPanel);
    Widget()->setFocusPolicy(Qt::NoFocus);
}

void TCategoryPanelGroup::SetHeaderHeight(int value)
{
    headerHeight_ = std::max(value, 0);
    for (int i = 0; i < ControlCount(); ++i) {
        if (auto* panel = dynamic_cast<TCategoryPanel*>(Controls(i))) {
            // A folded panel is exactly as high as its header, so it must follow the new value. An
            // open one keeps its Height, and only the border between header and client area moves.
            if (panel->Collapsed()) {
                panel->folding_ = true;
                panel->SetHeight(headerHeight_);
                panel->folding_ = false;
            }
            // Lays out both kinds; for a folded panel BoundsChanged has just been held off by
            // folding_.
            panel->layoutHeader();
        }
    }
}

// ------------------------------------------------------------------- bevel

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner, new QFrame)
{
    SetShape(bsBox);
}

void TBevel::SetShape(TBevelShape value)
{
    shape_ = value;
    auto* frame = As<QFrame>();
    switch (value) {
    case bsTopLine:
    case bsBottomLine:
        frame->setFrameShape(QFrame::HLine);
        break;
    case bsLeftLine:
    case bsRightLine:
        frame->setFrameShape(QFrame::VLine);
        break;
    case bsSpacer:
        frame->setFrameShape(QFrame::NoFrame);
        break;
    // bsBox and bsFrame share this look; shape_ keeps the difference for Shape().
    default:
        frame->setFrameShape(QFrame::Box);
        break;
    }
    frame->setFrameShadow(QFrame::Sunken);
}

// ------------------------------------------------------------------- image

void TPicture::LoadFromFile(const UnicodeString& FileName)
{
    // Loading into a local keeps the present picture, and fires no OnChange, when the file cannot
    // be read.
    QPixmap loaded;
    if (!loaded.load(ToQString(FileName)))
        throw rtl::Exception(u"Unknown picture file format or unreadable file: " + FileName);
    SetGraphic(loaded);
}

void TPicture::SetGraphic(const QPixmap& value)
{
    pixmap_ = value;
    // Fires even if the new pixmap equals the old one; this call is how an owning TImage learns
    // that it must redraw.
    if (OnChange)
        OnChange(this);
}

void TPicture::Assign(rtl::TPersistent* Source)
{
    // Another picture is copied, null clears the graphic, and a source of another type is left to
    // the base class.
    if (auto* other = dynamic_cast<TPicture*>(Source))
        SetGraphic(other->pixmap_);
    else if (!Source)
        SetGraphic(QPixmap());
    else
        rtl::TPersistent::Assign(Source);
}

TImage::TImage(TComponent* AOwner) : TControl(AOwner, new QLabel), picture_(std::make_unique<TPicture>())
{
    // The label is refreshed only through this handler and the two setters, so replacing the
    // picture's OnChange would cut the image off from later changes.
    picture_->OnChange = rtl::MakeClosure<&TImage::PictureChanged>(this);
}

TImage::~TImage() = default;

void TImage::PictureChanged(TObject*)
{
    auto* label = As<QLabel>();
    // Scaled contents fill the whole label, so the alignment shows only when stretch_ is off.
    label->setScaledContents(stretch_);
    label->setAlignment(center_ ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    label->setPixmap(picture_->Graphic());
}

void TImage::SetStretch(bool value)
{
    stretch_ = value;
    PictureChanged(this);
}

void TImage::SetCenter(bool value)
{
    center_ = value;
    PictureChanged(this);
}

// ---------------------------------------------------------------- splitter

TSplitter::TSplitter(TComponent* AOwner) : TControl(AOwner, new QFrame)
{
    SetClicksOnMouseUp(false);
    SetWidth(3);
    SetAlign(alLeft);
    SetCursor(crSizeWE);
}

TControl* TSplitter::neighbour() const
{
    if (!Parent())
        return nullptr;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        if (c == this || c->Align() != Align() || !c->Visible())
            continue;
        // The neighbour must share the splitter's alignment and meet its edge exactly. For alLeft,
        // a control at Left 0 with Width 100 matches a splitter at Left 100; a gap of one pixel
        // rules it out.
        bool touches = (Align() == alLeft && c->Left() + c->Width() == Left()) ||
                       (Align() == alRight && c->Left() == Left() + Width()) ||
                       (Align() == alTop && c->Top() + c->Height() == Top()) ||
                       (Align() == alBottom && c->Top() == Top() + Height());
        if (touches)
            return c;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TControl::MouseDown(Button, Shift, X, Y);
    // Pressing another button during a drag ends the drag, since only the left one sets the flag.
    dragging_ = Button == mbLeft;
    // Only the coordinate along the drag axis counts. It stays fixed for the whole drag, which
    // relies on X and Y being measured from the splitter as it moves with its neighbour.
    start_ = Align() == alLeft || Align() == alRight ? X : Y;
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y)
{
    TControl::MouseMove(Shift, X, Y);
    TControl* other = dragging_ ? neighbour() : nullptr;
    if (!other)
        return;
    int delta = (Align() == alLeft || Align() == alRight ? X : Y) - start_;
    switch (Align()) {
    case alLeft:
        // Pressed at X 1 and moved to X 11, delta is 10: a left neighbour of 100 grows to 110,
        // while a right one shrinks to 90 below. A delta of -80 would leave 20, so MinSize 30
        // holds it at 30.
        other->SetWidth(std::max(other->Width() + delta, MinSize));
        break;
    case alRight:
        other->SetWidth(std::max(other->Width() - delta, MinSize));
        break;
    case alTop:
        other->SetHeight(std::max(other->Height() + delta, MinSize));
        break;
    case alBottom:
        other->SetHeight(std::max(other->Height() - delta, MinSize));
        break;
    default:
        break;
    }
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TControl::MouseUp(Button, Shift, X, Y);
    // OnMoved fires once on release after a left press, even if nothing changed size, and while
    // dragging_ is still set.
    if (dragging_ && OnMoved)
        OnMoved(this);
    dragging_ = false;
}

// ------------------------------------------------------------------- timer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner)
{
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        Deliver(this, [this] {
            // Tested when the tick is delivered, so an empty handler is not called.
            if (onTimer_)
                onTimer_(this);
        });
    });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value)
{
    enabled_ = value;
    update();
}

void TTimer::SetInterval(unsigned value)
{
    interval_ = value;
    update();
}

void TTimer::SetOnTimer(TNotifyEvent value)
{
    onTimer_ = value;
    update();
}

void TTimer::update()
{
    // Setting any of them restarts the count, as the VCL does.
    timer_.stop();
    // An interval of 0 means stopped, whereas a QTimer started with 0 would fire whenever the
    // event loop is idle. Larger values are capped because QTimer takes an int: 3000000000 becomes
    // 2147483647 instead of turning negative.
    if (enabled_ && interval_ > 0 && onTimer_)
        timer_.start(int(std::min<unsigned>(interval_, 0x7FFFFFFF)));
}

// -------------------------------------------------------------- publishing

RTL_PUBLISHED(TPanel, "ExtCtrls")
{
    p.Property("Caption", &TPanel::Caption, &TPanel::SetCaption);
    // The defaults in these tables repeat the values a new object starts with, here bevelOuter_;
    // change both together.
    p.Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised);
}

RTL_PUBLISHED(TCategoryPanel, "ExtCtrls")
{
    p.Property("Caption", &TCategoryPanel::Caption, &TCategoryPanel::SetCaption);
    p.Property("Collapsed", &TCategoryPanel::Collapsed, &TCategoryPanel::SetCollapsed).Default(false);
    p.Property("OnCollapse", &TCategoryPanel::OnCollapse, &TCategoryPanel::OnCollapse);
    p.Property("OnExpand", &TCategoryPanel::OnExpand, &TCategoryPanel::OnExpand);
}

RTL_PUBLISHED(TCategoryPanelGroup, "ExtCtrls")
{
    p.Property("HeaderHeight", &TCategoryPanelGroup::HeaderHeight, &TCategoryPanelGroup::SetHeaderHeight).Default(24);
}

RTL_PUBLISHED(TBevel, "ExtCtrls")
{
    p.Property("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox);
}

RTL_IMPLEMENT_CLASS(TPicture, "Graphics")

RTL_PUBLISHED(TImage, "ExtCtrls")
{
    // SetPicture copies the graphic into the image's own TPicture, so the object from Picture()
    // stays the same.
    p.Property("Picture", &TImage::Picture, &TImage::SetPicture);
    p.Property("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
    p.Property("Center", &TImage::Center, &TImage::SetCenter).Default(false);
}

RTL_PUBLISHED(TSplitter, "ExtCtrls")
{
    p.Property("MinSize", &TSplitter::MinSize, &TSplitter::MinSize).Default(30);
    p.Property("OnMoved", &TSplitter::OnMoved, &TSplitter::OnMoved);
}

RTL_PUBLISHED(TTimer, "ExtCtrls")
{
    p.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
    p.Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    // Goes through the setter, not a plain field, because setting or clearing the handler starts
    // or stops the timer.
    p.Property("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

} // namespace vcl
