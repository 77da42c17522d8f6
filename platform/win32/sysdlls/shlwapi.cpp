// Shlwapi.dll.
#include "sysdlls/Export.h"
#include "win32/ShellPath.h"
#include "win32/ShellStrings.h"

using namespace win32;

// Forwards path matching, path shortening and STRRET conversion to the win32 layer.
SYSDLL_EXPORT BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) { return win32::PathMatchSpecW(file, spec); }

SYSDLL_EXPORT BOOL PathUnExpandEnvStringsW(LPCWSTR path, WCHAR* buffer, UINT size)
{
    return win32::PathUnExpandEnvStringsW(path, buffer, size);
}

// Not const: a successful call clears the pointer of a STRRET_WSTR in the caller's struct.
SYSDLL_EXPORT HRESULT StrRetToBufW(STRRET* str, LPCITEMIDLIST list, LPWSTR buffer, UINT size)
{
    return win32::StrRetToBufW(str, list, buffer, size);
}
