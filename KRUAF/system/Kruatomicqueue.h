// A first-in first-out queue of bytes between a producer and a consumer
// thread: Put appends blocks of any length, Get takes exactly the bytes it
// asks for, waiting a bounded time for them.
#pragma once

#include "foundation/Krulockpolicies.h"
#include "system/Kruatomictype.h"
#include "win32/WinTypes.h"

#include <deque>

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
    unsigned GetCurrentSize() const { return CurrentSize.Get(); }

    // For looking at the queued bytes in place, oldest first, between Lock
    // and Unlock.
    bool Lock(unsigned timeoutMs) const { return QueueLock.Lock(int(timeoutMs)); }
    bool Unlock() const { return QueueLock.Unlock(); }
    void GetIterators(const_iterator* first, const_iterator* last) const;

    unsigned WaitTimeout = 100;
    // 0: no bound.
    unsigned MaxSize = 0;

private:
    TKRUByteBuffer Buffer;
    TKRUMutexLockPolicy QueueLock;
    win32::HANDLE DataEvent;
    TKRUAtomicUInt CurrentSize{0};
    // Bytes a waiting Get asked for; 0 when nobody waits.
    TKRUAtomicUInt RequestedSize{0};
};

} // namespace Nkruaf
