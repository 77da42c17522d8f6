// TALBandStop: a windowed-sinc FIR band-stop filter (Kaiser window,
// beta = pi * Alpha) that mutes the loggers' guard tone. Disabled, it hands
// blocks on unchanged.
#pragma once

#include "packs/audio/AudioStage.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace audio {

// The taps of a band-stop filter between low and high (Hz) at rate: the
// edges are ordered and kept inside (0, rate/2); numTaps is made odd.
std::vector<float> DesignBandStop(int numTaps, double alpha, double low, double high, double rate);

class TALBandStop : public TALAudioStage {
    RTL_CLASS(TALBandStop, TALAudioStage)
public:
    explicit TALBandStop(rtl::TComponent* AOwner = nullptr);

    // Settings; a change applies from the next block, the history is kept.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    int NumTaps() const;
    void SetNumTaps(int value);
    double Alpha() const;
    void SetAlpha(double value);
    double FreqLow() const;
    void SetFreqLow(double value);
    double FreqHigh() const;
    void SetFreqHigh(double value);

    void StartStream(const TAudioStream& stream) override;

    // Filters a block on its own (the stage's Transform), at sampleRate.
    void Filter(std::span<int16_t> block, uint32_t sampleRate);

protected:
    void Transform(std::span<int16_t> block) override;

private:
    void redesign(uint32_t sampleRate);

    std::atomic<bool> enabled_{true};
    mutable std::mutex settingsMutex_;
    int numTaps_ = 61;
    double alpha_ = 1;
    double low_ = 1900;
    double high_ = 2500;
    bool changed_ = true;

    // Worker side.
    uint32_t sampleRate_ = 8000;
    uint32_t designedRate_ = 0;
    std::vector<float> taps_;
    std::vector<float> samples_; // the last taps-1 inputs, then the block
};

} // namespace audio
