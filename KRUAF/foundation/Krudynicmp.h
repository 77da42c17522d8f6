// Icmp.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"
#include "win32/Icmp.h"

namespace Nkruaf {

class TKRUIcmp : public TKRUDLLLoader {
public:
    // Loads "Icmp.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUIcmp();
    ~TKRUIcmp() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    // The ICMP entry points have the signatures win32/Icmp.h declares.
    decltype(&win32::IcmpCreateFile) IcmpCreateFile = nullptr;
    decltype(&win32::IcmpCloseHandle) IcmpCloseHandle = nullptr;
    decltype(&win32::IcmpSendEcho) IcmpSendEcho = nullptr;
    decltype(&win32::IcmpSendEcho2) IcmpSendEcho2 = nullptr;
    decltype(&win32::IcmpParseReplies) IcmpParseReplies = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
