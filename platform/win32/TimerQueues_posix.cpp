/*
 * Runs user callbacks at set times, with one mutex around the shared bookkeeping. A scheduler
 * thread picks the armed timer with the earliest deadline, sleeps until then and appends a job;
 * pool threads take jobs and call the callbacks with the mutex released. Shared pointers keep a
 * timer alive while a queued job or running callback still uses it, so deletion only unlinks and
 * marks it. The public functions forward to a single service object, whose threads start with the
 * first timer.
 */
#include "win32/TimerQueues.h"

#include "win32/Errors.h"
#include "win32/Synch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace win32 {

namespace {

using Clock = std::chrono::steady_clock;

// Carries no data: its address is the queue's handle, and timers compare that address to tell
// which queue they belong to.
struct Queue {};

struct Timer {
    Queue* queue;
    WAITORTIMERCALLBACK callback;
    LPVOID parameter;
    Clock::time_point due;
    Clock::duration period; // zero: once
    bool armed = true;      // a tick is still to come
    bool deleted = false;
    HANDLE completionEvent = nullptr; // set when a deleted timer's last callback ends
    std::multiset<std::thread::id> runningOn;
};

// The scheduler and the pool, under one lock.
class TimerService {
public:
    static constexpr int poolSize = 4;

    // Jobs still queued are dropped, while join waits for callbacks already running. The flag is
    // set under the lock so that no thread can test it and then miss the wake-up.
    ~TimerService()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        jobAdded_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    HANDLE createQueue()
    {
        std::lock_guard lock(mutex_);
        auto queue = std::make_unique<Queue>();
        HANDLE handle = queue.get();
        queues_.emplace(handle, std::move(queue));
        return handle;
    }

