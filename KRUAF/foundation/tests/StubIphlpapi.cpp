// A stand-in Iphlpapi.dll without the ICMP functions, whose GetIpErrorString
// refuses every query.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t GetIpErrorString(std::uint32_t, char16_t*,
                                                                                  std::uint32_t*)
{
    return 50; // ERROR_NOT_SUPPORTED
}
