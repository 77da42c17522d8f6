/*
 * Answers the adapter list, host name, name lookup and NetBIOS calls from the host system's
 * interfaces and resolver. adapters() merges the getifaddrs entries into a record per interface;
 * GetAdaptersInfo lays these out in the caller's buffer, and gethostbyname takes its addresses
 * from them when asked for this machine, else from getaddrinfo. gethostname and gethostbyname fail
 * unless the WSAStartup count is above zero; the other public functions do not check it. Binary
 * addresses stay in network byte order, and gethostbyname and inet_ntoa return per-thread storage
 * that their next call on that thread overwrites.
 */
#include "win32/Network.h"

#include "win32/Errors.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win32 {

namespace {

// address stays empty when the interface has no AF_PACKET entry with a link-layer address;
// GetAdaptersInfo then leaves the interface out, while ownAddresses still uses its IPv4 addresses.
struct Adapter {
    std::string name;
    std::vector<BYTE> address;
    std::vector<std::pair<std::string, std::string>> ipv4; // address, mask
    bool up = false;
};

// A null or non-IPv4 address gives an empty string, so a missing netmask needs no check by the
// caller.
std::string dotted(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (address && address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

// Interfaces other than loopback by index: their link-layer address and
// IPv4 addresses.
std::map<unsigned, Adapter> adapters()
{
    std::map<unsigned, Adapter> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, ::freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const unsigned index = ::if_nametoindex(entry->ifa_name);
        if (index == 0)
            continue;
        // getifaddrs gives an entry per address: an interface with a link-layer address and two
        // IPv4 addresses comes by three times. The first creates the record, the later ones add to
        // it.
        Adapter& adapter = out[index];
        adapter.name = entry->ifa_name;
        adapter.up = entry->ifa_flags & IFF_UP;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            const size_t length = std::min<size_t>(link->sll_halen, MAX_ADAPTER_ADDRESS_LENGTH);
            adapter.address.assign(link->sll_addr, link->sll_addr + length);
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            adapter.ipv4.emplace_back(dotted(entry->ifa_addr), dotted(entry->ifa_netmask));
        }
    }
    return out;
}

// Cuts the text to size - 1 bytes, so the zeroed field keeps a closing NUL: 20 characters in a
// field of 16 become 15. size must not be 0, or size - 1 would wrap.
void copyText(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

void fillAddress(IP_ADDR_STRING& slot, const std::string& address, const std::string& mask)
{
    copyText(slot.IpAddress.String, sizeof slot.IpAddress.String, address);
    copyText(slot.IpMask.String, sizeof slot.IpMask.String, mask);
}

bool started()
{
    if (WSAStartupCount() > 0)
        return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// Compares without regard to case. The unsigned char parameters matter, as std::tolower is
// undefined for negative values.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The machine's own IPv4 addresses, as the resolver gives them for its name.
std::vector<ULONG> ownAddresses()
{
    std::vector<ULONG> out;
    for (const auto& [index, adapter] : adapters())
        if (adapter.up)
            for (const auto& [address, mask] : adapter.ipv4) {
                in_addr parsed{};
                ::inet_pton(AF_INET, address.c_str(), &parsed.s_addr);
                out.push_back(parsed.s_addr);
            }
    // adapters() skips loopback, so a machine without a configured interface would have no address
    // for its own name; it gets 127.0.0.1.
    if (out.empty())
        out.push_back(htonl(INADDR_LOOPBACK));
    return out;
}

// Asking for one socket type avoids an entry per type, and the search drops repeats while keeping
// the resolver's order. A failed lookup gives an empty list.
std::vector<ULONG> resolve(const std::string& name)
{
    std::vector<ULONG> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0)
        return out;
    for (const addrinfo* entry = result; entry; entry = entry->ai_next) {
        const ULONG address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        if (std::find(out.begin(), out.end(), address) == out.end())
            out.push_back(address);
    }
    ::freeaddrinfo(result);
    return out;
}

// The storage gethostbyname hands out until the thread's next call.
struct HostAnswer {
    std::string name;
    std::vector<ULONG> addresses;
    std::vector<char*> addressList;
    char* noAliases = nullptr;
    hostent entry{};
};
// entry points into the other members, so they must stay unchanged for as long as the caller may
// read the answer.
thread_local HostAnswer hostAnswer;
thread_local char dottedText[INET_ADDRSTRLEN];

} // namespace

// Called with a null or too small buffer, it stores the size needed and gives
// ERROR_BUFFER_OVERFLOW, so callers can ask first and allocate then. Without a suitable adapter,
// *size is left alone.
ULONG GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::pair<unsigned, Adapter>> list;
    for (auto& [index, adapter] : adapters())
        if (!adapter.address.empty())
            list.emplace_back(index, std::move(adapter));
    if (list.empty())
        return ERROR_NO_DATA;
    // Every adapter's record, then the extra address strings of all of them.
    size_t extra = 0;
    for (const auto& item : list)
        extra += item.second.ipv4.size() > 1 ? item.second.ipv4.size() - 1 : 0;
    // The first address of an adapter lives inside its record. Two adapters with one and three
    // addresses need two records plus two extra strings.
    const size_t needed = list.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
    if (!adapterInfo || *size < needed) {
        *size = ULONG(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(static_cast<void*>(adapterInfo), 0, needed);
    auto* more = reinterpret_cast<IP_ADDR_STRING*>(adapterInfo + list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& [index, adapter] = list[i];
        IP_ADAPTER_INFO& info = adapterInfo[i];
        info.Next = i + 1 < list.size() ? &adapterInfo[i + 1] : nullptr;
        info.ComboIndex = index;
        copyText(info.AdapterName, sizeof info.AdapterName, adapter.name);
        copyText(info.Description, sizeof info.Description, adapter.name);
        info.AddressLength = UINT(adapter.address.size());
        std::copy(adapter.address.begin(), adapter.address.end(), info.Address);
        info.Index = index;
        info.Type = adapter.address.size() == 6 ? MIB_IF_TYPE_ETHERNET : MIB_IF_TYPE_OTHER;
        // Stands when the adapter has no IPv4 address; otherwise the first pass of the loop below
        // overwrites it.
        fillAddress(info.IpAddressList, "0.0.0.0", "0.0.0.0");
        IP_ADDR_STRING* last = &info.IpAddressList;
        for (size_t a = 0; a < adapter.ipv4.size(); ++a) {
            // more runs on across adapters, handing out the extra strings in the order they were
            // counted. The zeroed buffer leaves each chain's last Next null.
            IP_ADDR_STRING* slot = a == 0 ? &info.IpAddressList : more++;
            fillAddress(*slot, adapter.ipv4[a].first, adapter.ipv4[a].second);
            if (slot != last)
                last->Next = slot;
            last = slot;
        }
        fillAddress(info.GatewayList, "0.0.0.0", "0.0.0.0");
        fillAddress(info.DhcpServer, "0.0.0.0", "0.0.0.0");
    }
    return ERROR_SUCCESS;
}

int gethostname(char* name, int length)
{
    if (!started())
        return SOCKET_ERROR;
    const std::string host = hostName();
    // The NUL counts too: "box" needs a length of at least 4. A short buffer is left unwritten.
    if (!name || length <= 0 || host.size() + 1 > size_t(length)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name)
{
    if (!started())
        return nullptr;
    if (!name) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    // An empty name asks for this machine. The copy also lets a caller pass the h_name of an
    // earlier answer, which is overwritten below.
    const std::string wanted = *name ? name : hostName();
    const std::string own = hostName();
    // For a host called "box.lan", both "box.lan" and "box" count as local, in any case of
    // letters.
    const bool local = sameName(wanted, own) || sameName(wanted, own.substr(0, own.find('.')));
    std::vector<ULONG> addresses = local ? ownAddresses() : resolve(wanted);
    if (addresses.empty()) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    HostAnswer& answer = hostAnswer;
    answer.name = wanted;
    answer.addresses = std::move(addresses);
    answer.addressList.clear();
    // The reference is needed: the pointers must lead to the stored addresses, not to a loop copy.
    // They are collected only after the vector has its final contents.
    for (ULONG& address : answer.addresses)
        answer.addressList.push_back(reinterpret_cast<char*>(&address));
    answer.addressList.push_back(nullptr);
    answer.entry.h_name = answer.name.data();
    answer.entry.h_aliases = &answer.noAliases;
    answer.entry.h_addrtype = 2; // AF_INET
    answer.entry.h_length = sizeof(ULONG);
    answer.entry.h_addr_list = answer.addressList.data();
    return &answer.entry;
}

char* inet_ntoa(in_addr address)
{
    ::in_addr native{};
    native.s_addr = address.s_addr;
    ::inet_ntop(AF_INET, &native, dottedText, sizeof dottedText);
    return dottedText;
}

// No command is carried out. The return value and both result fields carry the same code,
// whichever the caller looks at.
BYTE Netbios(NCB* ncb)
{
    if (ncb)
        ncb->ncb_retcode = ncb->ncb_cmd_cplt = NRC_BRIDGE;
    return NRC_BRIDGE;
}

} // namespace win32
