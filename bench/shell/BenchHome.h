// What the benchmarks that drive the program share: a home of their own and
// the wait for the main window's start-up.
#pragma once

#include <filesystem>

namespace shellbench {

// A private temporary folder the program keeps its state in: the runtime,
// registry, configuration, machine-wide and data folders point below it.
// Removed with all it holds at the end.
class BenchHome {
public:
    explicit BenchHome(const char* stem);
    ~BenchHome();
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// Pumps messages until the main window's deferred start-up is done; aborts
// after a minute.
void WaitForStartup();

} // namespace shellbench
