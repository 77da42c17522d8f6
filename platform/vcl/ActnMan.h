// The action manager and the tool bar that shows its actions.
//
// The manager is an action list; its Images give the pictures of the tool
// bar's buttons. A tool bar item is a client of one action: its button
// follows the action's Caption, image, Enabled, Checked, Hint and Visible
// and runs the action when clicked. An item keeps a caption of its own
// once given one ("&12/24" for an action captioned "12/24"), and an item
// made invisible stays hidden whatever its action says. An item without an
// action whose caption is "|" is a separator.
#pragma once

#include "vcl/ActnList.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <vector>

namespace vcl {

class TActionToolBar;

class TActionManager : public TCustomActionList {
    RTL_CLASS(TActionManager, TCustomActionList)
public:
    using TCustomActionList::TCustomActionList;
};

class TActionClientItem : public TActionClient {
public:
    ~TActionClientItem() override;

    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* value);
    // The item's own caption, else the action's.
    UnicodeString Caption() const;
    void SetCaption(const UnicodeString& value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool Separator() const { return !action_ && caption_ == u"|"; }
    int Index() const;

    // What the bar shows for the item.
    QToolButton* Button() const { return button_; }

private:
    friend class TActionClients;
    friend class TActionToolBar;
    explicit TActionClientItem(TActionToolBar* bar);
    void ActionChanged(TBasicAction* Action) override;
    void ActionGone(TBasicAction* Action) override;
    void clicked();
    // Copies the action's state to the button and lays the bar out again.
    void update();
    void updateButton(TCustomAction* action);
    // The widget the item shows when there is room, or null.
    QWidget* shown() const;

    TActionToolBar* bar_;
    TBasicAction* action_ = nullptr;
    UnicodeString caption_;
    bool visible_ = true;
    QPointer<QToolButton> button_;
    QPointer<QFrame> separator_;
};

// The items of a tool bar, in the order shown.
class TActionClients {
public:
    explicit TActionClients(TActionToolBar* bar) : bar_(bar) {}
    int Count() const { return int(items_.size()); }
    // EListError outside 0..Count-1.
    TActionClientItem* Items(int Index) const;
    // A new item at the end.
    TActionClientItem* Add();
    void Clear() { items_.clear(); }

private:
    friend class TActionClientItem;
    TActionToolBar* bar_;
    std::vector<std::unique_ptr<TActionClientItem>> items_;
};

// Rows of buttons, aligned to the top of its parent: a button that does not
// fit in a row starts the next one, and the bar is as tall as its rows, so
// every button stays in view. The pictures are taken when the manager is
// set and whenever an item's action changes.
class TActionToolBar : public TWinControl {
    RTL_CLASS(TActionToolBar, TWinControl)
public:
    explicit TActionToolBar(TComponent* AOwner);
    ~TActionToolBar() override;

    TActionManager* ActionManager() const { return manager_; }
    void SetActionManager(TActionManager* value);
    TActionClients* Items() const { return items_.get(); }
    // The rows the buttons take at the bar's width.
    int RowCount() const { return rows_; }

protected:
    void Notification(TComponent* AComponent, rtl::TOperation Operation) override;
    void Resize() override;

private:
    friend class TActionClientItem;
    void updateItems();
    void layoutItems();

    TActionManager* manager_ = nullptr;
    std::unique_ptr<TActionClients> items_;
    int rows_ = 1;
};

} // namespace vcl
