/*
 * Supplies basic types for the framework: string lists that can own their attached objects, string
 * blocks ended by a double null, components that watch others for destruction, a stream over the
 * caller's memory, and resource type identifiers. In the watching part, an item registers its
 * collection's owner with the observed component, and the sink's Notification then drops or
 * empties the item when that component is removed. The string list wrapper does its copying
 * through Assign, so the ownership rules there govern copying, swapping and assignment alike.
 */
#include "foundation/kruTypes.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/TypInfo.h"

#include <cstring>
#include <memory>

namespace Nkruaf {

using rtl::TComponent;
using rtl::TPersistent;
using rtl::TStrings;
using rtl::UnicodeString;

namespace {
const char16_t* const cKRUAFVersion = u"2.6.0.175";
} // namespace

// ------------------------------------------------------------ string lists

RTL_IMPLEMENT_CLASS(TKRUAdvStringList, "kruTypes")

TKRUAdvStringList::~TKRUAdvStringList()
{
    DestroyObjects();
}

void TKRUAdvStringList::DestroyObjects()
{
    if (!OwnsObjects)
        return;
    for (int i = 0; i < Count(); ++i) {
        if (rtl::TObject* object = Objects(i)) {
            delete object;
            // Clearing the slot keeps the list from holding a pointer to a deleted object while
            // the strings are still there.
            SetObjects(i, nullptr);
        }
    }
}

void TKRUAdvStringList::Clear()
{
    // Objects go first, because once the base class has cleared the list their pointers can no
    // longer be reached.
    DestroyObjects();
    TStringList::Clear();
}

void TKRUAdvStringList::Delete(int Index)
{
    if (OwnsObjects) {
        if (rtl::TObject* object = Objects(Index)) {
            delete object;
            SetObjects(Index, nullptr);
        }
    }
    TStringList::Delete(Index);
}

void TKRUAdvStringList::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TKRUAdvStringList*>(Source);
    // Owned objects must have exactly one owner: refuse to share them, and
    // refuse to take ownership of another list's objects.
    const bool foreign = !source && dynamic_cast<TStrings*>(Source);
    if ((source && source->OwnsObjects) || (foreign && OwnsObjects))
        throw EKRUException(LoadResString(E_CannotAssignWithOwnedObjects));
    TStringList::Assign(Source);
    // A source that owns its objects was refused above, so this sets the flag to false: a list
    // that owned its objects stops owning after taking over a non-owning TKRUAdvStringList.
    if (source)
        OwnsObjects = source->OwnsObjects;
}

TKRUStringList::TKRUStringList() : list_(new TKRUAdvStringList) {}

TKRUStringList::TKRUStringList(const TKRUStringList& other)
{
    // Assign may raise, and a constructor that throws does not run its destructor. The unique_ptr
    // frees the new list in that case.
    auto list = std::make_unique<TKRUAdvStringList>();
    list->Assign(other.list_);
    list_ = list.release();
}

TKRUStringList::TKRUStringList(TStrings* strings)
{
    auto list = std::make_unique<TKRUAdvStringList>();
    list->Assign(strings);
    list_ = list.release();
}

TKRUStringList& TKRUStringList::operator=(const TKRUStringList& other)
{
    if (&other != this) {
        TKRUStringList copy(other);
        Swap(copy);
    }
    return *this;
}

TKRUStringList::~TKRUStringList()
{
    delete list_;
}

// Exchanges contents through a temporary, so each wrapper keeps its own list object. If either
// list owns its objects, Assign raises before that step changes anything, and both lists stay as
// they were.
void TKRUStringList::Swap(TKRUStringList& other)
{
    TKRUAdvStringList temporary;
    temporary.Assign(list_);
    list_->Assign(other.list_);
    other.list_->Assign(&temporary);
}

bool TKRUStringList::operator==(const TKRUStringList& other) const
{
    // Compares the strings and their order; attached objects play no part.
    return list_->CommaText() == other.list_->CommaText();
}

void SplitString(const UnicodeString& text, TKRUStringList* list, unsigned chunkLength)
{
    SplitString(text, list->Get(), chunkLength);
}

TKRUDoubleNullTerminatedList::TKRUDoubleNullTerminatedList(TStrings* strings)
{
    if (!strings)
        return;
    // The strings "ab" and "c" become a, b, 0, c, 0, 0: one zero after each string and one more to
    // end the block. An empty list gives a single zero, and a null list gives no units.
    for (int i = 0; i < strings->Count(); ++i) {
        const UnicodeString item = strings->Strings(i);
        units_.insert(units_.end(), item.str().begin(), item.str().end());
        units_.push_back(0);
    }
    units_.push_back(0);
}

