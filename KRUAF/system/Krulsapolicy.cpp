/*
 * Grants, revokes and lists account rights in a system's LSA policy, and switches privileges in
 * this process's own token. The account functions open the policy, resolve the account's SID on
 * the same system and pass both to LSA, while guards release the policy handle and the SID on
 * every way out. Enum values are turned into the names LSA expects through two tables, and two
 * helpers convert between WideString and LSA's counted strings.
 */
#include "system/Krulsapolicy.h"

#include "system/Krushellutils.h"

#include "foundation/Krudynadvapi32.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Kruhandleguard.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruMemoryGuard.h"
#include "rtl/Format.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/Privileges.h"
#include "win32/ProcessStatus.h"
#include "win32/Tokens.h"

#include <algorithm>
#include <string>

using namespace rtl;
using namespace win32;

namespace Nkruaf {

namespace {

// Indexed by the value of TKRULSAPolicyAccountRight, so the order must match that enum: value 2
// gives SeBatchLogonRight. An entry inserted in the middle of only one of them would make later
// values grant or revoke a different right.
constexpr const char16_t* kAccountRights[] = {
    u"SeInteractiveLogonRight",     u"SeNetworkLogonRight",           u"SeBatchLogonRight",
    u"SeServiceLogonRight",         u"SeRemoteInteractiveLogonRight", u"SeDenyInteractiveLogonRight",
    u"SeDenyNetworkLogonRight",     u"SeDenyBatchLogonRight",         u"SeDenyServiceLogonRight",
    u"SeDenyRemoteInteractiveLogonRight",
};

// Indexed in the same way by TKRULSAPolicyPrivilege: value 9 gives SeDebugPrivilege.
constexpr const char16_t* kPrivileges[] = {
    u"SeAssignPrimaryTokenPrivilege",   u"SeAuditPrivilege",
    u"SeBackupPrivilege",               u"SeChangeNotifyPrivilege",
    u"SeCreateGlobalPrivilege",         u"SeCreatePagefilePrivilege",
    u"SeCreatePermanentPrivilege",      u"SeCreateSymbolicLinkPrivilege",
    u"SeCreateTokenPrivilege",          u"SeDebugPrivilege",
    u"SeEnableDelegationPrivilege",     u"SeImpersonatePrivilege",
    u"SeIncreaseBasePriorityPrivilege", u"SeIncreaseQuotaPrivilege",
    u"SeIncreaseWorkingSetPrivilege",   u"SeLoadDriverPrivilege",
    u"SeLockMemoryPrivilege",           u"SeMachineAccountPrivilege",
    u"SeManageVolumePrivilege",         u"SeProfileSingleProcessPrivilege",
    u"SeRelabelPrivilege",              u"SeRemoteShutdownPrivilege",
    u"SeRestorePrivilege",              u"SeSecurityPrivilege",
    u"SeShutdownPrivilege",             u"SeSyncAgentPrivilege",
    u"SeSystemEnvironmentPrivilege",    u"SeSystemProfilePrivilege",
    u"SeSystemtimePrivilege",           u"SeTakeOwnershipPrivilege",
    u"SeTcbPrivilege",                  u"SeTimeZonePrivilege",
    u"SeTrustedCredManAccessPrivilege", u"SeUndockPrivilege",
    u"SeUnsolicitedInputPrivilege",
};

// N is deduced from the table, so the bound follows when entries are added. An index outside gives
// an empty string; with the 10 account rights, 9 is the last valid index and 10 is already
// outside.
template <size_t N>
WideString NameAt(const char16_t* const (&names)[N], int index)
{
    return index >= 0 && size_t(index) < N ? WideString(names[index]) : WideString();
}

// The SID of accountName (empty: the calling thread's user) as systemName
// knows it, on the process heap.
bool LookupAccountSid(const UnicodeString& systemName, const UnicodeString& accountName,
                      Nkrugenerics::TKRUHeapMemoryGuard<SID>& sid, UnicodeString* domain)
{
    void* found = nullptr;
    const bool ok = GetAccountSID(systemName.IsEmpty() ? nullptr : systemName.c_str(),
                                  accountName.IsEmpty() ? nullptr : accountName.c_str(), &found, domain);
    // The guard takes the pointer before the result is looked at, so callers have nothing to free
    // whether the lookup worked or not.
    sid.Reset(static_cast<SID*>(found));
    return ok;
}

} // namespace

WideString PolicyAccountRightAsString(TKRULSAPolicyAccountRight right)
{
    return NameAt(kAccountRights, int(right));
}

WideString PolicyPrivilegeAsString(TKRULSAPolicyPrivilege privilege)
{
    return NameAt(kPrivileges, int(privilege));
}

WideString LsaToWideString(const LSA_UNICODE_STRING& text)
{
    if (!text.Buffer)
        return WideString();
    // Length counts bytes and the buffer need not end in a null, so the character count is passed
    // explicitly: 38 bytes make 19 characters.
    return WideString(text.Buffer, text.Length / 2);
}

// The result borrows the buffer of text instead of copying it, so text must outlive every use of
// out and LSA must only read through it.
void WideToLsaString(const WideString& text, LSA_UNICODE_STRING* out)
{
    // Both lengths are 16-bit byte counts. The limit is 32766 characters: 65532 bytes, or 65534
    // with the terminator, which still fits. Longer text is cut without notice.
    constexpr int kMostCharacters = 0xFFFC / 2;
    if (text.IsEmpty()) {
        *out = {0, 0, nullptr};
        return;
    }
    // SeTcbPrivilege has 14 characters, which gives a Length of 28 and a MaximumLength of 30 with
    // the terminating null.
    const int characters = std::min(text.Length(), kMostCharacters);
    *out = {uint16_t(characters * 2), uint16_t(characters * 2 + 2), const_cast<char16_t*>(text.c_str())};
}

NTSTATUS OpenPolicy(const UnicodeString& systemName, DWORD access, LSA_HANDLE* handle)
{
    // This copy must live until LsaOpenPolicy returns, because lsaName points into it. An empty
    // name is passed as null, which means the local system.
    const WideString name(systemName);
    LSA_UNICODE_STRING lsaName {};
    WideToLsaString(name, &lsaName);
    LSA_OBJECT_ATTRIBUTES attributes {};
    return LsaOpenPolicy(name.IsEmpty() ? nullptr : &lsaName, &attributes, access, handle);
}

NTSTATUS SetAccountRight(LSA_HANDLE policy, PSID sid, TKRULSAPolicyAccountRight right, bool grant)
{
    const WideString name = PolicyAccountRightAsString(right);
    LSA_UNICODE_STRING names {};
    WideToLsaString(name, &names);
    // FALSE limits the removal to the one right named; TRUE would strip the account of all its
    // rights.
    return grant ? LsaAddAccountRights(policy, sid, &names, 1) : LsaRemoveAccountRights(policy, sid, FALSE, &names, 1);
}

namespace {

// Opens systemName's policy for access and looks accountName up on that
// system.
bool OpenForAccount(const UnicodeString& systemName, const UnicodeString& accountName, DWORD access,
                    TKRULSAPolicyHandleGuard& policy, Nkrugenerics::TKRUHeapMemoryGuard<SID>& sid,
                    UnicodeString* domain)
{
    LSA_HANDLE handle = nullptr;
    const NTSTATUS opened = OpenPolicy(systemName, access, &handle);
    // The handle goes into the guard before the status is checked, so a policy that opened is
    // closed even when the account lookup then fails.
    policy.Reset(handle);
    return opened == STATUS_SUCCESS && LookupAccountSid(systemName, accountName, sid, domain);
}

} // namespace

bool AssignSecurityPolicyRights(const UnicodeString& systemName, const UnicodeString& accountName,
                                TKRULSAPolicyAccountRight right, bool grant, UnicodeString* domain)
{
    TKRULSAPolicyHandleGuard policy;
    Nkrugenerics::TKRUHeapMemoryGuard<SID> sid;
    // LSA needs the right to create accounts because granting to an account that the policy does
    // not list yet adds it there.
    if (!OpenForAccount(systemName, accountName, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, policy, sid, domain))
        return false;
    return SetAccountRight(policy.Get(), sid.Get(), right, grant) == STATUS_SUCCESS;
}

bool EnumerateAccountRights(const UnicodeString& systemName, const UnicodeString& accountName, TKRUWStringQ* rights)
{
    // Cleared before anything can fail, so a false result leaves an empty list and not the entries
    // of an earlier call. With a null list the function only reports whether the enumeration
    // worked.
    if (rights)
        rights->clear();
    TKRULSAPolicyHandleGuard policy;
    Nkrugenerics::TKRUHeapMemoryGuard<SID> sid;
    if (!OpenForAccount(systemName, accountName, GENERIC_READ | GENERIC_EXECUTE, policy, sid, nullptr))
        return false;
    // LSA allocates the array and its texts together; the guard frees them on return, so the names
    // are converted to WideString before that.
    Nkrugenerics::TKRULSAMemoryGuard<LSA_UNICODE_STRING> names(nullptr);
    ULONG count = 0;
    if (LsaEnumerateAccountRights(policy.Get(), sid.Get(), &names, &count) != STATUS_SUCCESS)
        return false;
    if (rights)
        for (ULONG i = 0; i < count; ++i)
            rights->push_back(LsaToWideString(names.Get()[i]));
    return true;
}

void TKRULSAPolicyHandleGuard::Reset(LSA_HANDLE handle)
{
    // Resetting to the handle already held must do nothing, since closing it first would leave the
    // guard with a dead handle. Null closes the held handle and leaves the guard empty.
    if (handle == Handle)
        return;
    if (Handle)
        LsaClose(Handle);
    Handle = handle;
}

bool SetProcessPrivilege(TKRULSAPolicyPrivilege privilege, bool enable)
{
    TKRUHandleGuard token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        throw EKRUWin32Exception();
    TKRUAdvapi32 advapi;
    if (!advapi.LookupPrivilegeValueW)
        throw EKRUException(
            Format(LoadResString(E_DynDLLLoadFailure), {UnicodeString(u"LookupPrivilegeValueW"), advapi.LibraryName}));
    LUID luid {};
    // A privilege's LUID is not a fixed number to store, so it is looked up by name on the local
    // system each time.
    if (!advapi.LookupPrivilegeValueW(nullptr, PolicyPrivilegeAsString(privilege).c_str(), &luid))
        throw EKRUWin32Exception();
    // An attribute of 0 disables the privilege but leaves it in the token, so it can be enabled
    // again later.
    TOKEN_PRIVILEGES state {1, {{luid, enable ? SE_PRIVILEGE_ENABLED : 0}}};
    if (!AdjustTokenPrivileges(token.Get(), FALSE, &state, sizeof state, nullptr, nullptr))
        throw EKRUWin32Exception();
    // AdjustTokenPrivileges also succeeds when the token does not hold the privilege and reports
    // that only through the last error. False therefore means the privilege was not assigned. No
    // other call may come between, as it could overwrite that error.
    return GetLastError() == ERROR_SUCCESS;
}

} // namespace Nkruaf
