/*
 * Gives a benchmark an empty temporary home and runs the message loop until the program has
 * started. The constructor points environment variables at new folders, so it must run before the
 * code that reads them. The destructor deletes the folders, so the object has to outlive their
 * use.
 */
#include "BenchHome.h"

#include "shell/MainForm.h"

#include "vcl/Forms.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace shellbench {

BenchHome::BenchHome(const char* stem)
{
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    root_ = pattern;
    for (const char* folder : {"run", "registry", "config", "common", "data"})
        fs::create_directories(root_ / folder);
    // The XDG rules want the runtime folder open to its owner alone.
    fs::permissions(root_ / "run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("RINGSIFT_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("RINGSIFT_COMMON_APPDATA", (root_ / "common").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
}

BenchHome::~BenchHome()
{
    fs::remove_all(root_);
}

void WaitForStartup()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Messages are handled between checks so that start-up work waiting on the loop can go on. The
    // short sleep avoids spinning, but can delay noticing the end by about 5 ms.
    while (!StartupDone) {
        if (std::chrono::steady_clock::now() > deadline)
            std::abort();
        vcl::Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace shellbench
