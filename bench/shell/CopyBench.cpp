// Copying one day of the demo tree (every recording of the last day, listed
// through a file list) with the main window's copy command, against `cp` of
// the same files into a folder, and against `cp` followed by `sync` of the
// copies and their folder: the window's copy is durable, plain `cp` is not.
// Ratio_Copy runs the three in turn in each iteration; each writes over the
// copies of the iteration before.
#include "BenchHome.h"
#include "InTurn.h"

#include "shell/MainForm.h"
#include "shell/WhichFiles.h"

#include "packs/grid/wwDBGrid.h"
#include "recgen/Presets.h"
#include "vcl/Forms.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using rtl::UnicodeString;

constexpr const char* kToday = "20240614";

struct Day {
    shellbench::BenchHome home{"copy-bench"};
    const fs::path root = home.root();
    std::vector<std::string> recordings;
    uint64_t bytes = 0;

    Day()
    {
        for (const char* folder : {"ours", "cp", "cp-sync"})
            fs::create_directories(root / folder);
        recgen::PresetOptions options;
        options.name = "demo";
        options.today = kToday;
        const recgen::Manifest manifest = recgen::generatePreset(root / "rec", options);
        std::ofstream list(root / "list.txt", std::ios::binary);
        for (const recgen::RecordingRecord& record : manifest.recordings) {
            if (record.plan.day != kToday)
                continue;
            recordings.push_back(record.path.string());
            bytes += fs::file_size(record.path);
            list << record.path.string() << "\r\n";
        }
    }
};

Day& day()
{
    static Day d;
    return d;
}

// The main window with the day listed and every row selected.
TFrmMain& window()
{
    static TFrmMain* form = [] {
        vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", UnicodeString((day().root / "list.txt").c_str())});
        auto* f = new TFrmMain(nullptr);
        shellbench::WaitForStartup();
        f->GrdCalls->SelectAll();
        f->WhichFilesChoice = UseSelectedRows;
        f->ActListCopySelectedFiles->Folder = UnicodeString((day().root / "ours").c_str());
        return f;
    }();
    return *form;
}

size_t copyThroughWindow()
{
    window().ActListCopySelectedFilesAccept(nullptr);
    return size_t(std::distance(fs::directory_iterator(day().root / "ours"), fs::directory_iterator()));
}

// Waits for the program; false when it failed.
bool run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

size_t cpInto(const char* folder)
{
    const fs::path target = day().root / folder;
    std::vector<std::string> arguments{"cp", "-f"};
    arguments.insert(arguments.end(), day().recordings.begin(), day().recordings.end());
    arguments.push_back(target.string());
    if (!run(arguments))
        std::abort();
    return size_t(std::distance(fs::directory_iterator(target), fs::directory_iterator()));
}

size_t copyWithCp()
{
    return cpInto("cp");
}

// `sync` of files flushes each one; of a folder, its entries.
size_t copyWithCpAndSync()
{
    const size_t copies = cpInto("cp-sync");
    std::vector<std::string> arguments{"sync", "--"};
    for (const std::string& recording : day().recordings)
        arguments.push_back((day().root / "cp-sync" / fs::path(recording).filename()).string());
    arguments.push_back((day().root / "cp-sync").string());
    if (!run(arguments))
        std::abort();
    return copies;
}

void Copy(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(copyThroughWindow());
    state.counters["recordings"] = double(day().recordings.size());
    state.counters["MB"] = double(day().bytes) / 1e6;
}

void Cp(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(copyWithCp());
}

void Ratio_Copy(benchmark::State& state)
{
    copyThroughWindow();
    copyWithCp();
    copyWithCpAndSync();
    const auto [ours, cp, cpSync] =
        bench::TimeInTurn(state, copyThroughWindow, copyWithCp, copyWithCpAndSync);
    state.counters["copy_x_cp"] = ours / cp;
    state.counters["copy_x_cp_sync"] = ours / cpSync;
}

BENCHMARK(Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(Cp)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_Copy)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
