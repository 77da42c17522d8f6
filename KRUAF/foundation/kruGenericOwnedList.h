// TKRUGenericOwnedList: a list whose items an ownership policy
// (kruOwnershipPolicies.h) releases when they leave it.
#pragma once

#include "foundation/kruOwnershipPolicies.h"

#include <algorithm>
#include <cstddef>
#include <deque>

namespace Nkrugenerics {

template <class T, class Policy>
class TKRUGenericOwnedList {
public:
    using const_iterator = typename std::deque<T>::const_iterator;

    TKRUGenericOwnedList() = default;
    // Only a list that owns nothing can be copied.
    TKRUGenericOwnedList(const TKRUGenericOwnedList& other)
        requires(!Policy::OwnsItems)
        : items_(other.items_)
    {
    }
    TKRUGenericOwnedList& operator=(TKRUGenericOwnedList other)
        requires(!Policy::OwnsItems)
    {
        Swap(other);
        return *this;
    }
    ~TKRUGenericOwnedList() { Clear(); }

    void Swap(TKRUGenericOwnedList& other) noexcept { items_.swap(other.items_); }

    bool Add(const T& item)
    {
        items_.push_back(item);
        return true;
    }
    // Takes the first item equal to item out of the list without releasing
    // it: the caller owns it again. False when the list does not hold it.
    bool Remove(const T& item)
    {
        const auto it = std::find(items_.begin(), items_.end(), item);
        if (it == items_.end())
            return false;
        items_.erase(it);
        return true;
    }
    // Releases every item, front to back. The list is empty before the
    // first release, so an item whose release reaches back into the list
    // finds nothing of it.
    void Clear()
    {
        std::deque<T> items;
        items.swap(items_);
        for (T& item : items)
            Policy::Release(item);
    }

    std::size_t Count() const { return items_.size(); }
    // std::out_of_range for an index from Count() on.
    T& operator[](std::size_t index) { return items_.at(index); }
    const T& operator[](std::size_t index) const { return items_.at(index); }

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::deque<T> items_;
};

} // namespace Nkrugenerics
