/*
 * Keeps untyped pointers in a vector and reports non-null items that are added, replaced or
 * deleted through Notify, which TObjectList overrides to free objects. Notify runs after the
 * vector has changed, so a handler sees the new content. Clear and shrinking go through SetCount
 * and Delete and so raise the same notices, while Exchange, Move, Sort and Pack raise none.
 */
#include "rtl/Lists.h"

#include "rtl/SysUtils.h"

#include <algorithm>

namespace rtl {

RTL_IMPLEMENT_CLASS(TList, "Classes")
RTL_IMPLEMENT_CLASS(TObjectList, "Contnrs")

TList::~TList() { Clear(); }

void TList::Error(const char16_t* format, int value)
{
    throw EListError(format, {value});
}

void TList::checkIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        Error(u"List index out of bounds (%d)", Index);
}

int TList::Add(void* Item)
{
    items_.push_back(Item);
    if (Item)
        Notify(Item, lnAdded);
    return Count() - 1;
}

void TList::Insert(int Index, void* Item)
{
    // Index may equal Count, which appends.
    if (Index < 0 || Index > Count())
        Error(u"List index out of bounds (%d)", Index);
    items_.insert(items_.begin() + Index, Item);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Delete(int Index)
{
    checkIndex(Index);
    void* item = items_[size_t(Index)];
    items_.erase(items_.begin() + Index);
    if (item)
        Notify(item, lnDeleted);
}

int TList::Remove(void* Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

void* TList::Extract(void* Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    items_.erase(items_.begin() + index);
    Notify(Item, lnExtracted);
    return Item;
}

void TList::Clear()
{
    SetCount(0);
    items_.shrink_to_fit();
}

int TList::IndexOf(void* Item) const
{
    auto found = std::find(items_.begin(), items_.end(), Item);
    return found == items_.end() ? -1 : int(found - items_.begin());
}

void TList::Exchange(int Index1, int Index2)
{
    checkIndex(Index1);
    checkIndex(Index2);
    std::swap(items_[size_t(Index1)], items_[size_t(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    checkIndex(CurIndex);
    checkIndex(NewIndex);
    void* item = items_[size_t(CurIndex)];
    items_.erase(items_.begin() + CurIndex);
    // NewIndex is the position after the removal: moving 0 to 2 in A B C leaves B C, and inserting
    // at 2 gives B C A.
    items_.insert(items_.begin() + NewIndex, item);
}

void TList::Pack()
{
    std::erase(items_, nullptr);
}

void TList::Sort(TListSortCompare Compare)
{
    // A stable merge never reads outside the list, even for a comparison that
    // contradicts itself.
    std::stable_sort(items_.begin(), items_.end(), [Compare](void* a, void* b) { return Compare(a, b) < 0; });
}

void TList::SetCount(int NewCount)
{
    if (NewCount < 0)
        Error(u"List count out of bounds (%d)", NewCount);
    if (NewCount > Count()) {
        items_.resize(size_t(NewCount), nullptr);
        return;
    }
    // Deleting from the end shifts no other items, and Count is read again on each pass because a
    // Notify override may change the list.
    while (Count() > NewCount)
        Delete(Count() - 1);
}

void TList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count())
        Error(u"List capacity out of bounds (%d)", NewCapacity);
    if (NewCapacity > Capacity())
        items_.reserve(size_t(NewCapacity));
}

void* TList::Items(int Index) const
{
    checkIndex(Index);
    return items_[size_t(Index)];
}

void TList::SetItems(int Index, void* Item)
{
    checkIndex(Index);
    void* old = items_[size_t(Index)];
    // Storing the same pointer again must not notify, or an owning list would free the object it
    // still holds.
    if (old == Item)
        return;
    items_[size_t(Index)] = Item;
    if (old)
        Notify(old, lnDeleted);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Notify(void*, TListNotification) {}

// Clears here because once ~TList runs, Notify no longer dispatches to this class and owned
// objects would not be freed.
TObjectList::~TObjectList() { Clear(); }

void TObjectList::Notify(void* Ptr, TListNotification Action)
{
    // An lnExtracted notice frees nothing, so the object outlives its removal by Extract.
    if (ownsObjects_ && Action == lnDeleted)
        delete static_cast<TObject*>(Ptr);
    TList::Notify(Ptr, Action);
}

} // namespace rtl
