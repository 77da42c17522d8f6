// Kernel32.dll. The mapped-file-name functions live in Psapi.dll only, as on
// systems before Windows 7.
#include "sysdlls/Export.h"
#include "win32/Debugger.h"
#include "win32/Environment.h"
#include "win32/FileApi.h"
#include "win32/Modules.h"

using namespace win32;

// Forwards file, computer-name, library-search and debugger calls to the win32 layer, with
// arguments, results and last error passing through untouched. The debugger calls belong together:
// attach, then wait for an event and continue it in turn, then detach.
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

// Runs on the caller's own thread. Windows ties debug events to the thread that attached, so this
// must not be handed to another one.
SYSDLL_EXPORT BOOL WaitForDebugEvent(DEBUG_EVENT* debugEvent, DWORD milliseconds)
{
    return win32::WaitForDebugEvent(debugEvent, milliseconds);
}

SYSDLL_EXPORT BOOL ContinueDebugEvent(DWORD processId, DWORD threadId, DWORD continueStatus)
{
    return win32::ContinueDebugEvent(processId, threadId, continueStatus);
}

SYSDLL_EXPORT BOOL DebugActiveProcess(DWORD processId) { return win32::DebugActiveProcess(processId); }

SYSDLL_EXPORT BOOL DebugActiveProcessStop(DWORD processId) { return win32::DebugActiveProcessStop(processId); }
