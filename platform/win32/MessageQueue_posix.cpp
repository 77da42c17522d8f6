/*
 * Gives a thread a queue of posted messages, timers, a quit flag and calls sent by other threads,
 * and lets the owner wait on them. Senders add under the queue's mutex, raise the sequence numbers
 * and wake the owner through its condition variable, its wait source and, for the main thread, the
 * toolkit's hook. The owner runs calls with runCalls and picks messages with take, which records
 * the sequence numbers that later waits compare against. A call leaves Waiting by
 * compare-exchange, so its sender, its runner and a retiring queue cannot claim it twice.
 */
#include "win32/MessageQueue_posix.h"

#include "win32/InputIdle.h"
#include "win32/MainThreadHook.h"
#include "win32/ThreadIds.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

namespace win32 {

namespace {

std::atomic<MainThreadHook*> installedHook{nullptr};

} // namespace

MainThreadHook* SetMainThreadHook(MainThreadHook* hook)
{
    return installedHook.exchange(hook);
}

DWORD GetMainThreadId()
{
    return GetCurrentProcessId(); // the first thread's id is the process id
}

bool IsMainThread()
{
    return GetCurrentThreadId() == GetMainThreadId();
}

namespace detail {

namespace {

struct QueueRegistry
{
    std::mutex m;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    // Stays true after the main thread's queue is erased, so QueueOf does not make a second one
    // that nobody would empty.
    bool mainQueueMade = false;

    // The caller holds m.
    std::shared_ptr<ThreadQueue> makeLocked(DWORD threadId)
    {
        auto queue = std::make_shared<ThreadQueue>(threadId);
        queues[threadId] = queue;
        if (threadId == GetMainThreadId())
            mainQueueMade = true;
        return queue;
    }
};

QueueRegistry& registry()
{
    static auto* r = new QueueRegistry; // outlives every thread's clean-up
    return *r;
}

// Owns the calling thread's queue; its end retires the queue.
struct QueueOwner
{
    std::shared_ptr<ThreadQueue> queue;

