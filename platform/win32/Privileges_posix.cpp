/*
 * Answers privilege questions about access tokens by mapping each Windows privilege to a Linux
 * capability in one constant table. A call first classes the token through AccountOf as the
 * process's own account, another account or invalid; that class decides whether the capability and
 * the recorded enabled set count, or just the always-held entry. The enabled set is one
 * process-wide record, and adjusting and checking both hold its mutex. Capabilities are read
 * afresh at each question, so a privilege recorded as enabled stops counting once its capability
 * leaves the calling thread's permitted set.
 */
#include "win32/Privileges.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Lsa.h"
#include "win32/NetworkModelState.h"
#include "win32/ProcessStatus.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Tokens.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <set>
#include <vector>

namespace win32 {

namespace {

// Both markers are negative because capability numbers start at 0 (CAP_CHOWN). CapabilityPermitted
// refuses negative numbers, so kNever needs no case of its own in Holds.
constexpr int kAlways = -1;
constexpr int kNever = -2;

struct Privilege {
    const char16_t* name;
    DWORD luid;
    int capability; // kAlways, kNever or a CAP_* number
};

// Windows' LUIDs; the capability is the one that allows the same on Linux.
constexpr Privilege kPrivileges[] = {
    {u"SeCreateTokenPrivilege", 2, kNever},
    {u"SeAssignPrimaryTokenPrivilege", 3, CAP_SETUID},
    {u"SeLockMemoryPrivilege", 4, CAP_IPC_LOCK},
    {u"SeIncreaseQuotaPrivilege", 5, CAP_SYS_RESOURCE},
    {u"SeMachineAccountPrivilege", 6, kNever},
    {u"SeTcbPrivilege", 7, kNever},
    {u"SeSecurityPrivilege", 8, CAP_AUDIT_CONTROL},
    {u"SeTakeOwnershipPrivilege", 9, CAP_CHOWN},
    {u"SeLoadDriverPrivilege", 10, CAP_SYS_MODULE},
    {u"SeSystemProfilePrivilege", 11, CAP_PERFMON},
    {u"SeSystemtimePrivilege", 12, CAP_SYS_TIME},
    {u"SeProfileSingleProcessPrivilege", 13, CAP_PERFMON},
    {u"SeIncreaseBasePriorityPrivilege", 14, CAP_SYS_NICE},
    {u"SeCreatePagefilePrivilege", 15, CAP_SYS_ADMIN},
    {u"SeCreatePermanentPrivilege", 16, kNever},
    {u"SeBackupPrivilege", 17, CAP_DAC_READ_SEARCH},
    {u"SeRestorePrivilege", 18, CAP_DAC_OVERRIDE},
    {u"SeShutdownPrivilege", 19, CAP_SYS_BOOT},
    {u"SeDebugPrivilege", 20, CAP_SYS_PTRACE},
    {u"SeAuditPrivilege", 21, CAP_AUDIT_WRITE},
    {u"SeSystemEnvironmentPrivilege", 22, CAP_SYS_ADMIN},
    {u"SeChangeNotifyPrivilege", 23, kAlways},
    {u"SeRemoteShutdownPrivilege", 24, kNever},
    {u"SeUndockPrivilege", 25, kNever},
    {u"SeSyncAgentPrivilege", 26, kNever},
    {u"SeEnableDelegationPrivilege", 27, kNever},
    {u"SeManageVolumePrivilege", 28, CAP_SYS_ADMIN},
    {u"SeImpersonatePrivilege", 29, CAP_SETUID},
    {u"SeCreateGlobalPrivilege", 30, kNever},
    {u"SeTrustedCredManAccessPrivilege", 31, kNever},
    {u"SeRelabelPrivilege", 32, CAP_MAC_ADMIN},
    {u"SeIncreaseWorkingSetPrivilege", 33, CAP_SYS_RESOURCE},
    {u"SeTimeZonePrivilege", 34, CAP_SYS_TIME},
    {u"SeCreateSymbolicLinkPrivilege", 35, kNever},
    {u"SeDelegateSessionUserImpersonatePrivilege", 36, kNever},
};

// Must equal the LUID of the kAlways row above: it seeds the enabled set, so a process token
// starts with that privilege enabled.
constexpr DWORD kChangeNotify = 23;

// The result points into the constant table, so callers may keep it without owning it; null means
// no row has that name.
const Privilege* ByName(std::u16string_view name)
{
    for (const Privilege& privilege : kPrivileges)
        if (netmodel::SameName(privilege.name, std::u16string(name)))
            return &privilege;
    return nullptr;
}

const Privilege* ByLuid(const LUID& luid)
{
    // Table LUIDs have a zero high part. Without this test a LUID of low part 20 and high part 1
    // would pass for SeDebugPrivilege.
    if (luid.HighPart != 0)
        return nullptr;
    for (const Privilege& privilege : kPrivileges)
        if (privilege.luid == luid.LowPart)
            return &privilege;
    return nullptr;
}

// The calling thread's permitted capabilities.
bool CapabilityPermitted(int capability)
{
    // A pid of 0 asks about the calling thread, and version 3 of the interface fills two 32-bit
    // words per set, hence the array.
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    // The range test keeps the index below within the two words (numbers 0 to 63). A failing
    // capget counts as not permitted.
    if (capability < 0 || capability >= 32 * _LINUX_CAPABILITY_U32S_3 || syscall(SYS_capget, &header, data) != 0)
        return false;
    // Example: CAP_PERFMON is 38, so it is bit 6 of word 1 (38 / 32 = 1, 38 % 32 = 6).
    return data[capability / 32].permitted & (1u << (capability % 32));
}

// What the process token records: the privileges enabled in it.
struct ProcessPrivileges {
    // AdjustTokenPrivileges holds this from copying the set until storing it back, so two
    // adjustments at once cannot lose one another's changes.
    std::mutex mutex;
    std::set<DWORD> enabled {kChangeNotify};
};

ProcessPrivileges& Recorded()
{
    static ProcessPrivileges record;
    return record;
}

std::vector<BYTE> UserSidOf(HANDLE token)
{
    DWORD length = 0;
    // The call without a buffer is expected to fail and report the size needed; another error
    // means the token's user cannot be read, and the result is empty.
    GetTokenInformation(token, TokenUser, nullptr, 0, &length);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return {};
    std::vector<BYTE> buffer(length);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), length, &length))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(sid);
    // The SID lies inside the local buffer, so its bytes are copied out. As plain vectors two SIDs
    // can then be compared with ==.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

