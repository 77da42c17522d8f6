/*
 * Turns an account name into its binary SID, its domain and its kind. LookupAccountNameW checks
 * the arguments and hands the names to Resolve, which picks the source: the well-known table, the
 * accounts of a model server, or the users and groups of this system. SIDs stay text until one
 * account is chosen; only then is it converted and measured against the caller's buffers. Resolve
 * returns error codes, and the public function alone sets the last error.
 */
#include "win32/Accounts.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/NetworkModelState.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Sids.h"
#include "win32/Tokens.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

namespace {

struct Account {
    std::u16string sid; // as text
    std::u16string domain;
    SID_NAME_USE use;
};

struct WellKnownAccount {
    const char16_t* name;
    Account account;
};
const WellKnownAccount kWellKnown[] = {
    {u"Everyone", {u"S-1-1-0", u"", SidTypeWellKnownGroup}},
    {u"Administrators", {u"S-1-5-32-544", u"BUILTIN", SidTypeAlias}},
    {u"Users", {u"S-1-5-32-545", u"BUILTIN", SidTypeAlias}},
    {u"SYSTEM", {u"S-1-5-18", u"NT AUTHORITY", SidTypeWellKnownGroup}},
};

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

// On success size becomes the length without the NUL; on failure the domain is empty.
std::u16string ComputerName()
{
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::u16string(name, size) : std::u16string();
}

// Users come before groups, so a name that is both gives the user: uid 1000 becomes S-1-22-1-1000.
std::optional<Account> LocalAccount(const std::u16string& name)
{
    const std::string native = PathToNative(name);
    if (const auto user = FindAccount(native))
        return Account {u"S-1-22-1-" + PathFromNative(std::to_string(user->uid)), ComputerName(), SidTypeUser};
    if (const auto gid = FindGroup(native))
        return Account {u"S-1-22-2-" + PathFromNative(std::to_string(*gid)), ComputerName(), SidTypeAlias};
    return std::nullopt;
}

// Reads the shared model, so the caller holds ModelLock; the result is a copy that outlives the
// lock.
std::optional<Account> ServerAccount(const netmodel::Server& server, const std::u16string& name)
{
    for (const ModelAccount& account : server.accounts)
        if (netmodel::SameName(account.name, name))
            return Account {account.sid, account.domain.empty() ? server.name : account.domain, account.use};
    return std::nullopt;
}

// The account, or the error of the lookup.
DWORD Resolve(LPCWSTR systemName, std::u16string name, Account& found)
{
    std::u16string domain;
    // "BUILTIN\Users" splits into the domain "BUILTIN" and the name "Users".
    if (const size_t slash = name.find(u'\\'); slash != name.npos) {
        domain = name.substr(0, slash);
        name.erase(0, slash + 1);
    }
    std::optional<Account> account;
    bool local = false;
    {
        // Held only while the model is read; the server pointer is not used after this block.
        std::lock_guard guard(netmodel::ModelLock());
        netmodel::Model& model = netmodel::TheModel();
        const netmodel::Server* server = netmodel::FindServer(model, netmodel::Text(systemName));
        if (!server)
            return RPC_S_SERVER_UNAVAILABLE;
        local = server == &model.servers.front();
        if (!local)
            account = ServerAccount(*server, name);
    }
    // Replaces a server's account of the same name and comes before the local lookup, so a Linux
    // group "users" does not hide BUILTIN\Users.
    for (const WellKnownAccount& known : kWellKnown)
        if (netmodel::SameName(known.name, name))
            account = known.account;
    if (!account && local)
        account = LocalAccount(name);
    if (!account)
        return ERROR_NONE_MAPPED;
    // Checked last, because the domain is known only once the account is found.
    if (!domain.empty() && !netmodel::SameName(domain, account->domain))
        return ERROR_NONE_MAPPED;
    found = *account;
    return ERROR_SUCCESS;
}

} // namespace

BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, DWORD* sidSize, LPWSTR domainName,
                        DWORD* domainNameSize, SID_NAME_USE* use)
{
    // A null sid or domainName is allowed: that is how a caller asks for the sizes.
    if (!accountName || !sidSize || !domainNameSize || !use)
        return Fail(ERROR_INVALID_PARAMETER);
    Account account;
    if (const DWORD error = Resolve(systemName, accountName, account))
        return Fail(error);
    PSID binary = nullptr;
    if (!ConvertStringSidToSidW(account.sid.c_str(), &binary))
        return Fail(ERROR_NONE_MAPPED);
    const DWORD sidNeeded = GetLengthSid(binary);
    const DWORD domainNeeded = DWORD(account.domain.size() + 1);
    // All or nothing: if either buffer is too small, neither is written. "BUILTIN" needs 8
    // characters with its NUL and is reported as 7 on success.
    const bool fits = sid && *sidSize >= sidNeeded && domainName && *domainNameSize >= domainNeeded;
    if (fits) {
        std::memcpy(sid, binary, sidNeeded);
        std::memcpy(domainName, account.domain.c_str(), domainNeeded * sizeof(WCHAR));
        *use = account.use;
    }
    LocalFree(binary);
    *sidSize = sidNeeded;
    *domainNameSize = fits ? domainNeeded - 1 : domainNeeded;
    // Fail comes after LocalFree, so the error it sets is the one the caller sees.
    return fits ? TRUE : Fail(ERROR_INSUFFICIENT_BUFFER);
}

} // namespace win32
