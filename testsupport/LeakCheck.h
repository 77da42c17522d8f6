// Counts of what a test may leave open, and a guard that fails the running
// test when they changed.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace testing {
class TestInfo;
}

namespace testsupport {

// The process's open file descriptors and what each one refers to, less
// the wake-up descriptors of worker threads.
std::map<int, std::string> OpenDescriptors();
inline size_t OpenDescriptorCount()
{
    return OpenDescriptors().size();
}

// Takes both counts when made and compares them when destroyed, failing the
// test that was running when it was made. Outside a test (a benchmark, a
// fuzz target, a global environment) it checks nothing.
class LeakCheck {
public:
    LeakCheck();
    ~LeakCheck();
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

private:
    const ::testing::TestInfo* test_;
    std::map<int, std::string> descriptors_;
    size_t handles_ = 0;
};

} // namespace testsupport
