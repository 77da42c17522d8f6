#pragma once

#include <cstdint>

namespace recgen {

// G.711 mu-law, the loggers' sample format (8 bits, 8000 Hz, mono).
uint8_t muLawEncode(int16_t sample);

// Encoded value of a zero sample.
inline constexpr uint8_t kMuLawSilence = 0xFF;

} // namespace recgen
