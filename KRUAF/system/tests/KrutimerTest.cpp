/*
 * Runs several kinds of timer against the real clock and counts the ticks their handlers receive.
 * The handlers of the first groups run while the test thread sleeps, so their counters are atomic;
 * the window timer ticks only while the test pumps messages, and its counter is plain. Because a
 * busy machine delays ticks, the tests check bounds wherever the count depends on speed. Several
 * of them also check that disabling or deleting a timer returns only after a running handler has
 * finished, since the handler uses a counter that lives on the test's stack.
 */
#include "system/Krutimer.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/Handles.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include "PumpMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace Nkruaf;
using namespace std::chrono_literals;

namespace {

// The flag is true from the start of a handler until its sleep has ended. A test that reads false
// right after stopping a timer therefore knows that no handler was cut off or left running.
struct TickCounter {
    std::atomic<int> ticks{0};
    std::atomic<bool> running{false};
    std::chrono::milliseconds takes{0};
    void Tick(TKRUProcTimer*)
    {
        running = true;
        ++ticks;
        // Holds the handler open, so that a disable or a destructor can arrive in the middle of a
        // tick.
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
    // 100 ms is ten intervals, enough for a periodic timer to tick again and spoil the count of
    // one.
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
    const auto start = std::chrono::steady_clock::now();
    timer.Restart(); // starts a stopped timer
    // About 20 intervals of 10 ms pass here. The lower bound of 5 ticks leaves plenty of room for
    // a slow machine.
    std::this_thread::sleep_for(205ms);
    timer.SetEnabled(false);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(counter.running); // the kill waited for a running tick
    // Never more than one a period; a busy machine may delay some, and a
    // late tick is not made up.
    const int ticks = counter.ticks;
    EXPECT_GE(ticks, 5);
    // Dividing two durations gives a whole number: 207 ms / 10 ms is 20, so at most 21 ticks pass.
    // Measured time is used because the sleep may last longer than asked.
    EXPECT_LE(ticks, elapsed / 10ms + 1);
    // Three more intervals, in which a timer that was still alive would raise the count.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counter.ticks, ticks);
}

TEST(KRUProcTimer, DestroyingWaitsForARunningTick)
{
    // Declared outside the inner block, so the counter outlives the timer and can still be read
    // after the destructor.
    TickCounter counter;
    counter.takes = 50ms;
    {
        TKRUProcTimer timer;
        timer.OnTimer = rtl::MakeClosure<&TickCounter::Tick>(&counter);
        timer.SetInterval(1);
        timer.SetEnabled(true);
        // Leaves the block only once a handler has started. It then sleeps for 50 ms while this
        // loop looks every millisecond, so the destructor meets a tick that is still running.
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
    // The refused call must leave the timer off, not half enabled.
    EXPECT_FALSE(timer.GetEnabled());

    // The first FALSE makes an auto-reset event, the second creates it unsignalled. A successful
    // wait resets it, so the second wait below can succeed only through a second tick.
    win32::HANDLE event = win32::CreateEventW(nullptr, win32::FALSE, win32::FALSE, nullptr);
    timer.SetEventHandle(event);
    timer.PulseEvent = false; // a pulse with nobody waiting would be lost
    timer.SetEnabled(true);
    EXPECT_EQ(win32::WaitForSingleObject(event, 1000), win32::WAIT_OBJECT_0);
    EXPECT_EQ(win32::WaitForSingleObject(event, 1000), win32::WAIT_OBJECT_0);
    // The timer is stopped before the handle is closed; otherwise a late tick could set a handle
    // that is no longer valid.
    timer.SetEnabled(false);
    win32::CloseHandle(event);
}

} // namespace

// ------------------------------------------------------------ timer queues

namespace {

// Counts the handlers that are inside Tick at the same moment and keeps the highest number seen,
// which shows whether ticks overlap.
struct QueueTicks {
    std::atomic<int> ticks{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::chrono::milliseconds takes{0};
    void Tick(TKRUTimerQueueTimer*)
    {
        const int now = ++running;
        int most = mostAtOnce;
        // Raises the maximum without a lock. A failed exchange loads the current maximum into
        // most, and the loop ends as soon as that is no smaller than now. With now = 2 and most =
        // 1 it stores 2; if another thread stored 3 first, 3 stays.
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        ++ticks;
        std::this_thread::sleep_for(takes);
        --running;
    }
};

// Returns the message of the exception as text, so one EXPECT_EQ covers both whether the call
// raised and what it said. Exceptions of other types pass through and fail the test.
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EKRUException& e) {
        return rtl::detail::utf16ToUtf8(e.Message.view());
    }
    return "no exception";
}

} // namespace

TEST(KRUTimerQueue, RefusesASecondQueueAndOneItMayNotCreate)
{
    TKRUTimerQueue queue;
    // With creation on demand switched off, asking for the handle raises instead of making a
    // queue.
    queue.CreateOnDemand = false;
    EXPECT_FALSE(queue.GetQueueIsAvailable());
    EXPECT_EQ(messageOf([&] { queue.GetHandle(); }), "Timer Queue could not be created");
    EXPECT_TRUE(queue.CreateTimerQueue());
    EXPECT_EQ(messageOf([&] { queue.CreateTimerQueue(); }), "Timer Queue already exists");
    EXPECT_TRUE(queue.DeleteTimerQueue());
    EXPECT_FALSE(queue.GetQueueIsAvailable());
    EXPECT_TRUE(queue.DeleteTimerQueue()); // nothing left: still true
}

TEST(KRUTimerQueue, OnceTimerTicksOnceAfterItsDueTime)
{
    QueueTicks counter;
    TKRUTimerQueue queue;
    TKRUTimerQueueTimer* timer = queue.CreateTimer();
    timer->OnTimer = rtl::MakeClosure<&QueueTicks::Tick>(&counter);
    timer->DueTime = 30;
    timer->Period = 0;
    timer->SetEnabled(true);
    EXPECT_TRUE(queue.GetQueueIsAvailable()); // made on demand
    // 10 ms is well before the due time of 30 ms; the next sleep ends well after it, with time for
    // a second tick if the zero period were taken as a repeat.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(counter.ticks, 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(counter.ticks, 1);
    EXPECT_TRUE(timer->GetEnabled());
}

TEST(KRUTimerQueue, TimersLeaveTheListWhenDeletedAndGoWithTheQueue)
{
    QueueTicks counter;
    TKRUTimerQueue queue;
    delete queue.CreateTimer(); // leaves the list: the queue must not free it again
    for (int i = 0; i < 3; ++i) {
        TKRUTimerQueueTimer* timer = queue.CreateTimer();
        timer->OnTimer = rtl::MakeClosure<&QueueTicks::Tick>(&counter);
        timer->DueTime = 1;
        timer->Period = 5;
        timer->SetEnabled(true);
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(queue.DeleteTimerQueue()); // deletes the three, waiting for their ticks
    // Read after the deletion has waited for the handlers, so this count is final. The three timer
    // pointers are dangling from here on.
    const int ticks = counter.ticks;
    // More than three ticks from three timers means that at least one of them ticked twice, so the
    // period took effect.
    EXPECT_GT(ticks, 3);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counter.ticks, ticks);
}

TEST(KRUTimerQueueTimer, TicksOverlapAndDisablingWaitsForThem)
{
    QueueTicks counter;
    // A handler takes 40 ms and a new tick falls due every 10 ms, so up to about four can run at
    // once. The test asks for only two, in case the pool is slow to add threads.
    counter.takes = 40ms;
    TKRUTimerQueueTimer timer(nullptr); // the default queue
    timer.OnTimer = rtl::MakeClosure<&QueueTicks::Tick>(&counter);
    timer.DueTime = 1;
    timer.Period = 10;
    timer.SetEnabled(true);
    std::this_thread::sleep_for(120ms);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.GetEnabled());
    EXPECT_EQ(counter.running, 0);
    EXPECT_GE(counter.mostAtOnce, 2);
}

