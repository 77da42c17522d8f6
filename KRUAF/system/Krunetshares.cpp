/*
 * Lists a server's shares, connections, open files and sessions through the NetApi functions, and
 * closes files and sessions. TKRUNetShareCollection keeps the buffers that Windows returned, and
 * its TKRUNetShareInfo objects are views into them, valid until the next Refresh or the
 * collection's end. The free enumeration functions instead copy each record into a value object
 * and release the buffer before returning. Failures raise EKRUNetworkError through Check, except
 * in Refresh, which returns false.
 */
#include "system/Krunetshares.h"

#include "foundation/kruCoreExceptions.h"
#include "foundation/kruMemoryGuard.h"
#include "win32/Errors.h"

#include <utility>

using rtl::WideString;
using win32::DWORD;

namespace Nkruaf {

namespace {

// Indexed by TKRUShareTypeFlag. The first four are the numbers 0 to 3, of which a share has one;
// the last two are high bits that may be added to it.
constexpr DWORD kShareTypeValues[] = {win32::STYPE_DISKTREE, win32::STYPE_PRINTQ,  win32::STYPE_DEVICE,
                                      win32::STYPE_IPC,      win32::STYPE_SPECIAL, win32::STYPE_TEMPORARY};

// An empty name becomes null, which the NetApi functions read as this computer for a server and as
// no filter for the optional names. The pointer is borrowed from name.
const win32::WCHAR* NameOrNull(const WideString& name)
{
    return name.IsEmpty() ? nullptr : name.c_str();
}

// Copies the text, so the result outlives the buffer it came from. Null gives an empty string.
WideString TextOf(const win32::WCHAR* text)
{
    return text ? WideString(text) : WideString();
}

void Check(DWORD result)
{
    if (result != win32::NERR_Success)
        throw EKRUNetworkError(result);
}

} // namespace

// Expects at most one of the four base kinds, because their values are numbers and not bits: print
// queue 1 plus device 2 would read as IPC 3. IPC with stfSpecial gives 3 + 0x80000000 =
// 0x80000003. An empty set gives 0, the same as stfDiskTree alone.
DWORD ShareTypeToDWORD(const TKRUShareType& type)
{
    DWORD word = 0;
    for (int member = stfDiskTree; member <= stfTemporary; ++member)
        if (type.Contains(TKRUShareTypeFlag(member)))
            word += kShareTypeValues[member];
    return word;
}

TKRUShareType DWORDToShareType(DWORD type)
{
    TKRUShareType members;
    // The low byte holds the base kind and the high bits are tested separately: 0x80000003 has
    // base 3 and yields IPC and stfSpecial. A base above 3 adds no member, and 0 yields
    // stfDiskTree.
    const DWORD base = type & win32::STYPE_MASK;
    if (base <= win32::STYPE_IPC)
        members << TKRUShareTypeFlag(stfDiskTree + int(base));
    if (type & win32::STYPE_SPECIAL)
        members << stfSpecial;
    if (type & win32::STYPE_TEMPORARY)
        members << stfTemporary;
    return members;
}

DWORD DWORDToShareAccessPermission(DWORD permissions)
{
    // The permission bits pass through unchanged.
    return permissions;
}

DWORD SessionEstablishedToDWORD(TKRUSessionEstablished flags)
{
    return flags;
}

TKRUSessionEstablished DWORDToSessionEstablished(DWORD flags)
{
    return TKRUSessionEstablished(flags);
}

// ------------------------------------------------------------------ share

WideString TKRUNetShareInfo::GetNetName() const
{
    // Record points into a buffer of the collection, but the string returned is the caller's own
    // copy. The other text getters work the same way.
    return TextOf(Record->shi502_netname);
}

WideString TKRUNetShareInfo::GetRemark() const
{
    return TextOf(Record->shi502_remark);
}

WideString TKRUNetShareInfo::GetPath() const
{
    return TextOf(Record->shi502_path);
}

WideString TKRUNetShareInfo::GetPassword() const
{
    return TextOf(Record->shi502_passwd);
}

TKRUShareType TKRUNetShareInfo::GetType() const
{
    return DWORDToShareType(Record->shi502_type);
}

DWORD TKRUNetShareInfo::GetPermissions() const
{
    return DWORDToShareAccessPermission(Record->shi502_permissions);
}

DWORD TKRUNetShareInfo::GetMaxUses() const
{
    return Record->shi502_max_uses;
}

DWORD TKRUNetShareInfo::GetCurrentUses() const
{
    return Record->shi502_current_uses;
}

// Lends the descriptor inside the record instead of copying it, so the caller must not free it or
// use it after the collection is refreshed. Null when there is no descriptor or Windows finds it
// malformed.
win32::PSECURITY_DESCRIPTOR TKRUNetShareInfo::GetSecurityDescriptor() const
{
    if (!Record || !Record->shi502_security_descriptor ||
        !win32::IsValidSecurityDescriptor(Record->shi502_security_descriptor))
        return nullptr;
    return Record->shi502_security_descriptor;
}

// ------------------------------------------------------------- collection

TKRUNetShareCollection::TKRUNetShareCollection() : Current(Shares.end()) {}

TKRUNetShareCollection::~TKRUNetShareCollection()
{
    FreeCache();
}

bool TKRUNetShareCollection::Refresh()
{
    const win32::WCHAR* server = NameOrNull(ServerName);
    // Share pointers obtained earlier from First or Next are invalid from here on, even if the
    // enumeration below fails.
    FreeCache();
    DWORD entriesRead = 0;
    DWORD totalEntries = 0;
    // Zero starts the listing. Windows updates the handle in each round, and it must be passed
    // back unchanged for the next round to continue where the last one stopped.
    DWORD resumeHandle = 0;
    DWORD result = win32::NERR_Success;
    do {
        win32::BYTE* buffer = nullptr;
        result = win32::NetShareEnum(server, 502, &buffer, win32::MAX_PREFERRED_LENGTH, &entriesRead, &totalEntries,
                                     &resumeHandle);
        // ERROR_MORE_DATA is a success with entries to read. On a real failure the shares of
        // earlier rounds stay in the list, so a false result does not mean an empty collection.
        if (result != win32::NERR_Success && result != win32::ERROR_MORE_DATA) {
            Current = Shares.end();
            return false;
        }
        auto* records = reinterpret_cast<win32::SHARE_INFO_502*>(buffer);
        // The buffer is kept because the share objects created next point straight into its
        // records.
        Buffers.Add(records);
        for (DWORD i = 0; i < entriesRead; ++i)
            Shares.push_back(new TKRUNetShareInfo(&records[i]));
    } while (result == win32::ERROR_MORE_DATA);
    Current = Shares.end();
    return true;
}

void TKRUNetShareCollection::FreeCache()
{
    // The share objects go before the buffers their records live in. Current is reset as well,
    // since clearing the list invalidates iterators.
    for (TKRUNetShareInfo* share : Shares)
        delete share;
    Shares.clear();
    Current = Shares.end();
    Buffers.Clear();
}

int TKRUNetShareCollection::GetCount() const
{
    return int(Shares.size());
}

TKRUProtectedNetShareInfo TKRUNetShareCollection::First()
{
    // Null for an empty collection, and also before a first Refresh.
    Current = Shares.begin();
    return Current == Shares.end() ? nullptr : *Current;
}

TKRUProtectedNetShareInfo TKRUNetShareCollection::Next()
{
    // Stays at the end once there, so after a Refresh this returns null until First is called.
    if (Current == Shares.end())
        return nullptr;
    ++Current;
    return Current == Shares.end() ? nullptr : *Current;
}

// ----------------------------------------------------------------- values

void TKRUConnectionInfo::Swap(TKRUConnectionInfo& other) noexcept
{
    std::swap(Id, other.Id);
    std::swap(Type, other.Type);
    std::swap(NumOpens, other.NumOpens);
    std::swap(NumUsers, other.NumUsers);
    std::swap(Time, other.Time);
    std::swap(UserName, other.UserName);
    std::swap(NetName, other.NetName);
}

void TKRUFileInfo::Swap(TKRUFileInfo& other) noexcept
{
    // ServerName moves together with Id because Close needs the pair: a file id has a meaning only
    // on the server that issued it.
    std::swap(ServerName, other.ServerName);
    std::swap(Id, other.Id);
    std::swap(Permissions, other.Permissions);
    std::swap(NumLocks, other.NumLocks);
    std::swap(PathName, other.PathName);
    std::swap(UserName, other.UserName);
}

void TKRUFileInfo::Close()
{
    // Forces the file closed on the server. The object keeps its fields, so a second call sends
    // the same id again and raises if the server no longer knows it.
    Check(win32::NetFileClose(NameOrNull(ServerName), Id));
}

void TKRUNetworkSessionInfo::Swap(TKRUNetworkSessionInfo& other) noexcept
{
    std::swap(ServerName, other.ServerName);
    std::swap(ClientName, other.ClientName);
    std::swap(UserName, other.UserName);
    std::swap(NumOpens, other.NumOpens);
    std::swap(Time, other.Time);
    std::swap(IdleTime, other.IdleTime);
    std::swap(UserFlags, other.UserFlags);
    std::swap(ClientType, other.ClientType);
    std::swap(Transport, other.Transport);
}

// ----------------------------------------------------------- enumerations

void NetConnectionEnum(const WideString& server, const WideString& qualifier,
                       std::deque<TKRUConnectionInfo>* connections)
{
    if (!connections)
        return;
    // Cleared before the call, so a failure leaves an empty list rather than the previous result.
    connections->clear();
    // The guard owns the buffer that Windows allocates and frees it on every way out, including an
    // exception while entries are copied.
    Nkrugenerics::TKRUNetApiBufferGuard<win32::CONNECTION_INFO_1> buffer;
    DWORD entriesRead = 0;
    DWORD totalEntries = 0;
    DWORD resumeHandle = 0;
    // One call with MAX_PREFERRED_LENGTH asks for everything at once. Check accepts only
    // NERR_Success, so ERROR_MORE_DATA raises here, unlike in TKRUNetShareCollection::Refresh.
    Check(win32::NetConnectionEnum(NameOrNull(server), NameOrNull(qualifier), 1,
                                   reinterpret_cast<win32::BYTE**>(&buffer), win32::MAX_PREFERRED_LENGTH,
                                   &entriesRead, &totalEntries, &resumeHandle));
    for (DWORD i = 0; i < entriesRead; ++i) {
        const win32::CONNECTION_INFO_1& record = buffer.Get()[i];
        // The entry is appended first and filled in place. If copying a text throws, the list
        // keeps the entries added so far, the last one incomplete.
        TKRUConnectionInfo& info = connections->emplace_back();
        info.Id = record.coni1_id;
        info.Type = DWORDToShareType(record.coni1_type);
        info.NumOpens = record.coni1_num_opens;
        info.NumUsers = record.coni1_num_users;
        // Seconds since the connection was made.
        info.Time = record.coni1_time;
        info.UserName = TextOf(record.coni1_username);
        info.NetName = TextOf(record.coni1_netname);
    }
}

void NetFileEnum(const WideString& server, const WideString& basePath, const WideString& userName,
                 std::deque<TKRUFileInfo>* files)
{
    // Without a list to fill, the server is not asked at all.
    if (!files)
        return;
    files->clear();
    Nkrugenerics::TKRUNetApiBufferGuard<win32::FILE_INFO_3> buffer;
    DWORD entriesRead = 0;
    DWORD totalEntries = 0;
    // This function's resume handle is pointer-sized, unlike the DWORD of the other enumerations.
    win32::DWORD_PTR resumeHandle = 0;
    // basePath limits the result to files whose path begins with it, and userName to those opened
    // by that user. Empty filters are passed as null and so do not restrict anything.
    Check(win32::NetFileEnum(NameOrNull(server), NameOrNull(basePath), NameOrNull(userName), 3,
                             reinterpret_cast<win32::BYTE**>(&buffer), win32::MAX_PREFERRED_LENGTH, &entriesRead,
                             &totalEntries, &resumeHandle));
    for (DWORD i = 0; i < entriesRead; ++i) {
        const win32::FILE_INFO_3& record = buffer.Get()[i];
        // The entry is given the server that was asked, since Close has to address that same one.
        TKRUFileInfo& info = files->emplace_back(server);
        info.Id = record.fi3_id;
        info.Permissions = TKRUFilePermissions(record.fi3_permissions);
        info.NumLocks = record.fi3_num_locks;
        info.PathName = TextOf(record.fi3_pathname);
        info.UserName = TextOf(record.fi3_username);
    }
}

void NetSessionEnum(const WideString& server, const WideString& clientName, const WideString& userName,
                    std::deque<TKRUNetworkSessionInfo>* sessions)
{
    if (!sessions)
        return;
    sessions->clear();
    Nkrugenerics::TKRUNetApiBufferGuard<win32::SESSION_INFO_502> buffer;
    DWORD entriesRead = 0;
    DWORD totalEntries = 0;
    DWORD resumeHandle = 0;
    // Level 502 is the one that also reports the client type and the transport.
    Check(win32::NetSessionEnum(NameOrNull(server), NameOrNull(clientName), NameOrNull(userName), 502,
                                reinterpret_cast<win32::BYTE**>(&buffer), win32::MAX_PREFERRED_LENGTH,
                                &entriesRead, &totalEntries, &resumeHandle));
    for (DWORD i = 0; i < entriesRead; ++i) {
        const win32::SESSION_INFO_502& record = buffer.Get()[i];
        TKRUNetworkSessionInfo& info = sessions->emplace_back(server);
        info.ClientName = TextOf(record.sesi502_cname);
        info.UserName = TextOf(record.sesi502_username);
        info.NumOpens = record.sesi502_num_opens;
        // Both times are in seconds: how long the session has been active and how long it has been
        // idle.
        info.Time = record.sesi502_time;
        info.IdleTime = record.sesi502_idle_time;
        info.UserFlags = DWORDToSessionEstablished(record.sesi502_user_flags);
        info.ClientType = TextOf(record.sesi502_cltype_name);
        info.Transport = TextOf(record.sesi502_transport);
    }
}

void NetSessionDelete(const WideString& server, const WideString& clientName, const WideString& userName)
{
    // An empty client name ends all sessions of the user, and an empty user name ends all sessions
    // from that client, so one empty argument can close far more than one session.
    Check(win32::NetSessionDel(NameOrNull(server), NameOrNull(clientName), NameOrNull(userName)));
}

} // namespace Nkruaf
