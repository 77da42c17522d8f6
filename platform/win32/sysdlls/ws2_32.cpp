// ws2_32.dll: the Windows-named functions of Winsock.h. The C library's own
// socket functions (getaddrinfo...) keep their names.
#include "sysdlls/Export.h"
#include "win32/Winsock.h"

// Each export passes its arguments unchanged to the function of the same name in namespace win32
// and hands back its result, so argument checks and error codes are decided there.
SYSDLL_EXPORT int GetAddrInfoW(const char16_t* nodeName, const char16_t* serviceName, const win32::ADDRINFOW* hints,
                               win32::ADDRINFOW** result)
{
    return win32::GetAddrInfoW(nodeName, serviceName, hints, result);
}

SYSDLL_EXPORT void FreeAddrInfoW(win32::ADDRINFOW* list)
{
    win32::FreeAddrInfoW(list);
}

SYSDLL_EXPORT int WSAAddressToStringW(win32::SOCKADDR* address, win32::DWORD addressLength,
                                      win32::WSAPROTOCOL_INFOW* protocolInfo, char16_t* text, win32::DWORD* length)
{
    return win32::WSAAddressToStringW(address, addressLength, protocolInfo, text, length);
}

SYSDLL_EXPORT int WSAGetLastError()
{
    // Without the qualifier this name would find the export itself and recurse without end.
    return win32::WSAGetLastError();
}
