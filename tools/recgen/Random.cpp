#include "recgen/Random.h"

namespace recgen {

uint64_t Random::next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint32_t Random::below(uint32_t n)
{
    // Multiply-shift keeps the bias below 2^-32, far under what fixtures notice.
    return static_cast<uint32_t>(((next() >> 32) * n) >> 32);
}

int Random::between(int lo, int hi)
{
    return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1)));
}

bool Random::percent(int chance)
{
    return static_cast<int>(below(100)) < chance;
}

} // namespace recgen
