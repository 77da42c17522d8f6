/*
 * Checks the life of a TThread from creation to destruction, and the calls a worker hands to the
 * main thread. Each test gives a body to a small recording thread, starts it, and reads the
 * records once the worker can no longer write them. The test body itself plays the main thread, so
 * handed-over calls run only while it waits, pumps messages or calls CheckSynchronize. Some tests
 * therefore poll Finished instead of calling WaitFor, to keep such calls pending.
 */
#include "rtl/Threads.h"

#include "win32/MainThreadHook.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace rtl;
using namespace std::chrono_literals;

namespace {

// Records what happens to it, in order; Execute runs the given body.
class TTestThread : public TThread {
public:
    // Created suspended by default, so a test can set fields and handlers before anything runs.
    explicit TTestThread(std::function<void(TTestThread&)> body, bool createSuspended = true)
        : TThread(createSuspended), body_(std::move(body)) {}
    ~TTestThread() override
    {
        // The flag lives outside the object, so it can still be read once the thread has been
        // freed.
        if (destroyed_)
            *destroyed_ = true;
    }

    // There is no lock on this vector: tests read it before Start or after WaitFor, when the
    // worker is not writing.
    std::vector<std::string> events;
    TThreadID executeThread = 0;
    std::atomic<bool>* destroyed_ = nullptr;

    using TThread::Queue;
    using TThread::SetReturnValue;
    using TThread::Synchronize;
    using TThread::Terminated;

protected:
    void Execute() override
    {
        executeThread = win32::GetCurrentThreadId();
        events.push_back("Execute");
        if (body_)
            body_(*this);
    }
    void DoTerminate() override
    {
        // The recorded text shows whether Finished was already true at this point. The base call
        // that follows is what leads to OnTerminate, so this entry comes first.
        events.push_back(Finished() ? "DoTerminate after finish" : "DoTerminate");
        TThread::DoTerminate();
    }

private:
    std::function<void(TTestThread&)> body_;
};

class TCountingDispatcher : public TMainThreadDispatcher {
public:
    // Atomic because the wake call comes from the worker thread while the test reads the count.
    std::atomic<int> wakes{0};
    void WakeMainThread() override { ++wakes; }
};

} // namespace

TEST(Threads, OrderOfEventsAndReturnValue)
{
    TTestThread thread([](TTestThread& t) { t.SetReturnValue(42); });
    EXPECT_TRUE(thread.Suspended());
    EXPECT_NE(thread.ThreadID(), 0u);
    EXPECT_NE(thread.ThreadID(), MainThreadID);
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(thread.events.empty()); // suspended: nothing runs before Start

    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 42);
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.events, (std::vector<std::string>{"Execute", "DoTerminate"}));
    EXPECT_EQ(thread.executeThread, thread.ThreadID());
    EXPECT_FALSE(thread.FatalException());
    // A thread runs once; starting it again throws.
    EXPECT_THROW(thread.Start(), EThread);
}

TEST(Threads, OnTerminateRunsOnTheMainThreadBeforeFinished)
{
    struct Listener {
        // Points at the thread's own list, so the handler's place after DoTerminate can be seen.
        std::vector<std::string>* events;
        TThreadID ranOn = 0;
        void Terminated(TObject* Sender)
        {
            ranOn = win32::GetCurrentThreadId();
            events->push_back(static_cast<TThread*>(Sender)->Finished() ? "OnTerminate after finish" : "OnTerminate");
        }
    };
    TTestThread thread(nullptr);
    Listener listener{&thread.events};
    thread.OnTerminate = MakeClosure<&Listener::Terminated>(&listener);
    thread.Start();
    // The handler runs on the main thread, which is blocked here, so WaitFor has to run
    // handed-over calls while it waits. Otherwise the two threads would wait for each other.
    thread.WaitFor();
    EXPECT_EQ(thread.events, (std::vector<std::string>{"Execute", "DoTerminate", "OnTerminate"}));
    EXPECT_EQ(listener.ranOn, MainThreadID);
}

TEST(Threads, NotSuspendedStartsAfterConstruction)
{
    TTestThread thread(nullptr, false);
    // The object is a plain local, so the test makes this call itself.
    thread.AfterConstruction();
    thread.WaitFor();
    EXPECT_EQ(thread.events.front(), "Execute");
}

TEST(Threads, TerminatedBeforeStartSkipsExecute)
{
    TTestThread thread(nullptr);
    // Terminating before the start skips Execute, but the thread still goes through DoTerminate.
    thread.Terminate();
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.events, std::vector<std::string>{"DoTerminate"});
}

