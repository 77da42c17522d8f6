/*
 * Runs worker threads and carries their calls over to the main thread. Synchronize and Queue wrap
 * a call in a SyncRequest, post puts it into the one process-wide SyncQueue and wakes the main
 * thread, and CheckSynchronize there takes the waiting calls out and runs them. The queue's
 * condition serves three events: a new call, a synchronous call done and a thread ended. Each
 * TThread also has a gate of its own, which holds Run back until Start and which the destructor
 * cancels for a thread that never started.
 */
#include "rtl/Threads.h"

#include "win32/MainThreadHook.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include <chrono>
#include <deque>
#include <memory>

namespace rtl {

RTL_IMPLEMENT_CLASS(TThread, "Classes")

const TThreadID MainThreadID = win32::GetMainThreadId();

namespace {

// One call waiting for the main thread. A synchronous one lives on the
// waiting worker's stack; a queued one belongs to the queue.
struct SyncRequest {
    TThreadMethod method;
    TThread* thread = nullptr;
    bool synchronous = false;
    bool done = false;
    std::exception_ptr error;
};

// Wakes the main thread through its message queue: the next message call
// there runs the waiting calls.
class MessageQueueDispatcher : public TMainThreadDispatcher {
public:
    void WakeMainThread() override
    {
        win32::QueueThreadCall(win32::GetMainThreadId(), [] { CheckSynchronize(); });
    }
};

MessageQueueDispatcher messageQueueDispatcher;

// The queue of calls for the main thread. Thread ends are signalled through
// the same condition, so WaitFor on the main thread wakes for both.
struct SyncQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<SyncRequest*> pending;
    TMainThreadDispatcher* dispatcher = &messageQueueDispatcher;
};

SyncQueue& syncQueue()
{
    static SyncQueue queue;
    return queue;
}

void post(SyncRequest* request)
{
    SyncQueue& q = syncQueue();
    TMainThreadDispatcher* dispatcher;
    {
        std::lock_guard lock(q.mutex);
        // The request is not touched after the lock is released: the main thread may by then have
        // run it, and deleted it if it was a queued one.
        q.pending.push_back(request);
        dispatcher = q.dispatcher;
    }
    q.changed.notify_all();
    if (dispatcher)
        dispatcher->WakeMainThread();
}

void signalThreadEnd()
{
    SyncQueue& q = syncQueue();
    { std::lock_guard lock(q.mutex); }
    q.changed.notify_all();
}

bool isMainThread() { return win32::IsMainThread(); }

// A call that keeps a reference on procedure for as long as it exists.
TThreadMethod holding(TThreadProcedure* procedure)
{
    procedure->AddRef();
    // Copies of the returned std::function share this one reference; the last of them to go
    // releases it.
    std::shared_ptr<TThreadProcedure> held(procedure, [](TThreadProcedure* p) { p->Release(); });
    return [held] { held->Invoke(); };
}

} // namespace

TMainThreadDispatcher* SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher)
{
    SyncQueue& q = syncQueue();
    std::lock_guard lock(q.mutex);
    TMainThreadDispatcher* before = q.dispatcher;
    q.dispatcher = dispatcher;
    return before;
}

bool CheckSynchronize(int Timeout)
{
    if (!isMainThread())
        throw EThread(u"CheckSynchronize called from thread $%x, which is NOT the main thread",
                      {int(win32::GetCurrentThreadId())});
    SyncQueue& q = syncQueue();
    std::deque<SyncRequest*> batch;
    {
        std::unique_lock lock(q.mutex);
        if (Timeout > 0)
            q.changed.wait_for(lock, std::chrono::milliseconds(Timeout), [&] { return !q.pending.empty(); });
        // Takes the whole queue at once and runs it unlocked, since a call may itself post another
        // and would block on the mutex. Calls posted meanwhile wait for the next CheckSynchronize.
        batch.swap(q.pending);
    }
    const bool ran = !batch.empty();
    while (!batch.empty()) {
        SyncRequest* request = batch.front();
        batch.pop_front();
        if (request->synchronous) {
            try {
                request->method();
            } catch (...) {
                // Kept for the waiting worker, where Synchronize raises it again; the main thread
                // goes on with the next call.
                request->error = std::current_exception();
            }
            {
                std::lock_guard lock(q.mutex);
                request->done = true;
            }
            // Once done is set the worker may return and its request on the stack is gone, so only
            // the queue is used here.
            q.changed.notify_all();
            continue;
        }
        // Nobody waits for a queued call, so it is deleted here, and what it raises goes to the
        // caller of CheckSynchronize.
        std::unique_ptr<SyncRequest> owned(request);
        try {
            owned->method();
        } catch (...) {
            // The calls behind the failed one stay queued, in their order.
            std::lock_guard lock(q.mutex);
            q.pending.insert(q.pending.begin(), batch.begin(), batch.end());
            throw;
        }
    }
    return ran;
}


TThread::TThread(bool CreateSuspended) : createSuspended_(CreateSuspended)
{
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(gateMutex_);
    gateChanged_.wait(lock, [this] { return threadId_ != 0; });
}

