/*
 * Answers the WNet functions from the model's connections, the system's network mounts and the
 * connections remembered in the registry. The entry points take ModelLock(), gather their
 * arguments in a NetworkCall and log it through Record, and a fault set for the function can
 * replace the result. Enumeration takes three steps: WNetOpenEnumW copies the matching entries
 * into a handle, WNetEnumResourceW hands them out in pieces, and WNetCloseEnum releases the
 * handle. The dialog functions pass their request to a script and give up the lock while it runs.
 */
#include "win32/NetworkProvider.h"

#include "win32/Drives.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/NetworkModelState.h"
#include "win32/Registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace win32 {

using namespace netmodel;

namespace {

// Takes exactly a letter and a colon: "e:" passes, "E:\" and "1:" do not. Callers with a longer
// path cut it down first.
bool IsDriveName(const std::u16string& name)
{
    return name.size() == 2 && Folded(name[0]) >= u'A' && Folded(name[0]) <= u'Z' && name[1] == u':';
}

// Accepts LPT1 to LPT9 in either case, but not "LPT0", "LPT10" or "LPT1:". The size is tested
// first, so name[3] is in range.
bool IsPrinterName(const std::u16string& name)
{
    return name.size() == 4 && SameName(name.substr(0, 3), u"LPT") && name[3] >= u'1' && name[3] <= u'9';
}


// Splits "\\server\share" (either slash); false for anything else.
bool SplitShareName(const std::u16string& remote, std::u16string& server, std::u16string& share)
{
    auto isSlash = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // The shortest name that fits is "\\a\b" with 5 characters. The size test also keeps the reads
    // of the first two characters in range.
    if (remote.size() < 5 || !isSlash(remote[0]) || !isSlash(remote[1]))
        return false;
    size_t i = 2;
    while (i < remote.size() && !isSlash(remote[i]))
        ++i;
    // For "\\srv\pub" the scan stops at i = 5, and the share starts at 6. An i of 2 means an empty
    // server name; nothing after i means no share name.
    if (i == 2 || i + 1 >= remote.size())
        return false;
    server = remote.substr(2, i - 2);
    share = remote.substr(i + 1);
    // A further slash makes it a path below the share, such as "\\srv\pub\dir". Both outputs are
    // already filled by then, so they count only when the result is true.
    for (char16_t c : share)
        if (isSlash(c))
            return false;
    return true;
}

// A network mount of the mount table, as a connected drive.
struct NetworkMount {
    std::u16string localName; // "E:"
    std::u16string root;      // "/mnt/share/"
    std::u16string source;    // "server:/export"
    std::u16string fileSystem;
};

// Walks the system's drive list and keeps the remote drives. If the list can't be read the result
// is empty, which callers see as no mounts.
std::vector<NetworkMount> NetworkMounts()
{
    std::vector<NetworkMount> mounts;
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0)
        return mounts;
    std::u16string roots(needed, u'\0');
    const DWORD written = GetLogicalDriveStringsW(needed, roots.data());
    // The first call gives the size with the closing NUL, the second the length without it. A
    // result that is not below needed means the list grew in between and did not fit.
    if (written == 0 || written >= needed)
        return mounts;
    // Letters follow the position in the list, starting at C, because a root can be a path like
    // "/mnt/share/". The loop raises the letter for skipped local drives too, so a remote third
    // root is E: whatever comes before it.
    char16_t letter = u'C';
    for (size_t at = 0; at < written && roots[at] && letter <= u'Z'; ++letter) {
        const std::u16string root(roots.data() + at);
        // Steps over the text and its NUL: after "/" at 0, the next root starts at 2.
        at += root.size() + 1;
        if (GetDriveTypeW(root.c_str()) != DRIVE_REMOTE)
            continue;
        NetworkMount mount{std::u16string{letter, u':'}, root, {}, {}};
        char16_t text[1024] = {};
        // A failed query leaves the source empty but keeps the mount in the list.
        if (QueryDosDeviceW(mount.localName.c_str(), text, 1024) != 0)
            mount.source = text;
        char16_t fileSystem[64] = {};
        if (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem, 64))
            mount.fileSystem = fileSystem;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// Reads the mounts afresh on each call, so a change in the system's drives shows at once. The list
// is a temporary, which is why the match can be moved out of it.
std::optional<NetworkMount> MountOfDrive(const std::u16string& localName)
{
    for (NetworkMount& mount : NetworkMounts())
        if (SameName(mount.localName, localName))
            return std::move(mount);
    return std::nullopt;
}

// The drive names the system already uses (one per mount point).
bool DriveInUse(const std::u16string& localName)
{
    // "E:" gives bit 4. The name must start with an ASCII letter, or the shift count would be out
    // of range, so check IsDriveName before calling.
    const int bit = Folded(localName[0]) - u'A';
    return (GetLogicalDrives() >> bit) & 1;
}

// A connection with a local name answers to that name only; the remote name counts just for
// connections without one. Cancelling "\\srv\pub" therefore leaves a drive E: on the same share
// alone. The pointer is good only until model.connections changes.
Connection* FindConnection(Model& model, const std::u16string& name)
{
    for (Connection& connection : model.connections)
        if (SameName(connection.localName, name) || (connection.localName.empty() && SameName(connection.remoteName, name)))
            return &connection;
    return nullptr;
}

// ---------------------------------------------------------------- profile

constexpr char16_t kProfileKey[] = u"Network";

// Asks for the size first and then reads the text. A missing value, or one that is not REG_SZ,
// reads as empty.
std::u16string ReadText(HKEY key, const char16_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // Holds one character more than is stored, since registry text need not end in a NUL: 8 bytes
    // give room for 5 characters. The spare NUL keeps length() below inside the buffer.
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    size = DWORD(text.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    // Cuts at the first NUL, which drops the stored terminator and the spare character.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

void WriteText(HKEY key, const char16_t* name, const std::u16string& value)
{
    // The size is in bytes and counts the NUL, so "E:" is written as 6 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
}

// Expects a drive name, whose letter without the colon becomes the subkey: "E:" goes to Network\E.
// Registry failures are not reported, so the connection itself still succeeds.
void RememberConnection(const Connection& connection)
{
    HKEY key = nullptr;
    const std::u16string path = std::u16string(kProfileKey) + u"\\" + connection.localName.substr(0, 1);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    WriteText(key, u"RemotePath", connection.remoteName);
    WriteText(key, u"UserName", connection.userName);
    WriteText(key, u"ProviderName", kModelNetworkProvider);
    const DWORD type = connection.type;
    RegSetValueExW(key, u"ConnectionType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
    RegCloseKey(key);
}

// Expects a drive name, as its first character picks the subkey to delete. A missing profile key
// or letter is passed over silently.
void ForgetConnection(const std::u16string& localName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteTreeW(key, localName.substr(0, 1).c_str());
    RegCloseKey(key);
}

struct RememberedConnection {
    std::u16string localName;
    std::u16string remoteName;
    std::u16string userName;
    std::u16string provider;
    DWORD type = RESOURCETYPE_DISK;
};

// Each subkey of the profile key stands for one drive. The registry is the only store for these,
// so the list is built anew on each call.
std::vector<RememberedConnection> RememberedConnections()
{
    std::vector<RememberedConnection> remembered;
    HKEY profile = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &profile) != ERROR_SUCCESS)
        return remembered;
    for (DWORD index = 0;; ++index) {
        char16_t name[MAX_KEY_LENGTH + 1];
        // Set again for each key, because RegEnumKeyExW overwrites it with the length of the name
        // it found.
        DWORD length = MAX_KEY_LENGTH + 1;
        if (RegEnumKeyExW(profile, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        // A key that can't be opened is skipped and does not end the list.
        if (RegOpenKeyExW(profile, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        RememberedConnection entry;
        entry.localName = UpperName(name) + u":";
        entry.remoteName = ReadText(key, u"RemotePath");
        entry.userName = ReadText(key, u"UserName");
        entry.provider = ReadText(key, u"ProviderName");
        DWORD type = 0;
        DWORD size = sizeof type;
        DWORD valueType = 0;
        // A missing value or one of another type leaves the default, RESOURCETYPE_DISK.
        if (RegQueryValueExW(key, u"ConnectionType", nullptr, &valueType, reinterpret_cast<BYTE*>(&type), &size) ==
                ERROR_SUCCESS &&
            valueType == REG_DWORD)
            entry.type = type;
        RegCloseKey(key);
        // Without a remote name there is nothing to connect to, so such a key does not count as
        // remembered.
        if (!entry.remoteName.empty())
            remembered.push_back(std::move(entry));
    }
    RegCloseKey(profile);
    return remembered;
}

// Anything but a drive name is refused before the registry is read, so printer names are never
// found here.
std::optional<RememberedConnection> RememberedDrive(const std::u16string& localName)
{
    if (!IsDriveName(localName))
        return std::nullopt;
    for (RememberedConnection& entry : RememberedConnections())
        if (SameName(entry.localName, localName))
            return std::move(entry);
    return std::nullopt;
}

// Copies text with its NUL into a caller's buffer of *length characters.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD* length)
{
    if (!length)
        return ERROR_INVALID_PARAMETER;
    // Counts the NUL: "\\srv\pub" needs 10. If the buffer is missing or too short, the caller gets
    // this figure and can retry; on success *length stays as it was.
    const DWORD needed = DWORD(text.size() + 1);
    if (!buffer || *length < needed) {
        *length = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, text.c_str(), needed * sizeof(char16_t));
    return NO_ERROR;
}

std::u16string CurrentUser()
{
    char16_t name[256] = {};
    DWORD size = 256;
    return GetUserNameW(name, &size) ? std::u16string(name) : std::u16string();
}

// An empty name stands for the user of the process, so connections made without one still report a
// user.
std::u16string ProcessUserOr(const std::u16string& user)
{
    return user.empty() ? CurrentUser() : user;
}

// ------------------------------------------------------------ enumeration

struct ResourceRecord {
    DWORD scope = 0;
    DWORD type = 0;
    DWORD displayType = 0;
    DWORD usage = 0;
    std::u16string localName;
    std::u16string remoteName;
    std::u16string comment;
    std::u16string provider;

    // Must count exactly what WriteRecord places: each text with its NUL, and nothing for an empty
    // one, which becomes a null pointer. "E:" and "\\srv\pub" make (3 + 10) * 2 = 26 bytes.
    size_t TextBytes() const
    {
        size_t bytes = 0;
        for (const std::u16string* text : {&localName, &remoteName, &comment, &provider})
            if (!text->empty())
                bytes += (text->size() + 1) * sizeof(char16_t);
        return bytes;
    }
};

// One open enumeration: the records as they were at opening, and the position reached. Later
// changes to the model do not show in it. Its own lock makes calls on the same handle take turns,
// so that no record is handed out twice.
class NetworkEnumeration : public HandleObject {
public:
    explicit NetworkEnumeration(std::vector<ResourceRecord> records) : records_(std::move(records)) {}
    // These handles are released through WNetCloseEnum instead.
    bool ClosedByCloseHandle() const override { return false; }

    std::mutex lock;
    std::vector<ResourceRecord> records_;
    size_t next_ = 0;
};

// RESOURCETYPE_ANY is a wildcard only in wanted; a record of that type does not match a request
// for disks.
bool TypeMatches(DWORD wanted, DWORD type)
{
    return wanted == RESOURCETYPE_ANY || wanted == type;
}

std::vector<ResourceRecord> ConnectedRecords(Model& model, DWORD type)
{
    std::vector<ResourceRecord> records;
    for (const Connection& connection : model.connections)
        if (TypeMatches(type, connection.type))
            records.push_back({RESOURCE_CONNECTED, connection.type, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                               connection.localName, connection.remoteName, {}, kModelNetworkProvider});
    // Mounts count as disks, so a request for printers need not read the drive list. They follow
    // the model's connections and carry their file system as the provider.
    if (TypeMatches(type, RESOURCETYPE_DISK))
        for (const NetworkMount& mount : NetworkMounts())
            records.push_back({RESOURCE_CONNECTED, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE,
                               RESOURCEUSAGE_CONNECTABLE, mount.localName, mount.source, {}, mount.fileSystem});
    return records;
}

std::vector<ResourceRecord> RememberedRecords(DWORD type)
{
    std::vector<ResourceRecord> records;
    for (const RememberedConnection& entry : RememberedConnections())
        if (TypeMatches(type, entry.type))
            records.push_back({RESOURCE_REMEMBERED, entry.type, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                               entry.localName, entry.remoteName, {}, entry.provider});
    return records;
}

// The type is RESOURCETYPE_ANY because a container can hold both disks and printers.
ResourceRecord ContainerRecord(DWORD displayType, const std::u16string& remoteName, const std::u16string& comment)
{
    return {RESOURCE_GLOBALNET, RESOURCETYPE_ANY, displayType, RESOURCEUSAGE_CONTAINER, {}, remoteName, comment,
            kModelNetworkProvider};
}

// The children of a container of the neighbourhood, or the error for a
// container the model does not have.
DWORD GlobalRecords(Model& model, DWORD type, const NETRESOURCEW* parent, std::vector<ResourceRecord>& records)
{
    // Without a parent the answer is the root, a single network entry. A caller walks down by
    // passing each returned container back in: network, domains, servers, shares.
    if (!parent) {
        records.push_back(ContainerRecord(RESOURCEDISPLAYTYPE_NETWORK, kModelNetworkProvider, {}));
        return NO_ERROR;
    }
    // Shares are listed as connectable and not as containers, so passing one back in ends here.
    if (!(parent->dwUsage & RESOURCEUSAGE_CONTAINER))
        return ERROR_NOT_CONTAINER;
    const std::u16string name = Text(parent->lpRemoteName);
    switch (parent->dwDisplayType) {
    case RESOURCEDISPLAYTYPE_NETWORK:
        if (!SameName(name, kModelNetworkProvider))
            return ERROR_BAD_NETPATH;
        for (const std::u16string& domain : model.domains)
            records.push_back(ContainerRecord(RESOURCEDISPLAYTYPE_DOMAIN, domain, {}));
        return NO_ERROR;
    case RESOURCEDISPLAYTYPE_DOMAIN: {
        bool known = false;
        for (const std::u16string& domain : model.domains)
            known = known || SameName(domain, name);
        // An unknown domain is an error, while a known one without servers gives an empty list and
        // NO_ERROR.
        if (!known)
            return ERROR_BAD_NETPATH;
        // The local server has an empty name and is left out, as it would be listed as a bare
        // "\\".
        for (const Server& server : model.servers)
            if (!server.name.empty() && SameName(server.domain, name))
                records.push_back(ContainerRecord(RESOURCEDISPLAYTYPE_SERVER, u"\\\\" + server.name, server.comment));
        return NO_ERROR;
    }
    case RESOURCEDISPLAYTYPE_SERVER: {
        // Servers are listed with two leading backslashes while shares hold the bare name, so
        // "\\SRV" becomes "SRV" before the comparison.
        const std::u16string server = name.size() > 2 && name[0] == u'\\' && name[1] == u'\\' ? name.substr(2) : name;
        if (!FindServer(model, server))
            return ERROR_BAD_NETPATH;
        // The type filter applies at this level only; the containers above are listed whatever
        // type is asked for.
        for (const ModelShare& share : model.shares)
            if (SameName(share.server, server) && TypeMatches(type, share.type))
                records.push_back({RESOURCE_GLOBALNET, share.type, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                                   {}, u"\\\\" + share.server + u"\\" + share.name, share.comment,
                                   kModelNetworkProvider});
        return NO_ERROR;
    }
    default:
        return ERROR_NOT_CONTAINER;
    }
}

// Writes record into out, its texts packed downwards from *textEnd.
void WriteRecord(const ResourceRecord& record, NETRESOURCEW& out, char16_t*& textEnd)
{
    // Moves textEnd down by the text and its NUL, then copies there. Nothing checks the bounds
    // here: the caller must know that the structure and TextBytes() still fit.
    auto place = [&textEnd](const std::u16string& text) -> LPWSTR {
        if (text.empty())
            return nullptr;
        textEnd -= text.size() + 1;
        std::memcpy(textEnd, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        return textEnd;
    };
    out.dwScope = record.scope;
    out.dwType = record.type;
    out.dwDisplayType = record.displayType;
    out.dwUsage = record.usage;
    out.lpLocalName = place(record.localName);
    out.lpRemoteName = place(record.remoteName);
    out.lpComment = place(record.comment);
    out.lpProvider = place(record.provider);
}

// The caller must hold the lock and gets it back held. The model may have changed in between, so
// pointers into its vectors must not be kept across this call.
DWORD FromDialogScript(Model& model, std::unique_lock<std::mutex>& lock, NetworkDialogRequest request)
{
    if (!model.dialogScript)
        return ERROR_NOT_SUPPORTED;
    // The script may call back into the provider.
    auto script = model.dialogScript;
    // The lock is not recursive, so a script using the provider would deadlock with it held. The
    // local copy of the script keeps running even if the model's script is replaced meanwhile.
    lock.unlock();
    const DWORD result = script(request);
    lock.lock();
    return result;
}

} // namespace

// ------------------------------------------------------------ connections

DWORD WNetAddConnection2W(NETRESOURCEW* resource, LPCWSTR password, LPCWSTR userName, DWORD flags)
{
    std::unique_lock lock(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetAddConnection2W", flags);
    call.userGiven = userName != nullptr;
    call.userName = Text(userName);
    call.passwordGiven = password != nullptr;
    if (!resource)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    call.localName = Text(resource->lpLocalName);
    call.remoteName = Text(resource->lpRemoteName);
    // Comes after the names are in call, so an injected failure is recorded with them, and after
    // the argument check, so an invalid call does not use the fault up.
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);

    Connection connection{UpperName(call.localName), call.remoteName, ProcessUserOr(call.userName), RESOURCETYPE_DISK};
    std::u16string server;
    std::u16string shareName;
    // The order of checks decides the error: a malformed remote name gives ERROR_BAD_NET_NAME, an
    // unknown server ERROR_BAD_NETPATH, and an unknown share or one of another type
    // ERROR_BAD_NET_NAME again.
    if (!SplitShareName(connection.remoteName, server, shareName))
        return Record(model, call, ERROR_BAD_NET_NAME);
    if (!FindServer(model, server))
        return Record(model, call, ERROR_BAD_NETPATH);
    // The loop does not stop at a match, so of two shares with the same name the one added last
    // counts.
    const ModelShare* share = nullptr;
    for (const ModelShare& candidate : model.shares)
        if (SameName(candidate.server, server) && SameName(candidate.name, shareName))
            share = &candidate;
    if (!share || (resource->dwType != RESOURCETYPE_ANY && resource->dwType != share->type))
        return Record(model, call, ERROR_BAD_NET_NAME);
    // Taken from the share, because the caller may have asked for RESOURCETYPE_ANY.
    connection.type = share->type;

    // An empty local name makes a connection without a device. It skips these checks, so the same
    // share can be connected this way more than once.
    if (!connection.localName.empty()) {
        const bool fits = share->type == RESOURCETYPE_DISK ? IsDriveName(connection.localName)
                                                           : IsPrinterName(connection.localName);
        if (!fits)
            return Record(model, call, ERROR_BAD_DEVICE);
        // A name is taken if the model uses it or, for drives, if the system does. IsDriveName
        // goes first because DriveInUse relies on a valid letter.
        if (FindConnection(model, connection.localName) ||
            (IsDriveName(connection.localName) && DriveInUse(connection.localName)))
            return Record(model, call, ERROR_ALREADY_ASSIGNED);
    }
    // Passwords compare exactly, including case. A share without a password accepts whatever is
    // given.
    if (!share->password.empty() && (!password || share->password != password))
        return Record(model, call, ERROR_INVALID_PASSWORD);

    // All checks are behind us here, so a refused call changes neither the model nor the registry.
    model.connections.push_back(connection);
    // Only drives are kept in the profile; for printers and connections without a device the flag
    // has no effect.
    if ((flags & CONNECT_UPDATE_PROFILE) && IsDriveName(connection.localName))
        RememberConnection(connection);
    return Record(model, call, NO_ERROR);
}

DWORD WNetCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetCancelConnection2W", flags);
    call.localName = Text(name);
    if (!name)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);

    const bool remembered = IsDriveName(call.localName) && RememberedDrive(call.localName).has_value();
    Connection* connection = FindConnection(model, call.localName);
    if (!connection) {
        // A mount belongs to the system and not to the model, so it is not cancelled here, even if
        // the profile remembers the same letter.
        if (IsDriveName(call.localName) && MountOfDrive(call.localName))
            return Record(model, call, ERROR_NOT_SUPPORTED);
        // A drive that is remembered but not connected can still be forgotten, if the caller asks
        // for the profile to be updated. Without the flag it counts as not connected.
        if (remembered && (flags & CONNECT_UPDATE_PROFILE)) {
            ForgetConnection(call.localName);
            return Record(model, call, NO_ERROR);
        }
        return Record(model, call, ERROR_NOT_CONNECTED);
    }
    // The count belongs to the remote name, so all connections to one share are blocked together.
    // A share without an entry has no open files.
    const auto open = model.openFiles.find(UpperName(connection->remoteName));
    if (!force && open != model.openFiles.end() && open->second > 0)
        return Record(model, call, ERROR_OPEN_FILES);
    // Has to come before the erase, after which connection no longer points at this entry.
    if ((flags & CONNECT_UPDATE_PROFILE) && IsDriveName(connection->localName))
        ForgetConnection(connection->localName);
    // The distance of the pointer from data() is the index of the entry to erase.
    model.connections.erase(model.connections.begin() + (connection - model.connections.data()));
    return Record(model, call, NO_ERROR);
}

DWORD WNetConnectionDialog1W(CONNECTDLGSTRUCTW* dialog)
{
    std::unique_lock lock(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetConnectionDialog1W");
    // The size is compared before the other fields are read, so a caller must set cbStructure
    // first.
    if (!dialog || dialog->cbStructure != sizeof(CONNECTDLGSTRUCTW) || !dialog->lpConnRes)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    call.flags = dialog->dwFlags;
    call.remoteName = Text(dialog->lpConnRes->lpRemoteName);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    const DWORD result =
        FromDialogScript(model, lock, {call.function, dialog->hwndOwner, call.flags, {}, call.remoteName});
    // Recorded once the script has returned, so provider calls made by the script come earlier in
    // the log.
    return Record(model, call, result);
}

DWORD WNetDisconnectDialog(HWND owner, DWORD type)
{
    std::unique_lock lock(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetDisconnectDialog", type);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    // The type travels in the flags field, both in the record and in the request the script sees.
    return Record(model, call, FromDialogScript(model, lock, {call.function, owner, type, {}, {}}));
}

DWORD WNetDisconnectDialog1W(DISCDLGSTRUCTW* dialog)
{
    std::unique_lock lock(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetDisconnectDialog1W");
    if (!dialog || dialog->cbStructure != sizeof(DISCDLGSTRUCTW))
        return Record(model, call, ERROR_INVALID_PARAMETER);
    call.flags = dialog->dwFlags;
    call.localName = Text(dialog->lpLocalName);
    call.remoteName = Text(dialog->lpRemoteName);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    const DWORD result =
        FromDialogScript(model, lock, {call.function, dialog->hwndOwner, call.flags, call.localName, call.remoteName});
    return Record(model, call, result);
}

// ---------------------------------------------------------------- lookups

DWORD WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, DWORD* length)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetGetConnectionW");
    call.localName = Text(localName);
    if (!localName || !length)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    if (!IsDriveName(call.localName) && !IsPrinterName(call.localName))
        return Record(model, call, ERROR_BAD_DEVICE);
    // Three sources are asked in turn: the model's connections, a mount with that letter, and the
    // profile.
    if (const Connection* connection = FindConnection(model, call.localName))
        return Record(model, call, CopyOut(connection->remoteName, remoteName, length));
    if (IsDriveName(call.localName))
        if (const auto mount = MountOfDrive(call.localName))
            return Record(model, call, CopyOut(mount->source, remoteName, length));
    // For a drive that is remembered but not connected, the remote name is still copied out and
    // ERROR_CONNECTION_UNAVAIL tells the caller it is not in use. A short buffer keeps its
    // ERROR_MORE_DATA, so that the caller knows to retry.
    if (const auto entry = RememberedDrive(call.localName)) {
        const DWORD result = CopyOut(entry->remoteName, remoteName, length);
        return Record(model, call, result == NO_ERROR ? ERROR_CONNECTION_UNAVAIL : result);
    }
    return Record(model, call, ERROR_NOT_CONNECTED);
}

DWORD WNetGetUserW(LPCWSTR name, LPWSTR userName, DWORD* length)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetGetUserW");
    call.localName = Text(name);
    if (!length)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    // A null or empty name asks for the user of the process.
    if (call.localName.empty())
        return Record(model, call, CopyOut(CurrentUser(), userName, length));
    // Unlike FindConnection, this also matches the remote name of a connection that has a drive.
    // The first match answers.
    for (const Connection& connection : model.connections)
        if (SameName(connection.localName, call.localName) || SameName(connection.remoteName, call.localName))
            return Record(model, call, CopyOut(connection.userName, userName, length));
    // Mounts carry no user name, so the user of the process is reported.
    if (IsDriveName(call.localName) && MountOfDrive(call.localName))
        return Record(model, call, CopyOut(CurrentUser(), userName, length));
    return Record(model, call, ERROR_NOT_CONNECTED);
}

DWORD WNetGetUniversalNameW(LPCWSTR localPath, DWORD infoLevel, LPVOID buffer, DWORD* bufferSize)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetGetUniversalNameW", infoLevel);
    call.localName = Text(localPath);
    if (!localPath || !bufferSize)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    if (infoLevel != UNIVERSAL_NAME_INFO_LEVEL && infoLevel != REMOTE_NAME_INFO_LEVEL)
        return Record(model, call, ERROR_INVALID_LEVEL);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);

    std::u16string connectionName;
    std::u16string remaining;
    const std::u16string& path = call.localName;
    // A drive path splits after the colon: "E:\a.txt" gives "E:" and "\a.txt". The rest keeps its
    // slash and can be appended to the connection name as it is.
    if (path.size() >= 2 && IsDriveName(path.substr(0, 2))) {
        const std::u16string drive = path.substr(0, 2);
        remaining = path.substr(2);
        if (const Connection* connection = FindConnection(model, drive))
            connectionName = connection->remoteName;
        else if (const auto mount = MountOfDrive(drive))
            connectionName = mount->source;
    } else {
        // The network mount with the longest root that holds the path.
        size_t best = 0;
        for (const NetworkMount& mount : NetworkMounts()) {
            const std::u16string& root = mount.root;
            // Roots end in a slash, so "/mnt/share2" is not taken to lie in "/mnt/share/". The
            // second test accepts the mount point written without that slash.
            const bool holds = path.compare(0, root.size(), root) == 0 ||
                               (path.size() + 1 == root.size() && path + u"/" == root);
            if (holds && root.size() > best) {
                best = root.size();
                connectionName = mount.source;
                // Puts back the slash that was part of the root: with "/mnt/share/" mounted from
                // "server:/export", the path "/mnt/share/a" leaves "/a" and gives
                // "server:/export/a". The mount point without its slash leaves nothing.
                remaining = path.size() >= root.size() ? u"/" + path.substr(root.size()) : std::u16string();
            }
        }
    }
    if (connectionName.empty())
        return Record(model, call, ERROR_NOT_CONNECTED);

    const std::u16string universal = connectionName + remaining;
    std::vector<const std::u16string*> texts{&universal};
    size_t bytes = sizeof(UNIVERSAL_NAME_INFOW);
    if (infoLevel == REMOTE_NAME_INFO_LEVEL) {
        // The order must match the fields of REMOTE_NAME_INFOW, because the loop below fills them
        // by index.
        texts = {&universal, &connectionName, &remaining};
        bytes = sizeof(REMOTE_NAME_INFOW);
    }
    // Adds each text with its NUL. At the remote level, "\\srv\pub" and "\a.txt" need 16 + 10 + 7
    // = 33 characters, which is 66 bytes on top of the structure.
    for (const std::u16string* text : texts)
        bytes += (text->size() + 1) * sizeof(char16_t);
    if (!buffer || *bufferSize < bytes) {
        *bufferSize = DWORD(bytes);
        return Record(model, call, ERROR_MORE_DATA);
    }
    // Both structures hold nothing but string pointers, so the buffer can be filled as an array of
    // them, with the texts right behind. The pointers lead into the caller's buffer and live as
    // long as it does.
    LPWSTR* slots = static_cast<LPWSTR*>(buffer);
    auto* text = reinterpret_cast<char16_t*>(static_cast<BYTE*>(buffer) + (infoLevel == REMOTE_NAME_INFO_LEVEL
                                                                               ? sizeof(REMOTE_NAME_INFOW)
                                                                               : sizeof(UNIVERSAL_NAME_INFOW)));
    for (size_t i = 0; i < texts.size(); ++i) {
        slots[i] = text;
        std::memcpy(text, texts[i]->c_str(), (texts[i]->size() + 1) * sizeof(char16_t));
        text += texts[i]->size() + 1;
    }
    return Record(model, call, NO_ERROR);
}

DWORD MultinetGetConnectionPerformanceW(NETRESOURCEW* resource, NETCONNECTINFOSTRUCT* info)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("MultinetGetConnectionPerformanceW");
    if (!resource || !info || info->cbStructure != sizeof(NETCONNECTINFOSTRUCT))
        return Record(model, call, ERROR_INVALID_PARAMETER);
    call.localName = Text(resource->lpLocalName);
    call.remoteName = Text(resource->lpRemoteName);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    const Connection* connection = nullptr;
    // A local name decides alone, and the remote name is then ignored. Without one, the last
    // connection to the remote name counts.
    if (!call.localName.empty())
        connection = FindConnection(model, call.localName);
    else
        for (const Connection& candidate : model.connections)
            if (SameName(candidate.remoteName, call.remoteName))
                connection = &candidate;
    if (!connection) {
        // A mount is connected but has no figures, which is a different answer from a drive that
        // is not connected at all.
        const bool mounted = IsDriveName(call.localName) && MountOfDrive(call.localName);
        return Record(model, call, mounted ? ERROR_NOT_SUPPORTED : ERROR_NOT_CONNECTED);
    }
    const auto figures = model.figures.find(UpperName(connection->remoteName));
    // A connection without figures of its own reports zeros and still succeeds.
    const ConnectionFigures measured = figures != model.figures.end() ? figures->second : ConnectionFigures{};
    info->dwFlags = measured.flags;
    info->dwSpeed = measured.speed;
    info->dwDelay = measured.delay;
    info->dwOptDataSize = measured.optDataSize;
    return Record(model, call, NO_ERROR);
}

// ------------------------------------------------------------ enumeration

DWORD WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, NETRESOURCEW* resource, HANDLE* handle)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("WNetOpenEnumW", scope);
    if (resource)
        call.remoteName = Text(resource->lpRemoteName);
    // RESOURCETYPE_PRINT is the highest single type accepted, so disk and print combined (1 | 2 =
    // 3) is refused.
    if (!handle || type > RESOURCETYPE_PRINT)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    std::vector<ResourceRecord> records;
    switch (scope) {
    case RESOURCE_CONNECTED:
        records = ConnectedRecords(model, type);
        break;
    case RESOURCE_REMEMBERED:
        records = RememberedRecords(type);
        break;
    case RESOURCE_GLOBALNET: {
        const DWORD result = GlobalRecords(model, type, resource, records);
        if (result != NO_ERROR)
            return Record(model, call, result);
        // Keeps the records that share at least one usage bit with the request; 0 keeps them all.
        // The other scopes do not look at usage.
        if (usage != 0)
            std::erase_if(records, [usage](const ResourceRecord& record) { return !(record.usage & usage); });
        break;
    }
    default:
        return Record(model, call, ERROR_INVALID_PARAMETER);
    }
    *handle = RegisterHandle(std::make_shared<NetworkEnumeration>(std::move(records)));
    return Record(model, call, NO_ERROR);
}