TKRUDoubleNullTerminatedList& TKRUDoubleNullTerminatedList::operator=(const TKRUDoubleNullTerminatedList& other)
{
    if (&other != this) {
        TKRUDoubleNullTerminatedList copy(other);
        Swap(copy);
    }
    return *this;
}

// The block must contain two zeros in a row, since nothing else stops the scan. For a, b, 0, c, 0,
// 0 the first zero is at 2 and is followed by c, so the scan resumes at 4; there a second zero
// follows and 6 units are copied, both terminators included.
void TKRUDoubleNullTerminatedList::Assign(const char16_t* block)
{
    size_t i = 0;
    for (;;) {
        while (block[i] != 0)
            ++i;
        if (block[i + 1] == 0)
            break;
        i += 2; // block[i + 1] starts the next string
    }
    units_.assign(block, block + i + 2);
}

void TKRUDoubleNullTerminatedList::Assign(const char16_t* block, unsigned count)
{
    units_.assign(block, block + count);
}

void TKRUDoubleNullTerminatedList::CopyTo(TStrings* strings) const
{
    if (!strings)
        return;
    strings->Clear();
    // A zero where a string would start ends the list, so an empty string cannot be stored in the
    // middle of a block.
    size_t at = 0;
    // A block cut short by Assign(block, count) ends where its units end.
    while (at < units_.size() && units_[at] != 0) {
        size_t end = at;
        while (end < units_.size() && units_[end] != 0)
            ++end;
        strings->Add(UnicodeString(std::u16string(units_.begin() + long(at), units_.begin() + long(end))));
        at = end + 1;
    }
}

// -------------------------------------------------------------- components

RTL_PUBLISHED(TKRUBaseComponent, "kruTypes")
{
    p.Property("_KRUAFVersion", &TKRUBaseComponent::GetKRUAFVersion);
}

UnicodeString TKRUBaseComponent::GetKRUAFVersion() const
{
    return UnicodeString(u"KRUAF ") + cKRUAFVersion;
}

void TKRUBaseComponent::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
}

RTL_PUBLISHED(TKRUComponentItem, "kruTypes")
{
    p.Property("Observed", &TKRUComponentItem::Observed, &TKRUComponentItem::SetObserved);
}

// Null when the item is not in a TKRUComponentCollection or when that collection's owner is not a
// component. SetObserved then keeps the pointer without registering for notification.
TComponent* TKRUComponentItem::partner() const
{
    auto* collection = dynamic_cast<TKRUComponentCollection*>(Collection());
    return collection ? collection->OwnerComponent() : nullptr;
}

void TKRUComponentItem::SetObserved(TComponent* component)
{
    // The owner is withdrawn from the old component before it is registered with the new one. That
    // registration brings opRemove to the owner when the component is destroyed; without it
    // observed_ would be left pointing at a deleted object.
    TComponent* owner = partner();
    if (observed_ && owner)
        observed_->RemoveFreeNotification(owner);
    observed_ = component;
    if (observed_ && owner)
        observed_->FreeNotification(owner);
}

void TKRUComponentItem::Assign(TPersistent* Source)
{
    if (auto* item = dynamic_cast<TKRUComponentItem*>(Source))
        SetObserved(item->Observed());
    else
        TCollectionItem::Assign(Source);
}

RTL_IMPLEMENT_CLASS(TKRUComponentCollection, "kruTypes")

TKRUComponentCollection::TKRUComponentCollection(TPersistent* AOwner)
    : TOwnedCollection(AOwner, rtl::CollectionItemClass<TKRUComponentItem>()),
      ownerComponent_(dynamic_cast<TComponent*>(AOwner))
{
}

void TKRUComponentCollection::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TKRUComponentCollection*>(Source);
    if (!source) {
        TOwnedCollection::Assign(Source);
        return;
    }
    Clear();
    // Items are created here and take over the observed component through SetObserved, so they
    // register with this collection's owner and not with the source's.
    for (int i = 0; i < source->Count(); ++i)
        Add()->Assign(source->GetItem(i));
}

RTL_PUBLISHED(TKRUComponentNotificationSink, "kruTypes")
{
    p.Property("ObservedComponents", &TKRUComponentNotificationSink::ObservedComponents,
               &TKRUComponentNotificationSink::SetObservedComponents);
    p.Property("OnObservedDestroyed", &TKRUComponentNotificationSink::OnObservedDestroyed,
               &TKRUComponentNotificationSink::OnObservedDestroyed);
}

TKRUComponentNotificationSink::TKRUComponentNotificationSink(TComponent* AOwner)
    : TComponent(AOwner), observed_(new TKRUComponentCollection(this))
{
}

TKRUComponentNotificationSink::~TKRUComponentNotificationSink()
{
    // Sets csDestroying, so that notifications arriving while the items are deleted return early
    // instead of walking the collection.
    Destroying();
    delete observed_;
    observed_ = nullptr;
}

