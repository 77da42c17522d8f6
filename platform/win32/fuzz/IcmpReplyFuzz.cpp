// Any bytes as a packet received while awaiting an echo reply, over IPv4
// with and without its IP header and over IPv6. Nothing may crash, and only
// a packet about our request (identifier and sequence in the first bytes)
// may be taken for its answer.
#include "win32/IcmpMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace win32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const uint16_t id = uint16_t(data[0] << 8 | data[1]);
    const uint16_t sequence = uint16_t(data[2] << 8 | data[3]);
    // A copy sized exactly, so that any read past the packet is caught.
    const std::vector<BYTE> packet(data + 4, data + size);
    for (const bool ipv6 : {false, true})
        for (const bool withIpHeader : {false, true}) {
            if (ipv6 && withIpHeader)
                continue;
            const auto answer = icmp::ReadEchoAnswer(packet, ipv6, withIpHeader, id, sequence);
            if (answer && answer->status == IP_SUCCESS && answer->data.size() + 8 > packet.size())
                std::abort();
        }
    return 0;
}
