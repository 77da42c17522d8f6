// ICMP echo ("ping") of the IP helper library, over IPv4 and IPv6.
//
// A handle holds one ICMP socket of its family: a raw socket where the
// process may open one, else an ICMP datagram socket (Linux's unprivileged
// ping socket, which net.ipv4.ping_group_range must allow). Requests are
// sent and answered synchronously; replies are matched by identifier and
// sequence number.
//
// The Echo2 forms take an event and an APC routine for asynchronous use.
// Without either they work as IcmpSendEcho does. With an event the request
// still completes before the call returns; the event is then set and the
// call answers as Windows answers an asynchronous request: 0 with
// ERROR_IO_PENDING, the outcome being in the reply buffer for
// Icmp(6)ParseReplies. An APC routine is refused with ERROR_NOT_SUPPORTED.
//
// Errors common to the send functions: a handle that is not an ICMP handle
// of the function's family gives ERROR_INVALID_PARAMETER, as Windows
// documents it; a reply buffer smaller than the reply structure, the
// request data and the 8 bytes of an ICMP error message gives
// IP_BUF_TOO_SMALL (below the reply structure alone, IPv6 gives
// ERROR_INVALID_PARAMETER).
#pragma once

#include "win32/WinTypes.h"

struct sockaddr_in6;

namespace win32 {

constexpr DWORD ERROR_IO_PENDING = 997;

using IPAddr = ULONG; // IPv4 address in network byte order
using IP_STATUS = ULONG;

constexpr IP_STATUS IP_SUCCESS = 0;
constexpr IP_STATUS IP_STATUS_BASE = 11000;
constexpr IP_STATUS IP_BUF_TOO_SMALL = 11001;
constexpr IP_STATUS IP_DEST_NET_UNREACHABLE = 11002;
constexpr IP_STATUS IP_DEST_HOST_UNREACHABLE = 11003;
constexpr IP_STATUS IP_DEST_PROT_UNREACHABLE = 11004;
constexpr IP_STATUS IP_DEST_PORT_UNREACHABLE = 11005;
constexpr IP_STATUS IP_PACKET_TOO_BIG = 11009;
constexpr IP_STATUS IP_REQ_TIMED_OUT = 11010;
constexpr IP_STATUS IP_TTL_EXPIRED_TRANSIT = 11013;
constexpr IP_STATUS IP_GENERAL_FAILURE = 11050;
// The IPv6 names of the same codes, and the IPv6-only ones.
constexpr IP_STATUS IP_DEST_NO_ROUTE = 11002;
constexpr IP_STATUS IP_DEST_ADDR_UNREACHABLE = 11003;
constexpr IP_STATUS IP_DEST_PROHIBITED = 11004;
constexpr IP_STATUS IP_HOP_LIMIT_EXCEEDED = 11013;
constexpr IP_STATUS IP_REASSEMBLY_TIME_EXCEEDED = 11014;
constexpr IP_STATUS IP_PARAMETER_PROBLEM = 11015;
constexpr IP_STATUS IP_DEST_UNREACHABLE = 11040;

struct IP_OPTION_INFORMATION {
    BYTE Ttl;
    BYTE Tos;
    BYTE Flags;
    BYTE OptionsSize;
    BYTE* OptionsData;
};

// One reply as Windows lays it out at the start of the reply buffer; Data
// points at the echoed bytes, which follow the reply in the same buffer.
// Reserved holds the number of replies in the buffer.
struct ICMP_ECHO_REPLY {
    IPAddr Address;
    ULONG Status;
    ULONG RoundTripTime; // milliseconds
    WORD DataSize;
    WORD Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
};

// The address of an IPv6 reply, packed as Windows packs it; sin6_addr holds
// the address's bytes in network order.
#pragma pack(push, 1)
struct IPV6_ADDRESS_EX {
    WORD sin6_port;
    ULONG sin6_flowinfo;
    WORD sin6_addr[8];
    ULONG sin6_scope_id;
};
#pragma pack(pop)

// An IPv6 reply at the start of the reply buffer; the echoed bytes follow
// it in the same buffer.
struct ICMPV6_ECHO_REPLY {
    IPV6_ADDRESS_EX Address;
    ULONG Status;
    unsigned int RoundTripTime; // milliseconds
};
static_assert(sizeof(IPV6_ADDRESS_EX) == 26 && sizeof(ICMPV6_ECHO_REPLY) == 36);

struct IO_STATUS_BLOCK;
using PIO_APC_ROUTINE = void (*)(void* apcContext, IO_STATUS_BLOCK* status, ULONG reserved);

// INVALID_HANDLE_VALUE with the socket's error when neither socket kind may
// be opened.
HANDLE IcmpCreateFile();
HANDLE Icmp6CreateFile();
// Closes a handle of either family.
BOOL IcmpCloseHandle(HANDLE icmp);

// Sends one echo request with the request data (TTL and TOS from options
// when given) and waits up to timeout ms for its reply. Returns the number
// of replies (1), or 0 with the status as last error (IP_REQ_TIMED_OUT,
// ...). A reply that reports an error (unreachable, TTL expired) counts as
// a reply with that Status.
DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* options, LPVOID replyBuffer, DWORD replySize, DWORD timeout);
DWORD IcmpSendEcho2(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID apcContext, IPAddr destination,
                    LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options, LPVOID replyBuffer,
                    DWORD replySize, DWORD timeout);
// The request leaves from source (0: any address); an address that is not
// this machine's gives ERROR_INVALID_PARAMETER.
DWORD IcmpSendEcho2Ex(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID apcContext, IPAddr source,
                      IPAddr destination, LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options,
                      LPVOID replyBuffer, DWORD replySize, DWORD timeout);
// The number of replies in a buffer filled by an IPv4 send function; 0 with
// the reply's Status as last error when it holds none.
DWORD IcmpParseReplies(LPVOID replyBuffer, DWORD replySize);

// IPv6 echo: TTL and TOS of the options become hop limit and traffic class;
// source may be null or the unspecified address (any address). Returns 1
// when a reply arrived, or 0 with the status as last error.
DWORD Icmp6SendEcho2(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID apcContext, sockaddr_in6* source,
                     sockaddr_in6* destination, LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options,
                     LPVOID replyBuffer, DWORD replySize, DWORD timeout);
// 1 when the buffer holds a reply, whether success or an error message of
// the network (its Status says which); 0 with the Status as last error when
// no reply arrived.
DWORD Icmp6ParseReplies(LPVOID replyBuffer, DWORD replySize);

// The text of an IP status. size: in, the characters the buffer holds
// without its NUL; out, the text's length. A null or small buffer gives
// ERROR_INSUFFICIENT_BUFFER with the length; an unknown status
// ERROR_INVALID_PARAMETER; else NO_ERROR.
DWORD GetIpErrorString(IP_STATUS status, LPWSTR buffer, DWORD* size);

} // namespace win32