    BOOL createTimer(HANDLE* newTimer, HANDLE queueHandle, WAITORTIMERCALLBACK callback, LPVOID parameter,
                     DWORD dueTimeMs, DWORD periodMs, ULONG flags)
    {
        std::lock_guard lock(mutex_);
        Queue* queue = findQueue(queueHandle);
        if (!newTimer || !callback || !queue) {
            SetLastError(queue ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
            return FALSE;
        }
        startThreads();
        auto timer = std::make_shared<Timer>();
        timer->queue = queue;
        timer->callback = callback;
        timer->parameter = parameter;
        timer->due = Clock::now() + std::chrono::milliseconds(dueTimeMs);
        timer->period = (flags & WT_EXECUTEONLYONCE) ? Clock::duration::zero() : std::chrono::milliseconds(periodMs);
        *newTimer = timer.get();
        // The handle is stored before the lock is released, so even with dueTimeMs 0 the first
        // callback starts after newTimer is filled.
        timers_.emplace(*newTimer, std::move(timer));
        changed_.notify_all();
        return TRUE;
    }

    BOOL deleteTimer(HANDLE queueHandle, HANDLE timerHandle, HANDLE completionEvent)
    {
        std::unique_lock lock(mutex_);
        const auto found = timers_.find(timerHandle);
        if (found == timers_.end() || found->second->queue != findQueue(queueHandle)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        std::shared_ptr<Timer> timer = found->second;
        // The scheduler can no longer pick the timer; a tick already in jobs_ keeps it alive and
        // is skipped by work().
        timers_.erase(found);
        return finish({timer}, completionEvent, lock);
    }

    BOOL deleteQueue(HANDLE queueHandle, HANDLE completionEvent)
    {
        std::unique_lock lock(mutex_);
        // A null handle is refused here, so the default queue cannot be deleted.
        Queue* queue = queueHandle ? findQueue(queueHandle) : nullptr;
        if (!queue) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Deleted timers whose callbacks still run belong to the queue too.
        std::vector<std::shared_ptr<Timer>> doomed;
        // Running timers not yet deleted are left out because the next loop finds them in timers_;
        // taking both would list them twice.
        for (const auto& timer : running_)
            if (timer->queue == queue && timer->deleted)
                doomed.push_back(timer);
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->second->queue == queue) {
                doomed.push_back(it->second);
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
        queues_.erase(queueHandle);
        return finish(doomed, completionEvent, lock);
    }

private:
    Queue* findQueue(HANDLE handle)
    {
        if (!handle)
            return &defaultQueue_;
        const auto found = queues_.find(handle);
        return found == queues_.end() ? nullptr : found->second.get();
    }

    void startThreads()
    {
        if (!threads_.empty())
            return;
        threads_.emplace_back([this] { schedule(); });
        for (int i = 0; i < poolSize; ++i)
            threads_.emplace_back([this] { work(); });
    }

    // With ticks of the timer running on two pool threads, a call from one of them gives 1 and a
    // call from any other thread gives 2.
    static int othersRunning(const Timer& timer)
    {
        return int(timer.runningOn.size() - timer.runningOn.count(std::this_thread::get_id()));
    }

    // Marks the timers deleted, then waits for or reports their callbacks.
    BOOL finish(const std::vector<std::shared_ptr<Timer>>& timers, HANDLE completionEvent,
                std::unique_lock<std::mutex>& lock)
    {
        bool running = false;
        for (const auto& timer : timers) {
            timer->deleted = true;
            running = running || othersRunning(*timer) > 0;
        }
        changed_.notify_all();
        if (completionEvent == INVALID_HANDLE_VALUE) {
            // Waiting releases the mutex, which work() needs to record that a callback ended. The
            // deleted mark stops new ticks, so the counts can only fall.
            callbackEnded_.wait(lock, [&] {
                return std::all_of(timers.begin(), timers.end(), [](const auto& t) { return othersRunning(*t) == 0; });
            });
            return TRUE;
        }
        if (completionEvent) {
            // The last callback to end sets the event.
            std::vector<std::shared_ptr<Timer>> pending;
            // Unlike the blocking case, the caller's own callback counts here, so a callback
            // deleting its timer gets the event only after it returns.
            for (const auto& timer : timers)
                if (!timer->runningOn.empty())
                    pending.push_back(timer);
            if (pending.empty())
                SetEvent(completionEvent);
            else
                completions_.push_back({std::move(pending), completionEvent});
            return TRUE;
        }
        if (running) {
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        return TRUE;
    }

    void schedule()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            std::shared_ptr<Timer> next;
            for (const auto& [handle, timer] : timers_)
                if (timer->armed && (!next || timer->due < next->due))
                    next = timer;
            if (!next) {
                changed_.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (next->due > now) {
                const Clock::time_point due = next->due;
                // Each wake-up starts the search again, since timers may have been added or
                // deleted during the sleep.
                changed_.wait_until(lock, due);
                continue;
            }
            if (next->period == Clock::duration::zero()) {
                // A one-shot timer stays in timers_ so its handle remains valid for deletion.
                next->armed = false;
            } else {
                // Counting from the old deadline avoids drift, and missed ticks are dropped, not
                // made up. With a period of 100 ms and a deadline at 1000, a wake-up at 1030 gives
                // 1100, while one at 1250 gives 1350.
                next->due += next->period;
                if (next->due <= now)
                    next->due = now + next->period;
            }
            jobs_.push_back(next);
            jobAdded_.notify_one();
        }
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            jobAdded_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            std::shared_ptr<Timer> timer = std::move(jobs_.front());
            jobs_.pop_front();
            if (timer->deleted)
                continue;
            const auto self = timer->runningOn.insert(std::this_thread::get_id());
            // Overlapping ticks share one entry, which the last of them to end removes.
            // deleteQueue needs it to find timers already gone from timers_.
            running_.insert(timer);
            // Callbacks may create or delete timers, which takes this same non-recursive mutex,
            // and other callbacks must be able to run in parallel.
            lock.unlock();
            timer->callback(timer->parameter, TRUE);
            lock.lock();
            timer->runningOn.erase(self);
            if (timer->runningOn.empty())
                running_.erase(timer);
            settleCompletions();
            callbackEnded_.notify_all();
        }
    }

    // Needs the mutex held, and runs after the ended callback has left runningOn. Removing an
    // entry once its event is set keeps it from being signalled again.
    void settleCompletions()
    {
        std::erase_if(completions_, [](const Completion& c) {
            for (const auto& timer : c.timers)
                if (!timer->runningOn.empty())
                    return false;
            SetEvent(c.event);
            return true;
        });
    }

    struct Completion {
        std::vector<std::shared_ptr<Timer>> timers;
        HANDLE event;
    };

    // Guards the containers below and the changing fields of each Timer; callback and parameter
    // are fixed at creation, so work() reads them unlocked.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable jobAdded_;
    std::condition_variable callbackEnded_;
    Queue defaultQueue_;
    std::map<HANDLE, std::unique_ptr<Queue>> queues_;
    std::map<HANDLE, std::shared_ptr<Timer>> timers_;
    std::deque<std::shared_ptr<Timer>> jobs_;
    std::set<std::shared_ptr<Timer>> running_;
    std::vector<Completion> completions_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

TimerService& service()
{
    // Built on first use; the destructor joins the threads at normal process exit.
    static TimerService instance;
    return instance;
}

} // namespace

HANDLE CreateTimerQueue() { return service().createQueue(); }

BOOL CreateTimerQueueTimer(HANDLE* newTimer, HANDLE queue, WAITORTIMERCALLBACK callback, LPVOID parameter,
                           DWORD dueTimeMs, DWORD periodMs, ULONG flags)
{
    return service().createTimer(newTimer, queue, callback, parameter, dueTimeMs, periodMs, flags);
}

BOOL DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent)
{
    return service().deleteTimer(queue, timer, completionEvent);
}

BOOL DeleteTimerQueueEx(HANDLE queue, HANDLE completionEvent) { return service().deleteQueue(queue, completionEvent); }

} // namespace win32
