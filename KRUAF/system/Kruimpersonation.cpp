/*
 * Impersonates users with logon tokens cached by credentials, and closes those tokens once the
 * process-wide count of begins falls to zero. A begin finds or creates the token, impersonates
 * with it, then raises both the shared count and the calling thread's own; an end reverts the
 * thread and lowers both. One lock covers the token map and the counting. The scoped class goes
 * through the same free functions and remembers whether its own begin succeeded.
 */
#include "system/Kruimpersonation.h"

#include "crypto/Kruhash.h"
#include "foundation/Krucslock.h"
#include "foundation/Krudynadvapi32.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/Handles.h"
#include "win32/SecureMemory.h"
#include "win32/Tokens.h"

#include <random>
#include <vector>

using namespace rtl;
using namespace win32;

namespace Nkruaf {

namespace {

// Successful begins of this thread not yet ended.
thread_local unsigned long threadBegins = 0;

} // namespace

// The salt is drawn once per store, so digests can be compared only within the same instance.
TKRUImpersonationStore::TKRUImpersonationStore() : Lock(std::make_unique<TCriticalSection>())
{
    std::random_device random;
    for (unsigned char& byte : Salt)
        byte = static_cast<unsigned char>(random());
}

TKRUImpersonationStore& TKRUImpersonationStore::Instance()
{
    // Made on first use, safely for threads that race to it.
    static TKRUImpersonationStore store;
    return store;
}

TKRUPasswordDigest TKRUImpersonationStore::Digest(const UnicodeString& password) const
{
    // The hash covers the 16 salt bytes followed by the password's UTF-16 bytes: a password of 4
    // characters gives 16 + 8 = 24 bytes.
    const auto* text = reinterpret_cast<const unsigned char*>(password.c_str());
    std::vector<unsigned char> salted(Salt.begin(), Salt.end());
    salted.insert(salted.end(), text, text + password.Length() * sizeof(char16_t));
    TKRUPasswordDigest digest {};
    TKRUSHA2_256().HashData(salted.data(), unsigned(salted.size()), digest.data());
    // The buffer holds the password in plain text, so it is wiped before the vector gives its
    // memory back.
    SecureZeroMemory(salted.data(), salted.size());
    return digest;
}

bool TKRUImpersonationStore::Begin(const UnicodeString& userName, const UnicodeString& password,
                                   const UnicodeString& domain, HANDLE* token)
{
    TKRUCSLock guard(Lock.get());
    // A failure hands out no token: the one it found may be closed by now.
    if (token)
        *token = nullptr;
    const TKRUImpersonationStoreInfo key {userName, {Digest(password), domain}};
    auto found = Tokens.find(key);
    if (found == Tokens.end()) {
        TKRUAdvapi32 advapi32;
        HANDLE logon = nullptr;
        // An entry point that could not be loaded counts as a failed logon. Nothing has been
        // cached at this point, so a later begin tries again.
        if (!advapi32.LogonUserW ||
            !advapi32.LogonUserW(userName.c_str(), domain.c_str(), password.c_str(), LOGON32_LOGON_INTERACTIVE,
                                 LOGON32_PROVIDER_DEFAULT, &logon))
            return false;
        found = Tokens.emplace(key, logon).first;
    }
    if (!ImpersonateLoggedOnUser(found->second)) {
        // With no impersonation active, no End would come to close the token just added. With
        // others active the cache stays, since their tokens are in it.
        if (ActiveCount.Get() == 0)
            CloseAll();
        return false;
    }
    if (token)
        *token = found->second;
    ++ActiveCount;
    ++threadBegins;
    return true;
}

void TKRUImpersonationStore::End()
{
    TKRUCSLock guard(Lock.get());
    // A thread without a begin of its own must not lower the shared count, or tokens could be
    // closed while other threads still count on them.
    if (threadBegins == 0)
        return;
    win32::RevertToSelf();
    --threadBegins;
    // Two threads that begin as the same user share one token with a count of 2; the first End
    // leaves 1 and keeps it, the second reaches 0 and closes it.
    if (--ActiveCount > 0)
        return;
    CloseAll();
}

size_t TKRUImpersonationStore::CachedTokenCount()
{
    TKRUCSLock guard(Lock.get());
    return Tokens.size();
}

// The caller holds the lock. The map is emptied along with the closing, so that no later begin
// finds a closed handle.
void TKRUImpersonationStore::CloseAll()
{
    for (const auto& [key, token] : Tokens)
        CloseHandle(token);
    Tokens.clear();
}

bool ThreadBeginImpersonation(const UnicodeString& userName, const UnicodeString& password,
                              const UnicodeString& domain, HANDLE* token)
{
    return TKRUImpersonationStore::Instance().Begin(userName, password, domain, token);
}

void ThreadEndImpersonation()
{
    TKRUImpersonationStore::Instance().End();
}

TKRUScopedThreadImpersonation::TKRUScopedThreadImpersonation(const UnicodeString& userName,
                                                             const UnicodeString& password,
                                                             const UnicodeString& domain, HANDLE* token)
{
    // A failed logon does not raise here; GetImpersonated tells the caller whether the begin
    // succeeded.
    Impersonate(userName, password, domain, token);
}

bool TKRUScopedThreadImpersonation::Impersonate(const UnicodeString& userName, const UnicodeString& password,
                                                const UnicodeString& domain, HANDLE* token)
{
    // One flag can stand for one begin only; a second begin would leave the counts one too high
    // after the single end.
    if (Impersonated.Get())
        throw EKRUException(LoadResString(E_ImpersonationActive));
    const bool began = ThreadBeginImpersonation(userName, password, domain, token);
    Impersonated.Set(began);
    return began;
}

void TKRUScopedThreadImpersonation::RevertToSelf()
{
    if (!Impersonated.Get())
        return;
    ThreadEndImpersonation();
    // With the flag cleared, the destructor does not end a second time after an explicit revert.
    Impersonated.Set(false);
}

} // namespace Nkruaf
