/*
 * Offers start-up counting, name resolution and address texts with Windows' structures and
 * numbers, on top of getaddrinfo and inet_ntop. GetAddrInfoW translates the hints, runs the
 * resolver and copies its results into heap entries that FreeAddrInfoW releases; both it and
 * WSAAddressToStringW first require a start-up count above zero. The system headers must come
 * before Winsock.h, because their macros of the same names have to be undefined before its
 * constants are declared.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Winsock.h gives these names Windows' values.
#undef AF_UNSPEC
#undef AF_INET
#undef AF_INET6
#undef AI_NUMERICHOST

#include "win32/Winsock.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>

namespace win32 {

namespace {

// Shared by all threads. WSACleanup keeps it from falling below zero.
std::atomic<int> startups{0};

bool Started()
{
    if (startups.load() > 0)
        return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

// A name that exists but has no address is reported like an unknown one. Codes not listed, such as
// EAI_MEMORY, become WSANO_RECOVERY.
int WinsockError(int resolverError)
{
    switch (resolverError) {
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return WSAHOST_NOT_FOUND;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_BADFLAGS:
        return WSAEINVAL;
    default:
        return WSANO_RECOVERY;
    }
}

// One entry and the address it points at, in one block.
struct Entry {
    // Must stay the first member: FreeAddrInfoW turns a pointer to it back into the Entry, and a
    // field placed before it would make delete work on a wrong address.
    ADDRINFOW info;
    union {
        SOCKADDR_IN in;
        SOCKADDR_IN6 in6;
    } address;
};
static_assert(std::is_standard_layout_v<Entry>, "an entry is found from its info");

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data)
{
    if (!data)
        return WSAEFAULT;
    // The low byte is the major version: 0x0101 is 1.1 and passes, 0x0001 is 1.0 and is refused.
    const BYTE major = BYTE(versionRequested), minor = BYTE(versionRequested >> 8);
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // A 1.x request is echoed, while anything from 2.0 up is answered with 2.2.
    data->wVersion = major >= 2 ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++startups;
    return 0;
}

int WSACleanup()
{
    // A plain decrement could go below zero when two threads clean up at once. With a count of 1,
    // one thread's exchange succeeds; the other's fails, reloads 0 into count and ends in the
    // error below.
    int count = startups.load();
    while (count > 0 && !startups.compare_exchange_weak(count, count - 1)) {
    }
    if (count > 0)
        return 0;
    WSASetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
}

int WSAStartupCount()
{
    return startups.load();
}

int WSAGetLastError()
{
    // Shares its storage with GetLastError, so any later SetLastError replaces the Winsock error.
    return int(GetLastError());
}

void WSASetLastError(int error)
{
    SetLastError(DWORD(error));
}

int GetAddrInfoW(LPCWSTR nodeName, LPCWSTR, const ADDRINFOW* hints, ADDRINFOW** result)
{
    if (!result)
        return WSAEINVAL;
    *result = nullptr;
    if (!Started())
        return WSANOTINITIALISED;
    if (!nodeName)
        return WSAHOST_NOT_FOUND;
    addrinfo wanted{};
    if (hints) {
        if (hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET && hints->ai_family != AF_INET6)
            return WSAEAFNOSUPPORT;
        // The PF_ names still carry the C library's numbers, while the AF_ names here are
        // Windows': on Linux, IPv6 is 10 to the resolver and 23 to the caller.
        wanted.ai_family = hints->ai_family == AF_INET ? PF_INET : hints->ai_family == AF_INET6 ? PF_INET6 : PF_UNSPEC;
        if (hints->ai_flags & AI_NUMERICHOST)
            wanted.ai_flags |= 0x4; // the C library's AI_NUMERICHOST has the same value
    }
    // Without a socket type the resolver may list the same address once each for stream, datagram
    // and raw sockets.
    wanted.ai_socktype = SOCK_DGRAM; // one entry per address
    addrinfo* found = nullptr;
    const int error = getaddrinfo(PathToNative(nodeName).c_str(), nullptr, &wanted, &found);
    if (error != 0) {
        const int code = WinsockError(error);
        WSASetLastError(code);
        return code;
    }
    // Points at the link to fill next, first the caller's pointer and then each entry's ai_next,
    // so the list keeps the resolver's order.
    ADDRINFOW** tail = result;
    for (const addrinfo* item = found; item; item = item->ai_next) {
        auto* entry = new Entry{};
        ADDRINFOW& info = entry->info;
        info.ai_socktype = item->ai_socktype;
        info.ai_protocol = item->ai_protocol;
        if (item->ai_family == PF_INET && item->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto& in = *reinterpret_cast<const sockaddr_in*>(item->ai_addr);
            info.ai_family = AF_INET;
            entry->address.in.sin_family = AF_INET;
            entry->address.in.sin_port = in.sin_port;
            // Port and address are in network order on both sides, so they are copied without
            // swapping.
            entry->address.in.sin_addr = in.sin_addr.s_addr;
            info.ai_addrlen = sizeof(SOCKADDR_IN);
        } else if (item->ai_family == PF_INET6 && item->ai_addrlen >= sizeof(sockaddr_in6)) {
            const auto& in6 = *reinterpret_cast<const sockaddr_in6*>(item->ai_addr);
            info.ai_family = AF_INET6;
            entry->address.in6.sin6_family = AF_INET6;
            entry->address.in6.sin6_port = in6.sin6_port;
            entry->address.in6.sin6_flowinfo = in6.sin6_flowinfo;
            std::memcpy(entry->address.in6.sin6_addr, &in6.sin6_addr, 16);
            entry->address.in6.sin6_scope_id = in6.sin6_scope_id;
            info.ai_addrlen = sizeof(SOCKADDR_IN6);
        } else {
            info.ai_family = item->ai_family + 1000; // a family Windows has no name for here
        }
        // The length is still zero when no address was copied, and the pointer is then null.
        // Otherwise it points into the entry itself and must not be freed separately.
        info.ai_addr = info.ai_addrlen ? reinterpret_cast<SOCKADDR*>(&entry->address) : nullptr;
        if (item->ai_canonname) {
            const std::u16string name = PathFromNative(item->ai_canonname);
            info.ai_canonname = new char16_t[name.size() + 1];
            std::memcpy(info.ai_canonname, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        }
        *tail = &info;
        tail = &info.ai_next;
    }
    freeaddrinfo(found);
    return 0;
}

void FreeAddrInfoW(ADDRINFOW* list)
{
    while (list) {
        // Read before the entry that holds it is deleted.
        ADDRINFOW* next = list->ai_next;
        delete[] list->ai_canonname;
        // info is the first member of its entry.
        delete reinterpret_cast<Entry*>(list);
        list = next;
    }
}

int WSAAddressToStringW(SOCKADDR* address, DWORD addressLength, WSAPROTOCOL_INFOW*, LPWSTR text, DWORD* length)
{
    if (!Started())
        return SOCKET_ERROR;
    // The buffer must hold at least the family, which is read next; the full size is tested per
    // family.
    if (!address || !length || addressLength < sizeof(WORD)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::string result;
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET && addressLength >= sizeof(SOCKADDR_IN)) {
        SOCKADDR_IN in;
        std::memcpy(&in, address, sizeof in);
        inet_ntop(PF_INET, &in.sin_addr, buffer, sizeof buffer);
        result = buffer;
        if (in.sin_port)
            result += ":" + std::to_string(ntohs(in.sin_port));
    } else if (address->sa_family == AF_INET6 && addressLength >= sizeof(SOCKADDR_IN6)) {
        SOCKADDR_IN6 in6;
        std::memcpy(&in6, address, sizeof in6);
        inet_ntop(PF_INET6, in6.sin6_addr, buffer, sizeof buffer);
        result = buffer;
        // The scope goes on before the brackets: fe80::1 with scope 2 and port 80 becomes
        // "fe80::1%2", then "[fe80::1%2]:80".
        if (in6.sin6_scope_id)
            result += "%" + std::to_string(in6.sin6_scope_id);
        if (in6.sin6_port)
            result = "[" + result + "]:" + std::to_string(ntohs(in6.sin6_port));
    } else {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    const DWORD needed = DWORD(result.size() + 1);
    if (!text || *length < needed) {
        *length = needed;
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // The text is plain ASCII, so widening each character gives correct UTF-16.
    for (size_t i = 0; i < result.size(); ++i)
        text[i] = char16_t(result[i]);
    text[result.size()] = u'\0';
    *length = needed;
    return 0;
}

} // namespace win32
