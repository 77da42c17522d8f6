// credui.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"

namespace Nkruaf {

class TKRUCredUI : public TKRUDLLLoader {
public:
    // Loads "credui.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUCredUI();
    ~TKRUCredUI() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    win32::DWORD (*CredUIParseUserNameW)(win32::LPCWSTR userName, win32::LPWSTR user, win32::ULONG userMaxChars,
                                         win32::LPWSTR domain, win32::ULONG domainMaxChars) = nullptr;
    win32::DWORD (*CredUIPromptForCredentialsW)(win32::CREDUI_INFOW* uiInfo, win32::LPCWSTR targetName, void* reserved,
                                                win32::DWORD authError, win32::LPWSTR userName,
                                                win32::ULONG userNameMaxChars, win32::LPWSTR password,
                                                win32::ULONG passwordMaxChars, win32::BOOL* save,
                                                win32::DWORD flags) = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
