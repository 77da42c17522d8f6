// ICMP echo ("ping") of the IP helper library, IPv4 only.
//
// A handle holds one ICMP socket: a raw socket where the process may open
// one, else an ICMP datagram socket (Linux's unprivileged ping socket, which
// net.ipv4.ping_group_range must allow). Requests are sent and answered
// synchronously; replies are matched by identifier and sequence number.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

using IPAddr = ULONG; // IPv4 address in network byte order
using IP_STATUS = ULONG;

constexpr IP_STATUS IP_SUCCESS = 0;
constexpr IP_STATUS IP_STATUS_BASE = 11000;
constexpr IP_STATUS IP_BUF_TOO_SMALL = 11001;
constexpr IP_STATUS IP_DEST_NET_UNREACHABLE = 11002;
constexpr IP_STATUS IP_DEST_HOST_UNREACHABLE = 11003;
constexpr IP_STATUS IP_DEST_PROT_UNREACHABLE = 11004;
constexpr IP_STATUS IP_DEST_PORT_UNREACHABLE = 11005;
constexpr IP_STATUS IP_REQ_TIMED_OUT = 11010;
constexpr IP_STATUS IP_TTL_EXPIRED_TRANSIT = 11013;
constexpr IP_STATUS IP_GENERAL_FAILURE = 11050;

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

struct IO_STATUS_BLOCK;
using PIO_APC_ROUTINE = void (*)(void* apcContext, IO_STATUS_BLOCK* status, ULONG reserved);

// INVALID_HANDLE_VALUE with the socket's error when neither socket kind may
// be opened.
HANDLE IcmpCreateFile();
BOOL IcmpCloseHandle(HANDLE icmp);

// Sends one echo request with the request data (TTL and TOS from options
// when given) and waits up to timeout ms for its reply. The reply buffer
// must hold an ICMP_ECHO_REPLY, the request data and 8 bytes more (else 0
// with IP_BUF_TOO_SMALL). Returns the number of replies (1), or 0 with the
// status as last error (IP_REQ_TIMED_OUT, ...). A reply that reports an
// error (unreachable, TTL expired) counts as a reply with that Status.
DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* options, LPVOID replyBuffer, DWORD replySize, DWORD timeout);
// The same; only the synchronous form (no event, no APC routine) is
// offered, else 0 with ERROR_NOT_SUPPORTED.
DWORD IcmpSendEcho2(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID apcContext, IPAddr destination,
                    LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options, LPVOID replyBuffer,
                    DWORD replySize, DWORD timeout);
// The number of replies in a buffer filled by IcmpSendEcho2.
DWORD IcmpParseReplies(LPVOID replyBuffer, DWORD replySize);

// The text of an IP status. size: in, the characters the buffer holds
// without its NUL; out, the text's length. A null or small buffer gives
// ERROR_INSUFFICIENT_BUFFER with the length; an unknown status
// ERROR_INVALID_PARAMETER; else NO_ERROR.
DWORD GetIpErrorString(IP_STATUS status, LPWSTR buffer, DWORD* size);

} // namespace win32
