// Reading the local clock: Now against clock_gettime with localtime_r, the
// least a program asks of the C library for the same local date and time.
#include "rtl/DateTime.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

void Ours_Now(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rtl::Now());
}
BENCHMARK(Ours_Now);

void Peer_ClockGettimeLocaltime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        tm local;
        localtime_r(&now.tv_sec, &local);
        benchmark::DoNotOptimize(local);
    }
}
BENCHMARK(Peer_ClockGettimeLocaltime);

} // namespace
