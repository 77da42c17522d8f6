// Psapi.dll.
#include "sysdlls/Export.h"
#include "win32/ProcessStatus.h"

using namespace win32;

// Forwards the mapped-file-name query to the win32 layer with its arguments unchanged.
SYSDLL_EXPORT DWORD GetMappedFileNameW(HANDLE process, LPVOID address, LPWSTR fileName, DWORD size)
{
    return win32::GetMappedFileNameW(process, address, fileName, size);
}
