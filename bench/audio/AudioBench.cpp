// One hour of recgen call audio (a minute's render, repeated) through the
// band-stop filter and through the whole chain, against a plain direct-form
// FIR loop and against sox doing the same band-stop. Counters are ratios:
// the peer's time over ours (above 1 we are faster), the chain's real-time
// factor, and the heap in use while playing an hour over that for a minute.
#include "packs/audio/Amplifier.h"
#include "packs/audio/AudioOut.h"
#include "packs/audio/AudioPlayer.h"
#include "packs/audio/BandStop.h"
#include "packs/audio/SunAudio.h"
#include "packs/audio/VUMeter.h"

#include "recgen/Audio.h"
#include "recgen/MuLaw.h"
#include "rtl/Threads.h"
#include "testsupport/TempFolder.h"

#include "InTurn.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

extern char** environ;

namespace {

constexpr uint32_t Rate = 8000;

// seconds of mu-law call audio: one minute rendered, then repeated.
std::vector<uint8_t> callAudio(uint32_t seconds)
{
    static const std::vector<uint8_t> minute = [] {
        recgen::AudioPlan plan;
        plan.kind = recgen::AudioKind::Voice;
        plan.samples = 60 * Rate;
        plan.phrases = {"line one", "good morning", "thank you for calling", "one moment please"};
        plan.guardTone = true;
        std::vector<uint8_t> audio = recgen::AudioRenderer(false).render(plan);
        audio.resize(60 * Rate, recgen::kMuLawSilence);
        return audio;
    }();
    std::vector<uint8_t> audio(size_t(seconds) * Rate);
    for (size_t at = 0; at < audio.size(); at += minute.size())
        std::copy_n(minute.begin(), std::min(minute.size(), audio.size() - at), audio.begin() + std::ptrdiff_t(at));
    return audio;
}

std::vector<int16_t> decoded(const std::vector<uint8_t>& audio)
{
    std::vector<int16_t> samples(audio.size());
    std::transform(audio.begin(), audio.end(), samples.begin(), audio::MuLawToLinear);
    return samples;
}

void writeSunFile(const std::filesystem::path& path, const std::vector<uint8_t>& audio)
{
    // sox wants room for an annotation: the data starts at 32.
    const uint32_t fields[] = {0x2E736E64, 32, uint32_t(audio.size()), 1, Rate, 1, 0, 0};
    std::ofstream out(path, std::ios::binary);
    for (uint32_t f : fields) {
        const char bytes[] = {char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
        out.write(bytes, 4);
    }
    out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size()));
}

// The loop a filter is first written as: every tap of every sample, one
// sample at a time, over a history kept in one array.
int16_t directForm(std::vector<int16_t>& samples, const std::vector<float>& taps)
{
    const size_t order = taps.size() - 1;
    std::vector<float> x(order + samples.size(), 0.0f);
    std::copy(samples.begin(), samples.end(), x.begin() + std::ptrdiff_t(order));
    for (size_t n = 0; n < samples.size(); ++n) {
        float acc = 0;
        for (size_t k = 0; k <= order; ++k)
            acc += taps[k] * x[n + order - k];
        samples[n] = int16_t(std::clamp(std::lrint(acc), -32768L, 32767L));
    }
    return samples[samples.size() / 2];
}

// The program's chain playing a file into memory, as fast as it goes.
struct Chain {
    Chain()
    {
        player.Connect(&filter);
        filter.Connect(&amplifier);
        amplifier.Connect(&out);
        amplifier.Connect(&meter);
        out.SetSinkFactory([](const rtl::UnicodeString&) { return std::make_unique<audio::TMemorySink>(false); });
        out.Open();
        player.OnProgress = rtl::MakeClosure<&Chain::progress>(this);
    }
    // Plays the file to its end; returns the peak heap in use meanwhile
    // above before.
    size_t play(const std::u16string& file, size_t before = mallinfo2().uordblks)
    {
        size_t peak = 0;
        ended = false;
        player.SetFileName(file);
        player.SetEnabled(true);
        while (!ended) {
            rtl::CheckSynchronize(5);
            peak = std::max(peak, mallinfo2().uordblks - std::min(before, size_t(mallinfo2().uordblks)));
        }
        player.SetEnabled(false);
        return peak;
    }
    void progress(rtl::TObject*, int64_t, int64_t end, int64_t current) { ended = ended || current == end; }

    audio::TALBandStop filter;
    audio::TALAmplifier amplifier;
    audio::TALDSAudioOut out;
    audio::TALVUMeter meter;
    // Last, so it goes first: its worker uses the stages until it ends.
    audio::TALDSAudioPlayer player;
    bool ended = false;
};

int runSox(const std::string& file)
{
    const char* argv[] = {"sox", file.c_str(), "-t", "s16", "/dev/null", "sinc", "-n", "61", "2500-1900", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void BM_BandStopVsDirectForm(benchmark::State& state)
{
    const std::vector<int16_t> hour = decoded(callAudio(3600));
    const std::vector<float> taps = audio::DesignBandStop(61, 1, 1900, 2500, Rate);
    std::vector<int16_t> ours, peer;
    const auto seconds = bench::TimeInTurn(
        state,
        [&] {
            ours = hour;
            audio::TALBandStop filter;
            for (size_t at = 0; at < ours.size(); at += 160)
                filter.Filter(std::span(ours).subspan(at, std::min<size_t>(160, ours.size() - at)), Rate);
            return ours[ours.size() / 2];
        },
        [&] {
            peer = hour;
            return directForm(peer, taps);
        });
    state.counters["Ratio_BandStopVsDirectForm"] = seconds[1] / seconds[0];
    // Both compute the same filter; float sums in another order differ by
    // at most a rounding step.
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        differ += std::abs(ours[i] - peer[i]) > 1;
    state.counters["SamplesDifferingByMoreThanOne"] = double(differ);
}

void BM_ChainVsSox(benchmark::State& state)
{
    testsupport::TempFolder folder("audiobench");
    writeSunFile(folder.path("hour.au"), callAudio(3600));
    writeSunFile(folder.path("minute.au"), callAudio(60));
    Chain chain;
    int soxStatus = 0;
    const auto seconds = bench::TimeInTurn(
        state, [&] { return chain.play(folder.Wide("hour.au")); },
        [&] { return soxStatus = runSox(folder.path("hour.au").string()); });
    // The heap a whole chain takes to play each, from before it is made.
    auto heapOfPlaying = [&](const char* file) {
        const size_t before = mallinfo2().uordblks;
        Chain fresh;
        return fresh.play(folder.Wide(file), before);
    };
    const size_t minuteHeap = heapOfPlaying("minute.au");
    const size_t hourHeap = heapOfPlaying("hour.au");
    if (soxStatus != 0)
        state.SkipWithError("sox did not run (scripts/setup installs it)");
    state.counters["Ratio_ChainVsSox"] = seconds[1] / seconds[0];
    state.counters["RealTimeFactor"] = 3600.0 * double(state.iterations()) / seconds[0];
    state.counters["HeapHourOverMinute"] = double(std::max<size_t>(hourHeap, 1)) / double(std::max<size_t>(minuteHeap, 1));
    state.counters["HeapHourBytes"] = double(hourHeap);
}

} // namespace

BENCHMARK(BM_BandStopVsDirectForm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChainVsSox)->Unit(benchmark::kMillisecond)->Iterations(1);
