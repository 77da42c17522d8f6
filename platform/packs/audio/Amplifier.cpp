/*
 * Scales 16-bit samples in place in float, rounding and then clamping: 20000 times 2 becomes
 * 32767; a gain of 1 or a non-finite gain changes nothing.
 */
#include "packs/audio/Amplifier.h"

#include <algorithm>
#include <cmath>

namespace audio {

RTL_IMPLEMENT_CLASS(TALAmplifier, "ALAmplifier")

void TALAmplifier::Amplify(std::span<int16_t> block) const
{
    const double gain = coefficient_;
    if (!enabled_ || gain == 1 || !std::isfinite(gain))
        return;
    const float g = float(gain);
    for (int16_t& sample : block)
        sample = int16_t(std::clamp(std::lrint(float(sample) * g), -32768L, 32767L));
}

} // namespace audio
