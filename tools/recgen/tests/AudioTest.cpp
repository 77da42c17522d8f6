/*
 * Checks rendered audio by measuring it. The bytes are decoded from mu-law to linear samples, and
 * a Goertzel filter gives the power at single frequencies, so the guard tone can be found among
 * other sound. Tone levels are compared as ratios, which keeps the tests free of absolute power
 * values. The speech test skips itself without espeak-ng, while the others switch speech off and
 * do not depend on it.
 */
#include "recgen/Audio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace recgen;

namespace {

int16_t muLawDecode(uint8_t code)
{
    // Mu-law bytes are stored inverted. 0xFF becomes 0, which gives exponent 0 and magnitude 0x84,
    // and taking the bias 0x84 off again leaves sample 0.
    code = static_cast<uint8_t>(~code);
    const int exponent = (code >> 4) & 7;
    const int magnitude = (((code & 0x0F) << 3) + 0x84) << exponent;
    return static_cast<int16_t>((code & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

// Power of one frequency over a stretch of samples (Goertzel).
double power(const std::vector<uint8_t>& audio, size_t from, size_t count, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::acos(-1.0) * frequency / kSampleRate);
    double s1 = 0.0, s2 = 0.0;
    // The caller must keep from + count within the audio, as there is no bounds check.
    for (size_t i = from; i < from + count; ++i) {
        const double s0 = muLawDecode(audio[i]) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The guard-tone frequency (2100-2300 Hz in steps of 10) strongest in a stretch.
double strongestGuardFrequency(const std::vector<uint8_t>& audio, size_t from, size_t count, double& best)
{
    double frequency = 0.0;
    best = 0.0;
    // The steps are whole numbers, which a double holds exactly, so 2300 itself is still tried.
    for (double f = 2100.0; f <= 2300.0; f += 10.0) {
        const double p = power(audio, from, count, f);
        // Strictly greater, so a stretch with no power at all returns frequency 0.
        if (p > best) {
            best = p;
            frequency = f;
        }
    }
    return frequency;
}

} // namespace

TEST(Audio, SilenceAndNone)
{
    AudioRenderer renderer(false);
    EXPECT_TRUE(renderer.render(AudioPlan()).empty());
    // 0xFF is the mu-law code of sample 0, so silence is not a run of zero bytes.
    EXPECT_EQ(renderer.render(AudioPlan::silence(3)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST(Audio, VoiceCarriesGuardToneBurstsAndRepeatsForASeed)
{
    AudioRenderer renderer(false);
    AudioPlan plan;
    plan.kind = AudioKind::Voice;
    plan.samples = 12 * kSampleRate;
    plan.phrases = {"Good morning, thank you for calling."};
    plan.seed = 42;
    const std::vector<uint8_t> audio = renderer.render(plan);
    // An assertion that stops the test, because the stretches below read up to sample 84000 + 1600
    // = 85600.
    ASSERT_GE(audio.size(), 12u * kSampleRate);
    // The same renderer is used twice, so nothing left over from the first call may change the
    // second.
    EXPECT_EQ(renderer.render(plan), audio);

    // Bursts start at 0.5 s and 10.5 s and last 200 ms; between them no guard tone.
    double inBurst = 0.0, later = 0.0, between = 0.0;
    // At 8000 samples a second, 0.5 s is sample 4000 and 200 ms are 1600 samples. The later burst
    // at 10.5 s starts at 84000.
    const double frequency = strongestGuardFrequency(audio, 4000, 1600, inBurst);
    // Comparing doubles for equality works here, since both results come from the same stepping
    // loop.
    EXPECT_EQ(strongestGuardFrequency(audio, 84000, 1600, later), frequency);
    strongestGuardFrequency(audio, 40000, 1600, between);
    EXPECT_GT(inBurst, 100.0 * between);

    // With only the tone switched off, the stretch that held the first burst must drop to less
    // than a hundredth of its power.
    plan.guardTone = false;
    double none = 0.0;
    strongestGuardFrequency(renderer.render(plan), 4000, 1600, none);
    EXPECT_LT(none * 100.0, inBurst);
}

TEST(Audio, SpeechFromEspeak)
{
    if (!Speaker::available())
        GTEST_SKIP() << "espeak-ng not installed";
    Speaker speaker;
    const std::vector<int16_t>& spoken = speaker.say("Thank you, goodbye.");
    // The bounds of half a second and five seconds are loose, because the installed espeak-ng
    // decides the exact length.
    EXPECT_GT(spoken.size(), kSampleRate / 2);
    EXPECT_LT(spoken.size(), 5u * kSampleRate);
    int peak = 0;
    for (int16_t s : spoken)
        peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 1000);
}
