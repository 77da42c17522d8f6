/*
 * Implements actions, objects that hold a command's caption, state and handlers on behalf of the
 * clients linked to them. A setter that really changes a value calls Changed, which informs each
 * registered client. Execute first refreshes the state through Update, then offers the command to
 * the owning list's handler and finally to the action's own. Actions and lists point at each
 * other, so SetActionList maintains both sides and the destructors undo the link.
 */
#include "vcl/ActnList.h"

#include "vcl/ImgList.h"

#include <algorithm>

namespace vcl {

// ------------------------------------------------------------ TBasicAction

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction()
{
    Destroying();
    // Walks a copy, because a client may unregister itself while responding, which would change
    // clients_ during the loop.
    for (TActionClient* client : std::vector(clients_))
        client->ActionGone(this);
}

// The result says whether a handler was assigned, not what the handler achieved.
bool TBasicAction::Execute()
{
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update()
{
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    return true;
}

// A client is listed once however often it registers, but it is notified each time so that it
// takes over the current state at once.
void TBasicAction::RegisterClient(TActionClient* client)
{
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
    client->ActionChanged(this);
}

void TBasicAction::UnregisterClient(TActionClient* client)
{
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TBasicAction::Changed()
{
    for (TActionClient* client : std::vector(clients_))
        client->ActionChanged(this);
}

// Link is the client's own pointer, passed by reference. It is set before RegisterClient because
// that call notifies the client immediately, and the client may look at its link then. A null
// Value just unlinks.
void RelinkAction(TActionClient* Client, TBasicAction*& Link, TBasicAction* Value)
{
    if (Value == Link)
        return;
    if (Link)
        Link->UnregisterClient(Client);
    Link = Value;
    if (Value)
        Value->RegisterClient(Client);
}

// ----------------------------------------------------------- TCustomAction

TCustomAction::TCustomAction(TComponent* AOwner) : TBasicAction(AOwner)
{
    // An action created by its list belongs to it.
    if (auto* list = dynamic_cast<TCustomActionList*>(AOwner))
        SetActionList(list);
}

TCustomAction::~TCustomAction()
{
    Destroying();
    // Takes the action out of its list so that the list keeps no pointer to a destroyed object.
    SetActionList(nullptr);
}

// Keeps actionList_ and the list's actions_ in step; Index relies on that. A newly added action
// goes to the end.
void TCustomAction::SetActionList(TCustomActionList* value)
{
    if (value == actionList_)
        return;
    if (actionList_) {
        auto& actions = actionList_->actions_;
        actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
    }
    actionList_ = value;
    if (value)
        value->actions_.push_back(this);
}

int TCustomAction::Index() const
{
    if (!actionList_)
        return -1;
    auto& actions = actionList_->actions_;
    return int(std::find(actions.begin(), actions.end(), this) - actions.begin());
}

bool TCustomAction::Execute()
{
    // Runs first so that an OnUpdate handler can enable or disable the action before enabled_ is
    // tested.
    Update();
    if (!enabled_)
        return false;
    // An ungrouped action toggles. One with a nonzero group can only be switched on here: if it is
    // already checked, executing it leaves it checked.
    if (autoCheck_ && (!checked_ || groupIndex_ == 0))
        SetChecked(!checked_);
    if (actionList_ && actionList_->OnExecute) {
        bool handled = false;
        actionList_->OnExecute(this, handled);
        // A handler on the list that sets handled keeps the action's own OnExecute from running.
        if (handled)
            return true;
    }
    return TBasicAction::Execute();
}

bool TCustomAction::Update()
{
    if (actionList_ && actionList_->OnUpdate) {
        bool handled = false;
        actionList_->OnUpdate(this, handled);
        if (handled)
            return true;
    }
    return TBasicAction::Update();
}

void TCustomAction::SetCaption(const UnicodeString& value)
{
    // Skipping equal values also ends the cycle when a client answers the notification by writing
    // the same caption back.
    if (value == caption_)
        return;
    caption_ = value;
    Changed();
}

void TCustomAction::SetChecked(bool value)
{
    if (value == checked_)
        return;
    checked_ = value;
    // Checking one member of a group unchecks the others. The nested calls pass false, so they do
    // not enter this loop again, and group 0 is not exclusive.
    if (value && groupIndex_ > 0 && actionList_)
        for (TCustomAction* other : actionList_->actions_)
            if (other != this && other->groupIndex_ == groupIndex_)
                other->SetChecked(false);
    Changed();
}

void TCustomAction::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    Changed();
}

void TCustomAction::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    Changed();
}

void TCustomAction::SetHint(const UnicodeString& value)
{
    if (value == hint_)
        return;
    hint_ = value;
    Changed();
}

void TCustomAction::SetShortCut(TShortCut value)
{
    if (value == shortCut_)
        return;
    shortCut_ = value;
    Changed();
}

void TCustomAction::SetImageIndex(int value)
{
    if (value == imageIndex_)
        return;
    imageIndex_ = value;
    Changed();
}

// ------------------------------------------------------- TCustomActionList

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomActionList::~TCustomActionList()
{
    Destroying();
    // SetActionList removes the action from actions_, so the loop needs a copy. The actions are
    // detached here, not deleted.
    for (TCustomAction* action : std::vector(actions_))
        action->SetActionList(nullptr);
}

void TCustomActionList::SetImages(TImageList* value)
{
    // Ends the subscription to the old image list before taking the new one, whose destruction is
    // then reported to Notification.
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = value;
    if (value)
        value->FreeNotification(this);
}

bool TCustomActionList::IsShortCut(TShortCut ShortCut)
{
    for (TCustomAction* action : std::vector(actions_))
        if (action->ShortCut() == ShortCut)
            return action->Execute();
    return false;
}

void TCustomActionList::UpdateActions()
{
    for (TCustomAction* action : std::vector(actions_))
        action->Update();
}

void TCustomActionList::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation != rtl::opRemove)
        return;
    // Clears the pointer directly instead of calling SetImages, which would call back into the
    // component being removed.
    if (AComponent == images_)
        images_ = nullptr;
}

