/*
 * Tests one-shot and periodic multimedia timers, killing them from outside and from their own
 * callback, timers that signal an event, and refused arguments. The callback runs on the timer's
 * thread and writes to the Ticks whose address was given as the user value. While a timer runs,
 * the test reads only the atomic members; the list of times is read after the kill. Ticks is a
 * local of each test, so its timer must be finished before the test returns.
 */
#include "win32/MultimediaTimers.h"

#include "win32/Handles.h"
#include "win32/Synch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace win32;
using namespace std::chrono_literals;

namespace {

// The plain members callbackTakes and killFromCallback have to be set before the timer starts,
// because its thread reads them without a lock.
struct Ticks {
    std::atomic<int> count{0};
    std::atomic<UINT> lastId{0};
    std::atomic<bool> inCallback{false};
    std::chrono::milliseconds callbackTakes{0};
    bool killFromCallback = false;
    // Starts at a value other than TIMERR_NOERROR, so a kill that was not made cannot look like a
    // success.
    std::atomic<MMRESULT> killResult{99};
    std::vector<std::chrono::steady_clock::time_point> times; // of each tick, on the timer thread
};

void countTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* ticks = reinterpret_cast<Ticks*>(user);
    // Raised first and lowered last, so a false value after a kill means that no callback is still
    // at work.
    ticks->inCallback = true;
    ticks->lastId = id;
    ++ticks->count;
    ticks->times.push_back(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(ticks->callbackTakes);
    if (ticks->killFromCallback)
        ticks->killResult = timeKillEvent(id); // must not wait for itself
    ticks->inCallback = false;
}

TEST(MultimediaTimers, OneShotTicksOnceAndIsGone)
{
    Ticks ticks;
    const MMRESULT id = timeSetEvent(10, 0, countTick, DWORD_PTR(&ticks), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ticks.count, 1);
    EXPECT_EQ(ticks.lastId, id);
    // A one-shot timer's id is no longer valid after its tick.
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MultimediaTimers, PeriodicTicksWithoutDrift)
{
    Ticks ticks;
    ticks.callbackTakes = 5ms; // half the period: deadlines must not move by it
    const auto set = std::chrono::steady_clock::now();
    const MMRESULT id = timeSetEvent(10, 1, countTick, DWORD_PTR(&ticks), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(505ms);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // A loaded machine may oversleep: no more ticks than the time the timer
    // really ran holds periods.
    const auto ran = std::chrono::steady_clock::now() - set;
    const int count = ticks.count;
    // For a run of 505 ms this allows 505 / 10 + 1 = 51 ticks, rounded down.
    EXPECT_LE(count, ran / 10ms + 1);
    // Five more periods pass, in which a killed timer must not tick.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.count, count);
    // Drifting by the callback's time would space ticks 15 ms apart; the
    // median ignores the few a loaded machine delays.
    ASSERT_GE(ticks.times.size(), 5u);
    std::vector<std::chrono::steady_clock::duration> gaps;
    for (size_t i = 1; i < ticks.times.size(); ++i)
        gaps.push_back(ticks.times[i] - ticks.times[i - 1]);
    // Puts only the median in its place, which is enough here. Steady deadlines give gaps of about
    // 10 ms, under the limit of 13.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], 13ms);
}

TEST(MultimediaTimers, SynchronousKillWaitsForTheRunningCallback)
{
    Ticks ticks;
    ticks.callbackTakes = 100ms;
    const MMRESULT id = timeSetEvent(1, 0, countTick, DWORD_PTR(&ticks), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    // The kill has to fall inside the callback's 100 ms, so wait until it has begun.
    while (!ticks.inCallback)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_FALSE(ticks.inCallback);
    // With a period of 1 ms further ticks fall due during the callback, but none may start beside
    // it or after the kill.
    EXPECT_EQ(ticks.count, 1);
}

TEST(MultimediaTimers, CallbackMayKillItsOwnTimer)
{
    Ticks ticks;
    ticks.killFromCallback = true;
    const MMRESULT id = timeSetEvent(5, 0, countTick, DWORD_PTR(&ticks), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(100ms);
    // Without the kill in the first tick, 100 ms would have room for about 20.
    EXPECT_EQ(ticks.count, 1);
    EXPECT_EQ(ticks.killResult, TIMERR_NOERROR);
}

TEST(MultimediaTimers, EventTimersSetTheirEvent)
{
    // Auto reset: each successful wait uses up the signal, so three waits need three ticks.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // With an event flag, the callback argument carries the event's handle instead of a function.
    const MMRESULT id = timeSetEvent(10, 0, reinterpret_cast<LPTIMECALLBACK>(event), 0,
                                     TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    // Killed before the handle is closed, as a periodic timer would go on setting it.
    timeKillEvent(id);
    CloseHandle(event);
}

TEST(MultimediaTimers, RefusesBadArguments)
{
    Ticks ticks;
    // One fault in each row: a delay below and one above the range, no callback, an unknown flag,
    // and two kinds of event callback at once.
    const struct {
        UINT delay;
        LPTIMECALLBACK callback;
        UINT flags;
    } cases[] = {
        {0, countTick, TIME_ONESHOT},
        {TIMER_DELAY_MAX + 1, countTick, TIME_ONESHOT},
        {10, nullptr, TIME_ONESHOT},
        {10, countTick, 0x4000},
        {10, countTick, TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeSetEvent(c.delay, 0, c.callback, DWORD_PTR(&ticks), c.flags), 0u) << c.delay << " " << c.flags;
    // 0 is what timeSetEvent returns on failure, so it cannot name a timer.
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
}

} // namespace
