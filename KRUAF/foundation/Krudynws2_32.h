// ws2_32.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"

namespace Nkruaf {

// Winsock lookups need a successful WSAStartup, which is not among the functions bound here, so
// the caller has to arrange it.
class TKRUWs2_32 : public TKRUDLLLoader {
public:
    // Loads "ws2_32.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUWs2_32();
    ~TKRUWs2_32() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    // Returns the error code itself, zero for success. The list it stores in result belongs to the
    // caller, who frees it with freeaddrinfo.
    int (*getaddrinfo)(win32::LPCSTR nodeName, win32::LPCSTR serviceName, const win32::ADDRINFOA* hints,
                       win32::ADDRINFOA** result) = nullptr;
    int (*GetAddrInfoW)(win32::LPCWSTR nodeName, win32::LPCWSTR serviceName, const win32::ADDRINFOW* hints,
                        win32::ADDRINFOW** result) = nullptr;
    void (*freeaddrinfo)(win32::ADDRINFOA* addrInfo) = nullptr;
    // Frees lists from GetAddrInfoW; the narrow and wide pairs must not be mixed.
    void (*FreeAddrInfoW)(win32::ADDRINFOW* addrInfo) = nullptr;
    // The last argument holds the buffer's capacity on entry and the length of the text on return.
    int (*WSAAddressToStringA)(win32::SOCKADDR* address, win32::DWORD addressLength,
                               win32::WSAPROTOCOL_INFOA* protocolInfo, win32::LPSTR addressString,
                               win32::DWORD* addressStringLength) = nullptr;
    int (*WSAAddressToStringW)(win32::SOCKADDR* address, win32::DWORD addressLength,
                               win32::WSAPROTOCOL_INFOW* protocolInfo, win32::LPWSTR addressString,
                               win32::DWORD* addressStringLength) = nullptr;
    // Null means failure, with the reason in WSAGetLastError.
    win32::LPCSTR (*inet_ntop)(int family, const void* address, win32::LPSTR stringBuffer, size_t size) = nullptr;
    win32::LPCWSTR (*InetNtopW)(int family, const void* address, win32::LPWSTR stringBuffer, size_t size) = nullptr;
    int (*WSAGetLastError)() = nullptr;

private:
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
