/*
 * Wraps a Win32 event or mutex handle as a lock. Each constructor creates or opens its object,
 * Lock waits on it, Unlock signals or releases it, and the destructor closes the handle. A failed
 * creation leaves the handle null, which Lock and Unlock test first and answer with false.
 */
#include "foundation/Krulockpolicies.h"

#include "win32/Handles.h"
#include "win32/Synch.h"

#include <utility>

namespace Nkruaf {

namespace {

const char16_t* nameOrNull(const rtl::UnicodeString& name)
{
    return name.IsEmpty() ? nullptr : name.c_str();
}

// With retries 2 the third failure ends the loop, so Lock is called three times, and at 100 ms
// each the wait can reach 300 ms. A negative count still tries once.
template <typename Policy>
bool attempt(const Policy& policy, int timeoutMs, int retries)
{
    for (int failures = 0;;) {
        if (policy.Lock(timeoutMs))
            return true;
        if (++failures > retries)
            return false;
    }
}

void closeHandle(win32::HANDLE handle)
{
    if (handle)
        win32::CloseHandle(handle);
}

} // namespace

// ------------------------------------------------------------------- event

TKRUEventLockPolicy::TKRUEventLockPolicy()
{
    CreateEventW(rtl::UnicodeString(), nullptr);
}

TKRUEventLockPolicy::TKRUEventLockPolicy(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes)
{
    CreateEventW(name, attributes);
}

TKRUEventLockPolicy::~TKRUEventLockPolicy()
{
    closeHandle(handle_);
}

void TKRUEventLockPolicy::CreateEventW(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes)
{
    // The flags mean auto-reset and initially signalled, so the first Lock on a new event passes
    // without an Unlock. For a named event that already exists Windows ignores both.
    handle_ = win32::CreateEventW(attributes, false, true, nameOrNull(name));
}

bool TKRUEventLockPolicy::Lock(int timeoutMs) const
{
    // A time-out of -1 converts to the DWORD value of INFINITE.
    return handle_ && win32::WaitForSingleObject(handle_, win32::DWORD(timeoutMs)) == win32::WAIT_OBJECT_0;
}

bool TKRUEventLockPolicy::Unlock() const
{
    return handle_ && win32::SetEvent(handle_);
}

bool TKRUEventLockPolicy::AttemptLock(int timeoutMs, int retries) const
{
    return attempt(*this, timeoutMs, retries);
}

void TKRUEventLockPolicy::Swap(TKRUEventLockPolicy& other)
{
    std::swap(handle_, other.handle_);
}

// ------------------------------------------------------------------- mutex

TKRUMutexLockPolicy::TKRUMutexLockPolicy()
{
    CreateMutexW(rtl::UnicodeString(), nullptr);
}

TKRUMutexLockPolicy::TKRUMutexLockPolicy(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes)
{
    CreateMutexW(name, attributes);
}

TKRUMutexLockPolicy::~TKRUMutexLockPolicy()
{
    closeHandle(handle_);
}

void TKRUMutexLockPolicy::CreateMutexW(const rtl::UnicodeString& name, win32::SECURITY_ATTRIBUTES* attributes)
{
    // False leaves a new mutex unowned; otherwise the creating thread would hold it before calling
    // Lock.
    handle_ = win32::CreateMutexW(attributes, false, nameOrNull(name));
}

bool TKRUMutexLockPolicy::Lock(int timeoutMs) const
{
    if (!handle_)
        return false;
    const win32::DWORD result = win32::WaitForSingleObject(handle_, win32::DWORD(timeoutMs));
    // Reporting an abandoned mutex as a failure would leave the caller owning it without knowing
    // that it must call Unlock.
    return result == win32::WAIT_OBJECT_0 || result == win32::WAIT_ABANDONED;
}

bool TKRUMutexLockPolicy::Unlock() const
{
    return handle_ && win32::ReleaseMutex(handle_);
}

bool TKRUMutexLockPolicy::AttemptLock(int timeoutMs, int retries) const
{
    return attempt(*this, timeoutMs, retries);
}

void TKRUMutexLockPolicy::Swap(TKRUMutexLockPolicy& other)
{
    std::swap(handle_, other.handle_);
}

} // namespace Nkruaf
