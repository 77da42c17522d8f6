// Shlwapi.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"
#include "win32/ShellFolders.h"
#include "win32/ShellStrings.h"

namespace Nkruaf {

class TKRUShlwapi : public TKRUDLLLoader {
public:
    // Loads "Shlwapi.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUShlwapi();
    ~TKRUShlwapi() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    win32::BOOL (*PathUnExpandEnvStringsA)(win32::LPCSTR path, win32::LPSTR buffer, win32::UINT size) = nullptr;
    win32::BOOL (*PathUnExpandEnvStringsW)(win32::LPCWSTR path, win32::LPWSTR buffer, win32::UINT size) = nullptr;
    win32::BOOL (*PathMatchSpecA)(win32::LPCSTR file, win32::LPCSTR spec) = nullptr;
    win32::BOOL (*PathMatchSpecW)(win32::LPCWSTR file, win32::LPCWSTR spec) = nullptr;
    win32::HRESULT (*StrRetToBufA)(win32::STRRET* str, win32::LPCITEMIDLIST list, win32::LPSTR buffer,
                                   win32::UINT size) = nullptr;
    win32::HRESULT (*StrRetToBufW)(win32::STRRET* str, win32::LPCITEMIDLIST list, win32::LPWSTR buffer,
                                   win32::UINT size) = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
