// An Advapi32.dll that misleads its callers. Its account lookup always asks
// for more room, yet never for more than it was given: a caller that retried
// on its word alone would never stop. Its logon succeeds with a handle that
// is no token, so that nothing can impersonate it.
#include "win32/Errors.h"
#include "win32/Synch.h"

using namespace win32;

extern "C" __attribute__((visibility("default"))) BOOL LookupAccountNameW(LPCWSTR, LPCWSTR, void*, DWORD*, LPWSTR,
                                                                           DWORD*, int*)
{
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}

extern "C" __attribute__((visibility("default"))) BOOL LogonUserW(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, DWORD,
                                                                   HANDLE* token)
{
    *token = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return *token != nullptr;
}