// ------------------------------------------------------------ window timer

namespace {

// Plain fields are enough, because Tick runs inside the message dispatch on the test's own thread.
// A stopAfter of 0 means no limit.
struct WindowTicks {
    int ticks = 0;
    int stopAfter = 0;
    bool raise = false;
    win32::DWORD thread = 0;
    void Tick(TKRUThreadSafeTimer* timer)
    {
        ++ticks;
        thread = win32::GetCurrentThreadId();
        // The tick is counted first, so stopAfter = 2 switches the timer off from within its
        // second tick.
        if (stopAfter && ticks >= stopAfter)
            timer->SetEnabled(false);
        if (raise)
            throw rtl::Exception(u"tick failed");
    }
};

} // namespace

TEST(KRUThreadSafeTimer, TicksOnTheEnablingThreadOnlyWithAnIntervalAndAClosure)
{
    WindowTicks counter;
    TKRUThreadSafeTimer timer(0);
    timer.SetOnTimer(rtl::MakeClosure<&WindowTicks::Tick>(&counter));
    timer.SetEnabled(true);
    systemtests::PumpMessagesFor(60ms);
    EXPECT_EQ(counter.ticks, 0); // interval 0 never ticks
    // The timer was already enabled, so changing the interval alone has to start the ticking.
    timer.SetInterval(10);
    systemtests::PumpMessagesFor(100ms);
    EXPECT_GE(counter.ticks, 3);
    EXPECT_EQ(counter.thread, win32::GetCurrentThreadId());
    // An empty closure ends the ticks although the timer has not been disabled.
    timer.SetOnTimer(TKRUThreadSafeTimerEvent());
    const int ticks = counter.ticks;
    systemtests::PumpMessagesFor(50ms);
    EXPECT_EQ(counter.ticks, ticks);
}

