// Logon, access tokens and impersonation.
//
// Tokens are modelled: a token names a user and the groups Windows would
// give them (their own groups as S-1-22-2-gid, Everyone, Users and
// Administrators). Impersonation changes what this layer answers for the
// calling thread only; the thread keeps the process's uid and rights.
// Passwords are checked by PAM, never by this layer.
#pragma once

#include "win32/Security.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

constexpr DWORD ERROR_NO_IMPERSONATION_TOKEN = 1309;
constexpr DWORD ERROR_LOGON_FAILURE = 1326;
constexpr DWORD ERROR_BAD_TOKEN_TYPE = 1349;

constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

constexpr DWORD LOGON32_LOGON_INTERACTIVE = 2;
constexpr DWORD LOGON32_LOGON_NETWORK = 3;
constexpr DWORD LOGON32_LOGON_BATCH = 4;
constexpr DWORD LOGON32_LOGON_SERVICE = 5;
constexpr DWORD LOGON32_LOGON_NETWORK_CLEARTEXT = 8;
constexpr DWORD LOGON32_LOGON_NEW_CREDENTIALS = 9;
constexpr DWORD LOGON32_PROVIDER_DEFAULT = 0;
constexpr DWORD LOGON32_PROVIDER_WINNT50 = 3;

constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;

enum TOKEN_INFORMATION_CLASS : int {
    TokenUser = 1,
    TokenGroups = 2,
};

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};

// GroupCount entries follow in place of the one; the SIDs they point to lie
// in the same buffer, after the array.
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};

struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};

// The pseudo handle that names the calling thread.
HANDLE GetCurrentThread();

// Checks the password with PAM (service "ringsift"; PAM falls back to
// "other") for the local account userName, which may be "user@domain".
// The domain must be this computer, "." or absent. The new-credentials
// logon checks nothing and keeps the caller's identity, as on Windows.
// Any failure is ERROR_LOGON_FAILURE.
BOOL LogonUserW(LPCWSTR userName, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD logonProvider,
                HANDLE* token);

// Only GetCurrentProcess() and GetCurrentThread() can be opened.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
// ERROR_NO_TOKEN when the thread does not impersonate.
BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token);

// TokenUser and TokenGroups. *returnLength always receives the size needed;
// a smaller buffer gives ERROR_INSUFFICIENT_BUFFER.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength);

BOOL ImpersonateLoggedOnUser(HANDLE token);
// Ends the calling thread's impersonation; succeeds also without one.
BOOL RevertToSelf();

// The user the calling thread impersonates, if it does.
std::optional<std::u16string> ImpersonatedUserName();

// Where tokens learn their accounts; tests install a scripted database.
struct AccountFacts {
    std::string name;
    uint32_t uid = 0;
    uint32_t gid = 0;
    std::vector<std::pair<uint32_t, std::string>> groups; // gid and name, the primary one among them
};

class AccountDatabase {
public:
    virtual ~AccountDatabase() = default;
    virtual std::optional<AccountFacts> byName(std::string_view name) = 0;
    virtual std::optional<AccountFacts> byUid(uint32_t uid) = 0;
    // A group's id.
    virtual std::optional<uint32_t> groupByName(std::string_view name) = 0;
};

// Installs the database (null restores the system's) and returns the
// previous one. Not owned.
AccountDatabase* SetAccountDatabase(AccountDatabase* database);

// Asks the installed database.
std::optional<AccountFacts> FindAccount(std::string_view name);
std::optional<uint32_t> FindGroup(std::string_view name);

// A private PAM configuration folder (pam_start_confdir) instead of the
// system's; empty restores the system's.
void SetPamConfigFolder(std::string folder);

} // namespace win32
