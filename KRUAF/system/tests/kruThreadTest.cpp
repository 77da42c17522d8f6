/*
 * Runs TKRUThread and TKRUBaseThreadProc on real threads and checks which closures run, in what
 * order, on which thread and within what time. Many of the tests share one path: a worker object
 * is bound to a thread as its work closure, the thread is started, the test waits for it, and then
 * the worker's fields are compared. Closures and delays have to be set before the start, so those
 * tests create the thread suspended; tests passing false start it through AfterConstruction
 * instead. Workers are declared before their thread, so they are still alive when its destructor
 * runs. Time limits are kept wide, as the scheduler decides when a thread really runs.
 */
#include "system/kruThread.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/ThreadIds.h"
#include "win32/Time.h"
#include "win32/WinUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Nkruaf;
using namespace std::chrono_literals;

namespace {

// Records the closures a thread calls, in order; its passes can raise.
class Recorder {
public:
    void BeforeExecute(TKRUThread*, void*) { add("before-execute"); }
    void AfterExecute(TKRUThread*, void*) { add("after-execute"); }
    void BeforeWork(TKRUThread*, void*) { add("before-work"); }
    void AfterWork(TKRUThread*, void*) { add("after-work"); }
    void Work(TKRUThread* thread, void*)
    {
        // Counts from one, so raisingPasses = 1 makes the first pass raise and the second return
        // normally.
        const int pass = ++passes;
        add("work");
        if (pass <= raisingPasses) {
            // An int is not an rtl::Exception, so the report closures have no object to receive
            // and are expected to get null.
            if (raiseForeign)
                throw 42;
            throw rtl::Exception(u"pass failed");
        }
        // Zero means no limit. With stopAfter = 5 the fifth pass terminates its own thread, so no
        // sixth one starts even under RepeatExecute.
        if (stopAfter && pass >= stopAfter)
            thread->Terminate();
    }
    void ThreadException(TKRUThread*, rtl::Exception* e)
    {
        add(e ? "thread-report " + rtl::detail::utf16ToUtf8(e->Message.view()) : "thread-report null");
    }
    void SyncException(TKRUThread*, rtl::Exception* e)
    {
        // Kept so that a test can compare it with the main thread's id after the wait.
        reportThread = win32::GetCurrentThreadId();
        add(e ? "sync-report" : "sync-report null");
    }

