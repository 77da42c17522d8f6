// Impersonation of a user on the calling thread, with the logon tokens kept
// in one process-wide cache while any thread impersonates through it.
#pragma once

#include "rtl/SyncObjs.h"
#include "rtl/UString.h"
#include "system/Kruatomictype.h"
#include "win32/WinTypes.h"

#include <array>
#include <map>
#include <memory>
#include <utility>

namespace Nkruaf {

// The cache key: user name, then the password's salted SHA-256 (the
// password itself is never kept) and the domain. Ordered ordinally, case
// matters.
using TKRUPasswordDigest = std::array<unsigned char, 32>;
using TKRUImpersonationStoreInfo =
    std::pair<rtl::UnicodeString, std::pair<TKRUPasswordDigest, rtl::UnicodeString>>;
using TKRUImpersonationStoreHandles = std::map<TKRUImpersonationStoreInfo, win32::HANDLE>;

// The process's one cache. Tokens are closed when the last impersonation
// ends; those still cached at process exit are left to the system.
class TKRUImpersonationStore {
public:
    TKRUImpersonationStore();
    TKRUImpersonationStore(const TKRUImpersonationStore&) = delete;
    TKRUImpersonationStore& operator=(const TKRUImpersonationStore&) = delete;

    static TKRUImpersonationStore& Instance();

    bool Begin(const rtl::UnicodeString& userName, const rtl::UnicodeString& password,
               const rtl::UnicodeString& domain, win32::HANDLE* token);
    void End();
    // The number of tokens cached now.
    size_t CachedTokenCount();

private:
    TKRUPasswordDigest Digest(const rtl::UnicodeString& password) const;
    void CloseAll();

    std::unique_ptr<rtl::TCriticalSection> Lock;
    TKRUImpersonationStoreHandles Tokens;
    TKRUAtomicULong ActiveCount;
    std::array<unsigned char, 16> Salt;
};

// The calling thread impersonates the user (interactive logon); true on
// success. *token, when asked for, receives the cached token, which the
// caller must not close; null on failure. Only a successful begin counts: pair each one, and
// only those, with ThreadEndImpersonation on the same thread.
bool ThreadBeginImpersonation(const rtl::UnicodeString& userName, const rtl::UnicodeString& password,
                              const rtl::UnicodeString& domain, win32::HANDLE* token);
// Ends one impersonation begun on this thread; nothing when there is none.
void ThreadEndImpersonation();

// Begins an impersonation when made and ends it when destroyed.
class TKRUScopedThreadImpersonation {
public:
    TKRUScopedThreadImpersonation(const rtl::UnicodeString& userName, const rtl::UnicodeString& password,
                                  const rtl::UnicodeString& domain, win32::HANDLE* token);
    TKRUScopedThreadImpersonation(const TKRUScopedThreadImpersonation&) = delete;
    TKRUScopedThreadImpersonation& operator=(const TKRUScopedThreadImpersonation&) = delete;
    ~TKRUScopedThreadImpersonation() { RevertToSelf(); }

    // Raises "Impersonation is already active" while impersonating.
    bool Impersonate(const rtl::UnicodeString& userName, const rtl::UnicodeString& password,
                     const rtl::UnicodeString& domain, win32::HANDLE* token);
    bool GetImpersonated() const { return Impersonated.Get(); }
    void RevertToSelf();

private:
    TKRUAtomicBool Impersonated {false};
};

} // namespace Nkruaf
