/*
 * Keeps a tree of menu items in step with Qt actions and menus. Setters of what the user sees
 * store the value in the item, and updateAction then pushes the item's whole state to its QAction.
 * Triggers from Qt and matched shortcuts both end in Click, which picks the handler or the linked
 * action. A menu owns a root item that stands for its bar or pop-up; items climb to that root to
 * find the image list and to report changes. Destruction runs from the children up, while the Qt
 * containers still exist.
 */
#include "vcl/Menus.h"

#include "vcl/Forms.h"
#include "vcl/ImgList.h"

#include <QActionGroup>

#include <algorithm>

namespace vcl {

// --------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), qtAction_(new QAction)
{
    // Connected to triggered because updateAction's setChecked emits toggled but not triggered, so
    // refreshing the action does not come back as another click.
    QObject::connect(qtAction_, &QAction::triggered, [this] {
        Deliver(this, [this] { Click(); });
        // Qt toggled the check on its own; the item's state is the one.
        if (qtAction_)
            updateAction();
    });
    QObject::connect(qtAction_, &QAction::hovered, [this] { Application->SetHint(GetLongHint(hint_)); });
}

// The order matters: the action must stop calling this item, and the parent must take the QAction
// out of its container while it still exists. Children go before the sub-menu that shows them. The
// QPointers are null if Qt has already destroyed the objects, and deleting null does nothing.
TMenuItem::~TMenuItem()
{
    Destroying();
    if (action_)
        action_->UnregisterClient(this);
    if (parent_)
        parent_->Remove(this);
    Clear();
    delete subMenu_.data();
    delete qtAction_.data();
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

int TMenuItem::IndexOf(const TMenuItem* Item) const
{
    auto it = std::find(items_.begin(), items_.end(), Item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item)
{
    // Both checks come before any change, so a throw leaves the two items as they were. An item
    // must be removed from its old parent before it is inserted elsewhere.
    if (Item->parent_)
        throw rtl::Exception(u"Menu inserted twice");
    if (Index < 0 || Index > Count())
        throw rtl::EListError(u"Menu index out of range");
    items_.insert(items_.begin() + Index, Item);
    Item->parent_ = this;
    // Qt inserts before a given action, so this takes the item that now follows. Inserting X at 1
    // into A, B gives A, X, B and picks B's action; at the end it is null, which appends.
    QAction* before = Index + 1 < Count() ? items_[size_t(Index) + 1]->action() : nullptr;
    container()->insertAction(before, Item->action());
    // Must follow the setting of parent_, through which the radio group and the images are found.
    Item->updateAction();
    changed(true);
}

// Only detaches: the item is not destroyed and belongs to the caller afterwards. An item that is
// not a child is ignored.
void TMenuItem::Remove(TMenuItem* Item)
{
    auto it = std::find(items_.begin(), items_.end(), Item);
    if (it == items_.end())
        return;
    items_.erase(it);
    // Doesn't use container(), which would create a sub-menu just to take something out of it.
    if (QWidget* c = subMenu_ ? static_cast<QWidget*>(subMenu_.data()) : rootContainer_.data())
        c->removeAction(Item->action());
    Item->parent_ = nullptr;
    // A menu taken down item by item is no change to report.
    if (!Item->ComponentState().Contains(rtl::csDestroying))
        changed(true);
}

// The source reported is the item whose caption changed or, for items added or removed, their
// parent. Items outside a menu report nothing, nor does a menu being destroyed.
void TMenuItem::changed(bool rebuild)
{
    const TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    TMenu* menu = root->menu_;
    if (menu && menu->OnChange && !menu->ComponentState().Contains(rtl::csDestroying))
        menu->OnChange(menu, this, rebuild);
}

void TMenuItem::Clear()
{
    // Each deleted child removes itself from items_ in its destructor, which is what ends the
    // loop.
    while (!items_.empty())
        delete items_.back();
}

QWidget* TMenuItem::container()
{
    if (menu_)
        return rootContainer_;
    // The sub-menu is made when the first child arrives. The action does not take ownership of it,
    // so the destructor deletes it.
    if (!subMenu_) {
        subMenu_ = new QMenu;
        action()->setMenu(subMenu_);
    }
    return subMenu_;
}

void TMenuItem::Click()
{
    if (!enabled_)
        return;
    auto* customAction = dynamic_cast<TCustomAction*>(action_);
    // If the linked action has AutoCheck itself, the item leaves its own toggle out.
    if (autoCheck_ && !(customAction && customAction->AutoCheck()))
        SetChecked(!checked_);
    // A handler of the item's own replaces the action, which is then not executed. If OnClick
    // equals the action's OnExecute, the action runs instead.
    if (OnClick && (!action_ || OnClick != action_->OnExecute))
        OnClick(this);
    else if (action_)
        action_->Execute();
}

void TMenuItem::updateAction()
{
    QAction* a = action();
    if (!a)
        return;
    QString text = ToQString(caption_);
    // Qt menus show what follows a tab in the shortcut column. This is display only; the key is
    // matched in TMenu::IsShortCut.
    if (shortCut_)
        text += u'\t' + ToQString(ShortCutToText(shortCut_));
    // Some styles draw a separator's text as a section title.
    a->setText(IsLine() ? QString() : text);
    a->setSeparator(IsLine());
    // A plain item is checkable while it is checked, so its mark can show without AutoCheck or
    // RadioItem.
    a->setCheckable(checked_ || radioItem_ || autoCheck_);
    updateRadioGroup(a);
    a->setChecked(checked_);
    a->setEnabled(enabled_);
    a->setVisible(visible_);
    const TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    TImageList* images = root->menu_ ? root->menu_->Images() : nullptr;
    a->setIcon(images ? images->Icon(imageIndex_) : QIcon());
}

// Qt draws an action as a radio button only inside an exclusive group: the
// radio items of one group index under one parent share one.
void TMenuItem::updateRadioGroup(QAction* a)
{
    QActionGroup* group = nullptr;
    if (radioItem_ && parent_ && parent_->action()) {
        // The group is a child of the parent's action and is found again by name, such as
        // RadioGroup2 for index 2, so it lives as long as that action.
        const QString name = QStringLiteral("RadioGroup%1").arg(groupIndex_);
        group = parent_->action()->findChild<QActionGroup*>(name, Qt::FindDirectChildrenOnly);
        if (!group) {
            group = new QActionGroup(parent_->action());
            group->setObjectName(name);
        }
    }
    if (a->actionGroup() == group)
        return;
    // With no new group, an item that is no longer a radio item just leaves its old one.
    if (a->actionGroup())
        a->actionGroup()->removeAction(a);
    if (group)
        group->addAction(a);
}

void TMenuItem::SetCaption(const UnicodeString& value)
{
    if (value == caption_)
        return;
    caption_ = value;
    updateAction();
    changed(false);
}

// There is no early return for an equal value, so the QAction is always brought back in line.
// Siblings are cleared directly: if A is checked and B of the same group gets checked, A is
// cleared and refreshed first, then B. Unchecking a radio item checks no other.
void TMenuItem::SetChecked(bool value)
{
    checked_ = value;
    if (value && radioItem_ && parent_)
        for (TMenuItem* sibling : parent_->items_)
            if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ && sibling->checked_) {
                sibling->checked_ = false;
                sibling->updateAction();
            }
    updateAction();
}

void TMenuItem::SetEnabled(bool value)
{
    enabled_ = value;
    updateAction();
}

void TMenuItem::SetVisible(bool value)
{
    visible_ = value;
    updateAction();
}

void TMenuItem::SetRadioItem(bool value)
{
    radioItem_ = value;
    updateAction();
}

void TMenuItem::SetAutoCheck(bool value)
{
    autoCheck_ = value;
    updateAction();
}

void TMenuItem::SetShortCut(TShortCut value)
{
    shortCut_ = value;
    updateAction();
}

void TMenuItem::SetImageIndex(int value)
{
    imageIndex_ = value;
    updateAction();
}

void TMenuItem::SetAction(TBasicAction* value)
{
    // A new action gives the item its caption.
    if (value != action_)
        actionCaption_.reset();
    RelinkAction(this, action_, value);
}

// The item follows the action's caption until it gets one of its own. If the action said Open and
// the item was renamed Load, a later Save from the action leaves Load in place. Actions that are
// not a TCustomAction are ignored.
void TMenuItem::ActionChanged(TBasicAction* Action)
{
    auto* a = dynamic_cast<TCustomAction*>(Action);
    if (!a)
        return;
    // Has to be worked out before the next statement overwrites the recorded caption.
    const bool follows = !actionCaption_ || caption_ == *actionCaption_;
    actionCaption_ = a->Caption();
    const bool renamed = follows && caption_ != a->Caption();
    if (renamed)
        caption_ = a->Caption();
    // Written straight to the fields, so that SetChecked below refreshes the QAction once for all
    // of them.
    enabled_ = a->Enabled();
    visible_ = a->Visible();
    hint_ = a->Hint();
    shortCut_ = a->ShortCut();
    imageIndex_ = a->ImageIndex();
    SetChecked(a->Checked());
    if (renamed)
        changed(false);
}

// Clearing the pointer keeps Click and the destructor from using an action that is gone.
void TMenuItem::ActionGone(TBasicAction*) { action_ = nullptr; }

// ------------------------------------------------------------------- TMenu

TMenu::TMenu(TComponent* AOwner, QWidget* container)
    : TComponent(AOwner), container_(container), items_(new TMenuItem(nullptr))
{
    items_->menu_ = this;
    items_->rootContainer_ = container;
}

TMenu::~TMenu()
{
    // Silences OnChange first. The items go before the container, because they take their actions
    // out of it as they are destroyed.
    Destroying();
    delete items_;
    delete container_.data();
}

void TMenu::SetImages(TImageList* value)
{
    // The list is not owned. The free notification lets Notification clear the pointer when the
    // list is destroyed first.
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = value;
    if (value)
        value->FreeNotification(this);
}

void TMenu::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation == rtl::opRemove && AComponent == images_)
        images_ = nullptr;
}