TEST(KRUThreadSafeTimer, TickThatDisablesStaysOffOneThatRaisesIsRearmed)
{
    WindowTicks stopping;
    stopping.stopAfter = 2;
    TKRUThreadSafeTimer first(10);
    first.SetOnTimer(rtl::MakeClosure<&WindowTicks::Tick>(&stopping));
    first.SetEnabled(true);
    systemtests::PumpMessagesFor(100ms);
    EXPECT_EQ(stopping.ticks, 2);
    EXPECT_FALSE(first.GetEnabled());

    WindowTicks raising;
    raising.raise = true;
    TKRUThreadSafeTimer second(10);
    second.SetOnTimer(rtl::MakeClosure<&WindowTicks::Tick>(&raising));
    second.SetEnabled(true);
    int raised = 0;
    const auto end = std::chrono::steady_clock::now() + 100ms;
    // The pump is written out here so that each exception is caught at its own dispatch and the
    // loop goes on to the next message.
    while (std::chrono::steady_clock::now() < end) {
        win32::MSG msg;
        while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
            try {
                win32::DispatchMessageW(&msg);
            } catch (const rtl::Exception&) {
                ++raised;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(raised, 2);
    // Each counted tick must have let its exception through to the dispatching code; one swallowed
    // on the way would leave raised behind.
    EXPECT_EQ(raised, raising.ticks);
    EXPECT_TRUE(second.GetEnabled());
}

TEST(KRUThreadSafeTimer, ATickMayFreeItsTimer)
{
    // Under ASan: the tick reads and re-arms nothing of the freed timer.
    for (bool disableWhileRunning : {true, false}) {
        SCOPED_TRACE(disableWhileRunning);
        struct Freeing {
            TKRUThreadSafeTimer* timer = nullptr;
            int ticks = 0;
            void Tick(TKRUThreadSafeTimer* sender)
            {
                ++ticks;
                // From here on the handler may touch only its own object. Setting timer to null is
                // safe because that field belongs to Freeing, and it tells the loop below to stop
                // pumping.
                delete sender;
                timer = nullptr;
            }
        } freeing;
        freeing.timer = new TKRUThreadSafeTimer(5);
        freeing.timer->DisableWhileRunning = disableWhileRunning;
        freeing.timer->SetOnTimer(rtl::MakeClosure<&Freeing::Tick>(&freeing));
        freeing.timer->SetEnabled(true);
        // A limit, so that a timer that fails to tick makes the test fail instead of hang.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (freeing.timer && std::chrono::steady_clock::now() < deadline)
            systemtests::PumpMessagesFor(5ms);
        // Six more intervals, to bring out a tick or a re-arm left over from the deleted timer.
        systemtests::PumpMessagesFor(30ms);
        EXPECT_EQ(freeing.ticks, 1);
    }
}
