// Shlwapi.dll.
#include "sysdlls/Export.h"
#include "win32/ShellPath.h"

using namespace win32;

SYSDLL_EXPORT BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) { return win32::PathMatchSpecW(file, spec); }

SYSDLL_EXPORT BOOL PathUnExpandEnvStringsW(LPCWSTR path, WCHAR* buffer, UINT size)
{
    return win32::PathUnExpandEnvStringsW(path, buffer, size);
}
