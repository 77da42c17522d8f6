// Advapi32.dll.
#include "sysdlls/Export.h"
#include "win32/Accounts.h"
#include "win32/Environment.h"
#include "win32/Sids.h"
#include "win32/Tokens.h"

using namespace win32;

SYSDLL_EXPORT BOOL GetUserNameW(WCHAR* buffer, DWORD* size) { return win32::GetUserNameW(buffer, size); }

SYSDLL_EXPORT BOOL ConvertSidToStringSidW(PSID sid, WCHAR** text)
{
    return win32::ConvertSidToStringSidW(sid, text);
}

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
