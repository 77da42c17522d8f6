// Kernel32.dll. The mapped-file-name functions live in Psapi.dll only, as on
// systems before Windows 7.
#include "sysdlls/Export.h"
#include "win32/Environment.h"
#include "win32/FileApi.h"
#include "win32/Modules.h"

using namespace win32;

SYSDLL_EXPORT DWORD GetFileAttributesW(LPCWSTR fileName) { return win32::GetFileAttributesW(fileName); }

SYSDLL_EXPORT BOOL CreateDirectoryW(LPCWSTR pathName, SECURITY_ATTRIBUTES* attributes)
{
    return win32::CreateDirectoryW(pathName, attributes);
}

SYSDLL_EXPORT BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName)
{
    return win32::MoveFileW(existingFileName, newFileName);
}

SYSDLL_EXPORT BOOL GetComputerNameW(WCHAR* buffer, DWORD* size) { return win32::GetComputerNameW(buffer, size); }

SYSDLL_EXPORT BOOL SetDllDirectoryW(LPCWSTR pathName) { return win32::SetDllDirectoryW(pathName); }
