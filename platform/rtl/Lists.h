// Lists of pointers: TList and TObjectList, which can own its objects.
#pragma once

#include "rtl/Object.h"

#include <vector>

namespace rtl {

// Orders two items for TList::Sort: below 0, 0 or above 0.
using TListSortCompare = int (*)(void* Item1, void* Item2);

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// A list of untyped pointers. Indexes outside 0..Count-1 raise EListError
// "List index out of bounds (%d)".
class TList : public TObject {
    RTL_CLASS(TList, TObject)
public:
    TList() = default;
    // Clears the list, so a derived list's Notify sees every item leave.
    virtual ~TList();

    int Add(void* Item);
    void Insert(int Index, void* Item);
    void Delete(int Index);
    // Deletes the first occurrence of Item; its former index or -1.
    int Remove(void* Item);
    // Takes Item out without the deletion notice (an owning list does not free it).
    void* Extract(void* Item);
    virtual void Clear();
    int IndexOf(void* Item) const;
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    // Removes the null items.
    void Pack();
    // Orders the items; items that compare equal keep their order.
    void Sort(TListSortCompare Compare);

    int Count() const { return int(items_.size()); }
    // Grows with null items or shrinks, deleting the items past the new end.
    void SetCount(int NewCount);
    int Capacity() const { return int(items_.capacity()); }
    void SetCapacity(int NewCapacity);
    void* Items(int Index) const;
    void SetItems(int Index, void* Item);
    void* operator[](int Index) const { return Items(Index); }
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }

protected:
    // Told of every item that enters or leaves the list.
    virtual void Notify(void* Ptr, TListNotification Action);
    [[noreturn]] static void Error(const char16_t* format, int value);

private:
    void checkIndex(int Index) const;
    std::vector<void*> items_;
};

// A list of objects that, while OwnsObjects is set (the default), frees the
// objects it deletes, replaces or is destroyed with.
class TObjectList : public TList {
    RTL_CLASS(TObjectList, TList)
public:
    explicit TObjectList(bool AOwnsObjects = true) : ownsObjects_(AOwnsObjects) {}
    ~TObjectList() override;

    int Add(TObject* AObject) { return TList::Add(AObject); }
    void Insert(int Index, TObject* AObject) { TList::Insert(Index, AObject); }
    int Remove(TObject* AObject) { return TList::Remove(AObject); }
    TObject* Extract(TObject* Item) { return static_cast<TObject*>(TList::Extract(Item)); }
    int IndexOf(TObject* AObject) const { return TList::IndexOf(AObject); }
    TObject* Items(int Index) const { return static_cast<TObject*>(TList::Items(Index)); }
    void SetItems(int Index, TObject* AObject) { TList::SetItems(Index, AObject); }
    TObject* operator[](int Index) const { return Items(Index); }
    TObject* First() const { return Items(0); }
    TObject* Last() const { return Items(Count() - 1); }

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool value) { ownsObjects_ = value; }

protected:
    void Notify(void* Ptr, TListNotification Action) override;

private:
    bool ownsObjects_;
};

} // namespace rtl
