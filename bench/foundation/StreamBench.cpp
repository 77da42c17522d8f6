// Sequential read of a 256 MiB file in 64 KiB chunks: TKRUFileStream against
// plain read(2). Run: foundation_bench --benchmark_min_time=2; the ratio of
// Ours_ to Peer_ is the figure that counts (target: at most 1.1).
#include "foundation/kruBasicStreams.h"
#include "win32/FileApi.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The size is an exact multiple of the chunk: 268,435,456 / 65,536 = 4096 writes fill the file
// with none left over.
constexpr std::int64_t fileSize = std::int64_t(256) << 20;
constexpr int chunk = 64 * 1024;

// One file for the whole run, written once, removed at exit.
const std::string& benchFile()
{
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "kru-stream-bench.bin").string();
        const int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        std::vector<char> block(chunk, 'x');
        for (std::int64_t done = 0; done < fileSize; done += chunk)
            if (::write(fd, block.data(), block.size()) != chunk)
                break;
        ::close(fd);
        // atexit takes a plain function pointer, so the lambda can capture nothing and has to
        // build the path again. The name must match the one above.
        std::atexit([] { std::filesystem::remove(std::filesystem::temp_directory_path() / "kru-stream-bench.bin"); });
        return p;
    }();
    return path;
}

void Ours_FileStreamRead(benchmark::State& state)
{
    // The first call to benchFile writes the file, so it has to come before the loop to stay out
    // of the timing.
    const rtl::UnicodeString name(benchFile());
    std::vector<char> buffer(chunk);
    for (auto _ : state) {
        // A new stream in each iteration starts again at the first byte. Opening is therefore part
        // of the time here, as it is for the peer.
        Nkruaf::TKRUFileStream stream(name, win32::OPEN_EXISTING, win32::GENERIC_READ, 3,
                                      Nkruaf::TKRUFileFlagsAndAttributes() << Nkruaf::ffaNormal, nullptr);
        std::int64_t total = 0;
        // A result of zero or less ends the loop, so the end of the file and an error both stop
        // it.
        for (int n; (n = stream.Read(buffer.data(), chunk)) > 0;)
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(Ours_FileStreamRead)->Unit(benchmark::kMillisecond);

void Peer_PosixRead(benchmark::State& state)
{
    const std::string& name = benchFile();
    std::vector<char> buffer(chunk);
    for (auto _ : state) {
        // Opening and closing stay inside the loop to match the stream's side.
        const int fd = ::open(name.c_str(), O_RDONLY);
        std::int64_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), chunk)) > 0;)
            total += n;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(Peer_PosixRead)->Unit(benchmark::kMillisecond);

} // namespace
