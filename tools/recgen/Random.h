#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recgen {

// Seeded pseudo-random source (splitmix64). The standard distributions are
// not defined bit for bit, so ranges are derived here to keep a seed's
// output the same on every standard library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next();
    // Uniform in [0, n); n must be positive.
    uint32_t below(uint32_t n);
    // Uniform in [lo, hi], both included.
    int between(int lo, int hi);
    // True with the given chance in percent.
    bool percent(int chance);

    template <typename T>
    const T& pick(const std::vector<T>& items) { return items[below(static_cast<uint32_t>(items.size()))]; }

private:
    uint64_t state_;
};

} // namespace recgen
