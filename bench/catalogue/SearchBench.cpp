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
//
// Ratio_ReadAhead compares each mode with and without read-ahead on the warm
// tree. Ratio_ColdSearch drops the pages of every file of the tree from the
// system's cache before each run (as after a restart; folders stay known)
// and compares File Mode with the same-calls loop, which waits for one
// recording after another, and catalogue mode with a loop reading the
// catalogues one after another; rows_identical says whether the cold search
// gave the rows the warm one without read-ahead gives. The seconds of File
// Mode cold and warm, and the processor time of the search's thread, tell
// whether the cold search still waits for the disk.
#include "InTurn.h"

#include "catalogue/CallTable.h"
#include "catalogue/SearchDisk.h"

#include "recgen/Presets.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <time.h>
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
        ::sync(); // written back, so that its pages can be dropped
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

// The processor time of the calling thread.
double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What a search took: its time, without writing out its rows, and the
// processor time of its thread.
struct Timing {
    double seconds = 0;
    double threadCpuSeconds = 0;
};

// Searches into a fresh call table shown in time order, as the grid shows
// it; with rows, gives every field of every row in that order.
int search(bool decodeHeaders, bool readAhead = true, std::string* rows = nullptr, Timing* timing = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    TSearchDisk::Shared().Reset(); // rows number from 1 in every run
    TCallTable calls;
    calls.SetupCallIndexes();
    calls.MTblCall.SetIndexName("TimeStamp");
    TSearchDisk search(rtl::UnicodeString(tree().root().string().c_str()), &calls.MTblCallSearch, "19950101",
                       "20991231", "000000", "235959", false, false);
    search.DecodeHeaders = decodeHeaders;
    search.ReadAhead = readAhead;
    search.SearchForCalls();
    calls.MTblCall.First();
    if (timing)
        *timing = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                   threadCpuSeconds() - cpuStart};
    if (rows)
        for (memtable::TkbmMemTable& t = calls.MTblCall; !t.Eof(); t.Next())
            for (int i = 0; i < t.Fields()->Count(); ++i)
                *rows += (*t.Fields())[i]->AsString().ToUtf8() + (i + 1 < t.Fields()->Count() ? "|" : "\n");
    return calls.MTblCall.RecordCount();
}

// Every regular file of the tree, once.
template <class Visit>
void forEachFile(Visit visit)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree().root()))
        if (entry.is_regular_file())
            visit(entry.path());
}

// Drops the data of every file of the tree from the system's cache.
void makeCold()
{
    forEachFile([](const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    });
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

// Reads every catalogue of the tree whole, one after another.
int catalogueLoop()
{
    int read = 0;
    std::string text;
    for (const fs::directory_entry& line : fs::directory_iterator(tree().root()))
        for (const fs::directory_entry& day : fs::directory_iterator(line.path()))
            for (const fs::directory_entry& file : fs::directory_iterator(day.path())) {
                if (file.path().extension() != ".xml")
                    continue;
                const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                struct stat status;
                if (::fstat(fd, &status) == 0) {
                    text.resize(size_t(status.st_size));
                    read += ::read(fd, text.data(), text.size()) > 0;
                }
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

void Ratio_ReadAhead(benchmark::State& state)
{
    search(true);
    search(false);
    const auto [file, fileWithout, catalogue, catalogueWithout] =
        bench::TimeInTurn(state, [] { return search(true); }, [] { return search(true, false); },
                          [] { return search(false); }, [] { return search(false, false); });
    state.counters["warm_file_readahead_x_without"] = file / fileWithout;
    state.counters["warm_catalogue_readahead_x_without"] = catalogue / catalogueWithout;
}

void Ratio_ColdSearch(benchmark::State& state)
{
    std::string warmRows, coldRows;
    Timing warm;
    search(true, false, &warmRows);
    search(true, true, nullptr, &warm);
    auto cold = [](const std::function<int()>& run) {
        makeCold();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double file = 0, fileWithout = 0, callsLoop = 0, catalogue = 0, catalogueWithout = 0, cataloguesLoop = 0;
    double fileCpu = 0;
    bool identical = true;
    for (auto _ : state) {
        coldRows.clear();
        Timing timing;
        cold([&] { return search(true, true, &coldRows, &timing); });
        file += timing.seconds;
        fileCpu += timing.threadCpuSeconds;
        identical = identical && coldRows == warmRows;
        fileWithout += cold([] { return search(true, false); });
        callsLoop += cold(bareLoop<true, true>);
        catalogue += cold([] { return search(false); });
        catalogueWithout += cold([] { return search(false, false); });
        cataloguesLoop += cold(catalogueLoop);
    }
    state.counters["cold_calls_loop_x_file"] = callsLoop / file;
    state.counters["cold_file_without_x_file"] = fileWithout / file;
    state.counters["cold_catalogue_loop_x_catalogue"] = cataloguesLoop / catalogue;
    state.counters["cold_catalogue_without_x_catalogue"] = catalogueWithout / catalogue;
    state.counters["rows_identical"] = identical;
    const double rounds = double(state.iterations());
    state.counters["cold_file_s"] = file / rounds;
    state.counters["cold_calls_loop_s"] = callsLoop / rounds;
    state.counters["cold_file_search_thread_cpu_s"] = fileCpu / rounds;
    state.counters["warm_file_s"] = warm.seconds;
    state.counters["warm_file_search_thread_cpu_s"] = warm.threadCpuSeconds;
}

BENCHMARK(FileModeSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BareHeaderLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StatHeaderLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SystemCallsLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CatalogueModeSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ratio_Search)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Ratio_ReadAhead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Ratio_ColdSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
