// Main menus, pop-up menus and their items.
//
// An item is a Qt action; an item with items of its own carries a Qt menu.
// The item keeps its checked state itself (Qt would toggle it on every
// trigger): a click toggles it only for AutoCheck items, and checking a
// RadioItem unchecks the radio items of the same GroupIndex beside it.
// A caption of "-" makes a separator. The menu's OnChange reports a new
// caption (the language switch renames every item) and items added or
// removed (Rebuild); state that actions update at every idle turn
// (Enabled, Checked, Visible) does not fire it.
#pragma once

#include "vcl/ActnList.h"
#include "vcl/Controls.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <optional>
#include <vector>

namespace vcl {

class TMenu;
class TMenuItem;

using TMenuChangeEvent = rtl::Closure<void(TObject* Sender, TMenuItem* Source, bool Rebuild)>;

class TMenuItem : public TComponent, public TActionClient {
    RTL_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    // Child items; the parent destroys them.
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int Index) const { return items_.at(size_t(Index)); }
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const;
    int IndexOf(const TMenuItem* Item) const;
    void Add(TMenuItem* Item);
    void Insert(int Index, TMenuItem* Item);
    void Remove(TMenuItem* Item);
    // Destroys every child item.
    void Clear();
    bool IsLine() const { return caption_ == u"-"; }

    // As the user's click: AutoCheck, then OnClick or the action.
    virtual void Click();

    UnicodeString Caption() const { return caption_; }
    void SetCaption(const UnicodeString& value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value)
    {
        groupIndex_ = value;
        updateAction();
    }
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut value);
    UnicodeString Hint() const { return hint_; }
    void SetHint(const UnicodeString& value) { hint_ = value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* value);

    QAction* QtAction() const { return action(); }

    TNotifyEvent OnClick;

protected:
    void ActionChanged(TBasicAction* Action) override;
    void ActionGone(TBasicAction* Action) override;

private:
    friend class TMenu;
    friend class TMainMenu;
    friend class TPopupMenu;
    QAction* action() const { return qtAction_.data(); }
    // Where the children's actions go: the item's sub-menu, or the menu
    // bar or pop-up of a menu's root item.
    QWidget* container();
    void updateAction();
    void updateRadioGroup(QAction* a);
    // Tells the menu's OnChange.
    void changed(bool rebuild);

    QPointer<QAction> qtAction_;
    QPointer<QMenu> subMenu_;
    QPointer<QWidget> rootContainer_;
    TMenu* menu_ = nullptr;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
    UnicodeString caption_;
    // The action's caption when the item last heard from it: a caption of
    // the item's own differs from it and is kept when the action changes.
    std::optional<UnicodeString> actionCaption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool radioItem_ = false;
    int groupIndex_ = 0;
    bool autoCheck_ = false;
    TShortCut shortCut_ = 0;
    UnicodeString hint_;
    int imageIndex_ = -1;
    TBasicAction* action_ = nullptr;
};

class TMenu : public TComponent {
    RTL_CLASS(TMenu, TComponent)
public:
    ~TMenu() override;
    // The root item; its children are the menu's entries.
    TMenuItem* Items() const { return items_; }
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* value);
    // Clicks the enabled, visible item with this shortcut; true when one was.
    bool IsShortCut(TShortCut ShortCut);

    TMenuChangeEvent OnChange;

protected:
    TMenu(TComponent* AOwner, QWidget* container);
    void Notification(TComponent* AComponent, rtl::TOperation Operation) override;

private:
    QPointer<QWidget> container_;
    TMenuItem* items_;
    TImageList* images_ = nullptr;
};

class TMainMenu : public TMenu {
    RTL_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* AOwner);
    QMenuBar* MenuBar() const;
};

class TPopupMenu : public TMenu {
    RTL_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* AOwner);
    // Fires OnPopup, then shows the menu at the screen point.
    virtual void Popup(int X, int Y);
    QMenu* QtMenu() const;

    // The control the menu was last opened on.
    TComponent* PopupComponent = nullptr;
    TNotifyEvent OnPopup;
};

// The caption as shown where no accelerator is underlined: each "&" marker
// dropped, "&&" kept as one "&".
UnicodeString StripHotkey(const UnicodeString& Text);

} // namespace vcl

RTL_METHOD_TYPEINFO(vcl::TMenuChangeEvent, "Menus", "Sender", "Source", "Rebuild")
