/*
 * Tests that the first ask is due at once, that a pump starts a quiet interval, and that a later
 * ask is due again.
 */
#include "shell/PacedPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(PacedPump, PumpsAtOnceThenOnlyOnceTheIntervalHasPassed)
{
    TPacedPump slow(60'000);
    EXPECT_TRUE(slow.Due()); // a job's first ask shows its window
    slow.Pump();
    EXPECT_FALSE(slow.Due());

    TPacedPump fast(20);
    fast.Run();
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(fast.Due());
}