namespace {

// Searches depth first in menu order, testing an item before its children. A disabled or hidden
// item hides its whole sub-menu from the search.
TMenuItem* findShortCut(TMenuItem* item, TShortCut shortCut)
{
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        if (!child->Enabled() || !child->Visible())
            continue;
        if (child->ShortCut() == shortCut)
            return child;
        if (TMenuItem* found = findShortCut(child, shortCut))
            return found;
    }
    return nullptr;
}

} // namespace

bool TMenu::IsShortCut(TShortCut ShortCut)
{
    TMenuItem* item = findShortCut(items_, ShortCut);
    if (!item)
        return false;
    item->Click();
    return true;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner, new QMenuBar) {}

QMenuBar* TMainMenu::MenuBar() const { return static_cast<QMenuBar*>(Items()->rootContainer_.data()); }

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner, new QMenu) {}

QMenu* TPopupMenu::QtMenu() const { return static_cast<QMenu*>(Items()->rootContainer_.data()); }

void TPopupMenu::Popup(int X, int Y)
{
    // Runs before the menu is shown, so the handler can still change the items. Qt's popup returns
    // without waiting for a choice.
    if (OnPopup)
        OnPopup(this);
    QtMenu()->popup(QPoint(X, Y));
}

UnicodeString StripHotkey(const UnicodeString& Text)
{
    std::u16string shown;
    const std::u16string_view text = Text.view();
    for (size_t i = 0; i < text.size(); ++i) {
        // The increment steps over the marker, so the character after it is copied as it is:
        // "&File" gives "File", and "A&&B" gives "A&B". A marker at the very end has nothing after
        // it and is dropped.
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown += text[i];
    }
    return UnicodeString(shown);
}

// -------------------------------------------------------------- publishing

RTL_PUBLISHED(TMenuItem, "Menus")
{
    p.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    p.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
    p.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
    p.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
    p.Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
    p.Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    p.Property("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false);
    p.Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0);
    p.Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
    p.Property("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
    p.Property("Action", &TMenuItem::Action, &TMenuItem::SetAction);
    // The event is a plain data member, so the same pointer serves for reading and writing.
    p.Property("OnClick", &TMenuItem::OnClick, &TMenuItem::OnClick);
}

RTL_PUBLISHED(TMenu, "Menus")
{
    p.Property("Images", &TMenu::Images, &TMenu::SetImages);
    p.Property("OnChange", &TMenu::OnChange, &TMenu::OnChange);
}

RTL_IMPLEMENT_CLASS(TMainMenu, "Menus")

RTL_PUBLISHED(TPopupMenu, "Menus")
{
    p.Property("OnPopup", &TPopupMenu::OnPopup, &TPopupMenu::OnPopup);
}

} // namespace vcl
