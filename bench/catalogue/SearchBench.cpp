// Searching a recordings folder of 20,000 small recordings with catalogues
// (recgen's "perf" tree), warm cache:
//   FileModeSearch against BareHeaderLoop, which walks the same folders and
//   reads the same 1024-byte headers without a table; against
//   StatHeaderLoop, which also asks each recording's size and time as the
//   rows show them; and against SystemCallsLoop, which makes every system
//   call File Mode makes for a recording (the listing's status query, and
//   the status of the opened file that the file layer checks) and nothing
//   else; and
//   CatalogueModeSearch against FileModeSearch.
// Compare the times as ratios. Ratio_Search runs the four in turn in each
// iteration, so that a busy machine weighs on all of them alike.
#include "InTurn.h"

#include "catalogue/CallTable.h"
#include "catalogue/SearchDisk.h"

#include "recgen/Presets.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class PerfTree {
public:
    PerfTree()
    {
        recgen::PresetOptions options;
        options.name = "perf";
        options.today = "20261216";
        options.useSpeech = false;
        recgen::generatePreset(root(), options);
    }
    fs::path root() const { return folder_.path("rec"); }

private:
    testsupport::TempFolder folder_{"catalogue-bench"};
};

const PerfTree& tree()
{
    static PerfTree tree;
    return tree;
}

// Searches into a fresh call table shown in time order, as the grid shows it.
int search(bool decodeHeaders)
{
    TCallTable calls;
    calls.SetupCallIndexes();
    calls.MTblCall.SetIndexName("TimeStamp");
    TSearchDisk search(rtl::UnicodeString(tree().root().string().c_str()), &calls.MTblCallSearch, "19950101",
                       "20991231", "000000", "235959", false, false);
    search.DecodeHeaders = decodeHeaders;
    search.SearchForCalls();
    calls.MTblCall.First();
    return calls.MTblCall.RecordCount();
}

void FileModeSearch(benchmark::State& state)
{
    search(true); // warm the cache
    for (auto _ : state)
        benchmark::DoNotOptimize(search(true));
}

void CatalogueModeSearch(benchmark::State& state)
{
    search(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(search(false));
}

// Walks the line and day folders and reads the header of each recording;
// withStatus also asks each one's size and time first, withOpenStatus the
// status of the opened file.
template <bool withStatus, bool withOpenStatus = false>
int bareLoop()
{
    int read = 0;
    char header[1024];
    for (const fs::directory_entry& line : fs::directory_iterator(tree().root()))
        for (const fs::directory_entry& day : fs::directory_iterator(line.path()))
            for (const fs::directory_entry& file : fs::directory_iterator(day.path())) {
                if (file.path().extension() != ".au")
                    continue;
                struct stat status;
                if constexpr (withStatus) {
                    if (::stat(file.path().c_str(), &status) != 0)
                        continue;
                    benchmark::DoNotOptimize(status);
                }
                const int fd = ::open(file.path().c_str(), O_RDONLY);
                if (fd < 0)
                    continue;
                if constexpr (withOpenStatus) {
                    if (::fstat(fd, &status) == 0)
                        benchmark::DoNotOptimize(status);
                }
                read += ::read(fd, header, sizeof header) > 0;
                ::close(fd);
            }
    return read;
}

void BareHeaderLoop(benchmark::State& state)
{
    bareLoop<false>();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLoop<false>());
}

void StatHeaderLoop(benchmark::State& state)
{
    bareLoop<true>();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLoop<true>());
}

void SystemCallsLoop(benchmark::State& state)
{
    bareLoop<true, true>();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLoop<true, true>());
}

void Ratio_Search(benchmark::State& state)
{
    search(true);
    const auto [fileMode, bare, withStatus, systemCalls, catalogueMode] =
        bench::TimeInTurn(state, [] { return search(true); }, bareLoop<false>, bareLoop<true>, bareLoop<true, true>,
                          [] { return search(false); });
    state.counters["file_x_bare"] = fileMode / bare;
    state.counters["file_x_stat"] = fileMode / withStatus;
    state.counters["file_x_calls"] = fileMode / systemCalls;
    state.counters["calls_x_bare"] = systemCalls / bare;
    state.counters["catalogue_faster"] = fileMode / catalogueMode;
}

BENCHMARK(FileModeSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BareHeaderLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StatHeaderLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SystemCallsLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CatalogueModeSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ratio_Search)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
