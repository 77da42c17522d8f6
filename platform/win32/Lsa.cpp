/*
 * Keeps the logon rights and privileges of accounts, per server, behind LSA policy handles.
 * LsaOpenPolicy resolves the server, settles the access once and stores both in a PolicyObject.
 * The calls that add, remove and list rights then go through WithRights, which checks that handle,
 * loads the account's list under one lock and writes it back if it changed. This computer's lists
 * live in the registry, under a key for each SID; those of model servers live in memory and last
 * as long as the process.
 */
#include "win32/Lsa.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Heap.h"
#include "win32/NetworkModelState.h"
#include "win32/Privileges.h"
#include "win32/ProcessStatus.h"
#include "win32/Registry.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Sids.h"
#include "win32/Tokens.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

namespace {

constexpr char16_t kAccountsKey[] = u"SECURITY\\Policy\\Accounts\\";
constexpr char16_t kRightsValue[] = u"Rights";

constexpr const char16_t* kLogonRights[] = {
    u"SeInteractiveLogonRight",     u"SeNetworkLogonRight",           u"SeBatchLogonRight",
    u"SeServiceLogonRight",         u"SeRemoteInteractiveLogonRight", u"SeDenyInteractiveLogonRight",
    u"SeDenyNetworkLogonRight",     u"SeDenyBatchLogonRight",         u"SeDenyServiceLogonRight",
    u"SeDenyRemoteInteractiveLogonRight",
};

constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;

// What each generic right stands for on a policy object.
constexpr ACCESS_MASK kPolicyRead = POLICY_VIEW_AUDIT_INFORMATION | POLICY_GET_PRIVATE_INFORMATION | READ_CONTROL;
// READ_CONTROL belongs to all three generic masks. kChangingRights takes it out again, or opening
// a policy just to read it would need an administrator.
constexpr ACCESS_MASK kPolicyWrite = POLICY_TRUST_ADMIN | POLICY_CREATE_ACCOUNT | POLICY_CREATE_SECRET |
                                     POLICY_CREATE_PRIVILEGE | POLICY_SET_DEFAULT_QUOTA_LIMITS |
                                     POLICY_SET_AUDIT_REQUIREMENTS | POLICY_AUDIT_LOG_ADMIN | POLICY_SERVER_ADMIN |
                                     READ_CONTROL;
constexpr ACCESS_MASK kPolicyExecute = POLICY_VIEW_LOCAL_INFORMATION | POLICY_LOOKUP_NAMES | READ_CONTROL;
// The rights that change the policy: only administrators get them.
constexpr ACCESS_MASK kChangingRights = (kPolicyWrite & ~READ_CONTROL) | DELETE | WRITE_DAC | WRITE_OWNER;

using Rights = std::vector<std::u16string>;

// What LsaOpenPolicy decided, fixed for the life of the handle: later calls test granted and do
// not look at the caller's token again.
class PolicyObject : public HandleObject {
public:
    PolicyObject(std::u16string server, ACCESS_MASK granted) : server(std::move(server)), granted(granted) {}
    // LsaClose is the call that ends a policy handle; it removes it through RemoveHandle.
    bool ClosedByCloseHandle() const override { return false; }

