// TALAmplifier: multiplies the samples by Coefficient, saturating at the
// 16-bit limits. Disabled, it hands blocks on unchanged.
#pragma once

#include "packs/audio/AudioStage.h"

#include <atomic>

namespace audio {

class TALAmplifier : public TALAudioStage {
    RTL_CLASS(TALAmplifier, TALAudioStage)
public:
    explicit TALAmplifier(rtl::TComponent* AOwner = nullptr) : TALAudioStage(AOwner) {}

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    double Coefficient() const { return coefficient_; }
    void SetCoefficient(double value) { coefficient_ = value; }

    // Amplifies a block on its own (the stage's Transform).
    void Amplify(std::span<int16_t> block) const;

protected:
    void Transform(std::span<int16_t> block) override { Amplify(block); }

private:
    std::atomic<bool> enabled_{true};
    std::atomic<double> coefficient_{1};
};

} // namespace audio
