/*
 * Checks the band-stop filter, the amplifier and the meter's decibel scale against worked-out
 * numbers. Synthetic tones and noise go through the stages in blocks, and the results are judged
 * by RMS gain, by power in a band or by a digest of the samples. One test also plays a file
 * through the whole chain, to pin the stages working together.
 */
#include "packs/audio/Amplifier.h"
#include "packs/audio/BandStop.h"
#include "packs/audio/SunAudio.h"
#include "packs/audio/VUMeter.h"

#include "recgen/Audio.h"
#include "testsupport/TempFolder.h"

#include "ChainFixture.h"
#include "SunFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace audio;

namespace {

constexpr uint32_t Rate = 8000;

std::vector<int16_t> sine(double frequency, size_t count, double amplitude = 10000)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lrint(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / Rate)));
    return samples;
}

double rms(std::span<const int16_t> samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

// Filters in the player's 20 ms blocks.
void filterInBlocks(TALBandStop& filter, std::vector<int16_t>& samples)
{
    for (size_t at = 0; at < samples.size(); at += 160)
        filter.Filter(std::span(samples).subspan(at, std::min<size_t>(160, samples.size() - at)), Rate);
}

// The filter's gain at a frequency, in dB, once its 61 taps are full.
double gainAt(TALBandStop& filter, double frequency)
{
    std::vector<int16_t> samples = sine(frequency, 4000);
    // Both RMS values skip the same 200 samples, so they cover the same stretch of the tone, and
    // the filter's start-up, or what a previous tone left in it, stays out of the ratio.
    const double before = rms(std::span(samples).subspan(200));
    filterInBlocks(filter, samples);
    return 20 * std::log10(rms(std::span(samples).subspan(200)) / before);
}

// Power in [low, high] Hz (Goertzel every 10 Hz).
double bandPower(std::span<const int16_t> samples, double low, double high)
{
    double total = 0;
    for (double f = low; f <= high; f += 10) {
        const double w = 2 * std::cos(2 * std::numbers::pi * f / Rate);
        double s1 = 0, s2 = 0;
        for (int16_t x : samples) {
            const double s0 = x + w * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // This is the squared magnitude at f, not scaled by the sample count, so results compare
        // only between inputs of equal length.
        total += s1 * s1 + s2 * s2 - w * s1 * s2;
    }
    return total;
}

// Full-scale noise over a 2200 Hz sawtooth, from a fixed seed, in integers
// only: the same samples everywhere.
std::vector<int16_t> noisyTone(size_t count)
{
    std::vector<int16_t> samples(count);
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525 + 1013904223;
        // The low 16 bits are the phase of the sawtooth. Sample 1 gives 2200 * 65536 / 8000 =
        // 18022, less 32768 is -14746.
        const int saw = int((i * 2200 * 65536 / Rate) & 0xFFFF) - 32768;
        // The parts can reach about 12288 + 22937 = 35225, so the sum is clamped before it is
        // narrowed; otherwise loud peaks would wrap.
        samples[i] = int16_t(std::clamp(saw * 3 / 8 + int16_t(state >> 16) * 7 / 10, -32768, 32767));
    }
    return samples;
}

// FNV-1a over the samples.
uint64_t digest(std::span<const int16_t> samples)
{
    uint64_t hash = 14695981039346656037u;
    for (int16_t sample : samples)
        for (int shift : {0, 8}) {
            // The low byte goes first by shifting, so the digest does not depend on the machine's
            // byte order.
            hash ^= uint8_t(uint16_t(sample) >> shift);
            hash *= 1099511628211u;
        }
    return hash;
}

} // namespace

