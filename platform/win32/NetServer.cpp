/*
 * Answers queries about a server's shares, connections, open files and sessions from the network
 * model, and removes sessions and files from it. Each public function holds the model lock for its
 * whole length and ends through Record, which notes the call and gives the status. The
 * enumerations pass through Begin, collect pointers to the matching model entries, add up the
 * bytes their texts need, then fill one ResultBuffer and release it to the caller. The collected
 * pointers hold only while the lock is held and the model's lists stay unchanged.
 */
#include "win32/NetServer.h"

#include "win32/Errors.h"
#include "win32/NetworkModelState.h"
#include "win32/SecurityDescriptor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace win32 {

using namespace netmodel;

namespace {

constexpr DWORD RESOURCETYPE_PRINT_SHARE = 2;
constexpr DWORD kGenericAll = 0x10000000;

// Counts the terminating zero: a text of two characters takes (2 + 1) * 2 = 6 bytes.
// ResultBuffer::Text copies exactly this many, so sizes added up beforehand agree with what is
// written.
size_t TextBytes(const std::u16string& text)
{
    return (text.size() + 1) * sizeof(char16_t);
}

// One result buffer: the records at its start, then texts and descriptors.
class ResultBuffer {
public:
    // extraBytes must cover all later Text and Block calls, since neither checks for room. An
    // empty result still asks for one byte, so that success always comes with a real buffer. A
    // total that does not fit a DWORD is refused rather than cut short, and leaves the object
    // unallocated just as a failed allocation does.
    ResultBuffer(size_t recordBytes, size_t extraBytes)
    {
        const size_t total = recordBytes + extraBytes;
        if (total > 0xFFFFFFFFu || NetApiBufferAllocate(DWORD(total == 0 ? 1 : total), &block_) != NERR_Success)
            block_ = nullptr;
        cursor_ = static_cast<BYTE*>(block_) + recordBytes;
    }
    // Frees the block when a function returns early. After Release the pointer is null, and
    // freeing null does nothing.
    ~ResultBuffer() { NetApiBufferFree(block_); }
    ResultBuffer(const ResultBuffer&) = delete;
    ResultBuffer& operator=(const ResultBuffer&) = delete;

    bool Allocated() const { return block_ != nullptr; }
    // The block arrives zeroed, so a field that no function fills, such as shi502_reserved, reads
    // as zero.
    template <class Record>
    Record* Records() const
    {
        return static_cast<Record*>(block_);
    }
    // Returns the address of the copy inside the block. The texts therefore live and die with the
    // one buffer and are never freed singly.
    LMSTR Text(const std::u16string& text)
    {
        auto* out = reinterpret_cast<LMSTR>(cursor_);
        std::memcpy(out, text.c_str(), TextBytes(text));
        cursor_ += TextBytes(text);
        return out;
    }
    // bytes at the next 8-byte boundary; reserve bytes + 8 for each.
    void* Block(const void* bytes, size_t size)
    {
        const auto at = reinterpret_cast<uintptr_t>(cursor_);
        // Padding up to a multiple of 8: an address with remainder 5 moves on by (8 - 5) % 8 = 3,
        // and the outer % 8 turns the 8 of an aligned address into 0. At most 7 bytes are skipped,
        // within the 8 reserved.
        cursor_ += (8 - at % 8) % 8;
        std::memcpy(cursor_, bytes, size);
        void* out = cursor_;
        cursor_ += size;
        return out;
    }
    // Passes ownership to the caller, who gives the block back with NetApiBufferFree. The pointer
    // is cleared so that the destructor leaves the block alone.
    BYTE* Release()
    {
        auto* block = static_cast<BYTE*>(block_);
        block_ = nullptr;
        return block;
    }

private:
    void* block_ = nullptr;
    BYTE* cursor_ = nullptr;
};

// The descriptor each model share carries: a DACL that allows Everyone.
const std::vector<BYTE>& ShareDescriptor()
{
    // Built on first use and then shared, as the bytes are the same for each share.
    static const std::vector<BYTE> descriptor = [] {
        const BYTE everyone[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}; // S-1-1-0
        // The list needs 28 of these bytes: a header of 8, then one entry of 8 plus the 12-byte
        // SID.
        alignas(8) BYTE acl[64];
        InitializeAcl(reinterpret_cast<ACL*>(acl), sizeof acl, ACL_REVISION);
        AddAccessAllowedAce(reinterpret_cast<ACL*>(acl), ACL_REVISION, kGenericAll, const_cast<BYTE*>(everyone));
        SECURITY_DESCRIPTOR absolute;
        InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<ACL*>(acl), FALSE);
        DWORD length = 0;
        // The first call has no buffer and serves to learn the length; the second writes the
        // bytes. The self-relative form holds offsets instead of pointers, so it outlives the
        // local acl and can be copied into any result buffer.
        MakeSelfRelativeSD(&absolute, nullptr, &length);
        std::vector<BYTE> bytes(length);
        MakeSelfRelativeSD(&absolute, bytes.data(), &length);
        return bytes;
    }();
    return descriptor;
}