    const std::u16string server; // upper case; empty: this computer
    const ACCESS_MASK granted;
};

struct RightsStore {
    // Held by WithRights from reading to writing back, for registry lists too, so that two changes
    // made in this process cannot overwrite each other.
    std::mutex mutex;
    // A model server's rights: by server, then by SID text.
    std::map<std::u16string, std::map<std::u16string, Rights>> remote;
};

RightsStore& Store()
{
    static RightsStore store;
    return store;
}

// Length counts bytes, not characters, and the text need not end in a NUL. The string must have
// passed IsValidLsaString.
std::u16string TextOf(const LSA_UNICODE_STRING& text)
{
    return std::u16string(text.Buffer, text.Length / 2);
}

// A null Buffer is accepted only with a length of 0, and an odd byte count is refused because it
// would split a character.
bool IsValidLsaString(const LSA_UNICODE_STRING& text)
{
    return text.Length % 2 == 0 && text.Length <= text.MaximumLength && (text.Buffer || text.Length == 0);
}

// Returns the spelling from the table or from PrivilegeName rather than the caller's. Stored lists
// thus hold one form of each name, and plain comparison finds duplicates. Null means that the name
// is no known right.
const char16_t* RightName(const std::u16string& name)
{
    for (const char16_t* right : kLogonRights)
        if (netmodel::SameName(right, name))
            return right;
    return PrivilegeName(name);
}

// The server a policy of systemName is kept for (empty: this computer).
std::optional<std::u16string> ServerOf(const std::u16string& systemName)
{
    // The lock covers the use of the server pointer as well as the search; the result is a string
    // of its own and outlives the lock.
    std::lock_guard guard(netmodel::ModelLock());
    const netmodel::Server* server = netmodel::FindServer(netmodel::TheModel(), systemName);
    if (!server)
        return std::nullopt;
    return netmodel::UpperName(server->name);
}

bool IsEnabledAdministrators(const SID_AND_ATTRIBUTES& group)
{
    static const BYTE kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    // A group kept in the token for denying only gives no power, so it does not count.
    const bool enabled = (group.Attributes & SE_GROUP_ENABLED) && !(group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
    // The lengths are compared first so that memcmp does not read beyond a shorter SID.
    return enabled && GetLengthSid(group.Sid) == sizeof kAdministrators &&
           std::memcmp(group.Sid, kAdministrators, sizeof kAdministrators) == 0;
}

// Whether the calling thread acts as an administrator.
bool CallerIsAdministrator()
{
    HANDLE token = nullptr;
    // The thread's token comes first so that an impersonating thread is judged by the identity it
    // has taken on; the process token is used when no thread token can be opened.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD length = 0;
    // This first call only asks for the size. If it leaves length at 0, the caller counts as no
    // administrator.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &length);
    std::vector<BYTE> buffer(length);
    const bool read = length != 0 && GetTokenInformation(token, TokenGroups, buffer.data(), length, &length);
    CloseHandle(token);
    if (!read)
        return false;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    return std::any_of(groups->Groups, groups->Groups + groups->GroupCount, IsEnabledAdministrators);
}

// Replaces the generic bits with policy rights and keeps the specific ones. GENERIC_EXECUTE, for
// example, becomes viewing local information, looking up names and READ_CONTROL: enough to list
// rights, but not to add them, which needs POLICY_CREATE_ACCOUNT too.
ACCESS_MASK MapGeneric(ACCESS_MASK access, bool administrator)
{
    ACCESS_MASK mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if (access & GENERIC_READ)
        mapped |= kPolicyRead;
    if (access & GENERIC_WRITE)
        mapped |= kPolicyWrite;
    if (access & GENERIC_EXECUTE)
        mapped |= kPolicyExecute;
    if (access & GENERIC_ALL)
        mapped |= POLICY_ALL_ACCESS;
    // Depends on the caller, unlike the other bits: someone who is no administrator gets only
    // rights that LsaOpenPolicy will not refuse, so asking for the maximum still succeeds.
    if (access & MAXIMUM_ALLOWED)
        mapped |= administrator ? POLICY_ALL_ACCESS : (kPolicyRead | kPolicyExecute | POLICY_NOTIFICATION);
    return mapped;
}

// Null for an unknown handle and for one of another kind. The shared pointer keeps the object
// alive during a call even if another thread closes the handle.
std::shared_ptr<PolicyObject> PolicyOf(LSA_HANDLE policy)
{
    return std::dynamic_pointer_cast<PolicyObject>(LookupHandle(policy));
}

// Gives the text form that serves as the account's key in both stores; nothing for a null or
// malformed SID. The converted string is copied before LocalFree releases it.
std::optional<std::u16string> SidText(PSID sid)
{
    if (!sid || !IsValidSid(sid))
        return std::nullopt;
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return std::nullopt;
    std::u16string result(text);
    LocalFree(text);
    return result;
}

// Registry errors without a status of their own here become STATUS_UNSUCCESSFUL.
NTSTATUS StatusOfRegistry(LSTATUS error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return STATUS_SUCCESS;
    case ERROR_ACCESS_DENIED:
        return STATUS_ACCESS_DENIED;
    case ERROR_BADDB:
        return STATUS_INTERNAL_DB_CORRUPTION;
    case ERROR_NOT_ENOUGH_MEMORY:
        return NTSTATUS(STATUS_NO_MEMORY);
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

// The rights as the hive holds them: a REG_MULTI_SZ that another program
// may have written, so every length is checked and names that are no right
// are passed over.
NTSTATUS ReadLocalRights(const std::u16string& sid, Rights& rights)
{
    rights.clear();
    HKEY key = nullptr;
    const std::u16string path = kAccountsKey + sid;
    LSTATUS error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    // An account without a key simply has no rights; that is no error.
    if (error == ERROR_FILE_NOT_FOUND)
        return STATUS_SUCCESS;
    if (error != ERROR_SUCCESS)
        return StatusOfRegistry(error);
    DWORD type = 0;
    DWORD size = 0;
    // Asks for the size and type first, then for the data. If the value grows between the two
    // calls, the second one fails and that error is reported.
    error = RegQueryValueExW(key, kRightsValue, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (error == ERROR_SUCCESS && size != 0)
        error = RegQueryValueExW(key, kRightsValue, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    // A missing value, or one of another type, is read as an empty list.
    if (error == ERROR_FILE_NOT_FOUND || (error == ERROR_SUCCESS && type != REG_MULTI_SZ))
        return STATUS_SUCCESS;
    if (error != ERROR_SUCCESS)
        return StatusOfRegistry(error);
    // Halving the byte count drops an odd last byte, and the smaller of the two sizes keeps the
    // copy inside data.
    std::u16string chars(std::min<size_t>(size, data.size()) / 2, u'\0');
    std::memcpy(chars.data(), data.data(), chars.size() * 2);
    size_t at = 0;
    while (at < chars.size()) {
        size_t end = chars.find(u'\0', at);
        // A last name without its NUL runs to the end of the data; at then lands past the end and
        // the loop stops.
        if (end == chars.npos)
            end = chars.size();
        const char16_t* name = RightName(chars.substr(at, end - at));
        if (name && std::find(rights.begin(), rights.end(), name) == rights.end())
            rights.push_back(name);
        at = end + 1;
    }
    return STATUS_SUCCESS;
}

NTSTATUS WriteLocalRights(const std::u16string& sid, const Rights& rights)
{
    const std::u16string path = kAccountsKey + sid;
    // An empty list is stored as no key at all, which ReadLocalRights reads back as empty. A key
    // that is already gone counts as done.
    if (rights.empty()) {
        const LSTATUS error = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        return error == ERROR_FILE_NOT_FOUND ? STATUS_SUCCESS : StatusOfRegistry(error);
    }
    // Each name gets its NUL and the list one more. SeBatchLogonRight alone makes 17 + 1 + 1 = 19
    // characters, written as 38 bytes.
    std::u16string chars;
    for (const std::u16string& right : rights)
        chars += right + u'\0';
    chars += u'\0';
    HKEY key = nullptr;
    LSTATUS error =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return StatusOfRegistry(error);
    error = RegSetValueExW(key, kRightsValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(chars.data()),
                           DWORD(chars.size() * 2));
    RegCloseKey(key);
    return StatusOfRegistry(error);
}

// Expects the caller to hold the store's mutex and must not take it itself, since std::mutex
// cannot be locked twice by one thread.
NTSTATUS ReadRights(const PolicyObject& policy, const std::u16string& sid, Rights& rights)
{
    if (policy.server.empty())
        return ReadLocalRights(sid, rights);
    const auto& accounts = Store().remote[policy.server];
    const auto found = accounts.find(sid);
    rights = found == accounts.end() ? Rights() : found->second;
    return STATUS_SUCCESS;
}

NTSTATUS WriteRights(const PolicyObject& policy, const std::u16string& sid, const Rights& rights)
{
    if (policy.server.empty())
        return WriteLocalRights(sid, rights);
    auto& accounts = Store().remote[policy.server];
    // An account without rights is erased, so being absent and having an empty list stay the same
    // thing, as in the registry.
    if (rights.empty())
        accounts.erase(sid);
    else
        accounts[sid] = rights;
    return STATUS_SUCCESS;
}

// The names of a caller's array, as Windows spells them.
NTSTATUS NamesOf(const LSA_UNICODE_STRING* userRights, ULONG count, Rights& names)
{
    if (!userRights || count == 0)
        return STATUS_INVALID_PARAMETER;
    // One bad or unknown name fails the whole call. The callers do this before WithRights, so no
    // part of the list has been applied by then.
    for (ULONG i = 0; i < count; ++i) {
        if (!IsValidLsaString(userRights[i]))
            return STATUS_INVALID_PARAMETER;
        const char16_t* name = RightName(TextOf(userRights[i]));
        if (!name)
            return STATUS_NO_SUCH_PRIVILEGE;
        names.push_back(name);
    }
    return STATUS_SUCCESS;
}

// Checks the handle, its access and the SID, then hands the account's
// rights to use; what use leaves is written back when it differs.
template <class Use>
NTSTATUS WithRights(LSA_HANDLE handle, ACCESS_MASK needed, PSID accountSid, Use use)
{
    const std::shared_ptr<PolicyObject> policy = PolicyOf(handle);
    if (!policy)
        return STATUS_INVALID_HANDLE;
    // Every needed right must be present, not just one of them.
    if ((policy->granted & needed) != needed)
        return STATUS_ACCESS_DENIED;
    const std::optional<std::u16string> sid = SidText(accountSid);
    if (!sid)
        return STATUS_INVALID_PARAMETER;
    RightsStore& store = Store();
    std::lock_guard guard(store.mutex);
    Rights rights;
    if (const NTSTATUS status = ReadRights(*policy, *sid, rights); status != STATUS_SUCCESS)
        return status;
    // use works on a copy: if it fails, the stored list stays as it was. If the copy comes back
    // equal, as when adding a right already held, nothing is written.
    Rights changed = rights;
    if (const NTSTATUS status = use(changed); status != STATUS_SUCCESS)
        return status;
    return changed == rights ? STATUS_SUCCESS : WriteRights(*policy, *sid, changed);
}

} // namespace

bool IsKnownSystem(LPCWSTR systemName)
{
    return ServerOf(systemName ? std::u16string(systemName) : std::u16string()).has_value();
}

NTSTATUS LsaOpenPolicy(LSA_UNICODE_STRING* systemName, LSA_OBJECT_ATTRIBUTES* objectAttributes,
                       ACCESS_MASK desiredAccess, LSA_HANDLE* policy)
{
    // objectAttributes must be given, but nothing in it is read.
    if (!policy || !objectAttributes || (systemName && !IsValidLsaString(*systemName)))
        return STATUS_INVALID_PARAMETER;
    *policy = nullptr;
    const std::optional<std::u16string> server = ServerOf(systemName ? TextOf(*systemName) : std::u16string());
    if (!server)
        return RPC_NT_SERVER_UNAVAILABLE;
    const bool administrator = CallerIsAdministrator();
    const ACCESS_MASK granted = MapGeneric(desiredAccess, administrator);
    // Tested after the mapping, so GENERIC_WRITE and GENERIC_ALL are caught as well as the
    // specific rights. Without administrator rights the open fails as a whole rather than granting
    // less.
    if ((granted & kChangingRights) && !administrator)
        return STATUS_ACCESS_DENIED;
    *policy = RegisterHandle(std::make_shared<PolicyObject>(*server, granted));
    return STATUS_SUCCESS;
}

NTSTATUS LsaClose(LSA_HANDLE policy)
{
    // The kind is checked first so that a handle to some other object is not removed by mistake.
    if (!PolicyOf(policy) || !RemoveHandle(policy))
        return STATUS_INVALID_HANDLE;
    return STATUS_SUCCESS;
}

NTSTATUS LsaAddAccountRights(LSA_HANDLE policy, PSID accountSid, LSA_UNICODE_STRING* userRights, ULONG countOfRights)
{
    Rights names;
    // A bad handle is reported in preference to bad names, although the names are examined first.
    if (const NTSTATUS status = NamesOf(userRights, countOfRights, names); status != STATUS_SUCCESS)
        return PolicyOf(policy) ? status : STATUS_INVALID_HANDLE;
    return WithRights(policy, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, accountSid, [&](Rights& rights) {
        // Each name is looked for in the growing list, so one given twice by the caller is added
        // once.
        for (const std::u16string& name : names)
            if (std::find(rights.begin(), rights.end(), name) == rights.end())
                rights.push_back(name);
        return STATUS_SUCCESS;
    });
}

NTSTATUS LsaRemoveAccountRights(LSA_HANDLE policy, PSID accountSid, BOOLEAN allRights,
                                LSA_UNICODE_STRING* userRights, ULONG countOfRights)
{
    Rights names;
    // With allRights the array is not looked at and may be null; names then stays empty and the
    // erase loop below does nothing.
    if (!allRights) {
        if (const NTSTATUS status = NamesOf(userRights, countOfRights, names); status != STATUS_SUCCESS)
            return PolicyOf(policy) ? status : STATUS_INVALID_HANDLE;
    }
    return WithRights(policy, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, accountSid, [&](Rights& rights) {
        // An account without rights counts as not existing. Naming a right that the account lacks
        // is no error as long as it has another.
        if (rights.empty())
            return STATUS_OBJECT_NAME_NOT_FOUND;
        if (allRights)
            rights.clear();
        for (const std::u16string& name : names)
            rights.erase(std::remove(rights.begin(), rights.end(), name), rights.end());
        return STATUS_SUCCESS;
    });
}

NTSTATUS LsaEnumerateAccountRights(LSA_HANDLE handle, PSID accountSid, LSA_UNICODE_STRING** userRights,
                                   ULONG* countOfRights)
{
    if (!userRights || !countOfRights)
        return STATUS_INVALID_PARAMETER;
    *userRights = nullptr;
    *countOfRights = 0;
    Rights rights;
    // Copies the list out under the lock; allocating and filling the result happens after it is
    // released.
    const NTSTATUS status = WithRights(handle, POLICY_LOOKUP_NAMES, accountSid, [&](Rights& held) {
        rights = held;
        return STATUS_SUCCESS;
    });
    if (status != STATUS_SUCCESS)
        return status;
    if (rights.empty())
        return STATUS_OBJECT_NAME_NOT_FOUND;

    // Everything goes into one block, the array first and the texts behind it, so the caller has a
    // single pointer to free.
    size_t bytes = sizeof(LSA_UNICODE_STRING) * rights.size();
    for (const std::u16string& right : rights)
        bytes += (right.size() + 1) * 2;
    auto* block = static_cast<BYTE*>(AllocateLsaMemory(bytes));
    if (!block)
        return NTSTATUS(STATUS_NO_MEMORY);
    auto* strings = reinterpret_cast<LSA_UNICODE_STRING*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + sizeof(LSA_UNICODE_STRING) * rights.size());
    for (size_t i = 0; i < rights.size(); ++i) {
        std::copy(rights[i].begin(), rights[i].end(), text);
        text[rights[i].size()] = u'\0';
        // The lengths are in bytes, and only the second counts the NUL: SeBatchLogonRight has 34
        // and 36.
        strings[i] = {uint16_t(rights[i].size() * 2), uint16_t(rights[i].size() * 2 + 2), text};
        text += rights[i].size() + 1;
    }
    *userRights = strings;
    *countOfRights = ULONG(rights.size());
    return STATUS_SUCCESS;
}

// Searches a table of the statuses used here; any other status gives ERROR_MR_MID_NOT_FOUND.
ULONG LsaNtStatusToWinError(NTSTATUS status)
{
    static constexpr struct {
        NTSTATUS status;
        ULONG error;
    } kErrors[] = {
        {STATUS_SUCCESS, ERROR_SUCCESS},
        {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
        {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {NTSTATUS(STATUS_NO_MEMORY), ERROR_NOT_ENOUGH_MEMORY},
        {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {STATUS_NO_SUCH_PRIVILEGE, ERROR_NO_SUCH_PRIVILEGE},
        {STATUS_INTERNAL_DB_CORRUPTION, ERROR_INTERNAL_DB_CORRUPTION},
        {RPC_NT_SERVER_UNAVAILABLE, kRpcServerUnavailable},
    };
    for (const auto& entry : kErrors)
        if (entry.status == status)
            return entry.error;
    return ERROR_MR_MID_NOT_FOUND;
}

} // namespace win32