    // The windows go first, while QueueOf still finds the queue. It is then unregistered, so new
    // lookups get null, and retired last, so that a thread still holding the pointer has its posts
    // refused. The registry's lock is released before retire, which takes other queues' locks.
    ~QueueOwner()
    {
        if (!queue)
            return;
        DropThreadWindows(queue->threadId());
        {
            std::lock_guard lock(registry().m);
            registry().queues.erase(queue->threadId());
        }
        queue->retire();
    }
};

thread_local QueueOwner currentOwner;

MainThreadHook* hookFor(DWORD threadId)
{
    return threadId == GetMainThreadId() ? installedHook.load() : nullptr;
}

// Rounds up: 0.2 ms gives 1, so a waiter does not wake just before the time and spin. Finite waits
// are capped one below WaitForever, or a very long one would read as endless.
DWORD millisecondsUntil(Clock::time_point when)
{
    auto now = Clock::now();
    if (when <= now)
        return 0;
    if (when == Clock::time_point::max())
        return MainThreadHook::WaitForever;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<DWORD>(std::min<long long>(ms, MainThreadHook::WaitForever - 1));
}

} // namespace

MainThreadHook* ActiveHook()
{
    return hookFor(GetCurrentThreadId());
}

bool MessageFilter::acceptsWindow(HWND hwnd) const
{
    if (threadOnly)
        return hwnd == nullptr;
    return windows.empty() || std::find(windows.begin(), windows.end(), hwnd) != windows.end();
}

ThreadQueue& CurrentQueue()
{
    return *CurrentQueuePtr();
}

// The thread_local owner keeps the pointer, so a thread locks the registry only on its first use.
std::shared_ptr<ThreadQueue> CurrentQueuePtr()
{
    if (!currentOwner.queue) {
        const DWORD self = GetCurrentThreadId();
        std::lock_guard lock(registry().m);
        auto it = registry().queues.find(self);
        // The main thread may find its queue made already by a caller.
        currentOwner.queue = it != registry().queues.end() ? it->second : registry().makeLocked(self);
    }
    return currentOwner.queue;
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId)
{
    std::lock_guard lock(registry().m);
    auto it = registry().queues.find(threadId);
    if (it != registry().queues.end())
        return it->second;
    // The main thread has a queue from the first call addressed to it: a
    // worker's TThread::Synchronize may come before the main thread has
    // taken its first message, and its wake-up must wait there, not be lost.
    if (threadId == GetMainThreadId() && !registry().mainQueueMade)
        return registry().makeLocked(threadId);
    return nullptr;
}

DWORD TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 s and 250,000,000 ns give 5250. The cast keeps the low 32 bits, so the count wraps after
    // about 49.7 days.
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

int SendCall(const std::shared_ptr<ThreadQueue>& target, std::shared_ptr<PendingCall> call,
             Clock::time_point deadline, bool block)
{
    auto self = CurrentQueuePtr();
    // Set before posting, since the target may finish the call at once and must know whom to
    // signal. The shared pointer also keeps this queue alive if the wait times out while the call
    // runs.
    call->waiter = self;
    if (!target->postCall(call))
        return PendingCall::Failed;
    if (!self->waitForCall(*call, deadline, block))
        return PendingCall::Abandoned;
    return call->state.load();
}

bool ThreadQueue::post(const MSG& msg)
{
    {
        std::lock_guard lock(m_);
        if (!alive_)
            return false;
        posted_.push_back(msg);
        ++postSeq_;
        notifyLocked();
    }
    wakeHook();
    return true;
}

bool ThreadQueue::postCall(std::shared_ptr<PendingCall> call)
{
    {
        std::lock_guard lock(m_);
        if (!alive_)
            return false;
        calls_.push_back(std::move(call));
        notifyLocked();
    }
    wakeHook();
    return true;
}

void ThreadQueue::postQuit(int exitCode)
{
    {
        std::lock_guard lock(m_);
        quit_ = true;
        quitCode_ = exitCode;
        ++postSeq_;
        notifyLocked();
    }
    wakeHook();
}

// Needs m_ held. A filtered waitForInput sees an arrival only through seq_, so waking without
// raising it would send the owner back to sleep.
void ThreadQueue::notifyLocked()
{
    ++seq_;
    cv_.notify_all();
    source_.Signal();
}

// Called after m_ is released, so the hook's code does not run under the queue's lock and the new
// item is already there to be found.
void ThreadQueue::wakeHook()
{
    if (MainThreadHook* hook = hookFor(threadId_))
        hook->wake();
}

// Takes one call at a time and runs it without m_, so the call may itself post to this queue or
// wait on it. Calls that arrive meanwhile are run too. If a call without a waiter throws, the
// exception leaves here and the calls behind it stay queued.
int ThreadQueue::runCalls()
{
    int ran = 0;
    for (;;) {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard lock(m_);
            if (calls_.empty())
                return ran;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        int expected = PendingCall::Waiting;
        if (!call->state.compare_exchange_strong(expected, PendingCall::Running))
            continue; // its sender gave up waiting
        ++ran;

        // A waiting sender gets the exception; a queued call passes it on.
        struct Completion
        {
            PendingCall& call;
            // Runs after the result or the exception is stored, so a sender that sees Done can
            // read either.
            ~Completion()
            {
                call.state = PendingCall::Done;
                if (call.waiter)
                    call.waiter->signal();
            }
        } completion{*call};
        try {
            call->result = call->fn();
        } catch (...) {
            if (!call->waiter)
                throw;
            call->error = std::current_exception();
        }
    }
}

void ThreadQueue::signal()
{
    // The waiter checks the call's state under this lock; without it the wake-up could fall
    // between that check and its sleep and be lost.
    std::lock_guard lock(m_);
    cv_.notify_all();
}

bool ThreadQueue::take(MSG* msg, const MessageFilter& filter, bool remove)
{
    std::lock_guard lock(m_);
    // Recorded even when nothing matches or the message is left in place, so a filtered wait
    // sleeps until something new arrives rather than returning for what was just refused.
    seenSeq_ = seq_;
    seenPostSeq_ = postSeq_;
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (filter.acceptsWindow(it->hwnd) && filter.acceptsMessage(it->message)) {
            *msg = *it;
            if (remove)
                posted_.erase(it);
            return true;
        }
    }
    // WM_QUIT is a flag, not a queue entry: it comes after the posted messages the filter accepts,
    // however early postQuit was called, and not at all when the filter names windows.
    if (quit_ && filter.windows.empty() && filter.acceptsMessage(WM_QUIT)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, TickCount(), {}};
        if (remove)
            quit_ = false;
        return true;
    }
    if (filter.acceptsMessage(WM_TIMER)) {
        auto now = Clock::now();
        for (auto& timer : timers_) {
            if (timer.due <= now && filter.acceptsWindow(timer.hwnd)) {
                *msg = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), TickCount(), {}};
                // Counted from now, not from the old due time, so missed periods merge: a 100 ms
                // timer looked at 350 ms late gives one message and is next due in 100 ms.
                if (remove)
                    timer.due = now + std::chrono::milliseconds(timer.elapseMs);
                return true;
            }
        }
    }
    return false;
}