DWORD WNetEnumResourceW(HANDLE handle, DWORD* count, LPVOID buffer, DWORD* bufferSize)
{
    {
        // The model is needed only for the fault and the log entry. After this block the
        // enumeration's own lock is enough, as its records are copies.
        std::lock_guard guard(ModelLock());
        Model& model = TheModel();
        if (const auto fault = TakeFault(model, "WNetEnumResourceW"))
            return Record(model, NewCall("WNetEnumResourceW"), *fault);
        Record(model, NewCall("WNetEnumResourceW"), NO_ERROR);
    }
    const auto enumeration = LookupHandleAs<NetworkEnumeration>(handle);
    if (!enumeration)
        return ERROR_INVALID_HANDLE;
    // A null buffer is accepted with size 0, which lets a caller ask for the size needed.
    if (!count || !bufferSize || (!buffer && *bufferSize != 0))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(enumeration->lock);
    const auto& records = enumeration->records_;
    size_t& next = enumeration->next_;
    // Also the first answer for an enumeration without records, since opening an empty one
    // succeeds.
    if (next >= records.size())
        return ERROR_NO_MORE_ITEMS;

    // Records from the front, their texts from the back.
    const size_t capacity = *bufferSize;
    const DWORD wanted = *count;
    size_t used = 0;
    DWORD written = 0;
    auto* out = static_cast<NETRESOURCEW*>(buffer);
    // Rounded down to whole characters, so that texts packed from the end stay at an even offset:
    // of 1001 bytes, 1000 are used.
    char16_t* textEnd =
        buffer ? reinterpret_cast<char16_t*>(static_cast<BYTE*>(buffer) + capacity / sizeof(char16_t) * sizeof(char16_t))
               : nullptr;
    // A count of -1 asks for as many records as fit.
    while (next < records.size() && (wanted == DWORD(-1) || written < wanted)) {
        const ResourceRecord& record = records[next];
        const size_t bytes = sizeof(NETRESOURCEW) + record.TextBytes();
        // used covers structures and texts together, so the two ends can't overlap. A record that
        // does not fit is left for the next call, as next has not moved.
        if (used + bytes > capacity / sizeof(char16_t) * sizeof(char16_t))
            break;
        WriteRecord(record, out[written], textEnd);
        used += bytes;
        ++written;
        ++next;
    }
    // Reports the full size of the next record. The position has not moved, so a retry with a
    // buffer of that size gets the same record.
    if (written == 0) {
        *bufferSize = DWORD(sizeof(NETRESOURCEW) + records[next].TextBytes());
        return ERROR_MORE_DATA;
    }
    *count = written;
    return NO_ERROR;
}

DWORD WNetCloseEnum(HANDLE handle)
{
    {
        std::lock_guard guard(ModelLock());
        Model& model = TheModel();
        if (const auto fault = TakeFault(model, "WNetCloseEnum")) {
            // The result is not looked at: the injected code is returned even if the handle was
            // not an enumeration.
            RemoveHandleAs<NetworkEnumeration>(handle);
            return Record(model, NewCall("WNetCloseEnum"), *fault);
        }
        Record(model, NewCall("WNetCloseEnum"), NO_ERROR);
    }
    return RemoveHandleAs<NetworkEnumeration>(handle) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

} // namespace win32
