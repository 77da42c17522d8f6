// Kernel32.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"
#include "win32/Debugger.h"
#include "win32/FileApi.h"

namespace Nkruaf {

// Calling through pointers means that a function the system lacks shows up as null and does not
// stop the program from starting.
class TKRUKernel32 : public TKRUDLLLoader {
public:
    // Loads "Kernel32.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUKernel32();
    ~TKRUKernel32() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    // Failure is INVALID_FILE_ATTRIBUTES, with all bits set, so a test for zero misses it.
    win32::DWORD (*GetFileAttributesA)(win32::LPCSTR fileName) = nullptr;
    win32::DWORD (*GetFileAttributesW)(win32::LPCWSTR fileName) = nullptr;
    // Makes only the last directory of the path; its parents must exist.
    win32::BOOL (*CreateDirectoryA)(win32::LPCSTR pathName, win32::SECURITY_ATTRIBUTES* attributes) = nullptr;
    win32::BOOL (*CreateDirectoryW)(win32::LPCWSTR pathName, win32::SECURITY_ATTRIBUTES* attributes) = nullptr;
    win32::BOOL (*MoveFileA)(win32::LPCSTR existingFileName, win32::LPCSTR newFileName) = nullptr;
    win32::BOOL (*MoveFileW)(win32::LPCWSTR existingFileName, win32::LPCWSTR newFileName) = nullptr;
    // Must be called on the thread that attached to the process. Each event halts the process
    // until ContinueDebugEvent is called with the ids from that event.
    win32::BOOL (*WaitForDebugEvent)(win32::DEBUG_EVENT* debugEvent, win32::DWORD milliseconds) = nullptr;
    win32::BOOL (*ContinueDebugEvent)(win32::DWORD processId, win32::DWORD threadId,
                                      win32::DWORD continueStatus) = nullptr;
    win32::BOOL (*DebugActiveProcess)(win32::DWORD processId) = nullptr;
    win32::BOOL (*DebugActiveProcessStop)(win32::DWORD processId) = nullptr;
    // size is the capacity in characters on entry but the length without the terminator on
    // success, unlike GetUserName, which counts it.
    win32::BOOL (*GetComputerNameA)(win32::LPSTR buffer, win32::DWORD* size) = nullptr;
    win32::BOOL (*GetComputerNameW)(win32::LPWSTR buffer, win32::DWORD* size) = nullptr;
    win32::BOOL (*QueryFullProcessImageNameA)(win32::HANDLE process, win32::DWORD flags, win32::LPSTR exeName,
                                              win32::DWORD* size) = nullptr;
    win32::BOOL (*QueryFullProcessImageNameW)(win32::HANDLE process, win32::DWORD flags, win32::LPWSTR exeName,
                                              win32::DWORD* size) = nullptr;
    // Returns the number of characters copied, zero on failure. The path starts with a device
    // name, not a drive letter.
    win32::DWORD (*GetMappedFileNameA)(win32::HANDLE process, win32::LPVOID address, win32::LPSTR fileName,
                                       win32::DWORD size) = nullptr;
    win32::DWORD (*GetMappedFileNameW)(win32::HANDLE process, win32::LPVOID address, win32::LPWSTR fileName,
                                       win32::DWORD size) = nullptr;
    // Null restores the default search order, while an empty string takes the current directory
    // out of it.
    win32::BOOL (*SetDllDirectoryW)(win32::LPCWSTR pathName) = nullptr;
    // The result counts the terminator, so "en-US" gives 6; zero is failure.
    int (*GetUserDefaultLocaleName)(win32::LPWSTR localeName, int size) = nullptr;
    int (*GetSystemDefaultLocaleName)(win32::LPWSTR localeName, int size) = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