// -------------------------------------------------------------- publishing

RTL_PUBLISHED(TBasicAction, "ActnList")
{
    p.Property("OnExecute", &TBasicAction::OnExecute, &TBasicAction::OnExecute);
    p.Property("OnUpdate", &TBasicAction::OnUpdate, &TBasicAction::OnUpdate);
}

// Properties set by name go through the same setters as code does, so a changed Caption or Enabled
// also reaches the clients.
RTL_PUBLISHED(TCustomAction, "ActnList")
{
    p.Property("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
    p.Property("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked).Default(false);
    p.Property("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(true);
    p.Property("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible).Default(true);
    p.Property("Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
    p.Property("ShortCut", &TCustomAction::ShortCut, &TCustomAction::SetShortCut).Default(0);
    p.Property("AutoCheck", &TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck).Default(false);
    p.Property("GroupIndex", &TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex).Default(0);
    p.Property("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1);
    p.Property("Category", &TCustomAction::Category, &TCustomAction::SetCategory);
    p.Property("HelpKeyword", &TCustomAction::HelpKeyword, &TCustomAction::SetHelpKeyword);
}

RTL_IMPLEMENT_CLASS(TAction, "ActnList")

RTL_PUBLISHED(TCustomActionList, "ActnList")
{
    p.Property("Images", &TCustomActionList::Images, &TCustomActionList::SetImages);
    p.Property("OnExecute", &TCustomActionList::OnExecute, &TCustomActionList::OnExecute);
    p.Property("OnUpdate", &TCustomActionList::OnUpdate, &TCustomActionList::OnUpdate);
}

RTL_IMPLEMENT_CLASS(TActionList, "ActnList")

} // namespace vcl
