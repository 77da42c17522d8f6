// Iphlpapi.dll: the ICMP echo functions of both families, the status
// texts and the adapter list.
#include "sysdlls/Export.h"
#include "win32/Icmp.h"
#include "win32/Network.h"

using namespace win32;

#include "sysdlls/Icmp.inc"

// Adds the IPv6 echo calls, the extended IPv4 one, the status texts and the adapter list to the
// exports shared with icmp.cpp through Icmp.inc. Each passes straight to the layer's function of
// the same name, without checks or state here.
SYSDLL_EXPORT HANDLE Icmp6CreateFile() { return win32::Icmp6CreateFile(); }

// Addresses are plain IPv4 values here. The event, routine and reply buffer go on as the caller's
// own pointers, so the buffer must outlive a request that completes later.
SYSDLL_EXPORT DWORD IcmpSendEcho2Ex(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID apcContext,
                                    IPAddr source, IPAddr destination, LPVOID requestData, WORD requestSize,
                                    IP_OPTION_INFORMATION* options, LPVOID replyBuffer, DWORD replySize,
                                    DWORD timeout)
{
    return win32::IcmpSendEcho2Ex(icmp, event, apcRoutine, apcContext, source, destination, requestData,
                                  requestSize, options, replyBuffer, replySize, timeout);
}

// IPv6 addresses do not fit an IPAddr, so both ends come as pointers to socket addresses.
SYSDLL_EXPORT DWORD Icmp6SendEcho2(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID apcContext,
                                   sockaddr_in6* source, sockaddr_in6* destination, LPVOID requestData,
                                   WORD requestSize, IP_OPTION_INFORMATION* options, LPVOID replyBuffer,
                                   DWORD replySize, DWORD timeout)
{
    return win32::Icmp6SendEcho2(icmp, event, apcRoutine, apcContext, source, destination, requestData, requestSize,
                                 options, replyBuffer, replySize, timeout);
}

SYSDLL_EXPORT DWORD Icmp6ParseReplies(LPVOID replyBuffer, DWORD replySize)
{
    return win32::Icmp6ParseReplies(replyBuffer, replySize);
}

SYSDLL_EXPORT DWORD GetIpErrorString(IP_STATUS status, LPWSTR buffer, DWORD* size)
{
    return win32::GetIpErrorString(status, buffer, size);
}

// The size goes through by pointer, so what the layer writes there reaches the caller directly.
SYSDLL_EXPORT ULONG GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size)
{
    return win32::GetAdaptersInfo(adapterInfo, size);
}
