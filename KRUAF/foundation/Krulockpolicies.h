// Lock policies: one interface (lock with a time-out, unlock, lock with
// retries, swap) over nothing, an event or a mutex. Nothing raises: a policy
// whose object could not be made answers false.
#pragma once

#include "rtl/UString.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

class TKRUNoLockPolicy {
public:
    bool Lock(int) const { return true; }
    bool Unlock() const { return true; }
    bool AttemptLock(int, int) const { return true; }
    void Swap(TKRUNoLockPolicy&) {}
};

// An auto-reset event that starts signalled: each Unlock lets one Lock
// through, from any thread.
class TKRUEventLockPolicy {
public:
    TKRUEventLockPolicy();
    // An empty name makes an unnamed event; an existing named one is opened.
    TKRUEventLockPolicy(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes);
    TKRUEventLockPolicy(const TKRUEventLockPolicy&) = delete;
    TKRUEventLockPolicy& operator=(const TKRUEventLockPolicy&) = delete;
    ~TKRUEventLockPolicy();

    // The time-out in milliseconds (INFINITE waits without limit).
    bool Lock(int timeoutMs) const;
    bool Unlock() const;
    // Lock tried up to retries + 1 times.
    bool AttemptLock(int timeoutMs, int retries) const;
    void Swap(TKRUEventLockPolicy& other);

protected:
    void CreateEventW(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes);

private:
    win32::HANDLE handle_ = nullptr;
};

// A mutex with Windows' rules: recursive for its owner, released only by
// the owner. A wait that finds the mutex abandoned by an ended owner counts
// as acquired: the caller owns it then and must release it.
class TKRUMutexLockPolicy {
public:
    TKRUMutexLockPolicy();
    // An empty name makes an unnamed mutex; an existing named one is opened.
    TKRUMutexLockPolicy(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes);
    TKRUMutexLockPolicy(const TKRUMutexLockPolicy&) = delete;
    TKRUMutexLockPolicy& operator=(const TKRUMutexLockPolicy&) = delete;
    ~TKRUMutexLockPolicy();

    bool Lock(int timeoutMs) const;
    bool Unlock() const;
    bool AttemptLock(int timeoutMs, int retries) const;
    void Swap(TKRUMutexLockPolicy& other);

protected:
    void CreateMutexW(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes);

private:
    win32::HANDLE handle_ = nullptr;
};

} // namespace Nkruaf
