/*
 * Checks timer queues with real threads and short sleeps: when callbacks run, how they overlap,
 * and what each way of deleting a timer promises. The tests hand a Ticks object to the timer, tick
 * updates it on the callback's thread, and the test thread reads it afterwards. That object lives
 * on the test's stack, so a test must see its callbacks finished before it returns. A null
 * completion handle does not wait, INVALID_HANDLE_VALUE waits, and an event is signalled at the
 * end.
 */
#include "win32/TimerQueues.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace win32;
using namespace std::chrono_literals;

namespace {

// Counters and results are atomic because overlapping callbacks and the test thread share them.
// The plain members are settings to fill in before the first callback reads them. A deleteResult
// of -1 means that no delete has returned yet, as BOOL results are 0 or 1.
struct Ticks {
    std::atomic<int> count{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::chrono::milliseconds takes{0};
    HANDLE queue = nullptr;
    HANDLE timer = nullptr;
    bool deleteFromTick = false;
    std::atomic<bool> deleteClaimed{false};
    std::atomic<BOOL> deleteResult{-1};
};

void tick(LPVOID parameter, BOOLEAN fired)
{
    auto* ticks = static_cast<Ticks*>(parameter);
    const int now = ++ticks->running;
    int most = ticks->mostAtOnce;
    // Raises the maximum without a lock. A failed exchange reloads most: with now at 3, finding 2
    // there tries again, while finding 4 ends the loop because a higher value is already stored.
    while (now > most && !ticks->mostAtOnce.compare_exchange_weak(most, now)) {
    }
    // A timer callback receives TRUE; a FALSE would add 1000 and break the expected counts.
    ticks->count += fired ? 1 : 1000;
    std::this_thread::sleep_for(ticks->takes);
    // Ticks may overlap: only the first one deletes.
    if (ticks->deleteFromTick && !ticks->deleteClaimed.exchange(true))
        ticks->deleteResult = DeleteTimerQueueTimer(ticks->queue, ticks->timer, INVALID_HANDLE_VALUE);
    // Comes last, so once running is back to 0 the tick has also finished its sleep and any delete
    // it made.
    --ticks->running;
}

TEST(TimerQueues, OnceTimerTicksOnce)
{
    Ticks ticks;
    HANDLE queue = CreateTimerQueue();
    ASSERT_TRUE(queue);
    HANDLE timer = nullptr;
    // Due after 10 ms; a period of 0 makes it fire once.
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, tick, &ticks, 10, 0, WT_EXECUTEDEFAULT));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ticks.count, 1);
    EXPECT_TRUE(DeleteTimerQueueTimer(queue, timer, nullptr));
    EXPECT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE));
}

TEST(TimerQueues, TicksOfOneTimerOverlapAndDeletionWaitsForThem)
{
    Ticks ticks;
    ticks.takes = 40ms;
    HANDLE timer = nullptr;
    // A tick takes 40 ms and a new one is due every 10, so about four run together. The check
    // below asks for two, which leaves room for a slow machine.
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, tick, &ticks, 1, 10, WT_EXECUTEDEFAULT)); // default queue
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
    EXPECT_EQ(ticks.running, 0);
    EXPECT_GE(ticks.mostAtOnce, 2);
    // Taken after the waiting delete, so any later increase would be a tick from a deleted timer.
    const int count = ticks.count;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.count, count);
}

TEST(TimerQueues, DeletingWithoutWaitingReportsARunningCallback)
{
    Ticks ticks;
    ticks.takes = 80ms;
    HANDLE queue = CreateTimerQueue();
    HANDLE timer = nullptr;
    // The long period keeps a second tick from starting while the first is being examined.
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, tick, &ticks, 1, 1000, 0));
    while (ticks.running == 0)
        std::this_thread::sleep_for(1ms);
    SetLastError(0);
    // FALSE with ERROR_IO_PENDING does not mean the timer survives: it is deleted, and its
    // callback is still running.
    EXPECT_FALSE(DeleteTimerQueueTimer(queue, timer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(ticks.running, 1);
    EXPECT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE)); // the queue waits for it
    EXPECT_EQ(ticks.running, 0);
}

TEST(TimerQueues, CompletionEventIsSetWhenTheLastCallbackEnds)
{
    Ticks ticks;
    ticks.takes = 50ms;
    HANDLE queue = CreateTimerQueue();
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, tick, &ticks, 1, 0, 0));
    while (ticks.running == 0)
        std::this_thread::sleep_for(1ms);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // With an event the call succeeds although the callback is still running; the end is reported
    // through the event instead.
    EXPECT_TRUE(DeleteTimerQueueTimer(queue, timer, done));
    EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(done, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(ticks.running, 0);
    EXPECT_TRUE(DeleteTimerQueueEx(queue, nullptr));
    CloseHandle(done);
}

TEST(TimerQueues, ACallbackMayDeleteItsOwnTimerWaiting)
{
    Ticks ticks;
    ticks.queue = CreateTimerQueue();
    ticks.deleteFromTick = true;
    // Due late enough for the handle to be stored before the first tick reads it.
    ASSERT_TRUE(CreateTimerQueueTimer(&ticks.timer, ticks.queue, tick, &ticks, 50, 5, 0));
    // Polls for up to 5 seconds, since the delete is made on a callback thread.
    for (int i = 0; i < 500 && ticks.deleteResult == -1; ++i)
        std::this_thread::sleep_for(10ms);
    // The wait has to leave out the callback that asks for it, or the tick would wait for its own
    // end forever.
    EXPECT_EQ(ticks.deleteResult, TRUE);
    // A busy machine may have started a second tick before the delete; none after it.
    const int count = ticks.count;
    EXPECT_GE(count, 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.count, count);
    EXPECT_TRUE(DeleteTimerQueueEx(ticks.queue, INVALID_HANDLE_VALUE));
}

TEST(TimerQueues, RefusesUnknownHandles)
{
    Ticks ticks;
    HANDLE timer = nullptr;
    HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
    EXPECT_FALSE(CreateTimerQueueTimer(&timer, bogus, tick, &ticks, 1, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CreateTimerQueueTimer(&timer, nullptr, nullptr, &ticks, 1, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, bogus, nullptr));
    EXPECT_FALSE(DeleteTimerQueueEx(bogus, nullptr));
    EXPECT_FALSE(DeleteTimerQueueEx(nullptr, nullptr)); // the default queue stays

    HANDLE queue = CreateTimerQueue();
    // Due in 100 seconds, so it cannot fire during the test and the count stays 0.
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, tick, &ticks, 100000, 0, 0));
    // The refusal must leave the timer in its real queue, whose deletion then removes it.
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, timer, nullptr)); // another queue's timer
    EXPECT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(DeleteTimerQueueTimer(queue, timer, nullptr)); // gone with its queue
    EXPECT_EQ(ticks.count, 0);
}

} // namespace
