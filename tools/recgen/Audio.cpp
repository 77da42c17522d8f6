#include "recgen/Audio.h"

#include "recgen/MuLaw.h"
#include "recgen/Random.h"

#include <algorithm>
#include <cmath>

namespace recgen {

namespace {

const double kPi = std::acos(-1.0);

// x * x, which is also what optimised builds made of pow(x, 2); spelt out,
// every build writes the same samples and none calls pow here.
double square(double x)
{
    return x * x;
}

void addSample(std::vector<int16_t>& pcm, size_t at, double value)
{
    pcm[at] = static_cast<int16_t>(std::clamp(pcm[at] + value, -32768.0, 32767.0));
}

// A stand-in for speech: voiced syllables (a glottal pitch with harmonics
// shaped by two formants) separated by short gaps, about as long as the
// phrase would take to say.
void appendToneSpeech(std::vector<int16_t>& pcm, const std::string& phrase, Random& random)
{
    const int syllables = std::max(1, static_cast<int>(phrase.size()) / 3);
    for (int s = 0; s < syllables; ++s) {
        const size_t length = static_cast<size_t>(random.between(960, 2080)); // 120-260 ms
        const double pitch = random.between(110, 200);
        const double glide = random.between(-30, 30);
        const double formant1 = random.between(450, 800);
        const double formant2 = random.between(1000, 2000);
        const size_t start = pcm.size();
        pcm.resize(start + length, 0);
        double phase = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double progress = static_cast<double>(i) / length;
            const double f0 = pitch + glide * progress;
            phase += 2.0 * kPi * f0 / kSampleRate;
            double value = 0.0;
            for (int h = 1; h * f0 < 3400.0; ++h) {
                const double f = h * f0;
                const double weight = std::exp(-square((f - formant1) / 250.0)) +
                                      0.6 * std::exp(-square((f - formant2) / 300.0)) + 0.05 / h;
                value += weight * std::sin(h * phase);
            }
            const double envelope = std::sin(kPi * progress);
            addSample(pcm, start + i, 5000.0 * envelope * value);
        }
        pcm.resize(pcm.size() + static_cast<size_t>(random.between(240, 640)), 0); // 30-80 ms
    }
}

// Bursts of 200 ms every 10 seconds from half a second on.
void addGuardTone(std::vector<int16_t>& pcm, double frequency)
{
    constexpr size_t kBurst = kSampleRate / 5;
    constexpr size_t kPeriod = 10 * kSampleRate;
    for (size_t start = kSampleRate / 2; start < pcm.size(); start += kPeriod) {
        const size_t end = std::min(pcm.size(), start + kBurst);
        for (size_t i = start; i < end; ++i)
            addSample(pcm, i, 4000.0 * std::sin(2.0 * kPi * frequency * (i - start) / kSampleRate));
    }
}

} // namespace

AudioRenderer::AudioRenderer(bool useSpeech) : speech_(useSpeech && Speaker::available()) {}

std::vector<uint8_t> AudioRenderer::render(const AudioPlan& plan)
{
    switch (plan.kind) {
    case AudioKind::None:
        return {};
    case AudioKind::Silence:
        return std::vector<uint8_t>(plan.samples, kMuLawSilence);
    case AudioKind::Voice:
        break;
    }
    const std::vector<int16_t> pcm = voice(plan);
    std::vector<uint8_t> encoded(pcm.size());
    std::transform(pcm.begin(), pcm.end(), encoded.begin(), muLawEncode);
    return encoded;
}

std::vector<int16_t> AudioRenderer::voice(const AudioPlan& plan)
{
    Random random(plan.seed);
    std::vector<int16_t> pcm(kSampleRate / 4, 0); // the line opens before anyone speaks
    for (const std::string& phrase : plan.phrases) {
        const std::vector<int16_t>* spoken = speech_ ? &speaker_.say(phrase) : nullptr;
        if (spoken && !spoken->empty())
            pcm.insert(pcm.end(), spoken->begin(), spoken->end());
        else
            appendToneSpeech(pcm, phrase, random);
        pcm.resize(pcm.size() + static_cast<size_t>(random.between(2400, 5600)), 0); // 300-700 ms
    }
    if (pcm.size() < plan.samples)
        pcm.resize(plan.samples, 0);
    if (plan.guardTone)
        addGuardTone(pcm, random.between(2100, 2300));
    return pcm;
}

} // namespace recgen
