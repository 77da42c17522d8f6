// TKRUFileSearch against find(1) over the same tree of 20,000 files in 100
// folders. Compare BM_FindFiles with the two find runs: names only (find
// reads the file type from the folder listing and never stats a file), and
// names with size and write time (a stat per file, as the search's results
// hold). The peers' times include starting the process (a millisecond or
// two).
#include "foundation/Krufilesearch.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::string pattern = (fs::temp_directory_path() / "krusearch_benchXXXXXX").string();
        root_ = mkdtemp(pattern.data());
        for (int f = 0; f < Folders; ++f) {
            const fs::path folder = root_ / ("line" + std::to_string(f / 10)) / ("day" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < FilesPerFolder; ++i)
                std::ofstream(folder / ("call" + std::to_string(i) + ".au")) << "x";
        }
    }
    ~Tree()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

const Tree& tree()
{
    static const Tree t;
    return t;
}

void BM_FindFiles(benchmark::State& state)
{
    const rtl::UnicodeString root(tree().Root().string().c_str());
    size_t found = 0;
    for (auto _ : state) {
        Nkruaf::TKRUMaskedFileResults results;
        Nkruaf::FindFiles(root, u"*.*", true, &results);
        found = 0;
        for (const auto& entry : results)
            found += entry.second.size();
        benchmark::DoNotOptimize(found);
    }
    if (found != size_t(Folders * FilesPerFolder))
        state.SkipWithError("wrong number of files found");
    state.SetItemsProcessed(int64_t(state.iterations()) * Folders * FilesPerFolder);
}
BENCHMARK(BM_FindFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunFind(benchmark::State& state, std::vector<std::string> arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("find not found");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetItemsProcessed(int64_t(state.iterations()) * Folders * FilesPerFolder);
}

void BM_FindProgram(benchmark::State& state)
{
    RunFind(state, {"find", tree().Root().string(), "-type", "f"});
}
BENCHMARK(BM_FindProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindProgramWithStat(benchmark::State& state)
{
    RunFind(state, {"find", tree().Root().string(), "-type", "f", "-printf", "%p %s %T@\\n"});
}
BENCHMARK(BM_FindProgramWithStat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