bool ThreadQueue::hasInput()
{
    std::lock_guard lock(m_);
    if (!posted_.empty() || quit_)
        return true;
    auto now = Clock::now();
    return std::any_of(timers_.begin(), timers_.end(), [&](const QueueTimer& t) { return t.due <= now; });
}

bool ThreadQueue::waitForInput(const MessageFilter* filter, Clock::time_point deadline)
{
    MainThreadHook* hook = hookFor(threadId_);
    std::unique_lock lock(m_);
    for (;;) {
        if (!calls_.empty())
            return true;
        // With a filter, any arrival ends the wait, matching or not; the caller has to try take()
        // again.
        if (filter ? seq_ != seenSeq_ : (!posted_.empty() || quit_))
            return true;
        auto now = Clock::now();
        auto wakeAt = deadline;
        for (const auto& timer : timers_) {
            if (filter && (!filter->acceptsMessage(WM_TIMER) || !filter->acceptsWindow(timer.hwnd)))
                continue;
            if (timer.due <= now)
                return true;
            wakeAt = std::min(wakeAt, timer.due);
        }
        // Tested after the calls, messages and timers, so a deadline already past still reports
        // input that is ready.
        if (deadline <= now)
            return false;
        if (threadId_ == GetMainThreadId())
            ReportInputIdle();
        if (hook) {
            lock.unlock();
            // Unlocked so other threads can post meanwhile; a wake() in the gap is sticky and not
            // lost. At least 1, because 0 would mean not waiting at all and the loop would spin.
            hook->processEvents(std::max<DWORD>(1, millisecondsUntil(wakeAt)));
            lock.lock();
        } else if (wakeAt == Clock::time_point::max()) {
            cv_.wait(lock);
        } else {
            cv_.wait_until(lock, wakeAt);
        }
    }
}

bool ThreadQueue::waitForCall(PendingCall& call, Clock::time_point deadline, bool block)
{
    std::unique_lock lock(m_);
    for (;;) {
        int state = call.state.load();
        if (state == PendingCall::Done || state == PendingCall::Failed)
            return true;
        // Without this, two threads sending to each other would each wait for the other. The lock
        // is dropped because runCalls takes it.
        if (!block && !calls_.empty()) {
            lock.unlock();
            runCalls();
            lock.lock();
            continue;
        }
        if (Clock::now() >= deadline) {
            // Succeeds only if the target has not taken the call, and runCalls then skips it. If
            // it is Running it stays so and the wait still fails; if it finished just now, its
            // result is used.
            int expected = PendingCall::Waiting;
            call.state.compare_exchange_strong(expected, PendingCall::Abandoned);
            state = call.state.load();
            if (state == PendingCall::Done || state == PendingCall::Failed)
                return true;
            return false;
        }
        if (deadline == Clock::time_point::max())
            cv_.wait(lock);
        else
            cv_.wait_until(lock, deadline);
    }
}

