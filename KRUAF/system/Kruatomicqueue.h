// A first-in first-out queue of bytes between a producer and a consumer
// thread: Put appends blocks of any length, Get takes exactly the bytes it
// asks for, waiting a bounded time for them.
#pragma once

#include "foundation/Krulockpolicies.h"
#include "win32/Synch.h"
#include "win32/WinTypes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace Nkruaf {

// Takes the policy's lock for a scope: one attempt with the time-out and
// retries given.
template <typename Policy>
class TKRUScopedTimeOutLock {
public:
    TKRUScopedTimeOutLock(const Policy* policy, int timeoutMs, int retries)
        : LockPolicy(policy), Locked(policy->AttemptLock(timeoutMs, retries))
    {
    }
    TKRUScopedTimeOutLock(const TKRUScopedTimeOutLock&) = delete;
    TKRUScopedTimeOutLock& operator=(const TKRUScopedTimeOutLock&) = delete;
    ~TKRUScopedTimeOutLock() { Unlock(); }

    bool GetLocked() const { return Locked; }
    void Unlock()
    {
        if (Locked) {
            LockPolicy->Unlock();
            Locked = false;
        }
    }

private:
    const Policy* LockPolicy;
    bool Locked;
};

// The queue's lock: an unnamed mutex serves this process alone, so a
// standard timed mutex does the work of the kernel mutex without its system
// calls on every Put and Get. Recursive for its owner, and released only by
// it, as a mutex is.
class TKRUProcessMutexLockPolicy {
public:
    // timeoutMs INFINITE waits without limit.
    bool Lock(int timeoutMs) const
    {
        const std::thread::id self = std::this_thread::get_id();
        if (Owner.load() == self) {
            ++Depth;
            return true;
        }
        if (timeoutMs == int(win32::INFINITE))
            Mutex.lock();
        else if (!Mutex.try_lock_for(std::chrono::milliseconds(std::max(timeoutMs, 0))))
            return false;
        Owner.store(self);
        Depth = 1;
        return true;
    }
    // False, and nothing changes, for a thread that does not hold the lock
    // (as ReleaseMutex answers).
    bool Unlock() const
    {
        if (Owner.load() != std::this_thread::get_id())
            return false;
        if (--Depth == 0) {
            Owner.store(std::thread::id());
            Mutex.unlock();
        }
        return true;
    }
    bool AttemptLock(int timeoutMs, int retries) const
    {
        for (int attempt = 0; attempt <= retries; ++attempt)
            if (Lock(timeoutMs))
                return true;
        return false;
    }

private:
    mutable std::timed_mutex Mutex;
    mutable std::atomic<std::thread::id> Owner;
    // Only the owner touches it.
    mutable unsigned Depth = 0;
};

class TKRUAtomicQueue {
public:
    using TKRUByteBuffer = std::deque<unsigned char>;
    using const_iterator = TKRUByteBuffer::const_iterator;

    TKRUAtomicQueue();
    TKRUAtomicQueue(const TKRUAtomicQueue&) = delete;
    TKRUAtomicQueue& operator=(const TKRUAtomicQueue&) = delete;
    ~TKRUAtomicQueue();

    // Appends the bytes and wakes a Get waiting for them. With a MaxSize,
    // EKRUException "Max Stack Size Reached" once the queue holds more; the
    // bytes stay queued all the same.
    void Put(const void* data, unsigned count);
    // Copies the oldest count bytes to dest and removes them; waits up to
    // WaitTimeout for them to arrive. False, with the queue unchanged, when
    // they did not.
    bool Get(void* dest, unsigned count);
    unsigned GetCurrentSize() const { return CurrentSize.load(std::memory_order_relaxed); }

    // For looking at the queued bytes in place, oldest first, between Lock
    // and Unlock.
    bool Lock(unsigned timeoutMs) const { return QueueLock.Lock(int(timeoutMs)); }
    bool Unlock() const { return QueueLock.Unlock(); }
    void GetIterators(const_iterator* first, const_iterator* last) const;

    unsigned WaitTimeout = 100;
    // 0: no bound.
    unsigned MaxSize = 0;

private:
    // Moves the oldest count bytes to dest; under QueueLock, with them queued.
    void TakeFront(void* dest, unsigned count);

    TKRUByteBuffer Buffer;
    TKRUProcessMutexLockPolicy QueueLock;
    win32::HANDLE DataEvent;
    // Written under QueueLock; a plain atomic, as a locked value would cost
    // each Put and Get two more locks that the two threads pass between them.
    std::atomic<unsigned> CurrentSize{0};
    // Bytes a waiting Get asked for; 0 when nobody waits or the event has
    // released it. Under QueueLock.
    unsigned RequestedSize = 0;
};

} // namespace Nkruaf
