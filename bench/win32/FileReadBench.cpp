// Opening each of 19,900 small files, reading its first 4 KiB and closing it,
// through CreateFileW/ReadFile/CloseHandle against the same with plain
// open/read/close, and with open/fstat/read/close (the status query our
// open needs to know the file's identity and kind). The folder search reads
// every recording's header this way. Ratio_HeaderRead runs the three in turn
// in each iteration and reports ours as a multiple of each peer.
#include "BenchTree.h"
#include "InTurn.h"

#include "win32/CodePages.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kRead = 4096;

// Every file of the tree, in both forms.
struct Paths {
    Paths()
    {
        for (int d = 0; d < bench::kFolders; ++d)
            for (int f = 0; f < bench::kFilesPerFolder; ++f) {
                native.push_back(bench::SharedTree().Root() + "/Folder" + std::to_string(d) + "/call-" +
                                 std::to_string(f) + ".au");
                wide.push_back(win32::PathFromNative(native.back()));
            }
    }
    std::vector<std::string> native;
    std::vector<std::u16string> wide;
};

const Paths& SharedPaths()
{
    static Paths paths;
    return paths;
}

size_t ReadOurs()
{
    using namespace win32;
    size_t total = 0;
    char buffer[kRead];
    for (const std::u16string& path : SharedPaths().wide) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        DWORD read = 0;
        if (ReadFile(file, buffer, kRead, &read, nullptr))
            total += read;
        CloseHandle(file);
    }
    return total;
}

template <bool withStat>
size_t ReadPeer()
{
    size_t total = 0;
    char buffer[kRead];
    for (const std::string& path : SharedPaths().native) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if constexpr (withStat) {
            struct stat st;
            ::fstat(fd, &st);
            benchmark::DoNotOptimize(st);
        }
        const ssize_t n = ::read(fd, buffer, kRead);
        total += n > 0 ? size_t(n) : 0;
        ::close(fd);
    }
    return total;
}

void Ratio_HeaderRead(benchmark::State& state)
{
    const auto [ours, plain, withStat] = bench::TimeInTurn(state, ReadOurs, ReadPeer<false>, ReadPeer<true>);
    state.counters["x_open_read"] = ours / plain;
    state.counters["x_open_fstat_read"] = ours / withStat;
}
BENCHMARK(Ratio_HeaderRead)->Unit(benchmark::kMillisecond);

} // namespace
