// An Advapi32.dll whose account lookup always asks for more room, yet never
// for more than it was given: a caller that retried on its word alone would
// never stop.
#include "win32/Errors.h"

using namespace win32;

extern "C" __attribute__((visibility("default"))) BOOL LookupAccountNameW(LPCWSTR, LPCWSTR, void*, DWORD*, LPWSTR,
                                                                           DWORD*, int*)
{
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}
