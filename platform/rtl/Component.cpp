/*
 * Implements a tree of named components in which an owner deletes what it owns. Insertions and
 * removals are announced through Notification, which passes from a component down to everything it
 * owns. Components with different owners can link to each other with FreeNotification, so that
 * each hears when the other is destroyed. Destruction marks the whole subtree first, then tells
 * linked components, destroys the children and finally leaves the owner.
 */
#include "rtl/Component.h"

#include "rtl/TypInfo.h"

#include <algorithm>

namespace rtl {

namespace {

bool isIdentStart(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isValidIdent(const UnicodeString& name)
{
    // name[1] is the first character, and the empty test must come before it. "Edit1" passes,
    // "1Edit" does not.
    if (name.IsEmpty() || !isIdentStart(name[1]))
        return false;
    return std::all_of(name.view().begin() + 1, name.view().end(),
                       [](char16_t c) { return isIdentStart(c) || (c >= u'0' && c <= u'9'); });
}

// Does nothing when item is absent, so links can be removed without first checking that they
// exist.
void erase(std::vector<TComponent*>& list, TComponent* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

RTL_PUBLISHED(TComponent, "Classes")
{
    p.Property("Name", &TComponent::Name, &TComponent::SetName);
    p.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* AOwner)
{
    // Runs before any derived constructor body, so a handler of this opInsert sees just the
    // TComponent part built, with no name yet.
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    removeFreeNotifications();
    DestroyComponents();
    // Already null when the owner is the one deleting this component, as DestroyComponents
    // detaches it first.
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::Destroying()
{
    if (state_.Contains(csDestroying))
        return;
    state_ << csDestroying;
    for (TComponent* c : components_)
        c->Destroying();
}

void TComponent::SetName(const UnicodeString& NewName)
{
    if (NewName == name_)
        return;
    if (!NewName.IsEmpty() && !isValidIdent(NewName))
        throw EComponentError(u"'" + NewName + u"' is not a valid component name");
    // Checked before name_ changes, so a refused name leaves the old one in place.
    if (owner_)
        owner_->validateRename(this, name_, NewName);
    name_ = NewName;
}

void TComponent::validateRename(TComponent* AComponent, const UnicodeString& CurName,
                                const UnicodeString& NewName) const
{
    // Changing only the case, "edit1" to "Edit1", is no conflict. InsertComponent passes an empty
    // CurName, so a named newcomer is checked against its new siblings.
    if (NewName.IsEmpty() || SameText(CurName, NewName))
        return;
    TComponent* holder = FindComponent(NewName);
    if (holder && holder != AComponent)
        throw EComponentError(u"A component named " + NewName + u" already exists");
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(msg::SListIndexError, {Index});
    return components_[size_t(Index)];
}

int TComponent::ComponentIndex() const
{
    if (!owner_)
        return -1;
    const auto& siblings = owner_->components_;
    return int(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

TComponent* TComponent::FindComponent(const UnicodeString& AName) const
{
    // Otherwise an empty name would match the first unnamed child.
    if (AName.IsEmpty())
        return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, AName))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    // Checked before the component leaves its former owner, so a refused
    // move leaves it where it was.
    validateRename(AComponent, UnicodeString(), AComponent->name_);
    if (AComponent->owner_)
        AComponent->owner_->RemoveComponent(AComponent);
    insert(AComponent);
    // Sent after the insertion, so the new component is in the list and hears of it too.
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    // Sent while the component is still listed, so it and its siblings all receive it; detaching
    // first would leave it out.
    Notification(AComponent, opRemove);
    remove(AComponent);
}

void TComponent::insert(TComponent* AComponent)
{
    components_.push_back(AComponent);
    AComponent->owner_ = this;
}

void TComponent::remove(TComponent* AComponent)
{
    erase(components_, AComponent);
    AComponent->owner_ = nullptr;
}

void TComponent::DestroyComponents()
{
    // Takes the last child afresh each round, since a notification or destructor may change the
    // list meanwhile.
    while (!components_.empty()) {
        TComponent* instance = components_.back();
        // A component others watch is removed with notification, so its
        // siblings drop their references before it goes.
        if (instance->state_.Contains(csFreeNotification))
            RemoveComponent(instance);
        else
            remove(instance);
        delete instance;
    }
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    // Components with the same owner already hear of each other through that owner's Notification,
    // so they need no link. Otherwise the link is made on both sides: A adds B and calls B, B adds
    // A and calls A, and A finds B listed and stops.
    if (!owner_ || AComponent->owner_ != owner_) {
        if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end()) {
            freeNotifies_.push_back(AComponent);
            AComponent->FreeNotification(this);
        }
    }
    state_ << csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    removeNotification(AComponent);
    AComponent->removeNotification(this);
}

void TComponent::removeNotification(TComponent* AComponent)
{
    erase(freeNotifies_, AComponent);
}

void TComponent::removeFreeNotifications()
{
    // Each Notification removes the pair's links, which shortens the list.
    while (!freeNotifies_.empty()) {
        // Taken before the call, which normally removes this entry from the list.
        TComponent* other = freeNotifies_.back();
        other->Notification(this, opRemove);
        // An override that does not call the inherited Notification must
        // not leave us looping or the other side holding a stale link.
        if (!freeNotifies_.empty() && freeNotifies_.back() == other)
            RemoveFreeNotification(other);
    }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Handlers may free components, so walk down from the end and re-check.
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        // If five children shrink to two during the call at i = 4, the loop comes back with 3 and
        // resumes at 1. With none left i becomes -1, and the next test stops before indexing.
        if (i >= ComponentCount())
            i = ComponentCount() - 1;
        if (i < 0)
            break;
        components_[size_t(i)]->Notification(AComponent, Operation);
    }
}

} // namespace rtl
