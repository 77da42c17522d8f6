// A temporary home for shell tests: runtime folder, registry and a
// recordings folder written by recgen, with helpers to write list files.
#pragma once

#include "recgen/Recording.h"
#include "recgen/TreeBuilder.h"

#include "rtl/UString.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace shelltest {

namespace fs = std::filesystem;

inline rtl::UnicodeString u(const fs::path& path)
{
    return rtl::UnicodeString(path.string().c_str());
}

// Waits for a condition, running `pump` between looks; false when the
// generous bound passed first.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump = {},
                    std::chrono::seconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The runtime folder (private, as the system makes it), the registry and
// the user's configuration folder, all inside one temporary folder.
class TempHome {
public:
    const fs::path& root() const { return folder_.path(); }

private:
    static std::string PrivateFolder(const fs::path& path)
    {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
        return path.string();
    }

    testsupport::TempFolder folder_{"shell"};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", PrivateFolder(folder_.path("run"))};
    testsupport::ScopedEnv registry_{"RINGSIFT_REGISTRY_DIR", folder_.Folder("registry").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.Folder("config").string()};
    // Where the settings' INI file goes, and where it falls back to.
    testsupport::ScopedEnv common_{"RINGSIFT_COMMON_APPDATA", folder_.Folder("common").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", folder_.Folder("data").string()};
};

// A recordings folder with a few recordings per line on one day.
class RecordingsFolder {
public:
    explicit RecordingsFolder(const fs::path& root) : tree_(root, false) {}

    // Writes count recordings on the line; returns their paths.
    std::vector<fs::path> AddRecordings(const std::string& line, int count, const std::string& day = "20261216")
    {
        std::vector<fs::path> paths;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%02d%02d00.au", 9 + i / 60, i % 60);
            recgen::RecordingPlan plan = recgen::recording(line, day, name);
            plan.number = "5550100";
            paths.push_back(tree_.addRecording(plan).path);
        }
        return paths;
    }

    const fs::path& root() const { return tree_.root(); }

private:
    recgen::TreeBuilder tree_;
};

// Writes a list file naming the paths, one a line (CR LF, as loggers do).
inline fs::path WriteList(const fs::path& file, const std::vector<fs::path>& paths)
{
    std::ofstream out(file, std::ios::binary);
    for (const fs::path& p : paths)
        out << p.string() << "\r\n";
    return file;
}

inline bool AllExist(const std::vector<fs::path>& paths)
{
    for (const fs::path& p : paths)
        if (!fs::exists(p))
            return false;
    return true;
}

inline bool NoneExist(const std::vector<fs::path>& paths)
{
    for (const fs::path& p : paths)
        if (fs::exists(p))
            return false;
    return true;
}

} // namespace shelltest
