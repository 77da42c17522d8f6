// Finding the SID of an account by name.
//
// This computer's accounts are the system's: a user is S-1-22-1-<uid> and a
// group S-1-22-2-<gid>, both in the domain named after the computer. The
// well-known Everyone, BUILTIN\Administrators, BUILTIN\Users and
// NT AUTHORITY\SYSTEM are known everywhere. Any other system name is a
// server of the network model, whose accounts tests seed
// (AddModelAccount in NetworkModel.h).
#pragma once

#include "win32/Security.h"
#include "win32/WinTypes.h"

namespace win32 {

constexpr DWORD ERROR_NONE_MAPPED = 1332;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

enum SID_NAME_USE : int {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
    SidTypeLabel,
    SidTypeLogonSession,
};

// systemName: null, "" or this computer's name (with or without leading
// backslashes) for the local accounts; an unknown system gives
// RPC_S_SERVER_UNAVAILABLE. accountName: "name" or "DOMAIN\name"; unknown
// gives ERROR_NONE_MAPPED. Case matters only in the names of this computer's
// users and groups, as it does on Linux.
// When *sidSize (bytes) or *domainNameSize (characters, with the NUL) is too
// small, both receive what is needed and the call fails with
// ERROR_INSUFFICIENT_BUFFER. On success *sidSize holds the SID's length and
// *domainNameSize the domain's, without the NUL.
BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, DWORD* sidSize, LPWSTR domainName,
                        DWORD* domainNameSize, SID_NAME_USE* use);

} // namespace win32
