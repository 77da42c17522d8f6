// What the data benchmarks share: CPU time of runs taken in turn, and a
// Python peer run in the same process tree.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace databench {

// The CPU seconds each run took over all iterations, the runs timed in turn
// in every iteration. The peer is another process that times itself by its
// own CPU clock: on a busy machine, time other programs hold the processor
// would otherwise fall on one side and not the other.
template <class... Runs>
std::array<double, sizeof...(Runs)> CpuTimeInTurn(benchmark::State& state, Runs... runs)
{
    auto now = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    auto timed = [&now](auto& run) {
        const double start = now();
        benchmark::DoNotOptimize(run());
        return now() - start;
    };
    std::array<double, sizeof...(Runs)> seconds{};
    for (auto _ : state) {
        std::size_t i = 0;
        ((seconds[i++] += timed(runs)), ...);
    }
    return seconds;
}

// Runs a Python peer script with the arguments given; its output, or "" when it
// could not be run or failed.
inline std::string RunPeer(const char* script, const std::vector<std::string>& arguments,
                           const std::filesystem::path& output)
{
    std::vector<std::string> args{"python3", script};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::ifstream in(output);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace databench
