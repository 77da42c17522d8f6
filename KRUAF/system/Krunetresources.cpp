/*
 * Translates between the WNet functions' C records and value objects, and wraps the calls that
 * connect, disconnect and look up network drives. TKRUNetResourceInfo copies a NETRESOURCE in
 * through Take and lends its texts back out through AssignToNETRESOURCEW, so the object must
 * outlive the call that gets the record. Results pass through Check, which turns an error code
 * into EKRUNetworkError; the dialogs test for cancellation first. TKRUNetworkPerformance keeps the
 * last measurement, which its getters read without asking the network again.
 */
#include "system/Krunetresources.h"

#include "com/BStr.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/Errors.h"

#include <utility>
#include <vector>

using namespace rtl;
using namespace win32;

namespace Nkruaf {

namespace {

// Indexed by TKRUNetUsageType, so the order must follow that enumeration and not the bit values:
// nutAttached is member 2, yet its flag is 0x10.
constexpr DWORD kUsageFlags[] = {
    RESOURCEUSAGE_CONNECTABLE, RESOURCEUSAGE_CONTAINER, RESOURCEUSAGE_ATTACHED,
    RESOURCEUSAGE_NOLOCALDEVICE, RESOURCEUSAGE_SIBLING,
};

// The provider's -1 for a cancelled dialog.
constexpr DWORD kDialogCancelled = DWORD(-1);

void Check(DWORD result)
{
    if (result != NO_ERROR)
        throw EKRUNetworkError(result);
}

// The pointer is borrowed from text. The cast only satisfies the record's non-const fields.
LPWSTR TextOrNull(const WideString& text)
{
    return text.IsEmpty() ? nullptr : const_cast<LPWSTR>(text.c_str());
}

// A null text leaves the field as it was, which is empty in a new object. The character type picks
// the tag: char text is read as ANSI and converted, anything else is taken as wide.
template <typename Char>
void TakeIf(WideString& field, const Char* text)
{
    if (text)
        field = BasicString<Char, std::conditional_t<std::is_same_v<Char, char>, AnsiTag, WideTag>>(text);
}

// The pattern of the name lookups: a first try with `initial` units, and
// one more with the size the provider asked for.
template <typename Lookup>
std::vector<char16_t> LookUp(DWORD initial, Lookup lookup)
{
    std::vector<char16_t> buffer(initial, u'\0');
    DWORD size = initial;
    DWORD result = lookup(buffer.data(), &size);
    // size now holds the number of units needed, so with an initial 260 and an answer of 300 the
    // second try gets 300. There is no third try: if the name has grown again in between, Check
    // raises ERROR_MORE_DATA.
    if (result == ERROR_MORE_DATA) {
        buffer.assign(size, u'\0');
        result = lookup(buffer.data(), &size);
    }
    Check(result);
    return buffer;
}

// *target must be null or a valid BSTR on entry, because it is freed first. A null text is stored
// as an empty string.
void ReplaceBSTR(WCHAR** target, const WCHAR* text)
{
    if (!target)
        return;
    com::SysFreeString(*target);
    *target = com::SysAllocString(text ? text : u"");
}

} // namespace

// For example, nutConnectable and nutAttached give 0x01 | 0x10 = 0x11. An empty set gives 0, which
// WNetOpenEnumW takes as no filter.
DWORD NetUsageTypeToDWORD(const TKRUNetUsageTypes& usage)
{
    DWORD flags = 0;
    for (int member = nutConnectable; member <= nutSibling; ++member)
        if (usage.Contains(TKRUNetUsageType(member)))
            flags |= kUsageFlags[member];
    return flags;
}

// The reverse of NetUsageTypeToDWORD: 0x13 gives nutConnectable, nutContainer and nutAttached.
TKRUNetUsageTypes NetUsageTypeFromDWORD(const DWORD& usage)
{
    TKRUNetUsageTypes members;
    for (int member = nutConnectable; member <= nutSibling; ++member)
        if (usage & kUsageFlags[member])
            members << TKRUNetUsageType(member);
    return members;
}

// ---------------------------------------------------------------- resource

TKRUNetResourceInfo::TKRUNetResourceInfo(const NETRESOURCEA& resource)
{
    Take(resource);
}

TKRUNetResourceInfo::TKRUNetResourceInfo(const NETRESOURCEW& resource)
{
    Take(resource);
}

template <class Record>
void TKRUNetResourceInfo::Take(const Record& resource)
{
    // Scope and type are cast unchecked. Both enumerations have DWORD as their underlying type, so
    // a value without an enumerator is kept and goes back out unchanged.
    Scope = TKRUResourceScope(resource.dwScope);
    Type = TKRUResourceType(resource.dwType);
    DisplayType = resource.dwDisplayType;
    Usage = NetUsageTypeFromDWORD(resource.dwUsage);
    TakeIf(LocalName, resource.lpLocalName);
    TakeIf(RemoteName, resource.lpRemoteName);
    TakeIf(Comment, resource.lpComment);
    TakeIf(Provider, resource.lpProvider);
}

// The by-value assignment operator relies on this: the copy is made before anything is exchanged,
// so a failed copy leaves the target untouched.
void TKRUNetResourceInfo::Swap(TKRUNetResourceInfo& other) noexcept
{
    std::swap(Scope, other.Scope);
    std::swap(Type, other.Type);
    std::swap(DisplayType, other.DisplayType);
    std::swap(Usage, other.Usage);
    std::swap(LocalName, other.LocalName);
    std::swap(RemoteName, other.RemoteName);
    std::swap(Comment, other.Comment);
    std::swap(Provider, other.Provider);
}

void TKRUNetResourceInfo::AssignToNETRESOURCEW(NETRESOURCEW* out) const
{
    if (!out)
        return;
    // All eight fields are written, so out needs no clearing beforehand. Usage bits that Take
    // dropped do not come back.
    out->dwScope = Scope;
    out->dwType = Type;
    out->dwDisplayType = DisplayType;
    out->dwUsage = NetUsageTypeToDWORD(Usage);
    out->lpLocalName = TextOrNull(LocalName);
    out->lpRemoteName = TextOrNull(RemoteName);
    out->lpComment = TextOrNull(Comment);
    out->lpProvider = TextOrNull(Provider);
}

// ------------------------------------------------------------- connections

bool NetConnectionDialog(bool persist, bool hideBox, const WideString& remoteName, bool readOnlyPath)
{
    TKRUNetResourceInfo resource;
    // The connect dialog accepts disk resources only.
    resource.Type = rtDisk;
    resource.RemoteName = remoteName;
    NETRESOURCEW netResource{};
    resource.AssignToNETRESOURCEW(&netResource);

    CONNECTDLGSTRUCTW dialog{};
    dialog.cbStructure = sizeof dialog;
    dialog.lpConnRes = &netResource;
    // A read-only path needs a path to show, so without a remote name the request falls back to
    // the list of recently used paths.
    dialog.dwFlags = readOnlyPath && !remoteName.IsEmpty() ? CONNDLG_RO_PATH : CONNDLG_USE_MRU;
    if (hideBox)
        dialog.dwFlags |= CONNDLG_HIDE_BOX;
    dialog.dwFlags |= persist ? CONNDLG_PERSIST : CONNDLG_NOT_PERSIST;
    const DWORD result = WNetConnectionDialog1W(&dialog);
    if (result == kDialogCancelled)
        return false;
    Check(result);
    return true;
}

void NetAddConnection(const TKRUNetResourceInfo& resource, const WideString& userName, const WideString& password,
                      bool updateProfile, bool interactive, bool prompt)
{
    NETRESOURCEW netResource{};
    resource.AssignToNETRESOURCEW(&netResource);
    DWORD flags = updateProfile ? CONNECT_UPDATE_PROFILE : CONNECT_TEMPORARY;
    if (interactive)
        flags |= CONNECT_INTERACTIVE;
    if (prompt)
        flags |= CONNECT_PROMPT;
    // With a user name, an empty password still goes out as an empty string, meaning no password;
    // null would ask for the user's default one.
    const bool ownCredentials = userName.IsEmpty();
    Check(WNetAddConnection2W(&netResource, ownCredentials ? nullptr : password.c_str(),
                              ownCredentials ? nullptr : userName.c_str(), flags));
}

void NetAddConnection(const WideString& localName, const WideString& remoteName, const WideString& userName,
                      const WideString& password, bool updateProfile, bool interactive, bool prompt)
{
    // The provider stays empty and so reaches Windows as null, which leaves the choice of network
    // provider to the system.
    TKRUNetResourceInfo resource;
    resource.LocalName = localName;
    resource.RemoteName = remoteName;
    NetAddConnection(resource, userName, password, updateProfile, interactive, prompt);
}

void NetCancelConnection(const WideString& name, bool updateProfile, bool force)
{
    // Without updateProfile a remembered connection is cut now but restored at the next logon.
    // Without force the call fails while files or jobs are open on the connection.
    Check(WNetCancelConnection2W(name.c_str(), updateProfile ? CONNECT_UPDATE_PROFILE : 0, force));
}

bool NetDisconnectDialog(HWND owner)
{
    const DWORD result = WNetDisconnectDialog(owner, RESOURCETYPE_DISK);
    if (result == kDialogCancelled)
        return false;
    Check(result);
    return true;
}

bool NetDisconnectDialog(HWND owner, const WideString& localName, const WideString& remoteName, bool updateProfile,
                         bool noForce)
{
    DISCDLGSTRUCTW dialog{};
    dialog.cbStructure = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpLocalName = TextOrNull(localName);
    dialog.lpRemoteName = TextOrNull(remoteName);
    if (updateProfile)
        dialog.dwFlags |= DISC_UPDATE_PROFILE;
    if (noForce)
        dialog.dwFlags |= DISC_NO_FORCE;
    const DWORD result = WNetDisconnectDialog1W(&dialog);
    // This dialog function reports cancellation as ERROR_CANCELLED, not as the -1 that the other
    // two dialogs return.
    if (result == ERROR_CANCELLED)
        return false;
    Check(result);
    return true;
}

// ----------------------------------------------------------------- lookups

WideString NetGetConnectionName(const WideString& localName)
{
    // The size counts characters here. The result is cut at the terminating null, so the unused
    // rest of the buffer is not part of the name.
    const auto name = LookUp(1024, [&](char16_t* buffer, DWORD* size) {
        return WNetGetConnectionW(localName.c_str(), buffer, size);
    });
    return WideString(name.data());
}

WideString NetGetUser(const WideString& name)
{
    const auto user = LookUp(260, [&](char16_t* buffer, DWORD* size) {
        return WNetGetUserW(name.IsEmpty() ? nullptr : name.c_str(), buffer, size);
    });
    return WideString(user.data());
}

WideString NetGetUniversalNameInfo(const WideString& localPath, WCHAR** connectionName, WCHAR** remainingPath)
{
    // The size counts bytes here; the buffer holds 1024 characters, more
    // than the 1024 bytes announced.
    std::vector<char16_t> buffer(1024, u'\0');
    DWORD size = 1024;
    DWORD result = WNetGetUniversalNameW(localPath.c_str(), REMOTE_NAME_INFO_LEVEL, buffer.data(), &size);
    if (result == ERROR_MORE_DATA) {
        // size is a number of bytes but is used as a number of characters, so an answer of 1500
        // allocates 3000 bytes. The surplus is harmless, as only 1500 are announced.
        buffer.assign(size, u'\0');
        result = WNetGetUniversalNameW(localPath.c_str(), REMOTE_NAME_INFO_LEVEL, buffer.data(), &size);
    }
    // Raises before the caller's strings are touched, so on failure both out-parameters keep their
    // old values.
    Check(result);
    // The record sits at the start of the buffer and its pointers lead to texts further on in it,
    // so everything must be copied before the buffer goes.
    const auto* info = reinterpret_cast<const REMOTE_NAME_INFOW*>(buffer.data());
    ReplaceBSTR(connectionName, info->lpConnectionName);
    ReplaceBSTR(remainingPath, info->lpRemainingPath);
    return WideString(info->lpUniversalName);
}

// ------------------------------------------------------------- performance

TKRUNetworkPerformance::TKRUNetworkPerformance() : Info{sizeof(NETCONNECTINFOSTRUCT), 0, 0, 0, 0} {}

void TKRUNetworkPerformance::Swap(TKRUNetworkPerformance& other) noexcept
{
    std::swap(LocalName, other.LocalName);
    std::swap(RemoteName, other.RemoteName);
    std::swap(Info, other.Info);
    std::swap(Flags, other.Flags);
}

void TKRUNetworkPerformance::Refresh()
{
    NETRESOURCEW resource{};
    resource.lpLocalName = TextOrNull(LocalName);
    resource.lpRemoteName = TextOrNull(RemoteName);
    // The call reads the structure size that the constructor put into Info, so code that
    // overwrites Info must keep it. On failure Flags still holds the previous measurement.
    Check(MultinetGetConnectionPerformanceW(&resource, &Info));
    Flags = TKRUNetConnectionFlags(Info.dwFlags);
}

std::int64_t TKRUNetworkPerformance::GetSpeed() const
{
    // dwSpeed counts units of 100 bits per second: 100,000,000 stands for 10,000,000,000. The
    // product is formed in 64 bits because it exceeds 32 bits from about 4.29 Gbit/s on. Zero
    // means that no speed is known.
    return std::int64_t(100) * Info.dwSpeed;
}

DWORD TKRUNetworkPerformance::GetDelay() const
{
    // Zero until the first successful Refresh.
    return Info.dwDelay;
}

DWORD TKRUNetworkPerformance::GetOptDataSize() const
{
    // The amount of data the provider recommends for a single request.
    return Info.dwOptDataSize;
}

} // namespace Nkruaf
