#include "system/Krutimer.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Nkruaf;
using namespace std::chrono_literals;

namespace {

struct TickCounter {
    std::atomic<int> ticks{0};
    std::atomic<bool> running{false};
    std::chrono::milliseconds takes{0};
    void Tick(TKRUProcTimer*)
    {
        running = true;
        ++ticks;
        std::this_thread::sleep_for(takes);
        running = false;
    }
};

TEST(KRUProcTimer, OneShotTicksOnceAndStaysEnabled)
{
    TickCounter counter;
    TKRUProcTimer timer;
    timer.OnTimer = rtl::MakeClosure<&TickCounter::Tick>(&counter);
    timer.Periodic = false;
    timer.SetInterval(10);
    timer.SetInterval(0); // ignored
    EXPECT_EQ(timer.GetInterval(), 10u);
    timer.SetEnabled(true);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(counter.ticks, 1);
    EXPECT_TRUE(timer.GetEnabled());
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.GetEnabled());
}

TEST(KRUProcTimer, PeriodicTicksUntilDisabledAndNotAfter)
{
    TickCounter counter;
    counter.takes = 3ms;
    TKRUProcTimer timer;
    timer.OnTimer = rtl::MakeClosure<&TickCounter::Tick>(&counter);
    timer.SetInterval(10);
    timer.Restart(); // starts a stopped timer
    std::this_thread::sleep_for(205ms);
    timer.SetEnabled(false);
    EXPECT_FALSE(counter.running); // the kill waited for a running tick
    const int ticks = counter.ticks;
    EXPECT_GE(ticks, 14);
    EXPECT_LE(ticks, 21);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counter.ticks, ticks);
}

TEST(KRUProcTimer, DestroyingWaitsForARunningTick)
{
    TickCounter counter;
    counter.takes = 50ms;
    {
        TKRUProcTimer timer;
        timer.OnTimer = rtl::MakeClosure<&TickCounter::Tick>(&counter);
        timer.SetInterval(1);
        timer.SetEnabled(true);
        while (!counter.running)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(counter.running);
}

TEST(KRUEventTimer, SetsItsEventOrRefusesWithoutOne)
{
    TKRUEventTimer timer;
    timer.SetInterval(10);
    try {
        timer.SetEnabled(true);
        FAIL() << "no exception";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Event timer has no event handle");
    }
    EXPECT_FALSE(timer.GetEnabled());

    win32::HANDLE event = win32::CreateEventW(nullptr, win32::FALSE, win32::FALSE, nullptr);
    timer.SetEventHandle(event);
    timer.PulseEvent = false; // a pulse with nobody waiting would be lost
    timer.SetEnabled(true);
    EXPECT_EQ(win32::WaitForSingleObject(event, 1000), win32::WAIT_OBJECT_0);
    EXPECT_EQ(win32::WaitForSingleObject(event, 1000), win32::WAIT_OBJECT_0);
    timer.SetEnabled(false);
    win32::CloseHandle(event);
}

} // namespace
