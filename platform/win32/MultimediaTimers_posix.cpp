/*
 * Runs timers from one thread that sleeps until the earliest deadline. timeSetEvent checks its
 * arguments and adds a Timer to the map; the thread picks the next due one, releases the lock and
 * fires it; timeKillEvent removes the entry. A mutex guards the shared state. One condition
 * variable wakes the thread on changes, and another tells a waiting timeKillEvent that a callback
 * has ended. Callbacks run one after another, so a slow one delays other timers.
 */
#include "win32/MultimediaTimers.h"

#include "win32/Synch.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace win32 {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    Clock::time_point due;
    Clock::duration period; // zero for a one-shot timer
    UINT flags;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
};

// The process's timer thread, started with the first timer.
class TimerThread {
public:
    // Setting stopping_ under the lock keeps the thread from missing the wake-up between its check
    // and its wait. The join lets a running callback finish.
    ~TimerThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    UINT add(const Timer& timer)
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        // Ids skip 0, which means failure, and ids still in the map. After 0xFFFFFFFF the counter
        // wraps to 0 and is moved to 1.
        do {
            if (++lastId_ == 0)
                lastId_ = 1;
        } while (timers_.count(lastId_));
        timers_.emplace(lastId_, timer);
        changed_.notify_all();
        return lastId_;
    }

    bool remove(UINT id)
    {
        std::unique_lock lock(mutex_);
        const auto found = timers_.find(id);
        const bool known = found != timers_.end();
        if (known)
            timers_.erase(found);
        changed_.notify_all();
        // A callback that stops its own timer must not wait, since it would wait for itself. A
        // running one-shot timer has already left the map, so the result is false, yet a
        // synchronous kill still waits for it.
        if (std::this_thread::get_id() != thread_.get_id())
            callbackEnded_.wait(lock, [&] { return runningId_ != id || !(runningFlags_ & TIME_KILL_SYNCHRONOUS); });
        return known;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (next == timers_.end() || it->second.due < next->second.due)
                    next = it;
            if (next == timers_.end()) {
                changed_.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (next->second.due > now) {
                // A copy: the timer may go while this thread waits.
                const Clock::time_point due = next->second.due;
                changed_.wait_until(lock, due);
                continue;
            }
            const UINT id = next->first;
            const Timer timer = next->second;
            if (timer.period == Clock::duration::zero()) {
                timers_.erase(next);
            } else {
                // With a 10 ms period and a tick due at 100, running at 104 sets the next to 110.
                // Running at 125 finds 110 already past, so the next is 135.
                next->second.due += timer.period;
                if (next->second.due <= now)
                    next->second.due = now + timer.period;
            }
            runningId_ = id;
            runningFlags_ = timer.flags;
            // Unlocked so that the callback can start and stop timers itself; fire gets a copy
            // because the map entry may be erased meanwhile.
            lock.unlock();
            fire(id, timer);
            lock.lock();
            runningId_ = 0;
            callbackEnded_.notify_all();
        }
    }

    static void fire(UINT id, const Timer& timer)
    {
        const HANDLE event = reinterpret_cast<HANDLE>(timer.callback);
        if (timer.flags & TIME_CALLBACK_EVENT_SET)
            SetEvent(event);
        else if (timer.flags & TIME_CALLBACK_EVENT_PULSE)
            PulseEvent(event);
        else
            timer.callback(id, 0, timer.user, 0, 0);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable callbackEnded_;
    std::map<UINT, Timer> timers_;
    UINT lastId_ = 0;
    UINT runningId_ = 0;
    UINT runningFlags_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

TimerThread& timerThread()
{
    static TimerThread instance;
    return instance;
}

} // namespace

MMRESULT timeSetEvent(UINT delayMs, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    constexpr UINT known = TIME_PERIODIC | TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE | TIME_KILL_SYNCHRONOUS;
    const UINT kind = flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE);
    if (delayMs < TIMER_DELAY_MIN || delayMs > TIMER_DELAY_MAX || !callback || (flags & ~known)
        || kind == (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))
        return 0;
    const Clock::duration delay = std::chrono::milliseconds(delayMs);
    return timerThread().add({Clock::now() + delay, (flags & TIME_PERIODIC) ? delay : Clock::duration::zero(),
                              flags, callback, user});
}

MMRESULT timeKillEvent(UINT timerId)
{
    return timerThread().remove(timerId) ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
}

} // namespace win32
