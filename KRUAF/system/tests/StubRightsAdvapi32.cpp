// An Advapi32.dll whose LookupAccountNameW knows fixed accounts and records
// the system each lookup asked; GetUserNameW is this system's.
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Sids.h"

#include <cstring>
#include <string>

using namespace win32;

namespace {

// The key is system plus name: "ann" has a different SID and domain on LOGGER1 than on this
// computer.
struct Account {
    const char16_t* system; // "" for this computer
    const char16_t* name;
    const char16_t* sid;
    const char16_t* domain;
};

// "ann"'s domain is longer than the first buffer callers give.
const Account kAccounts[] = {
    {u"", u"ann", u"S-1-22-1-1000", u"A-DOMAIN-LONGER-THAN-FIFTEEN"},
    {u"", u"Everyone", u"S-1-1-0", u""},
    {u"", u"self", u"S-1-22-1-4242", u"HOST"},
    {u"LOGGER1", u"remoteonly", u"S-1-5-21-7-8-9-1001", u"LOGGER1"},
    {u"LOGGER1", u"ann", u"S-1-5-21-7-8-9-1000", u"LOGGER1"},
};

std::u16string lastSystem;
int lookups = 0;

std::u16string CurrentUser()
{
    char16_t name[257] = {};
    DWORD size = 257;
    return GetUserNameW(name, &size) ? std::u16string(name) : std::u16string();
}

} // namespace

// The qualifier reaches the system's function; without it the name would also find this export.
extern "C" __attribute__((visibility("default"))) BOOL GetUserNameW(LPWSTR buffer, DWORD* size)
{
    return win32::GetUserNameW(buffer, size);
}

// The pointer lent out belongs to lastSystem, so read it before the next lookup changes that
// string.
extern "C" __attribute__((visibility("default"))) int RightsAdvapi32Lookups(const char16_t** system)
{
    *system = lastSystem.c_str();
    return lookups;
}

extern "C" __attribute__((visibility("default"))) BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName,
                                                                          PSID sid, DWORD* sidSize, LPWSTR domainName,
                                                                          DWORD* domainNameSize, void* use)
{
    // Counted and recorded before any check, so failures and calls that only ask for sizes count
    // too.
    ++lookups;
    lastSystem = systemName ? systemName : u"";
    const std::u16string name = accountName ? accountName : u"";
    for (const Account& account : kAccounts) {
        if (lastSystem != account.system)
            continue;
        // The calling thread's user is "self" in the table.
        const bool self = lastSystem.empty() && name == CurrentUser() && account.name == std::u16string(u"self");
        // Rows are tried in order, so a user who is really called "ann" gets the "ann" row and not
        // "self".
        if (name != account.name && !self)
            continue;
        PSID found = nullptr;
        ConvertStringSidToSidW(account.sid, &found);
        const DWORD needed = GetLengthSid(found);
        const DWORD domainLength = DWORD(std::char_traits<char16_t>::length(account.domain));
        // One short buffer is enough to report both sizes, so a single retry can satisfy them. For
        // the local "ann" the domain has 28 characters, so 29 are asked for with the terminator;
        // on success the size is 28.
        if (*sidSize < needed || *domainNameSize < domainLength + 1) {
            *sidSize = needed;
            *domainNameSize = domainLength + 1;
            // Freed before the error is set, so that the free cannot replace the error code.
            LocalFree(found);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(sid, found, needed);
        LocalFree(found);
        std::memcpy(domainName, account.domain, (domainLength + 1) * 2);
        *sidSize = needed;
        *domainNameSize = domainLength;
        *static_cast<int*>(use) = 1;
        return TRUE;
    }
    SetLastError(lastSystem.empty() || lastSystem == u"LOGGER1" ? 1332 : 1722); // none mapped, no server
    return FALSE;
}
