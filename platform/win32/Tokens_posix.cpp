/*
 * Builds tokens from account facts and hands them out as handles. Logon, process and thread calls
 * all end in a TokenData, which is filled once by TokenOf and then shared read-only between
 * handles and impersonating threads. A logon looks the account up in the installed database, has
 * PAM judge the password and only then registers a token. Impersonation stores a token's data in a
 * thread-local pointer that OpenThreadToken and ImpersonatedUserName read back. The database
 * pointer and the PAM folder live in one state object behind a mutex, while the thread-local
 * pointer needs no lock.
 */
#include "win32/Tokens.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/ProcessStatus.h"
#include "win32/SecureMemory.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace win32 {

namespace {

// This value is only compared, never dereferenced or looked up as a registered handle.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(intptr_t(-2));

using SidBytes = std::vector<BYTE>;

// Lays out a binary SID: revision, count of sub-authorities, a six-byte big-endian authority, then
// four bytes for each sub-authority. Only the last authority byte is set, which is enough for
// values up to 255. MakeSid(22, {1, 1000}) gives S-1-22-1-1000 in 8 + 2 * 4 = 16 bytes.
SidBytes MakeSid(BYTE authority, std::initializer_list<DWORD> subs)
{
    SidBytes sid(8 + 4 * subs.size());
    sid[0] = SID_REVISION;
    sid[1] = BYTE(subs.size());
    sid[7] = authority;
    size_t at = 8;
    for (DWORD sub : subs) {
        std::memcpy(sid.data() + at, &sub, 4);
        at += 4;
    }
    return sid;
}

struct TokenGroup {
    SidBytes sid;
    DWORD attributes;
};

// Must not change once TokenOf has returned it, because several handles and threads may read the
// same instance without a lock.
struct TokenData {
    std::u16string userName;
    SidBytes userSid;
    std::vector<TokenGroup> groups;
};

// Ties the shared data to a handle. Each open registers a new object, but opens of the same thread
// token point to the same data.
class TokenObject : public HandleObject {
public:
    explicit TokenObject(std::shared_ptr<const TokenData> data) : data(std::move(data)) {}
    const std::shared_ptr<const TokenData> data;
};

// The three flags add up to 7: the group is in force and cannot be switched off.
constexpr DWORD kEnabledGroup = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

// Members of these groups may become root, as members of Administrators
// may elevate: their token lists Administrators for deny only, as a filtered
// token does.
bool IsElevatingGroup(const std::string& name)
{
    return name == "sudo" || name == "wheel" || name == "admin";
}

// Derives the whole token from the account alone, so equal facts give equal tokens. User SIDs use
// sub-authority 1 and group SIDs 2, which keeps uid 1000 and gid 1000 apart.
std::shared_ptr<const TokenData> TokenOf(const AccountFacts& account)
{
    auto data = std::make_shared<TokenData>();
    data->userName = PathFromNative(account.name);
    data->userSid = MakeSid(22, {1, account.uid});
    bool elevating = false;
    for (const auto& [gid, name] : account.groups) {
        data->groups.push_back({MakeSid(22, {2, gid}), kEnabledGroup});
        elevating = elevating || IsElevatingGroup(name);
    }
    data->groups.push_back({MakeSid(1, {0}), kEnabledGroup});      // Everyone
    data->groups.push_back({MakeSid(5, {32, 545}), kEnabledGroup}); // Users
    // Only uid 0 holds Administrators as an enabled group. A member of an elevating group gets it
    // for deny only, so it can match a deny entry but grants nothing; other accounts do not list
    // it at all.
    if (account.uid == 0)
        data->groups.push_back({MakeSid(5, {32, 544}), kEnabledGroup});
    else if (elevating)
        data->groups.push_back({MakeSid(5, {32, 544}), SE_GROUP_USE_FOR_DENY_ONLY});
    return data;
}

class SystemAccounts : public AccountDatabase {
public:
    std::optional<AccountFacts> byName(std::string_view name) override
    {
        // The view need not end in a NUL, so the C call gets a temporary string, which lives until
        // the call returns.
        return Lookup([&](passwd* entry, char* buffer, size_t size, passwd** found) {
            return getpwnam_r(std::string(name).c_str(), entry, buffer, size, found);
        });
    }
    std::optional<AccountFacts> byUid(uint32_t uid) override
    {
        return Lookup([&](passwd* entry, char* buffer, size_t size, passwd** found) {
            return getpwuid_r(uid, entry, buffer, size, found);
        });
    }
    std::optional<uint32_t> groupByName(std::string_view name) override
    {
        std::vector<char> scratch(16384);
        group entry {};
        group* found = nullptr;
        // A failed lookup and an unknown group both come back as no value.
        if (getgrnam_r(std::string(name).c_str(), &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
            return std::nullopt;
        return found->gr_gid;
    }

private:
    // Shared by both passwd lookups; find is the reentrant libc call to make. The strings in the
    // entry point into scratch, so they are copied into AccountFacts before it goes away.
    template <class Find>
    static std::optional<AccountFacts> Lookup(Find find)
    {
        std::vector<char> scratch(16384);
        passwd entry {};
        passwd* found = nullptr;
        if (find(&entry, scratch.data(), scratch.size(), &found) != 0 || !found)
            return std::nullopt;
        AccountFacts facts {found->pw_name, found->pw_uid, found->pw_gid, {}};
        int count = 64;
        std::vector<gid_t> gids(static_cast<size_t>(count));
        // getgrouplist takes the capacity in count and leaves the number of groups there,
        // returning -1 if they did not fit. With 70 groups the first call fails and sets count to
        // 70, and the second fills the enlarged array. If that fails as well, the account is
        // returned with no groups.
        if (getgrouplist(found->pw_name, found->pw_gid, gids.data(), &count) < 0) {
            gids.resize(size_t(count));
            if (getgrouplist(found->pw_name, found->pw_gid, gids.data(), &count) < 0)
                count = 0;
        }
        gids.resize(size_t(std::max(count, 0)));
        for (gid_t gid : gids) {
            group groupEntry {};
            group* groupFound = nullptr;
            std::vector<char> groupScratch(16384);
            std::string name;
            // A gid without a group entry stays in the list with an empty name, so the token still
            // carries its SID.
            if (getgrgid_r(gid, &groupEntry, groupScratch.data(), groupScratch.size(), &groupFound) == 0 && groupFound)
                name = groupFound->gr_name;
            facts.groups.emplace_back(gid, name);
        }
        return facts;
    }
};

struct TokenState {
    std::mutex mutex;
    SystemAccounts system;
    // Points into this same object, so a TokenState must stay where it was built; the mutex member
    // already rules out copying it.
    AccountDatabase* accounts = &system;
    std::string pamFolder;
};

TokenState& State()
{
    // Built on first use, and the language makes that initialisation thread-safe, so callers need
    // no set-up step.
    static TokenState state;
    return state;
}

// Null means that the thread does not impersonate. It shares ownership of the data, so the
// identity does not depend on the token object it came from.
thread_local std::shared_ptr<const TokenData> threadToken;

// Builds a fresh token for the effective uid at each call and ignores any impersonation by the
// thread.
std::shared_ptr<const TokenData> ProcessToken()
{
    TokenState& state = State();
    std::lock_guard guard(state.mutex);
    std::optional<AccountFacts> account = state.accounts->byUid(geteuid());
    // A uid without an account still gets a token: its number serves as the name, and the
    // effective gid is its only own group. The empty group name matches no elevating group.
    if (!account)
        account = AccountFacts {std::to_string(geteuid()), geteuid(), getegid(), {{getegid(), ""}}};
    return TokenOf(*account);
}

bool IsLocalDomain(std::u16string_view domain)
{
    if (domain.empty() || domain == u".")
        return true;
    WCHAR name[256];
    DWORD size = 256;
    if (!GetComputerNameW(name, &size))
        return false;
    const std::u16string_view computer(name, size);
    return computer.size() == domain.size() &&
           std::equal(computer.begin(), computer.end(), domain.begin(), [](char16_t a, char16_t b) {
               // Folds ASCII letters only, so "MyHost" matches "MYHOST" while letters outside A to
               // Z must be identical.
               auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
               return lower(a) == lower(b);
           });
}

// Answers every password prompt with the password; PAM frees the copies.
int Converse(int count, const pam_message** messages, pam_response** responses, void* password)
{
    // PAM releases this array with free, so it must come from the malloc family. Zeroing leaves a
    // null answer for messages that are not prompts, such as information or error texts.
    auto* answers = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF || messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
            answers[i].resp = strdup(static_cast<const char*>(password));
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// Runs one complete PAM transaction. The conversation keeps a bare pointer into password, which is
// valid because the handle is ended before this returns.
bool PamAccepts(const std::string& user, const std::string& password)
{
    std::string folder;
    {
        TokenState& state = State();
        // The folder is copied out so that the mutex is not held while PAM runs, which can take
        // long.
        std::lock_guard guard(state.mutex);
        folder = state.pamFolder;
    }
    const pam_conv conversation {Converse, const_cast<char*>(password.c_str())};
    pam_handle_t* handle = nullptr;
    const int started = folder.empty()
                            ? pam_start("ringsift", user.c_str(), &conversation, &handle)
                            : pam_start_confdir("ringsift", user.c_str(), &conversation, folder.c_str(), &handle);
    if (started != PAM_SUCCESS)
        return false;
    int result = pam_authenticate(handle, PAM_SILENT);
    // A correct password is not enough: this step lets PAM refuse an account that is expired or
    // barred from access.
    if (result == PAM_SUCCESS)
        result = pam_acct_mgmt(handle, PAM_SILENT);
    // PAM modules receive the last result in their clean-up, so it is passed on here.
    pam_end(handle, result);
    return result == PAM_SUCCESS;
}

void Wipe(std::string& secret)
{
    // Unlike a plain memset on a string about to die, this call may not be optimised away.
    SecureZeroMemory(secret.data(), secret.size());
}

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

} // namespace

HANDLE GetCurrentThread()
{
    return kCurrentThread;
}

BOOL LogonUserW(LPCWSTR userName, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD logonProvider,
                HANDLE* token)
{
    // Once these pointers are accepted, the output is cleared first, so every later failure leaves
    // a null handle behind.
    if (!userName || !token)
        return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    if (logonProvider != LOGON32_PROVIDER_DEFAULT && logonProvider != LOGON32_PROVIDER_WINNT50)
        return Fail(ERROR_INVALID_PARAMETER);
    // Handled before the account checks, since the domain and password are not looked at here and
    // the user name only has to be non-null.
    if (logonType == LOGON32_LOGON_NEW_CREDENTIALS) {
        *token = RegisterHandle(std::make_shared<TokenObject>(ProcessToken()));
        return TRUE;
    }
    if (logonType < LOGON32_LOGON_INTERACTIVE || logonType > LOGON32_LOGON_NETWORK_CLEARTEXT)
        return Fail(ERROR_INVALID_PARAMETER);

    std::u16string_view user(userName);
    std::u16string_view userDomain = domain ? std::u16string_view(domain) : std::u16string_view();
    // The name is split only when no domain was given. "anna@." becomes user "anna" and domain
    // ".", but with an explicit domain the whole text stays the account name.
    if (const size_t at = user.find(u'@'); at != user.npos && userDomain.empty()) {
        userDomain = user.substr(at + 1);
        user = user.substr(0, at);
    }
    if (user.empty() || !IsLocalDomain(userDomain))
        return Fail(ERROR_LOGON_FAILURE);
    // An unknown account ends with the same error as a wrong password, so the caller cannot tell
    // them apart by the code.
    const std::optional<AccountFacts> account = FindAccount(PathToNative(user));
    if (!account)
        return Fail(ERROR_LOGON_FAILURE);
    std::string secret = password ? PathToNative(password) : std::string();
    const bool accepted = PamAccepts(account->name, secret);
    // Wiped before the result is examined, so both outcomes clear the string.
    Wipe(secret);
    if (!accepted)
        return Fail(ERROR_LOGON_FAILURE);
    *token = RegisterHandle(std::make_shared<TokenObject>(TokenOf(*account)));
    return TRUE;
}

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token)
{
    (void)desiredAccess;
    if (!token)
        return Fail(ERROR_INVALID_PARAMETER);
    if (process != GetCurrentProcess() && process != kCurrentThread)
        return Fail(ERROR_INVALID_HANDLE);
    *token = RegisterHandle(std::make_shared<TokenObject>(ProcessToken()));
    return TRUE;
}

BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token)
{
    (void)desiredAccess;
    (void)openAsSelf;
    if (!token)
        return Fail(ERROR_INVALID_PARAMETER);
    if (thread != kCurrentThread)
        return Fail(ERROR_INVALID_HANDLE);
    // There is no fallback to the process token; a caller that wants one calls OpenProcessToken
    // after this error.
    if (!threadToken)
        return Fail(ERROR_NO_TOKEN);
    *token = RegisterHandle(std::make_shared<TokenObject>(threadToken));
    return TRUE;
}

// Works in two passes: the first collects the SIDs and adds up the size, the second writes. The
// usual use is one call with no buffer to learn the size and a second with a buffer that large.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength)
{
    if (!returnLength)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::shared_ptr<TokenObject> object = LookupHandleAs<TokenObject>(token);
    if (!object)
        return FALSE;
    const TokenData& data = *object->data;

    std::vector<std::pair<const SidBytes*, DWORD>> entries;
    size_t header = 0;
    if (infoClass == TokenUser) {
        entries.emplace_back(&data.userSid, 0);
        header = sizeof(TOKEN_USER);
    } else if (infoClass == TokenGroups) {
        for (const TokenGroup& group : data.groups)
            entries.emplace_back(&group.sid, group.attributes);
        // On a 64-bit build, one own group plus Everyone and Users takes 8 + 3 * 16 = 56 bytes of
        // header. Their SIDs add 16 + 12 + 16, so 100 bytes are needed.
        header = offsetof(TOKEN_GROUPS, Groups) + sizeof(SID_AND_ATTRIBUTES) * std::max<size_t>(entries.size(), 1);
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    size_t needed = header;
    for (const auto& entry : entries)
        needed += entry.first->size();
    *returnLength = DWORD(needed);
    if (!information || length < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);

    auto* out = static_cast<BYTE*>(information);
    SID_AND_ATTRIBUTES* slots = nullptr;
    if (infoClass == TokenUser) {
        slots = &static_cast<TOKEN_USER*>(information)->User;
    } else {
        auto* groups = static_cast<TOKEN_GROUPS*>(information);
        groups->GroupCount = DWORD(entries.size());
        slots = groups->Groups;
    }
    // The SIDs are packed behind the header and the slots point at them. The pointers are
    // absolute, so a byte copy of the buffer would still refer to the original.
    BYTE* sids = out + header;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(sids, entries[i].first->data(), entries[i].first->size());
        slots[i].Sid = sids;
        slots[i].Attributes = entries[i].second;
        sids += entries[i].first->size();
    }
    return TRUE;
}

BOOL ImpersonateLoggedOnUser(HANDLE token)
{
    const std::shared_ptr<TokenObject> object = LookupHandleAs<TokenObject>(token);
    if (!object)
        return FALSE;
    // Replaces any earlier impersonation without stacking, so one RevertToSelf ends it. A bad
    // handle has already returned, leaving the current identity as it was.
    threadToken = object->data;
    return TRUE;
}

BOOL RevertToSelf()
{
    threadToken.reset();
    return TRUE;
}

std::optional<std::u16string> ImpersonatedUserName()
{
    if (!threadToken)
        return std::nullopt;
    return threadToken->userName;
}

AccountDatabase* SetAccountDatabase(AccountDatabase* database)
{
    TokenState& state = State();
    std::lock_guard guard(state.mutex);
    // The system database is reported as null, so passing the returned value back in restores the
    // former state in either case.
    AccountDatabase* previous = state.accounts == &state.system ? nullptr : state.accounts;
    state.accounts = database ? database : &state.system;
    return previous;
}

// The mutex is held for the whole lookup, so a replaced database is no longer in use through this
// layer once SetAccountDatabase returns. For the same reason a database must not call back into
// these functions: the mutex is not recursive.
std::optional<AccountFacts> FindAccount(std::string_view name)
{
    TokenState& state = State();
    std::lock_guard guard(state.mutex);
    return state.accounts->byName(name);
}

std::optional<uint32_t> FindGroup(std::string_view name)
{
    TokenState& state = State();
    std::lock_guard guard(state.mutex);
    return state.accounts->groupByName(name);
}

// A logon that has already copied the folder finishes with the old one.
void SetPamConfigFolder(std::string folder)
{
    TokenState& state = State();
    std::lock_guard guard(state.mutex);
    state.pamFolder = std::move(folder);
}

} // namespace win32
