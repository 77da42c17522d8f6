// A temporary home for shell tests: runtime folder, registry and a
// recordings folder written by recgen, with helpers to write list files.
#pragma once

#include "recgen/Recording.h"
#include "recgen/TreeBuilder.h"

#include "rtl/UString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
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

class TempHome {
public:
    TempHome()
    {
        std::string pattern = (fs::temp_directory_path() / "shell-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directories(root_ / "run");
        ::chmod((root_ / "run").c_str(), 0700);
        fs::create_directories(root_ / "registry");
        fs::create_directories(root_ / "config");
        saved_ = {save("XDG_RUNTIME_DIR"), save("RINGSIFT_REGISTRY_DIR"), save("XDG_CONFIG_HOME")};
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::setenv("RINGSIFT_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~TempHome()
    {
        for (const auto& [name, value] : saved_) {
            if (value.has_value())
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const fs::path& root() const { return root_; }

private:
    static std::pair<std::string, std::optional<std::string>> save(const char* name)
    {
        const char* value = std::getenv(name);
        return {name, value ? std::optional<std::string>(value) : std::nullopt};
    }

    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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
