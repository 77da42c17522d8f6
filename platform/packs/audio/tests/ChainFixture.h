// A player with the program's chain (band-stop, amplifier, output and
// meter) playing into a memory sink, and the events it reported.
#pragma once

#include "packs/audio/Amplifier.h"
#include "packs/audio/AudioOut.h"
#include "packs/audio/AudioPlayer.h"
#include "packs/audio/BandStop.h"
#include "packs/audio/VUMeter.h"

#include "rtl/Threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace audiotest {

struct TProgress {
    int64_t start, end, current;
};

class Chain {
public:
    // manualClock: the sink holds 100 ms and the test plays it.
    explicit Chain(bool manualClock = true)
    {
        player.Connect(&filter);
        filter.Connect(&amplifier);
        amplifier.Connect(&out);
        amplifier.Connect(&meter);
        out.SetSinkFactory([this, manualClock](const rtl::UnicodeString&) {
            auto memory = std::make_unique<audio::TMemorySink>();
            memory->SetManualClock(manualClock);
            sink = memory.get();
            return memory;
        });
        out.Open();
        player.OnProgress = rtl::MakeClosure<&Chain::progress>(this);
        meter.OnValueChange = rtl::MakeClosure<&Chain::level>(this);
    }

    // Runs the queued events for a while, or until done says so.
    bool Pump(int milliseconds = 100, const std::function<bool()>& done = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            rtl::CheckSynchronize(5);
            if (done && done())
                return true;
        }
        return false;
    }
    bool WaitForTime(int64_t time)
    {
        return Pump(2000, [&] { return player.CurrentTime() == time; });
    }
    int Ends() const
    {
        int count = 0;
        for (const TProgress& p : events)
            count += p.current == p.end;
        return count;
    }

    audio::TALBandStop filter;
    audio::TALAmplifier amplifier;
    audio::TALDSAudioOut out;
    audio::TALVUMeter meter;
    // Last, so it goes first: its worker uses the stages until it ends.
    audio::TALDSAudioPlayer player;
    audio::TMemorySink* sink = nullptr;
    std::vector<TProgress> events;
    std::vector<double> levels;

private:
    void progress(rtl::TObject*, int64_t start, int64_t end, int64_t current) { events.push_back({start, end, current}); }
    void level(rtl::TObject*, int, double value) { levels.push_back(value); }
};

constexpr int64_t Second = audio::TimeUnitsPerSecond;

} // namespace audiotest
