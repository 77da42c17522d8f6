// Psapi.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"

namespace Nkruaf {

class TKRUPsapi : public TKRUDLLLoader {
public:
    // Loads "Psapi.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUPsapi();
    ~TKRUPsapi() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    win32::DWORD (*GetMappedFileNameA)(win32::HANDLE process, win32::LPVOID address, win32::LPSTR fileName,
                                       win32::DWORD size) = nullptr;
    win32::DWORD (*GetMappedFileNameW)(win32::HANDLE process, win32::LPVOID address, win32::LPWSTR fileName,
                                       win32::DWORD size) = nullptr;
    win32::DWORD (*GetModuleFileNameExA)(win32::HANDLE process, win32::HMODULE module, win32::LPSTR fileName,
                                         win32::DWORD size) = nullptr;
    win32::DWORD (*GetModuleFileNameExW)(win32::HANDLE process, win32::HMODULE module, win32::LPWSTR fileName,
                                         win32::DWORD size) = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
