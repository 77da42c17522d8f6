// Account rights in the Local Security Authority's policy, and privileges
// of the process token.
//
// The LSA functions report failure by a false result or their NTSTATUS and
// raise nothing; SetProcessPrivilege raises when a system call fails.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/UString.h"
#include "win32/Lsa.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

// The logon rights, as PolicyAccountRightAsString names them.
enum class TKRULSAPolicyAccountRight : int {
    InteractiveLogon,
    NetworkLogon,
    BatchLogon,
    ServiceLogon,
    RemoteInteractiveLogon,
    DenyInteractiveLogon,
    DenyNetworkLogon,
    DenyBatchLogon,
    DenyServiceLogon,
    DenyRemoteInteractiveLogon,
};

// The privileges, in the alphabetical order of their names.
enum class TKRULSAPolicyPrivilege : int {
    AssignPrimaryToken,
    Audit,
    Backup,
    ChangeNotify,
    CreateGlobal,
    CreatePagefile,
    CreatePermanent,
    CreateSymbolicLink,
    CreateToken,
    Debug,
    EnableDelegation,
    Impersonate,
    IncreaseBasePriority,
    IncreaseQuota,
    IncreaseWorkingSet,
    LoadDriver,
    LockMemory,
    MachineAccount,
    ManageVolume,
    ProfileSingleProcess,
    Relabel,
    RemoteShutdown,
    Restore,
    Security,
    Shutdown,
    SyncAgent,
    SystemEnvironment,
    SystemProfile,
    Systemtime,
    TakeOwnership,
    Tcb,
    TimeZone,
    TrustedCredManAccess,
    Undock,
    UnsolicitedInput,
};

// The system's names ("SeInteractiveLogonRight", "SeDebugPrivilege"...);
// empty for a value outside the enumeration.
rtl::WideString PolicyAccountRightAsString(TKRULSAPolicyAccountRight right);
rtl::WideString PolicyPrivilegeAsString(TKRULSAPolicyPrivilege privilege);

// The Length / 2 characters at Buffer; empty when Buffer is null.
rtl::WideString LsaToWideString(const win32::LSA_UNICODE_STRING& text);
// Points out at the text's own characters (valid while text lives
// unchanged): Length is 2 per character, MaximumLength 2 more. An empty text
// gives a null Buffer and zero lengths; a text over the 32,766 characters
// the lengths can count is cut there.
void WideToLsaString(const rtl::WideString& text, win32::LSA_UNICODE_STRING* out);

// LsaOpenPolicy on systemName (empty: this computer) with zeroed object
// attributes.
win32::NTSTATUS OpenPolicy(const rtl::UnicodeString& systemName, win32::DWORD access, win32::LSA_HANDLE* handle);
// Grants the right, or removes that one right.
win32::NTSTATUS SetAccountRight(win32::LSA_HANDLE policy, win32::PSID sid, TKRULSAPolicyAccountRight right,
                                bool grant);

// Grants or removes a logon right of accountName (empty: the calling
// thread's user) on systemName; the account is looked up on that system
// too, so the right goes to the account of that name there. *domain, when
// given, receives the account's domain.
bool AssignSecurityPolicyRights(const rtl::UnicodeString& systemName, const rtl::UnicodeString& accountName,
                                TKRULSAPolicyAccountRight right, bool grant, rtl::UnicodeString* domain = nullptr);
// Empties *rights (when given) and appends the account's rights to it.
// False also for an account that holds no right at all.
bool EnumerateAccountRights(const rtl::UnicodeString& systemName, const rtl::UnicodeString& accountName,
                            TKRUWStringQ* rights);

// Owns one policy handle and closes it with LsaClose.
class TKRULSAPolicyHandleGuard {
public:
    explicit TKRULSAPolicyHandleGuard(win32::LSA_HANDLE handle = nullptr) : Handle(handle) {}
    TKRULSAPolicyHandleGuard(const TKRULSAPolicyHandleGuard&) = delete;
    TKRULSAPolicyHandleGuard& operator=(const TKRULSAPolicyHandleGuard&) = delete;
    ~TKRULSAPolicyHandleGuard() { Reset(nullptr); }

    // Closes the held handle (unless it is handle) and holds handle.
    void Reset(win32::LSA_HANDLE handle);
    win32::LSA_HANDLE Get() const { return Handle; }

private:
    win32::LSA_HANDLE Handle;
};

// Enables or disables the privilege in the process token. False when the
// token does not hold it; raises EKRUWin32Exception when a system call fails
// (an unknown privilege among them) and EKRUException when Advapi32 lacks
// LookupPrivilegeValueW.
bool SetProcessPrivilege(TKRULSAPolicyPrivilege privilege, bool enable);

} // namespace Nkruaf