bool ThreadQueue::inputReady(DWORD mask)
{
    std::lock_guard lock(m_);
    // QS_POSTMESSAGE asks for posts since the last take(), whereas QS_ALLPOSTMESSAGE below also
    // counts older ones still queued.
    if ((mask & QS_POSTMESSAGE) && postSeq_ != seenPostSeq_)
        return true;
    if ((mask & QS_ALLPOSTMESSAGE) && (!posted_.empty() || quit_))
        return true;
    if (mask & QS_TIMER) {
        auto now = Clock::now();
        return std::any_of(timers_.begin(), timers_.end(), [&](const QueueTimer& t) { return t.due <= now; });
    }
    return false;
}

bool ThreadQueue::Source::IsReady()
{
    {
        // Released before inputReady, which locks the same non-recursive mutex.
        std::lock_guard lock(queue_.m_);
        if (!queue_.calls_.empty())
            return true;
    }
    return queue_.inputReady(mask);
}

DWORD ThreadQueue::waitWithObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD mask)
{
    DWORD outerMask = source_.mask; // a call run inside a wait may wait itself
    source_.mask = mask;
    DWORD result = WaitForObjectsOrSource(count, handles, waitAll, milliseconds, source_);
    source_.mask = outerMask;
    return result;
}

Clock::time_point ThreadQueue::nextTimerDue()
{
    std::lock_guard lock(m_);
    auto due = Clock::time_point::max();
    for (const auto& timer : timers_)
        due = std::min(due, timer.due);
    return due;
}

void ThreadQueue::dropWindow(HWND hwnd)
{
    std::lock_guard lock(m_);
    std::erase_if(posted_, [&](const MSG& msg) { return msg.hwnd == hwnd; });
    std::erase_if(timers_, [&](const QueueTimer& timer) { return timer.hwnd == hwnd; });
}

// A known hwnd and id pair is replaced in place and restarts its period. Without a window, an
// unknown id is not kept: setTimer(null, 42, ...) on a fresh queue returns 1. The search for a
// free id skips 0 and ids in use; `same` captures id by reference, so it tests each new candidate.
UINT_PTR ThreadQueue::setTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto due = Clock::now() + std::chrono::milliseconds(elapseMs);
    std::lock_guard lock(m_);
    auto same = [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; };
    if (hwnd || id) {
        auto it = std::find_if(timers_.begin(), timers_.end(), same);
        if (it != timers_.end()) {
            *it = QueueTimer{hwnd, id, elapseMs, proc, due};
            return id;
        }
    }
    if (!hwnd) {
        do
            id = nextTimerId_++;
        while (id == 0 || std::any_of(timers_.begin(), timers_.end(), same));
    }
    timers_.push_back(QueueTimer{hwnd, id, elapseMs, proc, due});
    return id;
}

bool ThreadQueue::killTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(m_);
    return std::erase_if(timers_, [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

// take() puts the proc into the message's lParam; all three values must match, so a timer since
// killed or given another proc is refused.
bool ThreadQueue::isTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    std::lock_guard lock(m_);
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

void ThreadQueue::retire()
{
    std::deque<std::shared_ptr<PendingCall>> calls;
    {
        std::lock_guard lock(m_);
        alive_ = false;
        calls.swap(calls_);
        posted_.clear();
        timers_.clear();
    }
    // Done without m_, since signal() locks the waiter's queue. Calls already abandoned by their
    // sender keep that state.
    for (auto& call : calls) {
        int expected = PendingCall::Waiting;
        if (call->state.compare_exchange_strong(expected, PendingCall::Failed) && call->waiter)
            call->waiter->signal();
    }
}

} // namespace detail
} // namespace win32
