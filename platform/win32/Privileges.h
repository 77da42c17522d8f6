// Privileges of access tokens.
//
// Whether a token holds a privilege is real: each privilege stands for a
// Linux capability, and the process holds it while that capability is in
// the calling thread's permitted set (SeChangeNotifyPrivilege is always
// held, a privilege without a capability never). Whether a held privilege
// is enabled is only recorded, in the process token: capabilities are left
// alone. A token of another account (LogonUserW) holds SeChangeNotify only.
#pragma once

#include "win32/WinTypes.h"

#include <optional>
#include <string_view>

namespace win32 {

constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};

constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;
constexpr DWORD SE_PRIVILEGE_USED_FOR_ACCESS = 0x80000000;

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

// PrivilegeCount entries follow in place of the one.
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};

constexpr DWORD PRIVILEGE_SET_ALL_NECESSARY = 1;

struct PRIVILEGE_SET {
    DWORD PrivilegeCount;
    DWORD Control;
    LUID_AND_ATTRIBUTES Privilege[1];
};

// The privilege's LUID, the one Windows gives it; names compare without
// regard to case. systemName: null, empty or this computer, else a model
// server (RPC_S_SERVER_UNAVAILABLE, 1722, when there is none). An unknown name
// gives ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid);

// Enables or disables privileges of the token (SE_PRIVILEGE_REMOVED is
// refused with ERROR_INVALID_PARAMETER). Succeeds with ERROR_SUCCESS, or
// with ERROR_NOT_ALL_ASSIGNED when the token lacks one of them, which is
// left as it was. previousState, when given, receives the entries that
// changed (bufferLength bytes; ERROR_INSUFFICIENT_BUFFER with *returnLength
// when they do not fit, and nothing changes).
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                           TOKEN_PRIVILEGES* previousState, DWORD* returnLength);

// *result: whether the privileges are enabled (all of them with
// PRIVILEGE_SET_ALL_NECESSARY, else any); those that are get
// SE_PRIVILEGE_USED_FOR_ACCESS.
BOOL PrivilegeCheck(HANDLE token, PRIVILEGE_SET* requiredPrivileges, BOOL* result);

// The privilege's name as Windows spells it, null for no privilege (the LSA
// stand-in grants privileges too).
const char16_t* PrivilegeName(std::u16string_view name);

} // namespace win32
