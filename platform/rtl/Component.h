// TComponent: the owned, named, notifiable object that every control,
// form and non-visual service derives from.
//
// Ownership: a component created with an owner is inserted into the owner's
// Components list and destroyed with it. Deleting a component removes it
// from its owner first.
//
// Free notification: A->FreeNotification(B) links A and B both ways; when
// either is destroyed the other's Notification(dying, opRemove) is called,
// so it can drop its reference in time. An owner is also told of the
// removal of each of its components.
//
// Destruction in C++ runs the derived destructors before ~TComponent, so a
// derived class whose destructor triggers notifications should call
// Destroying() first; ~TComponent calls it in any case.
#pragma once

#include "rtl/Object.h"
#include "rtl/Set.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <vector>

namespace rtl {

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance,
};
using TComponentState = Set<TComponentStateItem, csLoading, csDesignInstance>;

// A component name that is not an identifier, or one already taken
// within the owner.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

class TComponent : public TPersistent {
    RTL_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }

    UnicodeString Name() const { return name_; }
    // Empty, or an identifier unique (ignoring case) among the owner's
    // components; otherwise EComponentError and the name stays.
    virtual void SetName(const UnicodeString& NewName);

    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t value) { tag_ = value; }

    int ComponentCount() const { return int(components_.size()); }
    // EListError for an index outside 0..ComponentCount-1.
    TComponent* Components(int Index) const;
    // Position in the owner's Components list; -1 without owner.
    int ComponentIndex() const;
    // The owned component with that name (ignoring case), or null; an empty
    // name finds nothing.
    TComponent* FindComponent(const UnicodeString& AName) const;

    // Takes AComponent into Components (removing it from its former owner).
    void InsertComponent(TComponent* AComponent);
    // Drops AComponent from Components without destroying it.
    void RemoveComponent(TComponent* AComponent);
    // Destroys every owned component, last first.
    void DestroyComponents();

    // Asks to be told, through Notification(AComponent, opRemove), when
    // AComponent is destroyed; AComponent is told of this one as well.
    // Components of the same owner are linked through it already.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    TComponentState ComponentState() const { return state_; }
    // Marks the component csDestroying (and its components with it).
    void Destroying();

protected:
    // Told of components inserted into or removed from this owner and of
    // the destruction of components linked by FreeNotification. Overrides
    // call the inherited one, which passes the news to owned components.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    TPersistent* GetOwner() override { return owner_; }

private:
    void validateRename(TComponent* AComponent, const UnicodeString& CurName, const UnicodeString& NewName) const;
    void removeNotification(TComponent* AComponent);
    void removeFreeNotifications();
    void insert(TComponent* AComponent);
    void remove(TComponent* AComponent);

    TComponent* owner_ = nullptr;
    UnicodeString name_;
    intptr_t tag_ = 0;
    TComponentState state_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
};

} // namespace rtl
