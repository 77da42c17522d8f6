// Iphlpapi.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"
#include "win32/Icmp.h"
#include "win32/Network.h"

namespace Nkruaf {

class TKRUIphlpapi : public TKRUDLLLoader {
public:
    // Loads "Iphlpapi.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUIphlpapi();
    ~TKRUIphlpapi() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    win32::ULONG (*GetAdaptersInfo)(win32::IP_ADAPTER_INFO* adapterInfo, win32::ULONG* size) = nullptr;
    // The ICMP entry points have the signatures win32/Icmp.h declares.
    decltype(&win32::IcmpCreateFile) IcmpCreateFile = nullptr;
    decltype(&win32::Icmp6CreateFile) Icmp6CreateFile = nullptr;
    decltype(&win32::IcmpCloseHandle) IcmpCloseHandle = nullptr;
    decltype(&win32::IcmpSendEcho) IcmpSendEcho = nullptr;
    decltype(&win32::IcmpSendEcho2) IcmpSendEcho2 = nullptr;
    decltype(&win32::IcmpSendEcho2Ex) IcmpSendEcho2Ex = nullptr;
    decltype(&win32::Icmp6SendEcho2) Icmp6SendEcho2 = nullptr;
    decltype(&win32::IcmpParseReplies) IcmpParseReplies = nullptr;
    decltype(&win32::Icmp6ParseReplies) Icmp6ParseReplies = nullptr;
    decltype(&win32::GetIpErrorString) GetIpErrorString = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

// ICMP echo through the IP helper library, else the ICMP library. Each call
// loads and releases the libraries it needs; EKRUDynLoadException when no
// library provides the entry point ("Failed to load '%s' from '%s' / '%s'",
// or "... from '%s'" for the functions only Iphlpapi.dll has).
win32::HANDLE KRUIcmpCreateFile();
win32::HANDLE KRUIcmp6CreateFile();
win32::BOOL KRUIcmpCloseHandle(win32::HANDLE icmp);
win32::DWORD KRUIcmpSendEcho(win32::HANDLE icmp, win32::IPAddr destination, win32::LPVOID requestData,
                             win32::WORD requestSize, win32::IP_OPTION_INFORMATION* options, win32::LPVOID replyBuffer,
                             win32::DWORD replySize, win32::DWORD timeout);
win32::DWORD KRUIcmpSendEcho2(win32::HANDLE icmp, win32::HANDLE event, win32::PIO_APC_ROUTINE apcRoutine,
                              win32::LPVOID apcContext, win32::IPAddr destination, win32::LPVOID requestData,
                              win32::WORD requestSize, win32::IP_OPTION_INFORMATION* options, win32::LPVOID replyBuffer,
                              win32::DWORD replySize, win32::DWORD timeout);
win32::DWORD KRUIcmpSendEcho2Ex(win32::HANDLE icmp, win32::HANDLE event, win32::PIO_APC_ROUTINE apcRoutine,
                                win32::LPVOID apcContext, win32::IPAddr source, win32::IPAddr destination,
                                win32::LPVOID requestData, win32::WORD requestSize,
                                win32::IP_OPTION_INFORMATION* options, win32::LPVOID replyBuffer,
                                win32::DWORD replySize, win32::DWORD timeout);
win32::DWORD KRUIcmp6SendEcho2(win32::HANDLE icmp, win32::HANDLE event, win32::PIO_APC_ROUTINE apcRoutine,
                               win32::LPVOID apcContext, sockaddr_in6* source, sockaddr_in6* destination,
                               win32::LPVOID requestData, win32::WORD requestSize,
                               win32::IP_OPTION_INFORMATION* options, win32::LPVOID replyBuffer, win32::DWORD replySize,
                               win32::DWORD timeout);
win32::DWORD KRUIcmpParseReplies(win32::LPVOID replyBuffer, win32::DWORD replySize);
win32::DWORD KRUIcmp6ParseReplies(win32::LPVOID replyBuffer, win32::DWORD replySize);
// The text of an IP status, without a terminator; empty when the library
// does not answer the size query with ERROR_INSUFFICIENT_BUFFER.
rtl::WideString KRUGetIpErrorString(win32::IP_STATUS status);

} // namespace Nkruaf
