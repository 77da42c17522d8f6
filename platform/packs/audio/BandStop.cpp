#include "packs/audio/BandStop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace audio {

RTL_IMPLEMENT_CLASS(TALBandStop, "ALBandStop")

namespace {

constexpr int MaxTaps = 1023;

// Modified Bessel function of the first kind, order 0 (its power series).
double besselI0(double x)
{
    double sum = 1, term = 1;
    const double quarter = x * x / 4;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= quarter / (double(k) * k);
        sum += term;
    }
    return sum;
}

// sin(pi x) / (pi x)
double sinc(double x)
{
    return x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Four floats as one operand: the same IEEE operations as one at a time, so
// the sums are those of the plain loop, to the bit.
using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
constexpr size_t Lanes = 4;

Floats loadFloats(const float* at)
{
    Floats v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

int16_t toSample(float v)
{
    return int16_t(std::clamp(std::lrint(v), -32768L, 32767L));
}

// toSample for four: clamped first (NaN to the bottom, where lrint's
// overflow value saturates), then rounded to the nearest, ties to even, as
// lrint does, by adding and taking away 1.5 * 2^23 (exact below 2^22).
void storeSamples(Floats v, int16_t* out)
{
    constexpr Floats low = {-32768, -32768, -32768, -32768};
    constexpr Floats high = {32767, 32767, 32767, 32767};
    constexpr Floats round = {12582912, 12582912, 12582912, 12582912};
    v = v >= low ? v : low;
    v = v <= high ? v : high;
    const Ints whole = __builtin_convertvector((v + round) - round, Ints);
    for (size_t i = 0; i < Lanes; ++i)
        out[i] = int16_t(whole[i]);
}

} // namespace

std::vector<float> DesignBandStop(int numTaps, double alpha, double low, double high, double rate)
{
    const int taps = std::clamp(numTaps | 1, 1, MaxTaps);
    rate = finiteOr(rate, 8000) > 0 ? rate : 8000;
    const double nyquist = rate / 2;
    const double margin = nyquist * 1e-3;
    low = std::clamp(finiteOr(low, 0), margin, nyquist - margin);
    high = std::clamp(finiteOr(high, 0), margin, nyquist - margin);
    if (low > high)
        std::swap(low, high);
    const double beta = std::numbers::pi * std::clamp(finiteOr(alpha, 1), 0.0, 20.0);

    // An all-pass impulse minus the band-pass made of two low-passes.
    const int middle = taps / 2;
    const double lowCut = 2 * low / rate, highCut = 2 * high / rate;
    std::vector<float> h(static_cast<size_t>(taps));
    const double i0Beta = besselI0(beta);
    for (int n = 0; n < taps; ++n) {
        const double m = n - middle;
        const double bandPass = highCut * sinc(highCut * m) - lowCut * sinc(lowCut * m);
        const double r = middle ? m / middle : 0;
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / i0Beta;
        h[size_t(n)] = float(((n == middle) ? 1 - bandPass : -bandPass) * window);
    }
    return h;
}

TALBandStop::TALBandStop(rtl::TComponent* AOwner) : TALAudioStage(AOwner) {}

int TALBandStop::NumTaps() const { std::lock_guard lock(settingsMutex_); return numTaps_; }
double TALBandStop::Alpha() const { std::lock_guard lock(settingsMutex_); return alpha_; }
double TALBandStop::FreqLow() const { std::lock_guard lock(settingsMutex_); return low_; }
double TALBandStop::FreqHigh() const { std::lock_guard lock(settingsMutex_); return high_; }

void TALBandStop::SetNumTaps(int value) { std::lock_guard lock(settingsMutex_); numTaps_ = value; changed_ = true; }
void TALBandStop::SetAlpha(double value) { std::lock_guard lock(settingsMutex_); alpha_ = value; changed_ = true; }
void TALBandStop::SetFreqLow(double value) { std::lock_guard lock(settingsMutex_); low_ = value; changed_ = true; }
void TALBandStop::SetFreqHigh(double value) { std::lock_guard lock(settingsMutex_); high_ = value; changed_ = true; }

void TALBandStop::StartStream(const TAudioStream& stream)
{
    sampleRate_ = stream.sampleRate;
    samples_.clear(); // a new stream starts from silence
    TALAudioStage::StartStream(stream);
}

void TALBandStop::Transform(std::span<int16_t> block)
{
    Filter(block, sampleRate_);
}

void TALBandStop::redesign(uint32_t sampleRate)
{
    std::lock_guard lock(settingsMutex_);
    if (!changed_ && designedRate_ == sampleRate)
        return;
    taps_ = DesignBandStop(numTaps_, alpha_, low_, high_, sampleRate);
    changed_ = false;
    designedRate_ = sampleRate;
}

void TALBandStop::Filter(std::span<int16_t> block, uint32_t sampleRate)
{
    redesign(sampleRate);
    const size_t order = taps_.size() - 1;
    // The history keeps its length across a change of taps: pad or cut at
    // the old end.
    if (samples_.size() < order)
        samples_.insert(samples_.begin(), order - samples_.size(), 0.0f);
    else if (samples_.size() > order)
        samples_.erase(samples_.begin(), samples_.end() - std::ptrdiff_t(order));
    const size_t n = block.size();
    samples_.resize(order + n);
    for (size_t i = 0; i < n; ++i)
        samples_[order + i] = block[i];

    if (enabled_) {
        // The taps are symmetric: the samples that share one are added
        // first. Sixteen outputs at a time keep their sums in registers over
        // all the taps; each sum still adds its terms tap by tap, from the
        // first, as the plain loop does.
        const float* x = samples_.data();
        const float* h = taps_.data();
        const size_t half = order / 2;
        const float centre = taps_[half];
        size_t i = 0;
        for (; i + 4 * Lanes <= n; i += 4 * Lanes) {
            Floats y0 = {}, y1 = {}, y2 = {}, y3 = {};
            for (size_t k = 0; k < half; ++k) {
                const float* a = x + i + k;
                const float* b = x + i + order - k;
                y0 += h[k] * (loadFloats(a) + loadFloats(b));
                y1 += h[k] * (loadFloats(a + Lanes) + loadFloats(b + Lanes));
                y2 += h[k] * (loadFloats(a + 2 * Lanes) + loadFloats(b + 2 * Lanes));
                y3 += h[k] * (loadFloats(a + 3 * Lanes) + loadFloats(b + 3 * Lanes));
            }
            const float* c = x + half + i;
            storeSamples(y0 + centre * loadFloats(c), &block[i]);
            storeSamples(y1 + centre * loadFloats(c + Lanes), &block[i + Lanes]);
            storeSamples(y2 + centre * loadFloats(c + 2 * Lanes), &block[i + 2 * Lanes]);
            storeSamples(y3 + centre * loadFloats(c + 3 * Lanes), &block[i + 3 * Lanes]);
        }
        for (; i < n; ++i) {
            float y = 0;
            for (size_t k = 0; k < half; ++k)
                y += h[k] * (x[i + k] + x[i + order - k]);
            block[i] = toSample(y + centre * x[half + i]);
        }
    }
    samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(n));
}

} // namespace audio
