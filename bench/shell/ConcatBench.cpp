// Concatenating one day of the demo tree (every line's recordings of the
// last day, spoken audio) through the concatenation dialog, against `cat`
// of the same audio parts into one file. The parts are cut out beforehand,
// so both sides move the same bytes; Ratio_Concatenate runs the two in
// turn in each iteration.
#include "InTurn.h"

#include "shell/AppendTimestamp.h"

#include "recgen/Presets.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The recordings, their parts and the dialog are built once, on first use, and shared by the
// benchmarks through day() and dialog(). concatenate() and catParts() each write their own output
// file below the same root and return its size. Concatenate and Cat time one side alone, while
// Ratio_Concatenate turns both into one figure.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kToday = "20240614";

struct Day {
    fs::path root;
    std::vector<recordingStruct> recordings;
    std::vector<std::string> parts; // the audio of each, cut out
    uint64_t audioBytes = 0;

    Day()
    {
        // mkdtemp fills in the X's in place, so root may take the name only after the call.
        std::string pattern = (fs::temp_directory_path() / "concat-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        recgen::PresetOptions options;
        options.name = "demo";
        options.today = kToday;
        const recgen::Manifest manifest = recgen::generatePreset(root / "rec", options);
        fs::create_directories(root / "parts");
        for (const recgen::RecordingRecord& record : manifest.recordings) {
            // The skip comes before both push_backs, so recordings[i] and parts[i] hold the same
            // audio in the same order.
            if (record.plan.day != kToday || record.dataSize == recgen::kInProgressSize)
                continue;
            recordings.push_back({rtl::UnicodeString(record.path.c_str()), u"", 0, 0});
            std::ifstream in(record.path, std::ios::binary);
            in.seekg(record.dataOffset);
            const std::string audio{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const fs::path part = root / "parts" / std::to_string(parts.size());
            // The temporary stream closes at the end of the statement, so the part is complete on
            // disk before any cat reads it.
            std::ofstream(part, std::ios::binary) << audio;
            parts.push_back(part.string());
            audioBytes += audio.size();
        }
    }
    ~Day() { fs::remove_all(root); }
};

Day& day()
{
    static Day d;
    return d;
}

// Reading day() here builds the recordings before the form needs them. The form is never deleted,
// so its destructor does not run at exit.
TFrmAppendTimestamp& dialog()
{
    static TFrmAppendTimestamp* form = [] {
        auto* f = new TFrmAppendTimestamp(nullptr);
        f->Recordings = day().recordings;
        f->OutputPath = rtl::UnicodeString((day().root / "out.au").c_str());
        return f;
    }();
    return *form;
}

uint64_t concatenate()
{
    dialog().ConcatenateRecordings();
    return fs::file_size(day().root / "out.au");
}

uint64_t catParts()
{
    const std::string out = (day().root / "cat.au").string();
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const std::string& part : day().parts)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the output as its own standard output, with no shell or pipe between.
    // O_TRUNC empties the file of the previous iteration.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return fs::file_size(out);
}

void Concatenate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(concatenate());
    state.counters["recordings"] = double(day().recordings.size());
    state.counters["audio_MB"] = double(day().audioBytes) / 1e6;
}

void Cat(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(catParts());
}

void Ratio_Concatenate(benchmark::State& state)
{
    // One untimed run of each side builds the recordings and the dialog, so that neither falls
    // into the measured turns.
    concatenate();
    catParts();
    const auto [ours, cat] = bench::TimeInTurn(state, concatenate, catParts);
    // Above 1 the dialog is the slower side: 30 ms against 20 ms gives 1.5.
    state.counters["concatenate_x_cat"] = ours / cat;
}

BENCHMARK(Concatenate)->Unit(benchmark::kMillisecond);
BENCHMARK(Cat)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_Concatenate)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
