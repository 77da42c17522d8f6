// Advapi32.dll.
#include "sysdlls/Export.h"
#include "win32/Environment.h"

using namespace win32;

SYSDLL_EXPORT BOOL GetUserNameW(WCHAR* buffer, DWORD* size) { return win32::GetUserNameW(buffer, size); }
