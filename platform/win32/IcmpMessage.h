// Reading the ICMP messages that answer an echo request (see Icmp.h).
// Packets come from the network: every length is checked before it is read.
#pragma once

#include "win32/Icmp.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace win32::icmp {

// What answers one echo request: an echo reply with its data, or an error
// message quoting the request, with the status it reports.
struct EchoAnswer {
    IP_STATUS status = IP_SUCCESS;
    std::vector<BYTE> data;
    BYTE hopLimit = 0; // from the packet's IPv4 header, when it has one
};

// The answer to the echo request (id, sequence) in one received packet;
// nothing for any other packet. `withIpHeader`: the packet starts with its
// IPv4 header, as a raw IPv4 socket receives it.
std::optional<EchoAnswer> ReadEchoAnswer(std::span<const BYTE> packet, bool ipv6, bool withIpHeader, uint16_t id,
                                         uint16_t sequence);

} // namespace win32::icmp
