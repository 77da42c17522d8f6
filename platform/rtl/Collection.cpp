/*
 * Keeps an ordered list of owned items in which the items do the bookkeeping. An item's
 * constructor and destructor both go through SetCollection, which edits the list of the collection
 * it leaves or joins. Add, Delete and Clear therefore just create or delete items and never touch
 * the list themselves.
 */
#include "rtl/Collection.h"

#include "rtl/SysUtils.h"

#include <algorithm>

namespace rtl {

RTL_IMPLEMENT_CLASS(TCollectionItem, "Classes")
RTL_IMPLEMENT_CLASS(TCollection, "Classes")
RTL_IMPLEMENT_CLASS(TOwnedCollection, "Classes")

TCollectionItem::TCollectionItem(TCollection* Collection)
{
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem()
{
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* Value)
{
    // Without this, setting the same collection again would move the item to the end.
    if (Value == collection_)
        return;
    if (collection_) {
        auto& items = collection_->items_;
        items.erase(std::find(items.begin(), items.end(), this));
    }
    collection_ = Value;
    if (collection_)
        collection_->items_.push_back(this);
}

int TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    const auto& items = collection_->items_;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int Value)
{
    int current = Index();
    if (current < 0)
        return;
    auto& items = collection_->items_;
    Value = std::clamp(Value, 0, int(items.size()) - 1);
    items.erase(items.begin() + current);
    // Value is the index in the finished list: in A, B, C, moving A to 2 leaves B, C after the
    // erase, then gives B, C, A.
    items.insert(items.begin() + Value, this);
}

TPersistent* TCollectionItem::GetOwner()
{
    return collection_;
}

TCollection::TCollection(TCollectionItemClass ItemClass) : itemClass_(ItemClass)
{
}

TCollection::~TCollection()
{
    Clear();
}

TCollectionItem* TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(msg::SListIndexError, {Index});
    return items_[size_t(Index)];
}

void TCollection::SetItem(int Index, TCollectionItem* Value)
{
    Items(Index)->Assign(Value);
}

TCollectionItem* TCollection::Add()
{
    return itemClass_.Create(this);
}

TCollectionItem* TCollection::Insert(int Index)
{
    TCollectionItem* item = Add();
    // SetIndex clamps, so an Index past the end leaves the item last and a negative one puts it
    // first.
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index)
{
    delete Items(Index);
}

void TCollection::Clear()
{
    while (!items_.empty())
        delete items_.back();
}

void TCollection::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TCollection*>(Source);
    if (!source) {
        inherited::Assign(Source);
        return;
    }
    // Clear would otherwise destroy the very items about to be copied.
    if (source == this)
        return;
    Clear();
    for (TCollectionItem* item : source->items_)
        Add()->Assign(item);
}

TOwnedCollection::TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), owner_(AOwner)
{
}

} // namespace rtl