TThread::~TThread()
{
    if (started_ && !finished_) {
        Terminate();
        Resume(); // a thread stopped in Suspend would never see the flag
        // On the main thread WaitFor keeps running handed-over calls, without which a worker
        // inside Synchronize would never end.
        WaitFor();
    } else if (!started_) {
        std::lock_guard lock(gateMutex_);
        // Run sees this and returns without Execute or DoTerminate, so the join below can
        // complete.
        gate_ = Gate::Cancelled;
    }
    gateChanged_.notify_all();
    if (thread_.joinable())
        thread_.join();
    RemoveQueuedEvents(this);
}

void TThread::AfterConstruction()
{
    if (!createSuspended_ && !started_)
        Start();
}

void TThread::Start()
{
    {
        std::lock_guard lock(gateMutex_);
        if (gate_ != Gate::Closed)
            throw EThread(u"Cannot call Start on a running or suspended thread");
        gate_ = Gate::Open;
        started_ = true;
        // Under the lock: a thread that frees itself may be gone once it is released.
        gateChanged_.notify_all();
    }
}

void TThread::Terminate() { terminated_ = true; }

void TThread::Suspend()
{
    if (win32::GetCurrentThreadId() != threadId_)
        throw EThread(u"Suspend may only be called by the thread itself");
    std::unique_lock lock(gateMutex_);
    suspended_ = true;
    // The flag is the condition, so a stray wake-up does not end the pause. Terminate does not
    // clear it; Resume does.
    gateChanged_.wait(lock, [this] { return !suspended_; });
}

void TThread::Resume()
{
    if (!started_) {
        Start();
        return;
    }
    {
        std::lock_guard lock(gateMutex_);
        suspended_ = false;
    }
    gateChanged_.notify_all();
}

int TThread::WaitFor()
{
    if (isMainThread()) {
        SyncQueue& q = syncQueue();
        for (;;) {
            CheckSynchronize();
            std::unique_lock lock(q.mutex);
            q.changed.wait(lock, [&] { return finished_ || !q.pending.empty(); });
            // Both must hold. A worker that queues one call and ends leaves finished_ true with
            // one call pending, so the loop goes round again and runs it before returning.
            if (finished_ && q.pending.empty())
                break;
        }
    } else {
        SyncQueue& q = syncQueue();
        std::unique_lock lock(q.mutex);
        q.changed.wait(lock, [&] { return finished_.load(); });
    }
    return returnValue_;
}

void TThread::DoTerminate()
{
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

void TThread::Run()
{
    {
        std::lock_guard lock(gateMutex_);
        threadId_ = win32::GetCurrentThreadId();
    }
    gateChanged_.notify_all();
    {
        std::unique_lock lock(gateMutex_);
        gateChanged_.wait(lock, [this] { return gate_ != Gate::Closed; });
        if (gate_ == Gate::Cancelled)
            return;
    }
    if (!terminated_) {
        try {
            Execute();
        } catch (...) {
            fatalException_ = std::current_exception();
        }
    }
    // Read before finished_ is set, because from then on a thread returning from WaitFor may
    // delete the object. A value set in OnTerminate comes too late.
    const bool freeThread = freeOnTerminate_;
    try {
        DoTerminate();
    } catch (...) {
        if (!fatalException_)
            fatalException_ = std::current_exception();
    }
    {
        SyncQueue& q = syncQueue();
        std::lock_guard lock(q.mutex);
        finished_ = true;
    }
    signalThreadEnd();
    if (freeThread) {
        // A thread cannot join itself, and destroying a joinable std::thread ends the program;
        // once detached, the destructor finds nothing to join.
        thread_.detach();
        delete this;
    }
}

void TThread::Synchronize(TThread* thread, const TThreadMethod& method)
{
    if (isMainThread()) {
        method();
        return;
    }
    SyncRequest request;
    request.method = method;
    request.thread = thread;
    request.synchronous = true;
    // The request may live on this stack because the function does not go on before done is set.
    post(&request);
    SyncQueue& q = syncQueue();
    {
        std::unique_lock lock(q.mutex);
        q.changed.wait(lock, [&] { return request.done; });
    }
    if (request.error)
        std::rethrow_exception(request.error);
}

void TThread::Queue(TThread* thread, const TThreadMethod& method)
{
    if (isMainThread()) {
        method();
        return;
    }
    auto request = std::make_unique<SyncRequest>();
    request->method = method;
    request->thread = thread;
    // The queue owns the request now; CheckSynchronize or RemoveQueuedEvents deletes it.
    post(request.release());
}

void TThread::Synchronize(TThread* thread, TThreadProcedure* procedure)
{
    if (procedure)
        Synchronize(thread, holding(procedure));
}

void TThread::Queue(TThread* thread, TThreadProcedure* procedure)
{
    if (procedure)
        Queue(thread, holding(procedure));
}

void TThread::RemoveQueuedEvents(TThread* thread)
{
    SyncQueue& q = syncQueue();
    std::lock_guard lock(q.mutex);
    std::erase_if(q.pending, [thread](SyncRequest* request) {
        // A worker still waits for a synchronous request and owns it; dropping it would leave that
        // worker asleep.
        if (request->synchronous || request->thread != thread)
            return false;
        delete request;
        return true;
    });
}

} // namespace rtl
