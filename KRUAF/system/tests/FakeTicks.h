// The tick count and performance counter stepped by hand for one scope.
#pragma once

#include "win32/Time.h"

#include <atomic>
#include <cstdint>

namespace systemtests {

class FakeTicks {
public:
    FakeTicks() { win32::SetTickSource(&nanoseconds); }
    ~FakeTicks() { win32::SetTickSource(nullptr); }
    FakeTicks(const FakeTicks&) = delete;
    FakeTicks& operator=(const FakeTicks&) = delete;

    void Set(std::uint64_t ms) { now() = ms; }
    void Advance(std::uint64_t ms) { now() += ms; }

private:
    static std::atomic<std::uint64_t>& now()
    {
        static std::atomic<std::uint64_t> ms{0};
        return ms;
    }
    static std::uint64_t nanoseconds() { return now() * 1'000'000; }
};

} // namespace systemtests
