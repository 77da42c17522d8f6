/*
 * Builds a tool bar from Qt tool buttons, where an item pairs one button with one separator frame
 * and is a client of one action. State flows from action to bar: ActionChanged calls update, which
 * copies the action into the button and then has layoutItems place the whole bar again. A click
 * travels the other way, through clicked to the action's Execute. The bar owns its items through
 * TActionClients, while items reach back into the bar and its manager for the list and the
 * pictures, so the bar must outlive them.
 */
#include "vcl/ActnMan.h"

#include "vcl/ImgList.h"



namespace vcl {

// ------------------------------------------------------------- client item

TActionClientItem::TActionClientItem(TActionToolBar* bar) : bar_(bar)
{
    // Both widgets are made at once, since a later change of caption or action can turn a button
    // into a separator or back; shown picks between them.
    button_ = new QToolButton(bar->Widget());
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button_, &QToolButton::clicked, [this] { clicked(); });
    separator_ = new QFrame(bar->Widget());
    separator_->setFrameShape(QFrame::VLine);
    separator_->setFrameShadow(QFrame::Sunken);
    // The item is not in the bar's list yet, so this layout passes it by; with no action and no
    // caption it has nothing to show anyway.
    update();
}

TActionClientItem::~TActionClientItem()
{
    if (action_)
        action_->UnregisterClient(this);
    // These read null, and the deletes do nothing, if Qt has already destroyed the widgets.
    delete button_.data();
    delete separator_.data();
}

void TActionClientItem::SetAction(TBasicAction* value)
{
    RelinkAction(this, action_, value);
    // A linked action has just updated the button; an item left without
    // one shows that.
    if (!value)
        update();
}

UnicodeString TActionClientItem::Caption() const
{
    if (!caption_.IsEmpty())
        return caption_;
    auto* action = dynamic_cast<TCustomAction*>(action_);
    return action ? action->Caption() : UnicodeString();
}

void TActionClientItem::SetCaption(const UnicodeString& value)
{
    caption_ = value;
    update();
}

void TActionClientItem::SetVisible(bool value)
{
    visible_ = value;
    update();
}

// Gives -1 while the item is still being constructed, as Add stores it afterwards.
int TActionClientItem::Index() const
{
    const auto& items = bar_->Items()->items_;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return int(i);
    return -1;
}

void TActionClientItem::ActionChanged(TBasicAction*) { update(); }

void TActionClientItem::ActionGone(TBasicAction*)
{
    // Cleared before update, so an item captioned "|" now shows as a separator and any other item
    // vanishes from the bar.
    action_ = nullptr;
    update();
}

void TActionClientItem::clicked()
{
    // A copy on the stack: if the handler destroys this item, button_ itself can no longer be
    // read, but the copy turns null.
    QPointer<QToolButton> button = button_;
    Deliver(bar_, [this] {
        if (action_)
            action_->Execute();
    });
    // The handler may have removed the item; otherwise undo Qt's own toggle
    // where the action did not change its check.
    if (button)
        update();
}

QWidget* TActionClientItem::shown() const
{
    if (!visible_)
        return nullptr;
    if (Separator())
        return separator_;
    auto* action = dynamic_cast<TCustomAction*>(action_);
    // An action that is not a TCustomAction has no Visible to follow, so its button is shown.
    return action_ && (!action || action->Visible()) ? button_.data() : nullptr;
}

void TActionClientItem::update()
{
    auto* action = dynamic_cast<TCustomAction*>(action_);
    button_->setText(ToQString(Caption()));
    if (action)
        updateButton(action);
    bar_->layoutItems();
}

void TActionClientItem::updateButton(TCustomAction* action)
{
    button_->setEnabled(action->Enabled());
    button_->setToolTip(ToQString(GetShortHint(action->Hint())));
    // Comes before setChecked, because Qt ignores a check on a button that is not checkable.
    button_->setCheckable(action->AutoCheck() || action->Checked());
    button_->setChecked(action->Checked());
    TImageList* images = bar_->ActionManager() ? bar_->ActionManager()->Images() : nullptr;
    button_->setIcon(images ? images->Icon(action->ImageIndex()) : QIcon());
}

// ----------------------------------------------------------------- clients

TActionClientItem* TActionClients::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {Index}));
    return items_[size_t(Index)].get();
}

TActionClientItem* TActionClients::Add()
{
    // make_unique could not call the item's private constructor; this class can, as a friend.
    items_.push_back(std::unique_ptr<TActionClientItem>(new TActionClientItem(bar_)));
    return items_.back().get();
}

// ---------------------------------------------------------------- tool bar

TActionToolBar::TActionToolBar(TComponent* AOwner) : TWinControl(AOwner, new QFrame)
{
    Widget()->setFocusPolicy(Qt::NoFocus);
    // layoutItems uses the list without a null test, so it exists before the bar gets a size.
    items_ = std::make_unique<TActionClients>(this);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

TActionToolBar::~TActionToolBar()
{
    Destroying();
    // The items go while the bar and its widget still exist, as their destructors need both.
    items_->Clear();
}

void TActionToolBar::SetActionManager(TActionManager* value)
{
    if (manager_)
        manager_->RemoveFreeNotification(this);
    manager_ = value;
    if (value)
        value->FreeNotification(this);
    updateItems();
}

void TActionToolBar::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation == rtl::opRemove && AComponent == manager_) {
        // Cleared before the update, since updateButton would otherwise ask the dying manager for
        // pictures.
        manager_ = nullptr;
        updateItems();
    }
}

void TActionToolBar::updateItems()
{
    for (int i = 0; i < items_->Count(); ++i)
        items_->Items(i)->update();
}

void TActionToolBar::Resize()
{
    layoutItems();
    TWinControl::Resize();
}

// Places the items left to right and wraps them. In a bar 100 wide, three buttons of 40 start at
// 2, 43 and, as 84 + 40 passes 100, at 2 in a second row; the height becomes 2 * 28 + 1 = 57.
void TActionToolBar::layoutItems()
{
    constexpr int margin = 2;
    constexpr int buttonHeight = 27;
    constexpr int rowHeight = buttonHeight + 1;
    int rows = 1;
    int x = margin;
    for (int i = 0; i < items_->Count(); ++i) {
        TActionClientItem* item = items_->Items(i);
        QWidget* w = item->shown();
        item->button_->setVisible(false);
        item->separator_->setVisible(false);
        if (!w)
            continue;
        const int width = w->sizeHint().width();
        // The first item of a row stays there even when wider than the bar, so no empty row is
        // opened for it.
        if (x > margin && x + width > Width()) {
            ++rows;
            x = margin;
        }
        // A separator has nothing to part at the start of a row.
        if (item->Separator() && x == margin)
            continue;
        w->setGeometry(x, 1 + (rows - 1) * rowHeight, width, buttonHeight);
        w->setVisible(true);
        x += width + 1;
    }
    rows_ = rows;
    const int height = rows * rowHeight + 1;
    // SetHeight resizes the bar and so leads back here. The rows depend on the width alone, so the
    // second pass finds the same height and stops.
    if (Height() != height)
        SetHeight(height);
}

// -------------------------------------------------------------- publishing

RTL_IMPLEMENT_CLASS(TActionManager, "ActnMan")

RTL_PUBLISHED(TActionToolBar, "ActnCtrls")
{
    p.Property("ActionManager", &TActionToolBar::ActionManager, &TActionToolBar::SetActionManager);
}

} // namespace vcl
