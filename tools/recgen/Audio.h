#pragma once

#include "recgen/Speech.h"

#include <cstdint>
#include <string>
#include <vector>

namespace recgen {

inline constexpr uint32_t kSampleRate = 8000;

enum class AudioKind {
    None,    // no audio bytes behind the header
    Silence, // mu-law silence
    Voice,   // spoken phrases (tone syllables without espeak-ng) with guard-tone bursts
};

struct AudioPlan {
    AudioKind kind = AudioKind::None;
    // Silence: its length. Voice: the least length; shorter speech is padded with silence.
    uint32_t samples = 0;
    // Voice: what is said, in order, with a pause after each phrase.
    std::vector<std::string> phrases;
    // Voice: the logger's periodic guard tone, 2.1-2.3 kHz.
    bool guardTone = true;
    // Varies pauses, the guard tone's pitch and the tone voice.
    uint64_t seed = 0;

    static AudioPlan silence(uint32_t samples)
    {
        AudioPlan plan;
        plan.kind = AudioKind::Silence;
        plan.samples = samples;
        return plan;
    }
};

// Turns audio descriptions into 8-bit mu-law bytes at 8000 Hz, mono.
class AudioRenderer {
public:
    // With useSpeech false, or without espeak-ng, voices are tone syllables.
    explicit AudioRenderer(bool useSpeech = true);

    std::vector<uint8_t> render(const AudioPlan& plan);

private:
    std::vector<int16_t> voice(const AudioPlan& plan);

    bool speech_;
    Speaker speaker_;
};

} // namespace recgen