enum class TokenAccount { Invalid, Process, Other };

// Privileges are the process's: a token of the account the process runs
// as shares its record, another account's token holds SeChangeNotify only.
TokenAccount AccountOf(HANDLE token)
{
    const std::vector<BYTE> user = UserSidOf(token);
    if (user.empty()) {
        // Sets one error for whatever kept the user from being read, so that callers can return
        // FALSE on Invalid without setting their own.
        SetLastError(ERROR_INVALID_HANDLE);
        return TokenAccount::Invalid;
    }
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process))
        return TokenAccount::Invalid;
    const std::vector<BYTE> self = UserSidOf(process);
    CloseHandle(process);
    // If the process's own SID could not be read, self is empty and cannot equal the non-empty
    // user, so the token gets the narrower treatment of another account.
    return user == self ? TokenAccount::Process : TokenAccount::Other;
}

bool Holds(TokenAccount account, const Privilege& privilege)
{
    if (privilege.capability == kAlways)
        return true;
    // The account is tested first because capabilities describe this process and say nothing about
    // another account's token.
    return account == TokenAccount::Process && CapabilityPermitted(privilege.capability);
}

// The set is a parameter rather than read from the record, so AdjustTokenPrivileges can ask about
// its working copy while PrivilegeCheck asks about the record itself.
bool IsEnabled(TokenAccount account, const Privilege& privilege, const std::set<DWORD>& enabled)
{
    if (account == TokenAccount::Other)
        return privilege.capability == kAlways;
    return Holds(account, privilege) && enabled.count(privilege.luid) != 0;
}

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

} // namespace

