/*
 * Generates whole presets into temporary folders and compares the result on disk with what preset,
 * seed and day ask for. snapshot reads a tree into a map, so two trees are equal when their
 * relative paths and contents are, wherever they lie. The edge preset is checked through both its
 * manifest and its files. The last test starts the built tool as a separate process through
 * runTool and checks exit codes as well as the tree.
 */
#include "recgen/Presets.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It hands the test's own environment to the child
// process.
extern char** environ;

using namespace recgen;
namespace fs = std::filesystem;

namespace {

// Relative path -> content of every file below root.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Folders are left out, so an empty one makes no difference to a comparison.
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Keys relative to the root let trees in different places match, and the sorted map hides
        // the order of the directory walk.
        files[fs::relative(entry.path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Returns the exit code, or -1 if the tool could not be started or did not exit normally. The
// arguments are taken by value because argv needs writable strings.
int runTool(std::vector<std::string> args)
{
    // Inserted before the pointers are collected, since inserting can move the strings.
    args.insert(args.begin(), RECGEN_TOOL);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, RECGEN_TOOL, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(Preset, SameSeedSameTree)
{
    const testsupport::TempFolder dir("recgen");
    const PresetOptions options{"small", 7, "20261216"};
    generatePreset(dir.path() / "a", options);
    generatePreset(dir.path() / "b", options);
    generatePreset(dir.path() / "c", {"small", 8, "20261216"});
    const auto a = snapshot(dir.path() / "a");
    // Two lines with three days each, and five files a day: four recordings and a catalogue, 30 in
    // all.
    EXPECT_EQ(a.size(), 2u * 3 * (4 + 1));
    EXPECT_EQ(a, snapshot(dir.path() / "b"));
    EXPECT_NE(a, snapshot(dir.path() / "c"));
}

TEST(Preset, RefusesUnknownNamesAndDays)
{
    const testsupport::TempFolder dir("recgen");
    EXPECT_THROW(generatePreset(dir.path(), {"huge", 1, "20261216"}), std::invalid_argument);
    // The first has the right form but February has no 30th, and the second is one digit short.
    for (const char* today : {"20090230", "2026121", "today", ""})
        EXPECT_THROW(generatePreset(dir.path(), {"small", 1, today}), std::invalid_argument) << today;
}

TEST(Preset, EdgeTreeHoldsItsVariants)
{
    const testsupport::TempFolder dir("recgen");
    const Manifest manifest = generatePreset(dir.path(), {"edge", 1, "20260301"});
    const fs::path day = dir.path() / "L1" / "20090302";
    EXPECT_EQ(fs::file_size(day / "short.xml"), 799u);
    EXPECT_EQ(fs::file_size(day / "exact.xml"), 800u);
    // The count makes sure that the check in the loop really ran, as it would also pass with no
    // shortened recording at all.
    size_t cutShort = 0;
    for (const RecordingRecord& record : manifest.recordings) {
        if (record.plan.truncateTo) {
            EXPECT_EQ(fs::file_size(record.path), *record.plan.truncateTo);
            ++cutShort;
        }
    }
    EXPECT_EQ(cutShort, 3u);
    EXPECT_TRUE(fs::is_directory(dir.path() / "L1" / "20260228" / "130000.au")); // yesterday, leap-free February
    EXPECT_TRUE(fs::exists(dir.path() / "L1" / "20260227" / "CALLS.XML"));
    // A folder name need not be a real date: TreeBuilder checks only that it is a plain name.
    EXPECT_TRUE(fs::exists(dir.path() / "L1" / "20090230" / "090000.au"));

    const RecordingRecord* now = manifest.findRecording("L1", "20260301", "093000.au");
    ASSERT_NE(now, nullptr);
    // The size in the record is the in-progress marker and not a byte count.
    EXPECT_EQ(now->dataSize, kInProgressSize);
    ASSERT_EQ(manifest.fileLists.size(), 1u);
    const std::vector<std::string>& lines = manifest.fileLists.front().lines;
    // The list ends with a repeat of its first line and then a path that does not exist, so a
    // reader meets both a duplicate and a missing file.
    EXPECT_EQ(lines.front(), lines[lines.size() - 2]);
    EXPECT_FALSE(fs::exists(lines.back()));
}

TEST(Preset, CommandLineWritesATree)
{
    const testsupport::TempFolder dir("recgen");
    const fs::path out = dir.path() / "tree";
    ASSERT_EQ(runTool({"--out", out.string(), "--preset", "small", "--seed", "3", "--today", "20261216"}), 0);
    // The given day is the last of three, so the folders run from 20261214 to 20261216.
    EXPECT_TRUE(fs::exists(out / "Line01" / "20261214" / "calls.xml"));
    EXPECT_TRUE(fs::exists(out / "Line02" / "20261216" / "170000.au"));
    EXPECT_EQ(snapshot(out).size(), 30u);

    // A missing day and a malformed seed are found while reading the arguments and give 2. The
    // unknown preset is found by the generator and gives 1.
    EXPECT_EQ(runTool({"--out", out.string(), "--preset", "small"}), 2);
    EXPECT_EQ(runTool({"--out", out.string(), "--preset", "small", "--seed", "x", "--today", "20261216"}), 2);
    EXPECT_EQ(runTool({"--out", out.string(), "--preset", "nope", "--today", "20261216"}), 1);
}
