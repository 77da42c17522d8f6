#include "recgen/MuLaw.h"

#include <array>
#include <limits>

namespace recgen {

namespace {

uint8_t encode(int sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;

    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (value < 0)
        value = -value;
    if (value > kClip)
        value = kClip;
    value += kBias;

    int exponent = 7;
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (value >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// Every sample of a recording is encoded; one look-up each keeps a demo
// tree quick to write even in unoptimised builds.
std::array<uint8_t, 65536> encodingTable()
{
    std::array<uint8_t, 65536> table{};
    for (int sample = std::numeric_limits<int16_t>::min(); sample <= std::numeric_limits<int16_t>::max(); ++sample)
        table[static_cast<uint16_t>(sample)] = encode(sample);
    return table;
}

} // namespace

uint8_t muLawEncode(int16_t sample)
{
    static const std::array<uint8_t, 65536> table = encodingTable();
    return table[static_cast<uint16_t>(sample)];
}

} // namespace recgen