// A serverType with all bits set means that none was given, and the type is then derived from the
// share's own: print shares become STYPE_PRINTQ, all others STYPE_DISKTREE. Any other value is
// passed on unchanged, flag bits included.
DWORD ServerTypeOf(const ModelShare& share)
{
    if (share.serverType != DWORD(-1))
        return share.serverType;
    return share.type == RESOURCETYPE_PRINT_SHARE ? STYPE_PRINTQ : STYPE_DISKTREE;
}

// Only leading backslashes go, however many, so \\HOST and HOST become the same name. A name made
// of nothing else becomes empty, which the session functions treat as no name given.
std::u16string WithoutBackslashes(std::u16string name)
{
    while (!name.empty() && name[0] == u'\\')
        name.erase(0, 1);
    return name;
}

// The length is checked first, then the head is compared by the rule used for whole names. Folder
// borders play no part: C:\Da also matches C:\Data\x.
bool StartsWith(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

// The common start of the enumerations: checks, records the call, finds the
// server. Null with *status set when the call ends here.
Server* Begin(Model& model, NetworkCall& call, LPCWSTR serverName, DWORD level, DWORD wantedLevel, BYTE** buffer,
              DWORD* entriesRead, DWORD* totalEntries, NET_API_STATUS* status)
{
    // Set before any check, so that a call that fails early is recorded with the server it asked
    // for.
    call.remoteName = Text(serverName);
    if (!buffer || !entriesRead || !totalEntries) {
        *status = Record(model, call, ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *buffer = nullptr;
    *entriesRead = 0;
    *totalEntries = 0;
    // The outputs are cleared before this and the later checks, so whichever of them ends the call
    // leaves a null buffer and zero counts.
    if (level != wantedLevel) {
        *status = Record(model, call, ERROR_INVALID_LEVEL);
        return nullptr;
    }
    // A fault set for this function outranks the server lookup, but not the argument and level
    // checks above.
    if (const auto fault = TakeFault(model, call.function)) {
        *status = Record(model, call, *fault);
        return nullptr;
    }
    // When the server is found nothing has been recorded yet and *status is untouched; the caller
    // must finish with its own Record.
    Server* server = FindServer(model, call.remoteName);
    if (!server)
        *status = Record(model, call, ERROR_BAD_NETPATH);
    return server;
}

} // namespace

// Pages through the server's shares. The resume handle is an index into them in model order, so it
// keeps its meaning only while that list stays the same between calls. *totalEntries counts what
// is left from that index, this page included. With 5 shares and a page size of 2, three calls
// return 2, 2 and 1 records with totals 5, 3 and 1, and the handle goes from 0 to 2, 4 and back to
// 0. The preferred length is ignored.
NET_API_STATUS NetShareEnum(LPCWSTR serverName, DWORD level, BYTE** buffer, DWORD, DWORD* entriesRead,
                            DWORD* totalEntries, DWORD* resumeHandle)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("NetShareEnum", level);
    NET_API_STATUS status = NERR_Success;
    Server* server = Begin(model, call, serverName, level, 502, buffer, entriesRead, totalEntries, &status);
    if (!server)
        return status;

    std::vector<const ModelShare*> shares;
    // Each share's server name is resolved and the results are compared by address, so different
    // spellings of one server's name still meet.
    for (const ModelShare& share : model.shares)
        if (FindServer(model, share.server) == server)
            shares.push_back(&share);
    const size_t first = resumeHandle ? *resumeHandle : 0;
    // An index equal to the number of shares is allowed and gives an empty page; beyond it the
    // subtraction below would wrap around.
    if (first > shares.size())
        return Record(model, call, ERROR_INVALID_PARAMETER);
    // A page size of 0 in the model means no limit.
    const size_t page = model.sharePageSize ? model.sharePageSize : shares.size();
    const size_t count = std::min(page, shares.size() - first);

    const std::vector<BYTE>& descriptor = ShareDescriptor();
    size_t extra = 0;
    for (size_t i = first; i < first + count; ++i) {
        const ModelShare& share = *shares[i];
        // Must list the same texts as the loop that fills the records: one added there without
        // being added here would run past the block. The 8 is for the descriptor's alignment.
        extra += TextBytes(share.name) + TextBytes(share.comment) + TextBytes(share.path) +
                 TextBytes(share.password) + descriptor.size() + 8;
    }
    ResultBuffer result(count * sizeof(SHARE_INFO_502), extra);
    if (!result.Allocated())
        return Record(model, call, ERROR_NOT_ENOUGH_MEMORY);
    auto* records = result.Records<SHARE_INFO_502>();
    for (size_t i = 0; i < count; ++i) {
        const ModelShare& share = *shares[first + i];
        SHARE_INFO_502& record = records[i];
        record.shi502_netname = result.Text(share.name);
        record.shi502_type = ServerTypeOf(share);
        record.shi502_remark = result.Text(share.comment);
        record.shi502_permissions = share.permissions;
        record.shi502_max_uses = share.maxUses;
        record.shi502_current_uses = share.currentUses;
        record.shi502_path = result.Text(share.path);
        record.shi502_passwd = result.Text(share.password);
        record.shi502_security_descriptor = result.Block(descriptor.data(), descriptor.size());
    }
    *entriesRead = DWORD(count);
    *totalEntries = DWORD(shares.size() - first);
    const bool more = first + count < shares.size();
    // Without a handle there is no way to move on: such a caller gets the first page each time.
    if (resumeHandle)
        *resumeHandle = more ? DWORD(first + count) : 0;
    *buffer = result.Release();
    // ERROR_MORE_DATA comes with a filled buffer too, which the caller must read and free as after
    // success.
    return Record(model, call, more ? ERROR_MORE_DATA : NERR_Success);
}

// Reads the server's connections from either end. For a share qualifier it selects the connections
// to that share and coni1_netname names the client; for a computer it selects those from that
// client and coni1_netname names the share.
NET_API_STATUS NetConnectionEnum(LPCWSTR serverName, LPCWSTR qualifier, DWORD level, BYTE** buffer, DWORD,
                                 DWORD* entriesRead, DWORD* totalEntries, DWORD* resumeHandle)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("NetConnectionEnum", level);
    call.localName = Text(qualifier);
    if (!qualifier || !*qualifier)
        return Record(model, call, ERROR_INVALID_PARAMETER);
    NET_API_STATUS status = NERR_Success;
    Server* server = Begin(model, call, serverName, level, 1, buffer, entriesRead, totalEntries, &status);
    if (!server)
        return status;

    // A name with backslashes is a computer; so is one that is no share.
    bool byShare = false;
    // Only shares of this server count, so the name of another server's share is taken for a
    // computer. Where a share and a computer have the same name, the share wins unless the
    // qualifier begins with a backslash.
    if (qualifier[0] != u'\\')
        for (const ModelShare& share : model.shares)
            byShare = byShare || (FindServer(model, share.server) == server && SameName(share.name, qualifier));
    // A qualifier taken as a share has no leading backslash, so this changes computer names only.
    const std::u16string name = WithoutBackslashes(qualifier);
    std::vector<const ModelServerConnection*> found;
    for (const ModelServerConnection& connection : server->connections)
        if (SameName(byShare ? connection.share : WithoutBackslashes(connection.client), name))
            found.push_back(&connection);

    size_t extra = 0;
    for (const ModelServerConnection* connection : found)
        extra += TextBytes(connection->user) + TextBytes(byShare ? connection->client : connection->share);
    ResultBuffer result(found.size() * sizeof(CONNECTION_INFO_1), extra);
    if (!result.Allocated())
        return Record(model, call, ERROR_NOT_ENOUGH_MEMORY);
    for (size_t i = 0; i < found.size(); ++i) {
        const ModelServerConnection& connection = *found[i];
        CONNECTION_INFO_1& record = result.Records<CONNECTION_INFO_1>()[i];
        record.coni1_id = connection.id;
        record.coni1_type = connection.type;
        record.coni1_num_opens = connection.opens;
        record.coni1_num_users = connection.users;
        record.coni1_time = connection.time;
        record.coni1_username = result.Text(connection.user);
        record.coni1_netname = result.Text(byShare ? connection.client : connection.share);
    }
    *entriesRead = *totalEntries = DWORD(found.size());
    // There is no paging here: both counts are equal, an incoming position is not read, and the
    // zero says that nothing remains.
    if (resumeHandle)
        *resumeHandle = 0;
    *buffer = result.Release();
    return Record(model, call, NERR_Success);
}