TEST(Threads, NeverStartedThreadIsDestroyedWithoutRunning)
{
    std::atomic<bool> ran{false};
    {
        TTestThread thread([&](TTestThread&) { ran = true; });
    }
    EXPECT_FALSE(ran);
}

TEST(Threads, SuspendStopsOnlyTheCallingThreadUntilResume)
{
    std::atomic<int> stage{0};
    TTestThread thread([&](TTestThread& t) {
        stage = 1;
        t.Suspend();
        stage = 2;
    });
    EXPECT_THROW(thread.Suspend(), EThread); // not from the owner
    thread.Resume();                         // starts a thread never started
    // Neither condition is enough alone: stage is set just before Suspend, and Suspended is also
    // true for a thread that has not started.
    while (!(stage == 1 && thread.Suspended()))
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(stage, 1);
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(stage, 2);
    EXPECT_FALSE(thread.Suspended());
}

TEST(Threads, DestroyingASuspendedThreadLetsItEnd)
{
    std::atomic<bool> suspended{false};
    {
        TTestThread thread([&](TTestThread& t) {
            suspended = true;
            t.Suspend();
        });
        thread.Start();
        // Waits until the body has really stopped itself, so the destructor at the end of the
        // block meets a suspended thread and must let it go on.
        while (!suspended || !thread.Suspended())
            std::this_thread::sleep_for(1ms);
    }
    SUCCEED(); // the destructor did not hang
}

