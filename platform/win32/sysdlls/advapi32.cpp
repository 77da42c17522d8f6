// Advapi32.dll.
#include "sysdlls/Export.h"
#include "win32/Accounts.h"
#include "win32/Environment.h"
#include "win32/Privileges.h"
#include "win32/Sids.h"
#include "win32/Tokens.h"

using namespace win32;

// Gives callers that look names up in this library the account, SID, logon and privilege calls of
// the win32 layer. Each export hands its arguments on unchanged and returns the layer's result,
// keeping no state of its own. The win32:: qualifier is needed in the bodies, since the bare name
// could also mean the export itself.
SYSDLL_EXPORT BOOL GetUserNameW(WCHAR* buffer, DWORD* size) { return win32::GetUserNameW(buffer, size); }

// The text comes from the layer's allocation and is the caller's to release with LocalFree.
SYSDLL_EXPORT BOOL ConvertSidToStringSidW(PSID sid, WCHAR** text)
{
    return win32::ConvertSidToStringSidW(sid, text);
}

// On success the SID is likewise released with LocalFree, not with delete or free.
SYSDLL_EXPORT BOOL ConvertStringSidToSidW(const WCHAR* text, PSID* sid)
{
    return win32::ConvertStringSidToSidW(text, sid);
}

SYSDLL_EXPORT BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, DWORD* sidSize,
                                      LPWSTR domainName, DWORD* domainNameSize, SID_NAME_USE* use)
{
    return win32::LookupAccountNameW(systemName, accountName, sid, sidSize, domainName, domainNameSize, use);
}

SYSDLL_EXPORT BOOL LogonUserW(const WCHAR* userName, const WCHAR* domain, const WCHAR* password, DWORD logonType,
                              DWORD logonProvider, HANDLE* token)
{
    return win32::LogonUserW(userName, domain, password, logonType, logonProvider, token);
}

SYSDLL_EXPORT BOOL LookupPrivilegeValueW(const WCHAR* systemName, const WCHAR* name, LUID* luid)
{
    return win32::LookupPrivilegeValueW(systemName, name, luid);
}

// Nothing runs after the layer's call, so a last error it sets still stands for the caller to
// read.
SYSDLL_EXPORT BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, TOKEN_PRIVILEGES* newState,
                                         DWORD bufferLength, TOKEN_PRIVILEGES* previousState, DWORD* returnLength)
{
    return win32::AdjustTokenPrivileges(token, disableAllPrivileges, newState, bufferLength, previousState,
                                        returnLength);
}