// Lists the open files that pass both filters; an empty user name lets the files of all users
// through. The answer comes whole, in one call.
NET_API_STATUS NetFileEnum(LPCWSTR serverName, LPCWSTR basePath, LPCWSTR userName, DWORD level, BYTE** buffer, DWORD,
                           DWORD* entriesRead, DWORD* totalEntries, DWORD_PTR* resumeHandle)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("NetFileEnum", level);
    call.localName = Text(basePath);
    // Kept beside the text so that the record can tell a null user name from an empty one.
    call.userGiven = userName != nullptr;
    call.userName = Text(userName);
    NET_API_STATUS status = NERR_Success;
    Server* server = Begin(model, call, serverName, level, 3, buffer, entriesRead, totalEntries, &status);
    if (!server)
        return status;

    std::vector<const ModelOpenFile*> found;
    for (const ModelOpenFile& file : server->openFiles)
        if (StartsWith(file.path, call.localName) && (call.userName.empty() || SameName(file.user, call.userName)))
            found.push_back(&file);
    size_t extra = 0;
    for (const ModelOpenFile* file : found)
        extra += TextBytes(file->path) + TextBytes(file->user);
    ResultBuffer result(found.size() * sizeof(FILE_INFO_3), extra);
    if (!result.Allocated())
        return Record(model, call, ERROR_NOT_ENOUGH_MEMORY);
    for (size_t i = 0; i < found.size(); ++i) {
        FILE_INFO_3& record = result.Records<FILE_INFO_3>()[i];
        record.fi3_id = found[i]->id;
        record.fi3_permissions = found[i]->permissions;
        record.fi3_num_locks = found[i]->locks;
        record.fi3_pathname = result.Text(found[i]->path);
        record.fi3_username = result.Text(found[i]->user);
    }
    *entriesRead = *totalEntries = DWORD(found.size());
    if (resumeHandle)
        *resumeHandle = 0;
    *buffer = result.Release();
    return Record(model, call, NERR_Success);
}

