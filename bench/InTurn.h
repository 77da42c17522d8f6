// Timing the runs a ratio compares in turn in every iteration of one
// benchmark, so that a busy machine weighs on all of them alike.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>

namespace bench {

// The seconds each run took over all iterations of state, in the order given.
template <class... Runs>
std::array<double, sizeof...(Runs)> TimeInTurn(benchmark::State& state, Runs... runs)
{
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto& run) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(run());
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::array<double, sizeof...(Runs)> seconds{};
    for (auto _ : state) {
        std::size_t i = 0;
        ((seconds[i++] += timed(runs)), ...);
    }
    return seconds;
}

} // namespace bench
