// The Local Security Authority's policy: the rights (logon rights and
// privileges) granted to accounts.
//
// Linux has no such database, so the rights are only kept: they grant
// nothing. This computer's are kept in the machine hive, one key per
// account, HKLM\SECURITY\Policy\Accounts\<SID as text>, its value "Rights"
// a REG_MULTI_SZ of the names in the order they were granted. A model
// server's (NetworkModel.h) are kept in the process for its life.
//
// Opening a policy for any access that changes it needs a token in which
// BUILTIN\Administrators is enabled (the calling thread's, else the
// process's); others get STATUS_ACCESS_DENIED.
#pragma once

#include "win32/FileApi.h" // the generic rights
#include "win32/Security.h"
#include "win32/WinTypes.h"

namespace win32 {

using LSA_HANDLE = void*;
using BOOLEAN = BYTE;
using ACCESS_MASK = DWORD;

constexpr NTSTATUS STATUS_UNSUCCESSFUL = NTSTATUS(0xC0000001);
constexpr NTSTATUS STATUS_INVALID_HANDLE = NTSTATUS(0xC0000008);
constexpr NTSTATUS STATUS_ACCESS_DENIED = NTSTATUS(0xC0000022);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = NTSTATUS(0xC0000034);
constexpr NTSTATUS STATUS_NO_SUCH_PRIVILEGE = NTSTATUS(0xC0000060);
constexpr NTSTATUS STATUS_INTERNAL_DB_CORRUPTION = NTSTATUS(0xC00000E4);
constexpr NTSTATUS RPC_NT_SERVER_UNAVAILABLE = NTSTATUS(0xC0020017);
// What RPC_NT_SERVER_UNAVAILABLE stands for: RPC_S_SERVER_UNAVAILABLE.
constexpr DWORD kRpcServerUnavailable = 1722;

constexpr ACCESS_MASK POLICY_VIEW_LOCAL_INFORMATION = 0x00000001;
constexpr ACCESS_MASK POLICY_VIEW_AUDIT_INFORMATION = 0x00000002;
constexpr ACCESS_MASK POLICY_GET_PRIVATE_INFORMATION = 0x00000004;
constexpr ACCESS_MASK POLICY_TRUST_ADMIN = 0x00000008;
constexpr ACCESS_MASK POLICY_CREATE_ACCOUNT = 0x00000010;
constexpr ACCESS_MASK POLICY_CREATE_SECRET = 0x00000020;
constexpr ACCESS_MASK POLICY_CREATE_PRIVILEGE = 0x00000040;
constexpr ACCESS_MASK POLICY_SET_DEFAULT_QUOTA_LIMITS = 0x00000080;
constexpr ACCESS_MASK POLICY_SET_AUDIT_REQUIREMENTS = 0x00000100;
constexpr ACCESS_MASK POLICY_AUDIT_LOG_ADMIN = 0x00000200;
constexpr ACCESS_MASK POLICY_SERVER_ADMIN = 0x00000400;
constexpr ACCESS_MASK POLICY_LOOKUP_NAMES = 0x00000800;
constexpr ACCESS_MASK POLICY_NOTIFICATION = 0x00001000;
constexpr ACCESS_MASK POLICY_ALL_ACCESS = 0x000F0FFF;
constexpr ACCESS_MASK MAXIMUM_ALLOWED = 0x02000000;

struct LSA_OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    LSA_UNICODE_STRING* ObjectName;
    ULONG Attributes;
    void* SecurityDescriptor;
    void* SecurityQualityOfService;
};

// systemName: null or empty for this computer, else this computer's name or
// a model server's, with or without leading backslashes; any other gives
// RPC_NT_SERVER_UNAVAILABLE. Generic rights map as Windows maps them.
// *policy: close it with LsaClose.
NTSTATUS LsaOpenPolicy(LSA_UNICODE_STRING* systemName, LSA_OBJECT_ATTRIBUTES* objectAttributes,
                       ACCESS_MASK desiredAccess, LSA_HANDLE* policy);
NTSTATUS LsaClose(LSA_HANDLE policy);

// Rights are the logon rights ("SeInteractiveLogonRight"...) and the
// privileges' names, without regard to case; another name gives
// STATUS_NO_SUCH_PRIVILEGE and changes nothing. Adding and removing need a
// policy opened with POLICY_CREATE_ACCOUNT (an administrator's); a right
// already granted is not granted twice.
NTSTATUS LsaAddAccountRights(LSA_HANDLE policy, PSID accountSid, LSA_UNICODE_STRING* userRights, ULONG countOfRights);
// allRights: every right of the account, userRights ignored. The account
// goes when its last right does; one that holds none gives
// STATUS_OBJECT_NAME_NOT_FOUND.
NTSTATUS LsaRemoveAccountRights(LSA_HANDLE policy, PSID accountSid, BOOLEAN allRights,
                                LSA_UNICODE_STRING* userRights, ULONG countOfRights);
// Needs POLICY_LOOKUP_NAMES. *userRights: one block for LsaFreeMemory, the
// strings NUL-terminated. An account without rights gives
// STATUS_OBJECT_NAME_NOT_FOUND, *userRights null and *countOfRights 0.
NTSTATUS LsaEnumerateAccountRights(LSA_HANDLE policy, PSID accountSid, LSA_UNICODE_STRING** userRights,
                                   ULONG* countOfRights);

// The Win32 error for the status; ERROR_MR_MID_NOT_FOUND for one it does
// not know.
ULONG LsaNtStatusToWinError(NTSTATUS status);

// Whether systemName (as LsaOpenPolicy takes it) names this computer or a
// model server.
bool IsKnownSystem(LPCWSTR systemName);

} // namespace win32