// Lists the sessions that pass both filters, where an empty filter passes everything. Client names
// are compared without leading backslashes on both sides, but sesi502_cname returns the name as
// the model holds it.
NET_API_STATUS NetSessionEnum(LPCWSTR serverName, LPCWSTR clientName, LPCWSTR userName, DWORD level, BYTE** buffer,
                              DWORD, DWORD* entriesRead, DWORD* totalEntries, DWORD* resumeHandle)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("NetSessionEnum", level);
    call.localName = WithoutBackslashes(Text(clientName));
    call.userGiven = userName != nullptr;
    call.userName = Text(userName);
    NET_API_STATUS status = NERR_Success;
    Server* server = Begin(model, call, serverName, level, 502, buffer, entriesRead, totalEntries, &status);
    if (!server)
        return status;

    std::vector<const ModelSession*> found;
    for (const ModelSession& session : server->sessions)
        if ((call.localName.empty() || SameName(WithoutBackslashes(session.client), call.localName)) &&
            (call.userName.empty() || SameName(session.user, call.userName)))
            found.push_back(&session);
    size_t extra = 0;
    for (const ModelSession* session : found)
        extra += TextBytes(session->client) + TextBytes(session->user) + TextBytes(session->clientType) +
                 TextBytes(session->transport);
    ResultBuffer result(found.size() * sizeof(SESSION_INFO_502), extra);
    if (!result.Allocated())
        return Record(model, call, ERROR_NOT_ENOUGH_MEMORY);
    for (size_t i = 0; i < found.size(); ++i) {
        const ModelSession& session = *found[i];
        SESSION_INFO_502& record = result.Records<SESSION_INFO_502>()[i];
        record.sesi502_cname = result.Text(session.client);
        record.sesi502_username = result.Text(session.user);
        record.sesi502_num_opens = session.opens;
        record.sesi502_time = session.time;
        record.sesi502_idle_time = session.idleTime;
        record.sesi502_user_flags = session.userFlags;
        record.sesi502_cltype_name = result.Text(session.clientType);
        record.sesi502_transport = result.Text(session.transport);
    }
    *entriesRead = *totalEntries = DWORD(found.size());
    if (resumeHandle)
        *resumeHandle = 0;
    *buffer = result.Release();
    return Record(model, call, NERR_Success);
}

