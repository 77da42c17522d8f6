// TKRUManagedContainer: a standard container together with a lock that its
// users take around their work on it (Lock/Unlock/AttemptLock of the lock
// policy, Krulockpolicies.h), an ownership policy that releases the entries
// it erases, clears or still holds when destroyed (kruOwnershipPolicies.h),
// and an assignment policy that says whether it can be copied.
//
// The container does not lock by itself: its members work unlocked, and the
// caller holds the lock while several threads share it.
#pragma once

#include "foundation/Krulockpolicies.h"
#include "foundation/kruOwnershipPolicies.h"

#include <utility>

namespace Nkrugenerics {

// Copies carry the entries and get a lock of their own.
struct TKRUCopyAssignmentPolicy {
    static constexpr bool Copyable = true;
};

// Neither copied nor assigned: a try does not compile.
struct TKRUNoAssignmentPolicy {
    static constexpr bool Copyable = false;
};

template <class Container, class LockPolicy = Nkruaf::TKRUNoLockPolicy,
          class OwnershipPolicy = Nkruaf::TKRUNoOwnObjectsPolicy,
          class AssignmentPolicy = TKRUCopyAssignmentPolicy>
class TKRUManagedContainer {
    // A copy of a container that owns its entries would release them twice.
    static constexpr bool Copyable = AssignmentPolicy::Copyable && !OwnershipPolicy::OwnsItems;

public:
    using container_type = Container;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;

    TKRUManagedContainer() = default;
    TKRUManagedContainer(const TKRUManagedContainer& other)
        requires Copyable
        : container_(other.container_)
    {
    }
    TKRUManagedContainer& operator=(TKRUManagedContainer other)
        requires Copyable
    {
        Swap(other);
        return *this;
    }
    ~TKRUManagedContainer() { clear(); }

    // Exchanges the entries; each container keeps its lock.
    void Swap(TKRUManagedContainer& other) noexcept { container_.swap(other.container_); }

    bool Lock(int timeoutMs) const { return lock_.Lock(timeoutMs); }
    bool Unlock() const { return lock_.Unlock(); }
    bool AttemptLock(int timeoutMs, int retries) const { return lock_.AttemptLock(timeoutMs, retries); }

    iterator begin() { return container_.begin(); }
    iterator end() { return container_.end(); }
    const_iterator begin() const { return container_.begin(); }
    const_iterator end() const { return container_.end(); }
    size_type size() const { return container_.size(); }
    bool empty() const { return container_.empty(); }

    template <class Key>
    iterator find(const Key& key)
    {
        return container_.find(key);
    }
    template <class Key>
    const_iterator find(const Key& key) const
    {
        return container_.find(key);
    }
    template <class Key>
    decltype(auto) operator[](const Key& key)
    {
        return container_[key];
    }

    void push_back(const value_type& value) { container_.push_back(value); }
    decltype(auto) front() { return container_.front(); }
    decltype(auto) front() const { return container_.front(); }
    // Drops the front entry unreleased, so only where nothing is owned.
    void pop_front()
        requires(!OwnershipPolicy::OwnsItems)
    {
        container_.pop_front();
    }

    // The entry is released before it leaves the container.
    iterator erase(const_iterator position)
    {
        OwnershipPolicy::Release(*position);
        return container_.erase(position);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        for (const_iterator it = first; it != last; ++it)
            OwnershipPolicy::Release(*it);
        return container_.erase(first, last);
    }
    // Releases every entry in order; the container is empty before the
    // first release.
    void clear()
    {
        Container entries;
        entries.swap(container_);
        for (auto& entry : entries)
            OwnershipPolicy::Release(entry);
    }

private:
    Container container_;
    LockPolicy lock_;
};

} // namespace Nkrugenerics
