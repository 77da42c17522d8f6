// Network adapters, the Winsock host functions and NetBIOS.
//
// Adapters are the interfaces getifaddrs lists with a link-layer address,
// loopback excepted, as GetAdaptersInfo leaves out the loopback adapter; an
// adapter's Index is its interface index. The host functions keep the Windows
// resolver's answer for the machine's own name: its IPv4 addresses (interfaces
// up, loopback excluded), or 127.0.0.1 when it has none. NetBIOS does not
// exist on Linux: Netbios fails every command.
#pragma once

#include "win32/WinTypes.h"
#include "win32/Winsock.h"

#include <ctime>

namespace win32 {

// --- IP helper ----------------------------------------------------------------

constexpr int MAX_ADAPTER_NAME_LENGTH = 256;
constexpr int MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr int MAX_ADAPTER_ADDRESS_LENGTH = 8;
constexpr UINT MIB_IF_TYPE_OTHER = 1;
constexpr UINT MIB_IF_TYPE_ETHERNET = 6;

struct IP_ADDRESS_STRING {
    char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    time_t LeaseObtained;
    time_t LeaseExpires;
};

// The adapters as a linked list in the caller's buffer; *size too small (or
// a null buffer) gives ERROR_BUFFER_OVERFLOW with the size needed, no
// adapter ERROR_NO_DATA. The result is the error code.
ULONG GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size);

// --- Winsock ------------------------------------------------------------------

// Both need a started Winsock (else SOCKET_ERROR / null, WSANOTINITIALISED).
int gethostname(char* name, int length);

struct in_addr {
    ULONG s_addr; // network byte order
};
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
using HOSTENT = hostent;

// IPv4 addresses of a name (h_addrtype 2, AF_INET); the answer lives in per-thread storage until
// the thread's next call. Null with WSAHOST_NOT_FOUND when there is none.
hostent* gethostbyname(const char* name);
// Dotted text in per-thread storage.
char* inet_ntoa(in_addr address);

// --- NetBIOS ------------------------------------------------------------------

constexpr BYTE NCBENUM = 0x37;
constexpr BYTE NCBRESET = 0x32;
constexpr BYTE NCBASTAT = 0x33;
constexpr BYTE NRC_GOODRET = 0x00;
constexpr BYTE NRC_ILLCMD = 0x03;
constexpr BYTE NRC_BRIDGE = 0x23;
constexpr int NCBNAMSZ = 16;
constexpr int MAX_LANA = 254;

struct NCB {
    BYTE ncb_command;
    BYTE ncb_retcode;
    BYTE ncb_lsn;
    BYTE ncb_num;
    BYTE* ncb_buffer;
    WORD ncb_length;
    BYTE ncb_callname[NCBNAMSZ];
    BYTE ncb_name[NCBNAMSZ];
    BYTE ncb_rto;
    BYTE ncb_sto;
    void (*ncb_post)(NCB*);
    BYTE ncb_lana_num;
    BYTE ncb_cmd_cplt;
    BYTE ncb_reserve[18];
    HANDLE ncb_event;
};

struct LANA_ENUM {
    BYTE length;
    BYTE lana[MAX_LANA + 1];
};

struct ADAPTER_STATUS {
    BYTE adapter_address[6];
    BYTE rev_major;
    BYTE reserved0;
    BYTE adapter_type;
    BYTE rev_minor;
    WORD duration;
    WORD frmr_recv, frmr_xmit, iframe_recv_err, xmit_aborts;
    DWORD xmit_success, recv_success;
    WORD iframe_xmit_err, recv_buff_unavail, t1_timeouts, ti_timeouts;
    DWORD reserved1;
    WORD free_ncbs, max_cfg_ncbs, max_ncbs, xmit_buf_unavail, max_dgram_size, pending_sess, max_cfg_sess,
        max_sess, max_sess_pkt_size, name_count;
};

struct NAME_BUFFER {
    BYTE name[NCBNAMSZ];
    BYTE name_num;
    BYTE name_flags;
};

// No NetBIOS here: every command answers NRC_BRIDGE (no such adapter), also
// in ncb_retcode.
BYTE Netbios(NCB* ncb);

} // namespace win32