// Removes all sessions that match, by the same test as NetSessionEnum. With both names given, only
// that user's sessions from that client go; with one, all of that client's or all of that user's.
NET_API_STATUS NetSessionDel(LPCWSTR serverName, LPCWSTR clientName, LPCWSTR userName)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("NetSessionDel");
    call.remoteName = Text(serverName);
    call.localName = WithoutBackslashes(Text(clientName));
    call.userGiven = userName != nullptr;
    call.userName = Text(userName);
    // Two empty filters would match every session and end them all.
    if (call.localName.empty() && call.userName.empty())
        return Record(model, call, ERROR_INVALID_PARAMETER);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    Server* server = FindServer(model, call.remoteName);
    if (!server)
        return Record(model, call, ERROR_BAD_NETPATH);
    const size_t removed = std::erase_if(server->sessions, [&](const ModelSession& session) {
        return (call.localName.empty() || SameName(WithoutBackslashes(session.client), call.localName)) &&
               (call.userName.empty() || SameName(session.user, call.userName));
    });
    // The client name decides the error whenever one was given, even if that client has sessions
    // and only the user did not match.
    if (removed == 0)
        return Record(model, call, call.localName.empty() ? NERR_UserNotFound : NERR_ClientNameNotFound);
    return Record(model, call, NERR_Success);
}

// Looks for the id only among the named server's open files and drops the matching entry from the
// model, so a second close of the same id gives NERR_FileIdNotFound.
NET_API_STATUS NetFileClose(LPCWSTR serverName, DWORD fileId)
{
    std::lock_guard guard(ModelLock());
    Model& model = TheModel();
    NetworkCall call = NewCall("NetFileClose", fileId);
    call.remoteName = Text(serverName);
    if (const auto fault = TakeFault(model, call.function))
        return Record(model, call, *fault);
    Server* server = FindServer(model, call.remoteName);
    if (!server)
        return Record(model, call, ERROR_BAD_NETPATH);
    const size_t removed =
        std::erase_if(server->openFiles, [fileId](const ModelOpenFile& file) { return file.id == fileId; });
    return Record(model, call, removed ? NERR_Success : NERR_FileIdNotFound);
}

} // namespace win32
