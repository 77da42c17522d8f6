// credui.dll: the user-name parser and the credentials dialog, which only a
// modal-interaction service can show on this system.
#include "sysdlls/Export.h"
#include "win32/Credentials.h"

using namespace win32;

SYSDLL_EXPORT DWORD CredUIParseUserNameW(LPCWSTR userName, LPWSTR user, ULONG userMaxChars, LPWSTR domain,
                                         ULONG domainMaxChars)
{
    return win32::CredUIParseUserNameW(userName, user, userMaxChars, domain, domainMaxChars);
}

SYSDLL_EXPORT DWORD CredUIPromptForCredentialsW(CREDUI_INFOW* info, LPCWSTR targetName, void* reserved,
                                                DWORD authError, LPWSTR userName, ULONG userNameMaxChars,
                                                LPWSTR password, ULONG passwordMaxChars, BOOL* save, DWORD flags)
{
    return win32::CredUIPromptForCredentialsW(info, targetName, reserved, authError, userName, userNameMaxChars,
                                              password, passwordMaxChars, save, flags);
}
