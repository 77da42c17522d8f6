// Actions: one command shared by menu items, buttons and shortcuts.
//
// Clients (menu items, buttons, check boxes) follow their action's Caption,
// Enabled, Checked, Visible and Hint, and run Execute when clicked. The
// application updates the actions of visible forms when it goes idle.
#pragma once

#include "vcl/Controls.h"

#include <vector>

namespace vcl {

class TCustomActionList;
class TBasicAction;
class TImageList;

using TActionEvent = rtl::Closure<void(TBasicAction* Action, bool& Handled)>;

class TBasicAction : public TComponent {
    RTL_CLASS(TBasicAction, TComponent)
public:
    explicit TBasicAction(TComponent* AOwner);
    ~TBasicAction() override;

    // Runs OnExecute; false when there was nothing to run.
    virtual bool Execute();
    // Runs OnUpdate; false when there was nothing to run.
    virtual bool Update();

    void RegisterClient(TActionClient* client);
    void UnregisterClient(TActionClient* client);

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

protected:
    void Changed();

private:
    std::vector<TActionClient*> clients_;
};

class TCustomAction : public TBasicAction {
    RTL_CLASS(TCustomAction, TBasicAction)
public:
    explicit TCustomAction(TComponent* AOwner);
    ~TCustomAction() override;

    TCustomActionList* ActionList() const { return actionList_; }
    void SetActionList(TCustomActionList* value);
    int Index() const;

    // Updates, then (when enabled) toggles an AutoCheck action and runs
    // OnExecute, or the list's OnExecute first.
    bool Execute() override;
    bool Update() override;

    UnicodeString Caption() const { return caption_; }
    void SetCaption(const UnicodeString& value);
    // Checking an action of a group (GroupIndex > 0) unchecks the others.
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    UnicodeString Hint() const { return hint_; }
    void SetHint(const UnicodeString& value);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut value);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value) { autoCheck_ = value; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value) { groupIndex_ = value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    UnicodeString Category() const { return category_; }
    void SetCategory(const UnicodeString& value) { category_ = value; }
    UnicodeString HelpKeyword() const { return helpKeyword_; }
    void SetHelpKeyword(const UnicodeString& value) { helpKeyword_ = value; }

private:
    TCustomActionList* actionList_ = nullptr;
    UnicodeString caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    UnicodeString hint_;
    TShortCut shortCut_ = 0;
    bool autoCheck_ = false;
    int groupIndex_ = 0;
    int imageIndex_ = -1;
    UnicodeString category_;
    UnicodeString helpKeyword_;
};

class TAction : public TCustomAction {
    RTL_CLASS(TAction, TCustomAction)
public:
    using TCustomAction::TCustomAction;
};

class TCustomActionList : public TComponent {
    RTL_CLASS(TCustomActionList, TComponent)
public:
    explicit TCustomActionList(TComponent* AOwner);
    ~TCustomActionList() override;

    int ActionCount() const { return int(actions_.size()); }
    TCustomAction* Actions(int Index) const { return actions_.at(size_t(Index)); }

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* value);

    // Runs the action whose shortcut this is; true when one ran.
    bool IsShortCut(TShortCut ShortCut);
    // Updates every action.
    void UpdateActions();

    // Handled by the list (Handled = true) instead of the action's own.
    TActionEvent OnExecute;
    TActionEvent OnUpdate;

protected:
    void Notification(TComponent* AComponent, rtl::TOperation Operation) override;

private:
    friend class TCustomAction;
    std::vector<TCustomAction*> actions_;
    TImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
    RTL_CLASS(TActionList, TCustomActionList)
public:
    using TCustomActionList::TCustomActionList;
};

} // namespace vcl

RTL_METHOD_TYPEINFO(vcl::TActionEvent, "ActnList", "Action", "Handled")
