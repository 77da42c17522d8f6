// The LAN Manager server functions (NETAPI32): a server's shares, the
// connections to them, its open files and its sessions.
//
// Linux runs no such server, so every server is one of the model's
// (NetworkModel.h): its shares are the model's shares of that server, each
// with a self-relative security descriptor that allows Everyone; the empty
// name (or this computer's) names the model's local server, whose shares
// are seeded with an empty server name. An unknown server gives
// ERROR_BAD_NETPATH. NetFileClose and NetSessionDel change the model.
//
// Results come in one NetApiBufferAllocate buffer per call: the records
// first, then their texts (and descriptors). Server names may carry leading
// backslashes.
#pragma once

#include "win32/NetApiBuffer.h"
#include "win32/NetworkRecords.h"
#include "win32/WinTypes.h"

namespace win32 {

constexpr DWORD MAX_PREFERRED_LENGTH = DWORD(-1);
constexpr NET_API_STATUS NERR_BufTooSmall = 2123;
constexpr NET_API_STATUS NERR_FileIdNotFound = 2314;
constexpr NET_API_STATUS NERR_ClientNameNotFound = 2312;
constexpr NET_API_STATUS NERR_UserNotFound = 2221;
constexpr NET_API_STATUS NERR_NetNameNotFound = 2310;

constexpr DWORD STYPE_DISKTREE = 0;
constexpr DWORD STYPE_PRINTQ = 1;
constexpr DWORD STYPE_DEVICE = 2;
constexpr DWORD STYPE_IPC = 3;
constexpr DWORD STYPE_MASK = 0xFF;
constexpr DWORD STYPE_TEMPORARY = 0x40000000;
constexpr DWORD STYPE_SPECIAL = 0x80000000;

constexpr DWORD PERM_FILE_READ = 0x1;
constexpr DWORD PERM_FILE_WRITE = 0x2;
constexpr DWORD PERM_FILE_CREATE = 0x4;

constexpr DWORD SESS_GUEST = 0x1;
constexpr DWORD SESS_NOENCRYPTION = 0x2;

struct SHARE_INFO_502 {
    LMSTR shi502_netname;
    DWORD shi502_type;
    LMSTR shi502_remark;
    DWORD shi502_permissions;
    DWORD shi502_max_uses; // (DWORD)-1: unlimited
    DWORD shi502_current_uses;
    LMSTR shi502_path;
    LMSTR shi502_passwd;
    DWORD shi502_reserved;
    void* shi502_security_descriptor; // self-relative
};

// Level 502 only (else ERROR_INVALID_LEVEL). Hands out at most the model's
// page size of records per call (NetworkModel.h), ERROR_MORE_DATA while
// more remain; *resumeHandle carries the position between calls.
NET_API_STATUS NetShareEnum(LPCWSTR serverName, DWORD level, BYTE** buffer, DWORD preferredMaxLength,
                            DWORD* entriesRead, DWORD* totalEntries, DWORD* resumeHandle);
// Level 1. qualifier: a share name (the connections to it) or a computer
// name, with or without backslashes (the connections from it); required.
NET_API_STATUS NetConnectionEnum(LPCWSTR serverName, LPCWSTR qualifier, DWORD level, BYTE** buffer,
                                 DWORD preferredMaxLength, DWORD* entriesRead, DWORD* totalEntries,
                                 DWORD* resumeHandle);
// Level 3. basePath: only paths beginning with it; userName: only that
// user's files.
NET_API_STATUS NetFileEnum(LPCWSTR serverName, LPCWSTR basePath, LPCWSTR userName, DWORD level, BYTE** buffer,
                           DWORD preferredMaxLength, DWORD* entriesRead, DWORD* totalEntries, DWORD_PTR* resumeHandle);
// Level 502.
NET_API_STATUS NetSessionEnum(LPCWSTR serverName, LPCWSTR clientName, LPCWSTR userName, DWORD level, BYTE** buffer,
                              DWORD preferredMaxLength, DWORD* entriesRead, DWORD* totalEntries, DWORD* resumeHandle);
// Ends the sessions of clientName and/or userName (at least one given).
NET_API_STATUS NetSessionDel(LPCWSTR serverName, LPCWSTR clientName, LPCWSTR userName);
NET_API_STATUS NetFileClose(LPCWSTR serverName, DWORD fileId);

} // namespace win32
