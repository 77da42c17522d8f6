// A server's shares, the connections to them, its open files and its
// sessions, over the LAN Manager server functions.
//
// The share collection keeps the system's buffers and reads each share in
// place; the other enumerations copy every record into a value. An empty
// server name means this computer. Failures raise EKRUNetworkError.
#pragma once

#include "foundation/kruBitMaskCalculator.h"
#include "foundation/kruDisableDelete.h"
#include "foundation/kruGenericOwnedList.h"
#include "foundation/kruOwnershipPolicies.h"
#include "rtl/Set.h"
#include "rtl/UString.h"
#include "win32/NetServer.h"
#include "win32/SecurityDescriptor.h"

#include <cstdint>
#include <deque>

namespace Nkruaf {

// Members 0 to 3 are the base type (one per share), 4 and 5 flags.
enum TKRUShareTypeFlag {
    stfDiskTree,  // STYPE_DISKTREE
    stfPrintQueue, // STYPE_PRINTQ
    stfDevice,    // STYPE_DEVICE
    stfIPC,       // STYPE_IPC
    stfSpecial,   // STYPE_SPECIAL: an administrative share
    stfTemporary, // STYPE_TEMPORARY
};
using TKRUShareType = rtl::Set<TKRUShareTypeFlag, stfDiskTree, stfTemporary>;

// The values are the session's user flags themselves.
enum TKRUSessionEstablished : win32::DWORD {
    seGuest = win32::SESS_GUEST,
    seNoEncryption = win32::SESS_NOENCRYPTION,
};

// The PERM_FILE_* bits by number.
enum TKRUFilePermissionFlag {
    fpfRead,
    fpfWrite,
    fpfCreate,
};
using TKRUFilePermissions = Nkrugenerics::TKRUBitMaskCalculator<TKRUFilePermissionFlag, std::uint32_t>;

win32::DWORD ShareTypeToDWORD(const TKRUShareType& type);
// The base member from the low byte (none for another value), the flags
// from bits 31 and 30.
TKRUShareType DWORDToShareType(win32::DWORD type);
win32::DWORD DWORDToShareAccessPermission(win32::DWORD permissions);
win32::DWORD SessionEstablishedToDWORD(TKRUSessionEstablished flags);
TKRUSessionEstablished DWORDToSessionEstablished(win32::DWORD flags);

// One share, read in place from a record the share collection owns.
class TKRUNetShareInfo {
public:
    explicit TKRUNetShareInfo(win32::SHARE_INFO_502* record) : Record(record) {}

    rtl::WideString GetNetName() const;
    rtl::WideString GetRemark() const;
    rtl::WideString GetPath() const;
    rtl::WideString GetPassword() const;
    TKRUShareType GetType() const;
    win32::DWORD GetPermissions() const;
    // (DWORD)-1: unlimited.
    win32::DWORD GetMaxUses() const;
    win32::DWORD GetCurrentUses() const;
    // Null when the share has no valid descriptor.
    win32::PSECURITY_DESCRIPTOR GetSecurityDescriptor() const;

private:
    win32::SHARE_INFO_502* Record;
};
using TKRUProtectedNetShareInfo = TKRUDisableDelete<TKRUNetShareInfo>;

class TKRUNetShareCollection {
public:
    TKRUNetShareCollection();
    TKRUNetShareCollection(const TKRUNetShareCollection&) = delete;
    TKRUNetShareCollection& operator=(const TKRUNetShareCollection&) = delete;
    ~TKRUNetShareCollection();

    // Reads every share of ServerName, page by page. False when the server
    // fails; the shares of the pages read before stay.
    bool Refresh();
    // Drops the shares and gives the buffers back: every share handed out
    // becomes invalid.
    void FreeCache();
    int GetCount() const;
    // Null when there is no (further) share.
    TKRUProtectedNetShareInfo First();
    TKRUProtectedNetShareInfo Next();

    rtl::WideString ServerName;

private:
    Nkrugenerics::TKRUGenericOwnedList<win32::SHARE_INFO_502*, TKRUNetBufferObjectsPolicy> Buffers;
    std::deque<TKRUNetShareInfo*> Shares;
    std::deque<TKRUNetShareInfo*>::iterator Current;
};

// A connection to a share or from a computer.
class TKRUConnectionInfo {
public:
    TKRUConnectionInfo() = default;
    TKRUConnectionInfo(const TKRUConnectionInfo&) = default;
    TKRUConnectionInfo& operator=(TKRUConnectionInfo other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUConnectionInfo& other) noexcept;

    win32::DWORD Id = 0;
    TKRUShareType Type;
    win32::DWORD NumOpens = 0;
    win32::DWORD NumUsers = 0;
    win32::DWORD Time = 0; // seconds connected
    rtl::WideString UserName;
    rtl::WideString NetName;
};

// A file open on a server.
class TKRUFileInfo {
public:
    TKRUFileInfo() = default;
    explicit TKRUFileInfo(const rtl::WideString& serverName) : ServerName(serverName) {}
    TKRUFileInfo(const TKRUFileInfo&) = default;
    TKRUFileInfo& operator=(TKRUFileInfo other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUFileInfo& other) noexcept;

    // Forces the file closed on ServerName.
    void Close();

    rtl::WideString ServerName;
    win32::DWORD Id = 0;
    TKRUFilePermissions Permissions;
    win32::DWORD NumLocks = 0;
    rtl::WideString PathName;
    rtl::WideString UserName;
};

// A session on a server.
class TKRUNetworkSessionInfo {
public:
    TKRUNetworkSessionInfo() = default;
    explicit TKRUNetworkSessionInfo(const rtl::WideString& serverName) : ServerName(serverName) {}
    TKRUNetworkSessionInfo(const TKRUNetworkSessionInfo&) = default;
    TKRUNetworkSessionInfo& operator=(TKRUNetworkSessionInfo other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUNetworkSessionInfo& other) noexcept;

    rtl::WideString ServerName;
    rtl::WideString ClientName;
    rtl::WideString UserName;
    win32::DWORD NumOpens = 0;
    win32::DWORD Time = 0;     // seconds active
    win32::DWORD IdleTime = 0; // seconds idle
    TKRUSessionEstablished UserFlags = seGuest;
    rtl::WideString ClientType;
    rtl::WideString Transport;
};

// Each fills the queue given (emptied first, also when the call fails) and
// does nothing when it is null. qualifier: a share name (the connections
// to it) or a computer name (the connections from it).
void NetConnectionEnum(const rtl::WideString& server, const rtl::WideString& qualifier,
                       std::deque<TKRUConnectionInfo>* connections);
// basePath: only paths beginning with it; userName: only that user's files.
void NetFileEnum(const rtl::WideString& server, const rtl::WideString& basePath, const rtl::WideString& userName,
                 std::deque<TKRUFileInfo>* files);
void NetSessionEnum(const rtl::WideString& server, const rtl::WideString& clientName,
                    const rtl::WideString& userName, std::deque<TKRUNetworkSessionInfo>* sessions);
void NetSessionDelete(const rtl::WideString& server, const rtl::WideString& clientName,
                      const rtl::WideString& userName);

} // namespace Nkruaf