// What the filter and the chain play is pinned to the last bit, whatever
// blocks they are given: a faster filter must compute the same sums.
TEST(BandStop, OutputIsPinnedToTheBit)
{
    const struct {
        int taps;
        double alpha, low, high;
        uint64_t digest;
    } cases[] = {{61, 1, 1900, 2500, 16565704298151482399u},
                 {31, 3, 500, 900, 5230441475207444407u},
                 {8, 0, 100, 3900, 6375411093504196676u}};
    // Blocks of 1 and 7 are shorter than even the 8-tap filter, so the result is right only if the
    // filter carries its history from block to block.
    const size_t blocks[] = {160, 1, 7, 1000, 64, 333};
    for (const auto& c : cases) {
        TALBandStop filter;
        filter.SetNumTaps(c.taps);
        filter.SetAlpha(c.alpha);
        filter.SetFreqLow(c.low);
        filter.SetFreqHigh(c.high);
        std::vector<int16_t> samples = noisyTone(40000);
        // The step is taken with the old b before b advances, so it matches the block just
        // filtered. The last block is cut to what remains.
        for (size_t at = 0, b = 0; at < samples.size(); at += blocks[b % std::size(blocks)], ++b)
            filter.Filter(std::span(samples).subspan(at, std::min(blocks[b % std::size(blocks)], samples.size() - at)),
                          Rate);
        EXPECT_EQ(digest(samples), c.digest) << c.taps << " taps";
    }

    // The second half pins the path from file to sink: mu-law coding, decoding, filter and
    // amplifier. The sink's clock is not manual here, so playing goes on without the test driving
    // it.
    testsupport::TempFolder folder;
    std::vector<uint8_t> data;
    for (int16_t sample : noisyTone(5 * Rate))
        data.push_back(recgen::muLawEncode(sample));
    audiotest::writeFile(folder.path("call.au"), audiotest::sunBytes(data));
    audiotest::Chain chain(false);
    chain.amplifier.SetCoefficient(0.5); // the program's default
    chain.player.SetFileName(folder.Wide("call.au"));
    chain.player.SetEnabled(true);
    ASSERT_TRUE(chain.Pump(5000, [&] { return chain.Ends() > 0; }));
    chain.player.SetEnabled(false);
    const std::vector<int16_t> played = chain.sink->Samples();
    // One byte is one sample, so equal sizes show that nothing was dropped or added at block
    // borders.
    ASSERT_EQ(played.size(), data.size());
    EXPECT_EQ(digest(played), 8099586172600014702u);
}

TEST(BandStop, MutesTheGuardBandAndPassesTheVoice)
{
    TALBandStop filter;
    // The edges are the half-amplitude points: 20 * log10(0.5) is about -6 dB.
    EXPECT_NEAR(gainAt(filter, 1900), -6, 0.5);
    EXPECT_NEAR(gainAt(filter, 2500), -6, 0.5);
    for (double f = 2000; f <= 2400; f += 50)
        EXPECT_LE(gainAt(filter, f), -20) << f << " Hz";
    for (double f : {300.0, 1000.0, 1500.0, 3000.0, 3500.0})
        EXPECT_NEAR(gainAt(filter, f), 0, 0.5) << f << " Hz";
}

TEST(BandStop, DisabledIsIdentityAndBadEdgesStayFinite)
{
    TALBandStop filter;
    filter.SetEnabled(false);
    // 2200 Hz lies in the middle of the stopped band, so a filter that still ran would clearly
    // change the tone.
    const std::vector<int16_t> tone = sine(2200, 1000);
    std::vector<int16_t> samples = tone;
    filterInBlocks(filter, samples);
    EXPECT_EQ(samples, tone);

    const double nan = std::nan(""), inf = INFINITY;
    // Reversed edges, edges outside 0 to 4000 Hz, empty bands and values that are no numbers: each
    // must still give finite taps.
    const std::pair<double, double> edges[] = {{2500, 1900}, {-100, 50000}, {0, 0}, {4000, 4000}, {nan, inf}, {-inf, nan}};
    for (auto [low, high] : edges) {
        for (float tap : DesignBandStop(61, 1, low, high, Rate))
            ASSERT_TRUE(std::isfinite(tap)) << low << ".." << high;
        TALBandStop bad;
        bad.SetFreqLow(low);
        bad.SetFreqHigh(high);
        std::vector<int16_t> s = sine(1000, 800, 32000);
        filterInBlocks(bad, s); // saturates rather than wraps; must not trap
    }
    // Reversed edges are the same band.
    EXPECT_EQ(DesignBandStop(61, 1, 2500, 1900, Rate), DesignBandStop(61, 1, 1900, 2500, Rate));
}

