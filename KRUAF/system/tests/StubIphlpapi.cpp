// An Iphlpapi.dll with fixed adapters: an Ethernet card (index 3), one with
// an all-zero address, one with an 8-byte address whose index needs more
// than 16 bits, and an Ethernet card listed again under index 3.
#include "win32/Errors.h"
#include "win32/Network.h"

#include <cstring>

using namespace win32;

extern "C" __attribute__((visibility("default"))) ULONG GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size)
{
    struct Fixture {
        DWORD index;
        UINT length;
        BYTE address[8];
    };
    static const Fixture fixtures[] = {
        {3, 6, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {4, 6, {0, 0, 0, 0, 0, 0}},
        {0x10007, 8, {0x02, 0x00, 0x5E, 0x10, 0x00, 0x00, 0x00, 0x01}},
        {3, 6, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01}},
    };
    constexpr ULONG needed = sizeof fixtures / sizeof fixtures[0] * sizeof(IP_ADAPTER_INFO);
    if (!info || *size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(static_cast<void*>(info), 0, needed);
    const int count = sizeof fixtures / sizeof fixtures[0];
    for (int i = 0; i < count; ++i) {
        info[i].Next = i + 1 < count ? &info[i + 1] : nullptr;
        info[i].Index = fixtures[i].index;
        info[i].AddressLength = fixtures[i].length;
        std::memcpy(info[i].Address, fixtures[i].address, 8);
    }
    return ERROR_SUCCESS;
}
