// A value several threads read and write, guarded by its own sync policy,
// and the scoped read and write locks over such a policy.
#pragma once

#include "foundation/Krusyncpolicies.h"
#include "win32/Synch.h"

#include <memory>
#include <utility>

namespace Nkrugenerics {

// Enters the policy for the length of a scope. Lock and Unlock pair up
// through LockCount, so an early Unlock leaves the destructor nothing to do.
template <typename Policy>
class TKRUBaseSyncLock {
public:
    explicit TKRUBaseSyncLock(Policy* policy) : SyncPolicy(policy) {}
    TKRUBaseSyncLock(const TKRUBaseSyncLock&) = delete;
    TKRUBaseSyncLock& operator=(const TKRUBaseSyncLock&) = delete;
    virtual ~TKRUBaseSyncLock() = default;

    void Lock()
    {
        if (!SyncPolicy)
            return;
        win32::InterlockedIncrement(&LockCount);
        DoLock();
    }
    void Unlock()
    {
        if (SyncPolicy && LockCount != 0) {
            DoUnlock();
            win32::InterlockedDecrement(&LockCount);
        }
    }

protected:
    virtual void DoLock() = 0;
    virtual void DoUnlock() = 0;

    volatile win32::LONG LockCount = 0;
    Policy* SyncPolicy;
};

template <typename Policy>
class TKRUSyncReadLock final : public TKRUBaseSyncLock<Policy> {
public:
    explicit TKRUSyncReadLock(Policy* policy) : TKRUBaseSyncLock<Policy>(policy) { this->Lock(); }
    ~TKRUSyncReadLock() override { this->Unlock(); }

protected:
    void DoLock() override { this->SyncPolicy->BeginRead(); }
    void DoUnlock() override { this->SyncPolicy->EndRead(); }
};

template <typename Policy>
class TKRUSyncWriteLock final : public TKRUBaseSyncLock<Policy> {
public:
    explicit TKRUSyncWriteLock(Policy* policy) : TKRUBaseSyncLock<Policy>(policy) { this->Lock(); }
    ~TKRUSyncWriteLock() override { this->Unlock(); }

protected:
    void DoLock() override { this->SyncPolicy->BeginWrite(); }
    void DoUnlock() override { this->SyncPolicy->EndWrite(); }
};

template <typename Policy>
class TKRUAtomicSyncType {
public:
    virtual ~TKRUAtomicSyncType() = default;

protected:
    Policy* SyncPolicy = nullptr;
};

// Every read and write of Value goes through the policy; the instance owns
// its policy object (the third argument is always 1).
template <typename T, typename Policy, int OwnsPolicy = 1>
class TKRUAtomicType : public TKRUAtomicSyncType<Policy> {
    static_assert(OwnsPolicy == 1, "the value always owns its policy");

public:
    explicit TKRUAtomicType(const T& value = T()) : Value(value), OwnedPolicy(std::make_unique<Policy>())
    {
        this->SyncPolicy = OwnedPolicy.get();
    }
    TKRUAtomicType(const TKRUAtomicType&) = delete;
    TKRUAtomicType& operator=(const TKRUAtomicType&) = delete;

    T Get() const
    {
        TKRUSyncReadLock<Policy> lock(this->SyncPolicy);
        return Value;
    }
    void Set(const T& value)
    {
        TKRUSyncWriteLock<Policy> lock(this->SyncPolicy);
        Value = value;
    }

    // The stored value after the change; the reference is for reading at
    // once by the thread that changed it.
    T& operator++()
    {
        TKRUSyncWriteLock<Policy> lock(this->SyncPolicy);
        return ++Value;
    }
    T& operator--()
    {
        TKRUSyncWriteLock<Policy> lock(this->SyncPolicy);
        return --Value;
    }

    bool operator<(const T& value) const { return Get() < value; }
    bool operator>(const T& value) const { return Get() > value; }
    bool operator>=(const T& value) const { return Get() >= value; }
    T operator-(const T& value) const { return Get() - value; }

private:
    T Value;
    std::unique_ptr<Policy> OwnedPolicy;
};

} // namespace Nkrugenerics

namespace Nkruaf {

using TKRUAtomicBool = Nkrugenerics::TKRUAtomicType<bool, TKRUCriticalSectionSyncPolicy, 1>;
using TKRUAtomicUInt = Nkrugenerics::TKRUAtomicType<unsigned int, TKRUCriticalSectionSyncPolicy, 1>;
using TKRUAtomicULong = Nkrugenerics::TKRUAtomicType<win32::ULONG, TKRUCriticalSectionSyncPolicy, 1>;

} // namespace Nkruaf