// A windowed sinc under a Kaiser window of beta = pi * Alpha, worked out
// apart from the code.
TEST(BandStop, TheTapsAreAKaiserWindowedSincOfBetaPiTimesAlpha)
{
    // The taps mirror around the centre, which the window leaves unscaled: 1 - 2 * (2500 - 1900) /
    // 8000 = 0.85.
    const std::vector<float> pinned = {0.00394421638f, -0.0209880006f, -0.0275186048f, 0.0971918883f,
                                       0.0213700206f,  0.85f,          0.0213700206f,  0.0971918883f,
                                       -0.0275186048f, -0.0209880006f, 0.00394421638f};
    const std::vector<float> taps = DesignBandStop(11, 1.5, 1900, 2500, Rate);
    ASSERT_EQ(taps.size(), pinned.size());
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_NEAR(taps[i], pinned[i], 1e-6) << i;
}

TEST(BandStop, NewEdgesApplyFromTheNextBlock)
{
    TALBandStop filter;
    EXPECT_LE(gainAt(filter, 2200), -20);
    // The same filter is kept on purpose: it has already run with the old edges, so this fails if
    // the taps are not designed anew.
    filter.SetFreqLow(500);
    filter.SetFreqHigh(900);
    EXPECT_NEAR(gainAt(filter, 2200), 0, 0.5);
    EXPECT_LE(gainAt(filter, 700), -20);
}

TEST(BandStop, TakesTheGeneratorsGuardToneOutOfACall)
{
    recgen::AudioPlan plan;
    plan.kind = recgen::AudioKind::Voice;
    plan.samples = 8 * Rate;
    plan.phrases = {"line two", "hello"};
    plan.guardTone = true;
    const std::vector<uint8_t> encoded = recgen::AudioRenderer(false).render(plan);
    std::vector<int16_t> samples(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i)
        samples[i] = MuLawToLinear(encoded[i]);

    const double before = bandPower(samples, 2100, 2300);
    // Guards the division below: without power in the band beforehand the ratio would mean
    // nothing.
    ASSERT_GT(before, 0);
    TALBandStop filter;
    filterInBlocks(filter, samples);
    // These are powers, hence 10 * log10 where gainAt uses 20 for amplitudes; -20 dB means at most
    // a hundredth remains.
    EXPECT_LE(10 * std::log10(bandPower(samples, 2100, 2300) / before), -20);
}

TEST(Amplifier, ScalesAndSaturates)
{
    // The volume bar's positions times 0.05.
    const struct {
        int position;
        int16_t in, out;
    } cases[] = {
        {5, 1000, 250}, {10, 1000, 500}, {20, 1000, 1000}, {40, 1000, 2000}, {90, 1000, 4500},
        {90, 10000, 32767}, {90, -10000, -32768}, {40, -32768, -32768},
    };
    TALAmplifier amplifier;
    for (const auto& c : cases) {
        amplifier.SetCoefficient(c.position * 0.05);
        int16_t sample = c.in;
        amplifier.Amplify(std::span(&sample, 1));
        EXPECT_EQ(sample, c.out) << c.position << " " << c.in;
    }
    // The coefficient is still 2 from the last case, so a stage that ignored the switch would give
    // 2000.
    amplifier.SetEnabled(false);
    int16_t sample = 1000;
    amplifier.Amplify(std::span(&sample, 1));
    EXPECT_EQ(sample, 1000);
}

TEST(VUMeter, GivesThePeakInDecibelsFlooredForSilence)
{
    const struct {
        double amplitude;
        double decibels;
    } cases[] = {{32767, 0}, {16384, -6.02}, {10362, -10}, {3.28, -80}, {0, -100}};
    for (const auto& c : cases) {
        const std::vector<int16_t> block = sine(1000, 160, c.amplitude);
        EXPECT_NEAR(PeakDecibels(block), c.decibels, c.amplitude < 10 ? 1.5 : 0.05) << c.amplitude;
    }
    // The lowest sample has magnitude 32768, exactly full scale, so exact equality holds.
    const std::vector<int16_t> loudest(4, -32768);
    EXPECT_EQ(PeakDecibels(loudest), 0);
}
