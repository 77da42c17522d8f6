// Boyer-Moore against glibc memmem, and base64 against coreutils' base64, on
// the same 64 MiB. Compare the times of each pair in one run.
#include "foundation/Krubase64.h"
#include "foundation/Kruboyermoore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// 64 MiB is 67,108,864 bytes, which still fits the int lengths passed to the searcher and the
// unsigned ones passed to the encoder.
constexpr size_t DataSize = 64u << 20;

// Text-like data (letters and blanks) without the pattern except at the end.
const std::string& textData()
{
    // The text is built on the first call and kept. Both searches call this before their loop, so
    // making it is never timed and both read the same bytes.
    static const std::string data = [] {
        std::string s(DataSize, ' ');
        // A fixed seed gives the same text in every run, so times from separate runs can be
        // compared.
        std::mt19937 rng(1);
        // The alphabet is 26 letters and 5 blanks, so about one character in six is a blank.
        for (char& c : s)
            c = "abcdefghijklmnopqrstuvwxyz     "[rng() % 31];
        // This must stay equal to Pattern below. Its 22 characters start at offset 67,108,842, so
        // a search has to cross the whole text before it matches.
        const std::string pattern = "needle in the haystack";
        std::memcpy(s.data() + s.size() - pattern.size(), pattern.data(), pattern.size());
        return s;
    }();
    return data;
}

const std::string Pattern = "needle in the haystack";

void BM_BoyerMoore(benchmark::State& state)
{
    const std::string& data = textData();
    Nkruaf::TKRUBoyerMoore searcher;
    // The pattern is set once, outside the loop, so only the search is timed. memmem is handed the
    // pattern in each call, and whatever it prepares counts in its time.
    searcher.SetPattern(reinterpret_cast<const unsigned char*>(Pattern.data()), int(Pattern.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            searcher.FindForward(reinterpret_cast<const unsigned char*>(data.data()), int(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_BoyerMoore)->Unit(benchmark::kMillisecond);

void BM_Memmem(benchmark::State& state)
{
    const std::string& data = textData();
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(data.data(), data.size(), Pattern.data(), Pattern.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Memmem)->Unit(benchmark::kMillisecond);

const std::string& randomData()
{
    static const std::string data = [] {
        std::string s(DataSize, '\0');
        std::mt19937 rng(2);
        // Keeping the low 8 bits of each number lets every byte value occur.
        for (char& c : s)
            c = char(rng());
        return s;
    }();
    return data;
}

void BM_EncodeBase64(benchmark::State& state)
{
    const std::string& data = randomData();
    // One output buffer serves all iterations, so allocating it stays out of the encoder's time.
    std::string out(Nkruaf::GetEncodedBase64Size(unsigned(data.size())), '\0');
    for (auto _ : state) {
        Nkruaf::EncodeBase64(reinterpret_cast<const unsigned char*>(data.data()), unsigned(data.size()),
                             reinterpret_cast<unsigned char*>(out.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_EncodeBase64)->Unit(benchmark::kMillisecond);

// coreutils reads the file and writes to /dev/null: the whole run is timed,
// process start included (a few milliseconds against the 64 MiB).
void BM_CoreutilsBase64(benchmark::State& state)
{
    // The process id keeps two runs at the same time from writing to one file.
    const auto file = std::filesystem::temp_directory_path() / ("foundation4_bench_" + std::to_string(getpid()));
    // The temporary stream is closed at the end of this statement, so the data is written out
    // before base64 opens the file.
    std::ofstream(file, std::ios::binary).write(randomData().data(), std::streamsize(randomData().size()));
    const std::string path = file.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // argv takes pointers to mutable characters, hence the arrays and the copied path instead of
    // literals.
    char program[] = "base64";
    // -w0 turns off line wrapping, so the peer writes one unbroken line.
    char wrap[] = "-w0";
    std::string argument = path;
    char* argv[] = {program, wrap, argument.data(), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, "base64", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("base64 not found");
            // Leaving the loop, not the function, lets the clean-up below still run.
            break;
        }
        int status = 0;
        // Waiting makes the iteration last until the child has ended, and leaves no zombie behind.
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DataSize));
}
// Real time is needed because the work is done in a child, whose CPU time is not counted as this
// thread's.
BENCHMARK(BM_CoreutilsBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
