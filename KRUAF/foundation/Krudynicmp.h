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

    win32::HANDLE (*IcmpCreateFile)() = nullptr;
    win32::BOOL (*IcmpCloseHandle)(win32::HANDLE icmp) = nullptr;
    win32::DWORD (*IcmpSendEcho)(win32::HANDLE icmp, win32::IPAddr destination, win32::LPVOID requestData,
                                 win32::WORD requestSize, win32::IP_OPTION_INFORMATION* options,
                                 win32::LPVOID replyBuffer, win32::DWORD replySize, win32::DWORD timeout) = nullptr;
    win32::DWORD (*IcmpSendEcho2)(win32::HANDLE icmp, win32::HANDLE event, win32::PIO_APC_ROUTINE apcRoutine,
                                  win32::LPVOID apcContext, win32::IPAddr destination, win32::LPVOID requestData,
                                  win32::WORD requestSize, win32::IP_OPTION_INFORMATION* options,
                                  win32::LPVOID replyBuffer, win32::DWORD replySize, win32::DWORD timeout) = nullptr;
    win32::DWORD (*IcmpParseReplies)(win32::LPVOID replyBuffer, win32::DWORD replySize) = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
