// Process environment variables and the names of the computer and the user.
//
// Get and Set are serialised with each other, so threads may read while one
// writes. Names and values are UTF-16 here and UTF-8 in the process block.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
constexpr DWORD UNLEN = 256;

// The value's length without the NUL when it fits into size characters,
// else the size needed with the NUL; 0 with ERROR_ENVVAR_NOT_FOUND when the
// variable does not exist (and 0 with ERROR_SUCCESS for an empty value).
DWORD GetEnvironmentVariableW(LPCWSTR name, WCHAR* buffer, DWORD size);

// A null value removes the variable. A name holding '=' is refused.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

// Replaces every %NAME% of a defined variable by its value; references to
// undefined variables and lone percent signs stay as they are. Returns the
// characters needed with the NUL (the result is written only when it fits).
DWORD ExpandEnvironmentStringsW(LPCWSTR source, WCHAR* destination, DWORD size);

// The process's variables as one block of "NAME=VALUE" strings, each ended
// by a NUL, with one more NUL at the end; freed with FreeEnvironmentStringsW.
LPWSTR GetEnvironmentStringsW();
BOOL FreeEnvironmentStringsW(LPWSTR block);

// The first label of the host name in upper case, at most 15 characters.
// *size: in, the buffer's characters; out, the name's length (success) or
// the size needed with the NUL (ERROR_BUFFER_OVERFLOW).
BOOL GetComputerNameW(WCHAR* buffer, DWORD* size);

enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS,
    ComputerNameDnsHostname,
    ComputerNameDnsDomain,
    ComputerNameDnsFullyQualified,
    ComputerNamePhysicalNetBIOS,
    ComputerNamePhysicalDnsHostname,
    ComputerNamePhysicalDnsDomain,
    ComputerNamePhysicalDnsFullyQualified,
};

// The computer's name in a format: the NetBIOS forms as GetComputerNameW
// gives it, the DNS host forms as the first label of the host name, in its
// own case and length. Other formats: ERROR_INVALID_PARAMETER. *size: in,
// the buffer's characters; out, the name's length (success) or the size
// needed with the NUL (ERROR_MORE_DATA).
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, WCHAR* buffer, DWORD* size);

// The login name of the process's user. *size: in, the buffer's
// characters; out, the characters written with the NUL, or the size needed
// (ERROR_INSUFFICIENT_BUFFER).
BOOL GetUserNameW(WCHAR* buffer, DWORD* size);

} // namespace win32
