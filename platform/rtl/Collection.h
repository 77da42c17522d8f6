// TCollection: an ordered list of items of one class that it creates and
// owns. Items are created through the collection (Add, Insert) and leave
// it when they are deleted. TOwnedCollection also knows its owner, the
// object that publishes it.
#pragma once

#include "rtl/Object.h"

#include <vector>

namespace rtl {

class TCollection;

class TCollectionItem : public TPersistent {
    RTL_CLASS(TCollectionItem, TPersistent)
public:
    // Appends the new item to Collection (when given).
    explicit TCollectionItem(TCollection* Collection);
    // Takes the item out of its collection.
    ~TCollectionItem() override;

    TCollection* Collection() const { return collection_; }
    // Moves the item to the end of another collection, or out of any.
    void SetCollection(TCollection* Value);

    // Position in the collection; -1 outside one.
    int Index() const;
    // Moves the item within its collection (clamped to the valid range).
    void SetIndex(int Value);

protected:
    TPersistent* GetOwner() override;

private:
    TCollection* collection_ = nullptr;
};

// The item class of a collection: the class reference and how to make one.
struct TCollectionItemClass {
    TClass Class;
    TCollectionItem* (*Create)(TCollection* Collection);
};

// The item class of T, a TCollectionItem with a (TCollection*) constructor.
template <typename T>
TCollectionItemClass CollectionItemClass()
{
    return {T::StaticClass(), [](TCollection* c) -> TCollectionItem* { return new T(c); }};
}

class TCollection : public TPersistent {
    RTL_CLASS(TCollection, TPersistent)
public:
    explicit TCollection(TCollectionItemClass ItemClass);
    ~TCollection() override;

    TClass ItemClass() const { return itemClass_.Class; }
    int Count() const { return int(items_.size()); }
    // EListError for an index outside 0..Count-1.
    TCollectionItem* Items(int Index) const;
    // Assigns Value to the item at Index.
    void SetItem(int Index, TCollectionItem* Value);

    // A new item of the item class at the end.
    TCollectionItem* Add();
    // A new item of the item class at Index.
    TCollectionItem* Insert(int Index);
    // Destroys the item at Index.
    void Delete(int Index);
    // Destroys every item.
    void Clear();

    // Another collection: clears this one, then adds one item per source
    // item, assigned from it. Anything else goes to TPersistent.
    void Assign(TPersistent* Source) override;

    TPersistent* Owner() { return GetOwner(); }

private:
    friend class TCollectionItem;

    TCollectionItemClass itemClass_;
    std::vector<TCollectionItem*> items_;
};

class TOwnedCollection : public TCollection {
    RTL_CLASS(TOwnedCollection, TCollection)
public:
    TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass);

protected:
    TPersistent* GetOwner() override { return owner_; }

private:
    TPersistent* owner_;
};

} // namespace rtl
