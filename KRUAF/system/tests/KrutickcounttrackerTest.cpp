/*
 * Sets a fake tick clock to chosen values and checks what the tracker makes of them, so each
 * expected elapsed time is an exact number.
 */
#include "system/Krutickcounttracker.h"

#include "FakeTicks.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Nkruaf;
using systemtests::FakeTicks;

namespace {

TEST(KRUTickCountTracker, ElapsedAcrossTheWrap)
{
    FakeTicks ticks;
    // The clock is 64 bits wide, the result 32. From 0xFFFFFFF0 to 0x100000010 the low half is
    // 0x10, and 0x10 - 0xFFFFFFF0 is 0x20 modulo 2^32.
    const struct {
        win32::DWORD start;
        std::uint64_t now;
        win32::DWORD elapsed;
    } cases[] = {
        {0xFFFFFFF0u, 0x1'0000'0010ull, 0x20},
        {100, 350, 250},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        ticks.Set(c.now);
        EXPECT_EQ(TKRUTickCountTracker(c.start).GetElapsedTick(), c.elapsed) << c.start;
    }
}

TEST(KRUTickCountTracker, ResetStartsAtTheCurrentTickAndCopiesCarryIt)
{
    FakeTicks ticks;
    ticks.Set(5000);
    TKRUTickCountTracker tracker;
    EXPECT_FALSE(tracker.GetStarted());
    tracker.Reset();
    EXPECT_TRUE(tracker.GetStarted());
    ticks.Set(5300);
    TKRUTickCountTracker copy;
    copy = tracker;
    EXPECT_EQ(copy.GetElapsedTick(), 300u);
    TKRUTickCountTracker other(1000);
    other.Swap(copy);
    EXPECT_EQ(other.GetStartTick(), 5000u);
    EXPECT_EQ(copy.GetStartTick(), 1000u);
}

} // namespace