void TKRUComponentNotificationSink::SetObservedComponents(TKRUComponentCollection* collection)
{
    // Copies the items and keeps the sink's own collection, so the caller still owns the one
    // passed in. Null is ignored.
    if (collection)
        observed_->Assign(collection);
}

void TKRUComponentNotificationSink::AddObserved(TComponent* component)
{
    observed_->Add()->SetObserved(component);
}

void TKRUComponentNotificationSink::RemoveObserved(TComponent* component)
{
    for (int i = 0; i < observed_->Count(); ++i) {
        if (observed_->GetItem(i)->Observed() == component) {
            observed_->Delete(i);
            return;
        }
    }
}

void TKRUComponentNotificationSink::Clear()
{
    observed_->Clear();
}

void TKRUComponentNotificationSink::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (ComponentState().Contains(rtl::csDestroying) || Operation != rtl::opRemove || !observed_)
        return;
    for (int i = 0; i < observed_->Count(); ++i) {
        TKRUComponentItem* item = observed_->GetItem(i);
        if (item->Observed() != AComponent)
            continue;
        // By default the item goes away with its component. A handler can set deleteItem to false
        // to keep the item, which then observes nothing.
        bool deleteItem = true;
        if (OnObservedDestroyed)
            OnObservedDestroyed(this, AComponent, deleteItem);
        if (deleteItem)
            observed_->Delete(i);
        else
            item->SetObserved(nullptr);
        return;
    }
}

// ----------------------------------------------------------- void stream

RTL_IMPLEMENT_CLASS(TKRUVoidStream, "kruTypes")

void TKRUVoidStream::SetMemory(void* memory, int size)
{
    SetPointer(memory, size);
    readOnly_ = false;
}

void TKRUVoidStream::SetMemory(const void* memory, int size)
{
    SetPointer(const_cast<void*>(memory), size);
    // The flag makes up for the const cast above: Write checks it and raises before touching the
    // memory.
    readOnly_ = true;
}

int TKRUVoidStream::Write(const void* Buffer, int Count)
{
    // This test precedes the read-only one, so writing nothing to read-only memory returns 0 and
    // does not raise.
    if (position_ < 0 || Count <= 0)
        return 0;
    if (readOnly_)
        throw rtl::EWriteError(LoadResString(E_StreamWriteException));
    // The memory has a fixed size, so a write fits whole or raises with nothing copied. With size_
    // 10 and position_ 8, 2 bytes fit exactly, while 3 give end 11 and raise.
    const std::int64_t end = position_ + Count;
    if (end > size_)
        throw EKRUException(LoadResString(E_StreamCannotBeResized));
    std::memcpy(static_cast<char*>(memory_) + position_, Buffer, size_t(Count));
    position_ = end;
    return Count;
}

// ---------------------------------------------------------- resource types

const char16_t* ResourceTypeFromValue(TKRUResourceTypeValue value)
{
    // The number itself is stored in the pointer, as Windows does for integer resource types. The
    // result must not be dereferenced.
    return reinterpret_cast<const char16_t*>(std::uintptr_t(value));
}

TKRUResourceTypeValue ResourceValueFromType(const char16_t* type)
{
    const auto id = reinterpret_cast<std::uintptr_t>(type);
    // The values 13, 15 and 18 are not accepted, nor is 0. A pointer to a real name lies far above
    // 24 and raises as well.
    const bool known = (id >= 1 && id <= 12) || id == 14 || id == 16 || id == 17 || (id >= 19 && id <= 24);
    if (!known)
        throw EKRUException(LoadResString(E_UnknownResourceType));
    return TKRUResourceTypeValue(id);
}

TKRUResourceType::TKRUResourceType(const char16_t* id) : Id(id)
{
    // Windows treats a value below 0x10000 as a number and not as an address, so it must not be
    // read as text. Larger values point to a name, which is copied so that it no longer depends on
    // the caller's buffer.
    const auto value = reinterpret_cast<std::uintptr_t>(id);
    if (value < 0x10000) {
        number_ = std::uint32_t(value);
        return;
    }
    IsString = true;
    // Looks at one character past the limit at most.
    while (id[nameLength_] != u'\0') {
        if (nameLength_ == MaxNameLength)
            throw EKRUResourceException(rtl::Format(LoadResString(E_ResourceTypeNameTooLong), {MaxNameLength}));
        name_[nameLength_] = id[nameLength_];
        ++nameLength_;
    }
}

UnicodeString TKRUResourceType::Name() const
{
    // The length is passed explicitly, so name_ needs no terminator even when the name fills it to
    // MaxNameLength.
    return UnicodeString(name_, nameLength_);
}

} // namespace Nkruaf