    // Leaves out the two exception closures, since setting either of them changes what a raising
    // pass leads to. The closures point at this recorder, which must therefore outlive the thread.
    void Wire(TKRUThread& thread)
    {
        thread.OnBeforeExecute = rtl::MakeClosure<&Recorder::BeforeExecute>(this);
        thread.OnAfterExecute = rtl::MakeClosure<&Recorder::AfterExecute>(this);
        thread.OnBeforeWork = rtl::MakeClosure<&Recorder::BeforeWork>(this);
        thread.OnAfterWork = rtl::MakeClosure<&Recorder::AfterWork>(this);
    }
    // Returns a copy made under the lock, so the caller can compare it while the thread may still
    // be adding events.
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::atomic<int> passes{0};
    // This and the two plain settings below are written before the start and only read by the
    // passes, so they need no atomics.
    int raisingPasses = 0;
    bool raiseForeign = false;
    int stopAfter = 0;
    std::atomic<win32::DWORD> reportThread{0};

private:
    void add(const std::string& event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

TKRUThreadProc work(Recorder& r) { return rtl::MakeClosure<&Recorder::Work>(&r); }

using Events = std::vector<std::string>;

TEST(KRUThread, OnePassRunsEveryClosureOnce)
{
    Recorder r;
    TKRUThread thread(true, work(r), nullptr);
    r.Wire(thread);
    // Not done covers a thread that has not been started yet, not just one that is running.
    EXPECT_FALSE(thread.GetIsDone());
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(r.Events(), (Events{"before-execute", "before-work", "work", "after-work", "after-execute"}));
    EXPECT_TRUE(thread.GetIsDone());
}

TEST(KRUThread, TerminateEndsAStartDelayAtOnceAndRunsNoPass)
{
    Recorder r;
    TKRUThread thread(true, work(r), nullptr);
    r.Wire(thread);
    thread.SetStartDelay(10000);
    const auto start = std::chrono::steady_clock::now();
    thread.Start();
    // Gives the thread time to get into its delay, so that Terminate has to interrupt a wait
    // already in progress.
    std::this_thread::sleep_for(20ms);
    thread.Terminate();
    thread.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The execute pair runs even though no pass does; only the work closures are skipped.
    EXPECT_EQ(r.Events(), (Events{"before-execute", "after-execute"}));
    EXPECT_TRUE(thread.GetIsDone());
}

// A thread not made suspended starts only once its most derived
// constructor has run.
TEST(KRUThread, NotSuspendedStartsOnceTheObjectIsWhole)
{
    class Derived : public TKRUThread {
    public:
        Derived() : TKRUThread(false, TKRUThreadProc(), nullptr)
        {
            std::this_thread::sleep_for(30ms); // a thread started early has run by now
            Value = 42;
        }
        // Waits here because Execute writes to a member of this class, which would be gone by the
        // time the base destructor runs. A thread that never started has nothing to wait for.
        ~Derived() override
        {
            Terminate();
            if (Started())
                WaitFor();
        }
        int Seen = -1;

    protected:
        // Copies 0 if it runs before the constructor body has set Value, while Seen stays -1 if it
        // never runs at all; only 42 passes.
        void Execute() override { Seen = Value; }

    private:
        int Value = 0;
    };
    Derived thread;
    EXPECT_FALSE(thread.Started());
    // C++ does not call this after a constructor, so the test does. For a thread made with false,
    // this is the call that starts it.
    thread.AfterConstruction();
    thread.WaitFor();
    EXPECT_EQ(thread.Seen, 42);
}

TEST(KRUThread, SetStartDelayOnlyBeforeTheStart)
{
    Recorder r;
    TKRUThread thread(false, work(r), nullptr);
    thread.AfterConstruction();
    try {
        thread.SetStartDelay(100);
        // Reached only if the call above did not raise; FAIL then leaves the test at once.
        FAIL() << "no exception";
    } catch (const EKRUThreadException& e) {
        EXPECT_EQ(e.Message, u"Thread is already running");
    }
    thread.WaitFor();
}

TEST(KRUThread, RepeatDelayWaitsOnItsEventOrSleepsOneMillisecond)
{
    struct Case {
        const char* what;
        // Order matters: the last case sets 100 and then 0, which is not the same as never having
        // set a delay.
        std::vector<unsigned> delays; // SetRepeatDelay calls before the start
        // Five passes have four delays between them, as the fifth pass terminates the thread. With
        // 100 ms that makes 400 ms, and 390 leaves room for timer rounding; four sleeps of 1 ms
        // give the 4 of the first case.
        int minMs, maxMs;             // time for 5 passes
    } cases[] = {
        {"no event: 1 ms sleeps", {}, 4, 1000},
        {"event with 100 ms", {100}, 390, 5000},
        {"event kept after going back to 0", {100, 0}, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        r.stopAfter = 5;
        TKRUThread thread(true, work(r), nullptr);
        thread.RepeatExecute = true;
        for (unsigned delay : c.delays)
            thread.SetRepeatDelay(delay);
        const auto start = std::chrono::steady_clock::now();
        thread.Start();
        thread.WaitFor();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(r.passes, 5);
        EXPECT_GE(ms.count(), c.minMs);
        EXPECT_LE(ms.count(), c.maxMs);
    }
}

TEST(KRUThread, TerminateCutsARepeatDelayShort)
{
    Recorder r;
    TKRUThread thread(true, work(r), nullptr);
    thread.RepeatExecute = true;
    thread.SetRepeatDelay(10000);
    thread.Start();
    // Terminating before the first pass could leave the count at 0, so the test waits until that
    // pass has begun. The count of 1 at the end then shows that the cut delay is not followed by
    // another pass.
    while (r.passes == 0)
        std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    thread.Terminate();
    thread.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(r.passes, 1);
}

TEST(KRUThread, RaisingPassIsReportedAndRunAgain)
{
    struct Case {
        const char* what;
        bool threadReport, syncReport, foreign;
        // Each list holds "work" twice: the pass that raised and the one run after its report.
        // With both closures set, the thread report comes before the sync report.
        Events expected;
    } cases[] = {
        {"thread report", true, false, false,
         {"before-execute", "work", "thread-report pass failed", "work", "after-execute"}},
        {"sync report on the main thread", false, true, false,
         {"before-execute", "work", "sync-report", "work", "after-execute"}},
        {"both, a value that is no exception", true, true, true,
         {"before-execute", "work", "thread-report null", "sync-report null", "work", "after-execute"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        r.raisingPasses = 1;
        r.raiseForeign = c.foreign;
        TKRUThread thread(true, work(r), nullptr);
        // Only the execute pair is wired, not the whole recorder, which is why no before-work or
        // after-work appears in the expected lists.
        thread.OnBeforeExecute = rtl::MakeClosure<&Recorder::BeforeExecute>(&r);
        thread.OnAfterExecute = rtl::MakeClosure<&Recorder::AfterExecute>(&r);
        if (c.threadReport)
            thread.OnThreadException = rtl::MakeClosure<&Recorder::ThreadException>(&r);
        if (c.syncReport)
            thread.OnSyncException = rtl::MakeClosure<&Recorder::SyncException>(&r);
        thread.Start(); // RepeatExecute is false: the second pass is the last
        // The sync report has to run on the main thread, so this thread must go on serving such
        // calls while it waits.
        thread.YieldingWait(10);
        EXPECT_EQ(r.Events(), c.expected);
        if (c.syncReport) {
            EXPECT_EQ(r.reportThread, rtl::MainThreadID);
        }
        // An exception handed to a report closure does not count as fatal; the test with no report
        // closure expects the opposite.
        EXPECT_FALSE(thread.FatalException());
    }
}

TEST(KRUThread, KeepsRaisingWithoutSpinningUntilTerminated)
{
    Recorder r;
    // Far more than 50 ms allows, so every pass raises and only Terminate can end the thread.
    r.raisingPasses = 1000000;
    TKRUThread thread(true, work(r), nullptr);
    thread.OnThreadException = rtl::MakeClosure<&Recorder::ThreadException>(&r);
    thread.Start();
    std::this_thread::sleep_for(50ms);
    thread.Terminate();
    thread.WaitFor();
    EXPECT_GE(r.passes, 2);
    EXPECT_LE(r.passes, 60); // one pass per millisecond at most
}

TEST(KRUThread, RaisingPassWithoutReportEndsTheThread)
{
    Recorder r;
    r.raisingPasses = 1;
    TKRUThread thread(true, work(r), nullptr);
    r.Wire(thread);
    thread.RepeatExecute = true;
    thread.Start();
    thread.WaitFor();
    // The raise skips after-work, but after-execute still runs. RepeatExecute is on, yet no second
    // pass follows, because nobody took the report.
    EXPECT_EQ(r.Events(), (Events{"before-execute", "before-work", "work", "after-execute"}));
    EXPECT_TRUE(thread.GetIsDone());
    EXPECT_TRUE(thread.FatalException());
}

// A worker hands closures to the main thread while the main thread waits
// for it in YieldingWait.
struct SyncingWorker {
    std::atomic<win32::DWORD> ranOn{0};
    // Needs no atomic: it is changed on the main thread, and the test reads it there after the
    // wait.
    int calls = 0;
    void Work(TKRUThread* thread, void*)
    {
        for (int i = 0; i < 3; ++i)
            thread->SyncDataFunction(this, rtl::MakeClosure<&SyncingWorker::OnMain>(this));
        thread->SyncFunction(TKRUThreadProc()); // empty: nothing runs
    }
    void OnMain(TKRUThread*, void*, void* syncData)
    {
        ranOn = win32::GetCurrentThreadId();
        // Counts a call only if the data pointer arrived unchanged, so 3 proves both the number of
        // calls and their argument.
        calls += syncData == this;
    }
};

// Run alone in a fresh process, the worker may synchronize before the main
// thread has ever looked at its message queue.
TEST(KRUThread, SyncFunctionRunsWhileTheMainThreadIsInYieldingWait)
{
    SyncingWorker worker;
    TKRUThread thread(false, rtl::MakeClosure<&SyncingWorker::Work>(&worker), &worker);
    thread.AfterConstruction();
    thread.YieldingWait(1000); // slices far longer than the test
    EXPECT_EQ(worker.calls, 3);
    EXPECT_EQ(worker.ranOn, rtl::MainThreadID);
    EXPECT_TRUE(thread.GetIsDone());
}

TEST(KRUThread, YieldingWaitPostsATakenQuitAgain)
{
    struct Slow {
        // Keeps the thread busy long enough for YieldingWait to meet the quit message while it is
        // still waiting.
        void Work(TKRUThread*, void*) { std::this_thread::sleep_for(50ms); }
    } slow;
    TKRUThread thread(true, rtl::MakeClosure<&Slow::Work>(&slow), nullptr);
    thread.Start();
    // Goes to the calling thread's own queue; the exit code 7 comes back as wParam of WM_QUIT,
    // which tells this message from any other quit.
    win32::PostQuitMessage(7);
    thread.YieldingWait(0);
    thread.WaitFor();
    win32::MSG msg;
    // Takes the message out of the queue, so that it cannot end a wait in a later test. The
    // assertion also guards msg, which is not filled in when nothing is found.
    ASSERT_TRUE(win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE));
    EXPECT_EQ(msg.message, win32::WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

// Runs its own message loop; a WM_QUIT posted to it ends the loop.
struct MessageLoop {
    std::atomic<bool> ready{false};
    std::atomic<bool> sawFalse{false};
    void Work(TKRUThread* thread, void*)
    {
        // Has to come before ready is set: Windows rejects a message posted to a thread that has
        // no queue yet, and the test posts as soon as it sees ready.
        thread->CreateMessageQueue();
        ready = true;
        while (!thread->GetIsTerminated()) {
            // Sleeps only when there was no message to handle, so queued messages are worked off
            // without a pause.
            if (!thread->ProcessMessage())
                win32::Sleep(1);
        }
        // Reached only once GetIsTerminated has returned true, since the loop has no other way
        // out.
        sawFalse = true;
    }
};

TEST(KRUThread, ProcessMessageTerminatesOnQuit)
{
    MessageLoop loop;
    TKRUThread thread(false, rtl::MakeClosure<&MessageLoop::Work>(&loop), nullptr);
    thread.AfterConstruction();
    while (!loop.ready)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(win32::PostThreadMessageW(thread.ThreadID(), win32::WM_QUIT, 0, 0));
    thread.WaitFor();
    EXPECT_TRUE(thread.GetIsTerminated());
    EXPECT_TRUE(loop.sawFalse);
}

TEST(KRUThread, DestroyingARunningThreadTerminatesAndWaits)
{
    Recorder r;
    {
        TKRUThread thread(true, work(r), nullptr);
        r.Wire(thread);
        thread.RepeatExecute = true;
        thread.SetRepeatDelay(10000);
        thread.Start();
        while (r.passes == 0)
            std::this_thread::sleep_for(1ms);
    }
    // The block above ended with the thread in or near a 10 s delay. Finding after-execute last
    // shows that the destructor cut the delay and waited for the thread to finish.
    EXPECT_EQ(r.Events().back(), "after-execute");
}

TEST(KRUThread, SuspendIfNotTerminatedAndForceResume)
{
    struct Pausing {
        std::atomic<int> stage{0};
        void Work(TKRUThread* thread, void*)
        {
            stage = 1;
            thread->SuspendIfNotTerminated();
            stage = 2;
        }
    } pausing;
    TKRUThread thread(true, rtl::MakeClosure<&Pausing::Work>(&pausing), nullptr);
    // Started once: a forced resume here could also end the pause below
    // when the worker reaches it before the loop looks again.
    thread.Start();
    // Both conditions are needed: stage turns 1 shortly before the pause itself, and a thread
    // created suspended might also count as suspended before its first run.
    while (!(pausing.stage == 1 && thread.Suspended()))
        std::this_thread::sleep_for(1ms);
    ForceResumeThread(&thread);
    thread.WaitFor();
    EXPECT_EQ(pausing.stage, 2);
}

} // namespace

namespace {

// Notes which thread invoked it and when it is destroyed. The results go to variables owned by the
// test, because they are read after the object is gone.
class TCountingProc : public TKRUBaseThreadProc {
public:
    TCountingProc(std::atomic<win32::DWORD>& ranOn, std::atomic<bool>& destroyed)
        : ranOn_(ranOn), destroyed_(destroyed) {}
    ~TCountingProc() override { destroyed_ = true; }

protected:
    void DoInvoke() override { ranOn_ = win32::GetCurrentThreadId(); }

private:
    std::atomic<win32::DWORD>& ranOn_;
    std::atomic<bool>& destroyed_;
};

struct HandsOverAProc {
    std::atomic<win32::DWORD> ranOn{0};
    std::atomic<bool> destroyed{false};
    void Work(TKRUThread* thread, void*)
    {
        auto* proc = new TCountingProc(ranOn, destroyed);
        // The worker's own reference keeps the object alive through Synchronize, whatever
        // references are taken and dropped there. Releasing it afterwards is what destroys the
        // object.
        proc->AddRef();
        rtl::TThread::Synchronize(thread, proc);
        proc->Release();
    }
};

} // namespace

TEST(KRUBaseThreadProc, RunsOnTheMainThreadAndEndsWithItsLastReference)
{
    HandsOverAProc work;
    TKRUThread thread(false, rtl::MakeClosure<&HandsOverAProc::Work>(&work), nullptr);
    thread.AfterConstruction();
    thread.YieldingWait(10);
    EXPECT_EQ(work.ranOn, rtl::MainThreadID);
    EXPECT_TRUE(work.destroyed);
}

TEST(KRUBaseThreadProc, AnswersTheThreadProcedureInterface)
{
    std::atomic<win32::DWORD> ranOn{0};
    std::atomic<bool> destroyed{false};
    auto* proc = new TCountingProc(ranOn, destroyed);
    // Raises the count to 1; this reference is held until the end of the test.
    proc->AddRef();
    const win32::IID other = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const win32::IID* iid;
        win32::HRESULT result;
        bool found;
    };
    for (const Case c : {Case{&rtl::IID_TThreadProcedure, win32::S_OK, true}, Case{&rtl::IID_IInterface, win32::S_OK, true},
                         Case{&other, win32::E_NOINTERFACE, false}}) {
        void* found = nullptr;
        EXPECT_EQ(proc->QueryInterface(*c.iid, &found), c.result);
        EXPECT_EQ(found != nullptr, c.found);
        // A successful QueryInterface adds a reference, which is returned here so that each case
        // starts with a count of 1.
        if (found)
            proc->Release();
    }
    void* asProc = nullptr;
    proc->QueryInterface(rtl::IID_TThreadProcedure, &asProc);
    // The cast from void* is valid because the pointer was requested as exactly this interface.
    // Invoke called directly runs on the calling thread, with no detour through the main one.
    static_cast<rtl::TThreadProcedure*>(asProc)->Invoke();
    EXPECT_EQ(ranOn, win32::GetCurrentThreadId());
    static_cast<rtl::TThreadProcedure*>(asProc)->Release();
    // The count went from 2 back to 1, so the object must still exist; the next Release takes it
    // to 0.
    EXPECT_FALSE(destroyed);
    proc->Release();
    EXPECT_TRUE(destroyed);
}