TEST(Threads, ExceptionOfExecuteBecomesFatalException)
{
    TTestThread thread([](TTestThread&) { throw std::runtime_error("boom"); });
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.FatalException());
    try {
        // The exception is kept as an exception_ptr; rethrowing it is how its type and text can be
        // checked.
        std::rethrow_exception(thread.FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_EQ(thread.events.back(), "DoTerminate");
}

TEST(Threads, SynchronizeRunsOnMainThreadWhileItWaits)
{
    std::vector<TThreadID> ranOn;
    bool errorCameBack = false;
    TTestThread thread([&](TTestThread& t) {
        // Synchronize returns only after the call has run, so capturing locals by reference works
        // here.
        t.Synchronize([&] { ranOn.push_back(win32::GetCurrentThreadId()); });
        try {
            // The exception crosses back to the worker that asked for the call, and the third call
            // shows that the exchange still works afterwards.
            t.Synchronize([] { throw std::runtime_error("in main"); });
        } catch (const std::runtime_error&) {
            errorCameBack = true;
        }
        t.Synchronize([&] { ranOn.push_back(win32::GetCurrentThreadId()); });
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(ranOn, (std::vector<TThreadID>{MainThreadID, MainThreadID}));
    EXPECT_TRUE(errorCameBack);
}

TEST(Threads, SynchronizeRunsInTheMainMessageLoop)
{
    // The main thread only takes its messages; the worker's call must run
    // there, and the worker then ends the loop.
    std::vector<TThreadID> ranOn;
    TTestThread thread([&](TTestThread& t) {
        t.Synchronize([&] { ranOn.push_back(win32::GetCurrentThreadId()); });
        // Posted only after Synchronize has returned, so the call has already run when GetMessageW
        // returns 0 and the loop ends.
        win32::PostThreadMessageW(win32::GetMainThreadId(), win32::WM_QUIT, 0, 0);
    });
    win32::MSG msg;
    win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_NOREMOVE); // make sure the queue exists
    thread.Start();
    while (win32::GetMessageW(&msg, nullptr, 0, 0) > 0)
        win32::DispatchMessageW(&msg);
    thread.WaitFor();
    EXPECT_EQ(ranOn, (std::vector<TThreadID>{MainThreadID}));
}

TEST(Threads, SynchronizeOnMainThreadRunsAtOnce)
{
    bool ran = false;
    TThread::Synchronize(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Threads, QueuedCallsRunInOrderAtCheckSynchronizeAndWakeTheDispatcher)
{
    TCountingDispatcher dispatcher;
    // The dispatcher is a local, so the previous one must be put back before it goes out of scope.
    TMainThreadDispatcher* before = SetMainThreadDispatcher(&dispatcher);
    std::vector<int> order;
    TTestThread thread([&](TTestThread& t) {
        t.Queue([&] { order.push_back(1); });
        t.Queue([&] { order.push_back(2); });
    });
    thread.Start();
    // WaitFor may run pending calls on this thread, which would spoil the check that the list is
    // still empty.
    while (!thread.Finished())
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(dispatcher.wakes, 2);
    // True means that calls were run; the second check returns false because nothing is left.
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(CheckSynchronize());
    SetMainThreadDispatcher(before);
}

TEST(Threads, DestroyingAThreadDropsItsQueuedCalls)
{
    bool ran = false;
    {
        TTestThread thread([&](TTestThread& t) { t.Queue([&] { ran = true; }); });
        thread.Start();
        while (!thread.Finished())
            std::this_thread::sleep_for(1ms);
    }
    // Gives a call that was wrongly kept its chance to run after its thread is gone.
    CheckSynchronize();
    EXPECT_FALSE(ran);
}

namespace {

// A procedure object that records its runs and its end.
class TRecordingProcedure : public TInterfacedObject, public TThreadProcedure {
public:
    TRecordingProcedure(std::vector<TThreadID>& ranOn, std::atomic<bool>& destroyed)
        : ranOn_(ranOn), destroyed_(destroyed) {}
    ~TRecordingProcedure() override { destroyed_ = true; }

    void Invoke() override { ranOn_.push_back(win32::GetCurrentThreadId()); }
    // These three forward to TInterfacedObject, so one reference count serves whichever base a
    // call comes through.
    HRESULT QueryInterface(REFIID riid, void** object) override { return TInterfacedObject::QueryInterface(riid, object); }
    ULONG AddRef() override { return TInterfacedObject::AddRef(); }
    ULONG Release() override { return TInterfacedObject::Release(); }

private:
    std::vector<TThreadID>& ranOn_;
    std::atomic<bool>& destroyed_;
};

// Hands a new procedure object to the main thread the given way and drops
// its own reference at once.
template <class Handover>
void handOverAndRelease(TTestThread& t, std::vector<TThreadID>& ranOn, std::atomic<bool>& destroyed, Handover handOver)
{
    auto* procedure = new TRecordingProcedure(ranOn, destroyed);
    procedure->AddRef();
    handOver(t, procedure);
    // From here on only a reference taken by the handover keeps the object alive. Without one, a
    // queued procedure would be destroyed before the main thread reached it.
    procedure->Release();
}

} // namespace

TEST(Threads, AProcedureObjectLivesUntilTheMainThreadRanIt)
{
    struct Case {
        const char* name;
        bool queue;
    };
    for (const Case c : {Case{"Synchronize", false}, Case{"Queue", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<TThreadID> ranOn;
        std::atomic<bool> destroyed{false};
        TTestThread thread([&](TTestThread& t) {
            handOverAndRelease(t, ranOn, destroyed, [&](TTestThread& th, TThreadProcedure* p) {
                if (c.queue)
                    th.Queue(p);
                else
                    th.Synchronize(p);
            });
        });
        thread.Start();
        thread.WaitFor();
        // Picks up a queued call that is still pending; for Synchronize the work was already done
        // during WaitFor.
        CheckSynchronize();
        EXPECT_EQ(ranOn, (std::vector<TThreadID>{MainThreadID}));
        EXPECT_TRUE(destroyed);
    }
}

TEST(Threads, AQueuedProcedureObjectDroppedWithItsThreadIsFreed)
{
    std::vector<TThreadID> ranOn;
    std::atomic<bool> destroyed{false};
    {
        TTestThread thread([&](TTestThread& t) {
            handOverAndRelease(t, ranOn, destroyed, [](TTestThread& th, TThreadProcedure* p) { th.Queue(p); });
        });
        thread.Start();
        while (!thread.Finished())
            std::this_thread::sleep_for(1ms);
        // The worker has dropped its own reference, so the pending queue entry is what still holds
        // the object.
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
    CheckSynchronize();
    EXPECT_TRUE(ranOn.empty());
}

TEST(Threads, CheckSynchronizeBelongsToTheMainThread)
{
    // The body runs on the worker, so the call throws there and the error ends up in
    // FatalException.
    TTestThread thread([](TTestThread&) { CheckSynchronize(); });
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EThread);
}

TEST(Threads, FreeOnTerminateFreesTheThread)
{
    std::atomic<bool> destroyed{false};
    // The body waits for Terminate, so the object cannot free itself while the main thread is
    // still calling its methods.
    auto* thread = new TTestThread([](TTestThread& t) {
        while (!t.Terminated())
            std::this_thread::sleep_for(1ms);
    });
    thread->destroyed_ = &destroyed;
    thread->SetFreeOnTerminate(true);
    thread->Start();
    thread->Terminate();
    // The guard only ends a failing run; a sound one is done far sooner.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // After Terminate the pointer may already be dangling, so only the outside flag is polled and
    // WaitFor is not used.
    while (!destroyed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(destroyed);
}
