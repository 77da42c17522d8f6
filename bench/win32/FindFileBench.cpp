// Walking a tree of 20,000 entries with FindFirstFileW/FindNextFileW against
// a plain readdir loop (names and types only) and a readdir loop that also
// stats every entry, which is what a listing with sizes and times costs.
// Run: win32_bench --benchmark_min_time=1; the ratio of Ours_ to each Peer_
// is the figure that counts. Ratio_FindFileWalk runs the three walks in turn
// in each iteration, so that a busy machine weighs on all of them alike, and
// reports ours as a multiple of each peer.
#include "BenchTree.h"
#include "InTurn.h"

#include "win32/CodePages.h"
#include "win32/FindFile.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

int64_t WalkOurs(const std::u16string& folder)
{
    int64_t count = 0;
    win32::WIN32_FIND_DATAW data;
    win32::HANDLE h = win32::FindFirstFileW((folder + u"/*").c_str(), &data);
    if (h == win32::INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::u16string_view name = data.cFileName;
        if (name == u"." || name == u"..")
            continue;
        ++count;
        if (data.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY)
            count += WalkOurs(folder + u"/" + data.cFileName);
    } while (win32::FindNextFileW(h, &data));
    win32::FindClose(h);
    return count;
}

template <bool withStat>
int64_t WalkPeer(const std::string& folder)
{
    int64_t count = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        ++count;
        bool isFolder = d->d_type == DT_DIR;
        if constexpr (withStat) {
            struct stat st;
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                isFolder = S_ISDIR(st.st_mode);
            benchmark::DoNotOptimize(st);
        }
        if (isFolder)
            count += WalkPeer<withStat>(folder + "/" + d->d_name);
    }
    ::closedir(dir);
    return count;
}

void Ours_FindFileWalk(benchmark::State& state)
{
    const std::u16string root = win32::PathFromNative(bench::SharedTree().Root());
    for (auto _ : state)
        state.counters["entries"] = double(WalkOurs(root));
}
BENCHMARK(Ours_FindFileWalk)->Unit(benchmark::kMillisecond);

void Peer_ReaddirWalk(benchmark::State& state)
{
    for (auto _ : state)
        state.counters["entries"] = double(WalkPeer<false>(bench::SharedTree().Root()));
}
BENCHMARK(Peer_ReaddirWalk)->Unit(benchmark::kMillisecond);

void Peer_ReaddirStatWalk(benchmark::State& state)
{
    for (auto _ : state)
        state.counters["entries"] = double(WalkPeer<true>(bench::SharedTree().Root()));
}
BENCHMARK(Peer_ReaddirStatWalk)->Unit(benchmark::kMillisecond);

void Ratio_FindFileWalk(benchmark::State& state)
{
    const std::u16string root = win32::PathFromNative(bench::SharedTree().Root());
    const std::string& native = bench::SharedTree().Root();
    const auto [ours, names, namesWithStat] = bench::TimeInTurn(
        state, [&] { return WalkOurs(root); }, [&] { return WalkPeer<false>(native); },
        [&] { return WalkPeer<true>(native); });
    state.counters["x_readdir"] = ours / names;
    state.counters["x_readdir_stat"] = ours / namesWithStat;
}
BENCHMARK(Ratio_FindFileWalk)->Unit(benchmark::kMillisecond);

} // namespace
