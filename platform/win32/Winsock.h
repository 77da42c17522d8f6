// The Winsock subset the ping needs: start-up, name resolution and address
// texts, on the C library's resolver. Structures and constants are
// Windows': AF_INET6 is 23 and the socket addresses carry that family.
#pragma once

#include "win32/WinTypes.h"

#include <cstddef>

namespace win32 {

constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;
constexpr int AI_NUMERICHOST = 0x4;
constexpr int SOCKET_ERROR = -1;

constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[257];
    char szSystemStatus[129];
};

struct SOCKADDR {
    WORD sa_family;
    char sa_data[14];
};

struct SOCKADDR_IN {
    WORD sin_family;
    WORD sin_port; // network order
    DWORD sin_addr; // network order
    char sin_zero[8];
};

struct SOCKADDR_IN6 {
    WORD sin6_family;
    WORD sin6_port; // network order
    DWORD sin6_flowinfo;
    BYTE sin6_addr[16];
    DWORD sin6_scope_id;
};

struct ADDRINFOW {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    LPWSTR ai_canonname;
    SOCKADDR* ai_addr;
    ADDRINFOW* ai_next;
};

struct WSAPROTOCOL_INFOW;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return WORD(low | high << 8); }

// Counts start-ups per process; each successful one needs its clean-up, and
// every other function here wants at least one. Versions below 1.1 give
// WSAVERNOTSUPPORTED.
int WSAStartup(WORD versionRequested, WSADATA* data);
// SOCKET_ERROR with WSANOTINITIALISED without a start-up.
int WSACleanup();
// The start-ups not yet cleaned up.
int WSAStartupCount();
int WSAGetLastError();
void WSASetLastError(int error);

// Resolves a host name or numeric address (service and socket type are not
// used). Returns 0, or a WSA error code (WSAHOST_NOT_FOUND...). The list is
// the caller's, for FreeAddrInfoW.
int GetAddrInfoW(LPCWSTR nodeName, LPCWSTR serviceName, const ADDRINFOW* hints, ADDRINFOW** result);
void FreeAddrInfoW(ADDRINFOW* list);
// "a.b.c.d[:port]" or "x:y::z[%scope]" ("[...]:port" with a port).
// *length: in, the buffer's characters; out, the characters written with
// the NUL, or needed (SOCKET_ERROR with WSAEFAULT).
int WSAAddressToStringW(SOCKADDR* address, DWORD addressLength, WSAPROTOCOL_INFOW* protocolInfo, LPWSTR text,
                        DWORD* length);

} // namespace win32
