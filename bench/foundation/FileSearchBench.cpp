// TKRUFileSearch against find(1) over the same tree of 20,000 files in 100
// folders. Compare BM_FindFiles with the two find runs: names only (find
// reads the file type from the folder listing and never stats a file), and
// names with size and write time (a stat per file, as the search's results
// hold). The peers' times include starting the process (a millisecond or
// two). BM_RatioToFind runs the three in turn in each iteration, so that a
// busy machine weighs on all of them alike, and reports the search's time
// as a multiple of each peer's.
#include "foundation/Krufilesearch.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int Folders = 100;
constexpr int FilesPerFolder = 200;

// Built once, removed at exit.
class Tree {
public:
    Tree()
    {
        for (int f = 0; f < Folders; ++f) {
            const fs::path folder = root_ / ("line" + std::to_string(f / 10)) / ("day" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < FilesPerFolder; ++i)
                std::ofstream(folder / ("call" + std::to_string(i) + ".au")) << "x";
        }
    }
    const fs::path& Root() const { return folder_.path(); }

private:
    testsupport::TempFolder folder_{"krusearch_bench"};
    const fs::path& root_ = folder_.path();
};

const Tree& tree()
{
    static const Tree t;
    return t;
}

size_t SearchTree()
{
    Nkruaf::TKRUMaskedFileResults results;
    Nkruaf::FindFiles(rtl::UnicodeString(tree().Root().string().c_str()), u"*.*", true, &results);
    size_t found = 0;
    for (const auto& entry : results)
        found += entry.second.size();
    return found;
}

void BM_FindFiles(benchmark::State& state)
{
    size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = SearchTree());
    if (found != size_t(Folders * FilesPerFolder))
        state.SkipWithError("wrong number of files found");
    state.SetItemsProcessed(int64_t(state.iterations()) * Folders * FilesPerFolder);
}
BENCHMARK(BM_FindFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs find once with its output thrown away; false when it cannot start.
bool RunFindOnce(std::vector<std::string> arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    const bool started = posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started)
        waitpid(pid, &status, 0);
    return started;
}

std::vector<std::string> FindNames()
{
    return {"find", tree().Root().string(), "-type", "f"};
}

std::vector<std::string> FindNamesWithStat()
{
    return {"find", tree().Root().string(), "-type", "f", "-printf", "%p %s %T@\\n"};
}

void RunFind(benchmark::State& state, const std::vector<std::string>& arguments)
{
    for (auto _ : state) {
        if (!RunFindOnce(arguments)) {
            state.SkipWithError("find not found");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Folders * FilesPerFolder);
}

void BM_FindProgram(benchmark::State& state)
{
    RunFind(state, FindNames());
}
BENCHMARK(BM_FindProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindProgramWithStat(benchmark::State& state)
{
    RunFind(state, FindNamesWithStat());
}
BENCHMARK(BM_FindProgramWithStat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RatioToFind(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, names{}, namesWithStat{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (SearchTree() != size_t(Folders * FilesPerFolder)) {
            state.SkipWithError("wrong number of files found");
            break;
        }
        const auto t1 = Clock::now();
        const bool ran = RunFindOnce(FindNames());
        const auto t2 = Clock::now();
        if (!ran || !RunFindOnce(FindNamesWithStat())) {
            state.SkipWithError("find not found");
            break;
        }
        ours += t1 - t0;
        names += t2 - t1;
        namesWithStat += Clock::now() - t2;
    }
    if (names.count() > 0 && namesWithStat.count() > 0) {
        state.counters["x_find"] = double(ours.count()) / double(names.count());
        state.counters["x_find_stat"] = double(ours.count()) / double(namesWithStat.count());
    }
}
BENCHMARK(BM_RatioToFind)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