const char16_t* PrivilegeName(std::u16string_view name)
{
    const Privilege* privilege = ByName(name);
    return privilege ? privilege->name : nullptr;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid)
{
    if (!name || !luid)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!IsKnownSystem(systemName))
        return Fail(kRpcServerUnavailable);
    const Privilege* privilege = ByName(name);
    if (!privilege)
        return Fail(ERROR_NO_SUCH_PRIVILEGE);
    *luid = LUID {privilege->luid, 0};
    return TRUE;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                           TOKEN_PRIVILEGES* previousState, DWORD* returnLength)
{
    if (!disableAllPrivileges && !newState)
        return Fail(ERROR_INVALID_PARAMETER);
    if (previousState && !returnLength)
        return Fail(ERROR_INVALID_PARAMETER);
    const TokenAccount account = AccountOf(token);
    if (account == TokenAccount::Invalid)
        return FALSE;

    ProcessPrivileges& record = Recorded();
    std::lock_guard guard(record.mutex);
    // Work out the change in full before anything is recorded, so a short
    // previous-state buffer leaves the token as it was.
    std::set<DWORD> enabled = record.enabled;
    std::vector<LUID_AND_ATTRIBUTES> changed;
    bool allAssigned = true;
    // Applies one entry to the working copy and notes the former state. Entries that already have
    // the wanted state are not noted, so previousState lists real changes alone.
    auto set = [&](const Privilege& privilege, bool enable) {
        const bool was = IsEnabled(account, privilege, enabled);
        if (was == enable)
            return;
        // Example: turning on a disabled SeDebugPrivilege notes LUID 20 with attributes 0, and
        // passing that entry back as newState turns it off again.
        changed.push_back({LUID {privilege.luid, 0}, was ? SE_PRIVILEGE_ENABLED : 0});
        if (enable)
            enabled.insert(privilege.luid);
        else
            enabled.erase(privilege.luid);
    };
    // newState is ignored here. SeChangeNotifyPrivilege is held too, so it is disabled with the
    // rest in a process token; for another account's token nothing changes and the call succeeds.
    if (disableAllPrivileges) {
        for (const Privilege& privilege : kPrivileges)
            if (account == TokenAccount::Process && Holds(account, privilege))
                set(privilege, false);
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES entry = newState->Privileges[i];
            // Refusing in the middle of the list is harmless to the record: earlier entries have
            // touched the working copy alone.
            if (entry.Attributes & SE_PRIVILEGE_REMOVED)
                return Fail(ERROR_INVALID_PARAMETER);
            const Privilege* privilege = ByLuid(entry.Luid);
            // Another account's token records nothing: its one privilege is
            // always enabled.
            if (!privilege || !Holds(account, *privilege) || account == TokenAccount::Other) {
                // An unknown LUID or a privilege not held clears allAssigned.
                // SeChangeNotifyPrivilege in another account's token is skipped as well but still
                // counts as assigned.
                allAssigned = allAssigned && privilege && Holds(account, *privilege);
                continue;
            }
            set(*privilege, entry.Attributes & SE_PRIVILEGE_ENABLED);
        }
    }
    if (previousState) {
        // Counted from the offset of the array, since the struct already declares one entry. With
        // 4-byte DWORD and LONG an entry takes 12 bytes, so two changes need 4 + 24 = 28 bytes and
        // no change needs 4.
        const DWORD needed =
            DWORD(offsetof(TOKEN_PRIVILEGES, Privileges) + sizeof(LUID_AND_ATTRIBUTES) * changed.size());
        *returnLength = needed;
        if (bufferLength < needed)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        previousState->PrivilegeCount = DWORD(changed.size());
        std::copy(changed.begin(), changed.end(), previousState->Privileges);
    }
    // The point of no return: each failing path has left by now, so the record changes completely
    // or not at all.
    record.enabled = std::move(enabled);
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

BOOL PrivilegeCheck(HANDLE token, PRIVILEGE_SET* requiredPrivileges, BOOL* result)
{
    if (!requiredPrivileges || !result)
        return Fail(ERROR_INVALID_PARAMETER);
    const TokenAccount account = AccountOf(token);
    if (account == TokenAccount::Invalid)
        return FALSE;
    ProcessPrivileges& record = Recorded();
    std::lock_guard guard(record.mutex);
    DWORD enabledCount = 0;
    for (DWORD i = 0; i < requiredPrivileges->PrivilegeCount; ++i) {
        // A reference into the caller's array, so that the mark below reaches the caller.
        LUID_AND_ATTRIBUTES& entry = requiredPrivileges->Privilege[i];
        const Privilege* privilege = ByLuid(entry.Luid);
        if (privilege && IsEnabled(account, *privilege, record.enabled)) {
            entry.Attributes |= SE_PRIVILEGE_USED_FOR_ACCESS;
            ++enabledCount;
        }
    }
    // Example: with two of three privileges enabled the result is false under
    // PRIVILEGE_SET_ALL_NECESSARY and true without it. An empty set gives true with the flag (0 ==
    // 0) and false without it.
    const bool all = requiredPrivileges->Control & PRIVILEGE_SET_ALL_NECESSARY;
    *result = all ? enabledCount == requiredPrivileges->PrivilegeCount : enabledCount > 0;
    return TRUE;
}

} // namespace win32
