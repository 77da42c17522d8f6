// TALVUMeter: the level of the blocks it is given, in decibels of full
// scale (0 at full scale, -100 for silence and below), reported on the UI
// thread through OnValueChange at most every 20 ms as the peak since the
// last report.
#pragma once

#include "packs/audio/AudioStage.h"

#include "rtl/Closure.h"

#include <atomic>
#include <chrono>

namespace audio {

enum TALVUMeterMode { vmDecibel, vmLinear };

constexpr double SilenceDecibels = -100;

// The peak of a block in decibels of full scale, floored at SilenceDecibels.
double PeakDecibels(std::span<const int16_t> block);

using TALVUMeterValueEvent = rtl::Closure<void(rtl::TObject* Sender, int Channel, double Value)>;

class TALVUMeter : public TALAudioStage {
    RTL_CLASS(TALVUMeter, TALAudioStage)
public:
    explicit TALVUMeter(rtl::TComponent* AOwner = nullptr) : TALAudioStage(AOwner) {}

    TALVUMeterMode Mode() const { return mode_; }
    void SetMode(TALVUMeterMode value) { mode_ = value; }
    int CountChannels() const { return channels_; }
    void SetCountChannels(int value) { channels_ = value; }

    TALVUMeterValueEvent OnValueChange;

    void StartStream(const TAudioStream& stream) override;
    void Process(std::span<int16_t> block) override;

private:
    std::atomic<TALVUMeterMode> mode_{vmDecibel};
    int channels_ = 1;
    std::function<void(std::function<void()>)> post_;
    int peak_ = 0;
    std::chrono::steady_clock::time_point lastReport_{};
};

} // namespace audio
