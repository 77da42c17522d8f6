/*
 * Gathers the peak over successive blocks and posts it as a level when the interval has passed,
 * then hands each block on to the base stage. StartStream supplies the post function and clears
 * the peak, so it comes before Process.
 */
#include "packs/audio/VUMeter.h"

#include <cmath>
#include <cstdlib>

namespace audio {

RTL_IMPLEMENT_CLASS(TALVUMeter, "ALVUMeter")

namespace {

constexpr auto ReportInterval = std::chrono::milliseconds(20);

int peakOf(std::span<const int16_t> block)
{
    int peak = 0;
    // Widening first matters: the magnitude of -32768 is 32768, which an int16_t cannot hold.
    for (int16_t sample : block)
        peak = std::max(peak, std::abs(int(sample)));
    return peak;
}

double decibels(int peak)
{
    if (peak == 0)
        return SilenceDecibels;
    return std::max(SilenceDecibels, 20 * std::log10(peak / 32768.0));
}

} // namespace

double PeakDecibels(std::span<const int16_t> block)
{
    return decibels(peakOf(block));
}

void TALVUMeter::StartStream(const TAudioStream& stream)
{
    post_ = stream.post;
    peak_ = 0;
    lastReport_ = {};
    TALAudioStage::StartStream(stream);
}

void TALVUMeter::Process(std::span<int16_t> block)
{
    peak_ = std::max(peak_, peakOf(block));
    const auto now = std::chrono::steady_clock::now();
    if (post_ && now - lastReport_ >= ReportInterval) {
        lastReport_ = now;
        // The value is fixed here because the peak restarts before the posted function runs.
        const double value = mode_ == vmDecibel ? decibels(peak_) : peak_ / 32768.0;
        peak_ = 0;
        post_([this, value] {
            if (OnValueChange)
                OnValueChange(this, 0, value);
        });
    }
    TALAudioStage::Process(block);
}

} // namespace audio
