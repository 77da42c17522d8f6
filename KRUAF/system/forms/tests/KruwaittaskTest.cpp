/*
 * Runs wait tasks to their different ends: time used up, aborted, the awaited thread or component
 * gone, or the application terminating. Execute blocks its caller, but on the main thread it still
 * handles messages and queued calls. Tests there queue the event that ends the wait first and then
 * enter it, while others run Execute on a worker and act from the main thread. The task's state
 * afterwards tells which end it came to.
 */
#include "system/forms/Kruwaittask.h"

#include "rtl/Threads.h"
#include "system/kruThread.h"
#include "vcl/Forms.h"
#include "win32/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using namespace Nkruaf;

namespace {

constexpr unsigned Long = 10000;

class CountingForm : public vcl::TForm {
public:
    using TForm::TForm;
    // Counts one private message and passes everything on to the base, so the form behaves as
    // usual.
    void Dispatch(vcl::TMessage& message) override
    {
        if (message.Msg == win32::WM_APP + 1)
            ++seen;
        TForm::Dispatch(message);
    }
    int seen = 0;
};

// Records the states a task goes through, from whichever thread sets them.
struct StateLog {
    void Changed(TKRUBaseWaitTask*, TKRUWaitTaskResult state)
    {
        // Abort on the test's thread and Execute on a worker can both report a state, so the
        // vector is changed under the lock.
        std::lock_guard lock(m);
        states.push_back(state);
    }
    std::vector<TKRUWaitTaskResult> Snapshot()
    {
        std::lock_guard lock(m);
        return states;
    }
    void Attach(TKRUBaseWaitTask& task) { task.OnStateChange = rtl::MakeClosure<&StateLog::Changed>(this); }

    std::mutex m;
    std::vector<TKRUWaitTaskResult> states;
};

// The call runs only once the main thread serves its queue, which in these tests happens inside
// Execute.
void QueueOnMain(std::function<void()> call) { ASSERT_TRUE(win32::QueueThreadCall(rtl::MainThreadID, std::move(call))); }

// A single pass of a TKRUThread that takes ms.
struct SlowPass {
    void Run(TKRUThread*, void*) { win32::Sleep(ms); }
    unsigned ms;
};

} // namespace

TEST(KRUWaitTask, WaitForKeepsTheMainThreadWorking)
{
    CountingForm form(nullptr);
    // Posted, not sent: it stays in the queue until the wait fetches it, so seen becomes 1 only if
    // WaitFor serves messages.
    win32::PostMessageW(form.Handle(), win32::WM_APP + 1, 0, 0);
    const auto start = win32::GetTickCount64();
    EXPECT_TRUE(WaitFor(100));
    const auto elapsed = win32::GetTickCount64() - start;
    EXPECT_GE(elapsed, 100u);
    EXPECT_LT(elapsed, 200u); // checks every 25 ms; the rest is a busy machine
    EXPECT_EQ(form.seen, 1);
}

TEST(KRUWaitTask, AbortEndsTheWaitAtTheNextCheck)
{
    {
        TKRUWaitMaxTimeout task(Long);
        StateLog log;
        log.Attach(task);
        // The abort arrives from within the wait, so wtrRunning is logged first. The limit of
        // 10000 ms is far off and can't be what ends the task.
        QueueOnMain([&] { task.Abort(); });
        task.Execute(0);
        EXPECT_EQ(log.Snapshot(), (std::vector{wtrRunning, wtrAbortRequested, wtrAborted}));
        EXPECT_NE(task.GetStartTime(), 0.0);
    }
    {
        TKRUWaitMaxTimeout task(Long);
        StateLog log;
        log.Attach(task);
        std::thread worker([&] { task.Execute(5); });
        // Aborting before the worker has entered Execute could change the logged order, so the
        // test holds back until the task reports that it is running.
        while (!task.GetTaskState(wtrRunning))
            win32::Sleep(1);
        task.Abort();
        worker.join();
        EXPECT_EQ(log.Snapshot(), (std::vector{wtrRunning, wtrAbortRequested, wtrAborted}));
    }
}

TEST(KRUWaitTask, WorkerIntervalBeyondOneSecond)
{
    TKRUWaitMaxTimeout task(10);
    int waiting = 0;
    struct Counter {
        void Tick(TKRUBaseWaitTask*) { ++*count; }
        int* count;
    } counter{&waiting};
    task.OnWaiting = rtl::MakeClosure<&Counter::Tick>(&counter);
    const auto start = win32::GetTickCount64();
    // The time limit of 10 ms is looked at only once per interval, so the task lasts the full 1500
    // ms. More than 100 OnWaiting calls in about that time mean the interval is slept in slices of
    // under 15 ms on average.
    std::thread worker([&] { task.Execute(1500); });
    // The counter is a plain int, so it is read only after the worker has ended.
    worker.join();
    EXPECT_TRUE(task.GetTaskState(wtrFinished));
    EXPECT_GE(win32::GetTickCount64() - start, 1500u);
    EXPECT_GT(waiting, 100);
}

TEST(KRUWaitTask, WaitForThread)
{
    // Terminated but still in its pass: the wait lasts until it is done.
    SlowPass slow{150};
    TKRUThread busy(false, rtl::MakeClosure<&SlowPass::Run>(&slow), nullptr);
    busy.AfterConstruction();
    win32::Sleep(20); // into its pass
    TKRUWaitForThread stop(&busy, wtmTerminate);
    stop.Execute(0);
    // Having asked the thread to terminate, the task ends as aborted even though the thread
    // completed its pass; waiting only, as below, ends as finished.
    EXPECT_TRUE(stop.GetTaskState(wtrAborted));
    EXPECT_TRUE(busy.GetIsDone());

    SlowPass quick{50};
    TKRUThread worker(false, rtl::MakeClosure<&SlowPass::Run>(&quick), nullptr);
    worker.AfterConstruction();
    TKRUWaitForThread wait(&worker, wtmWaitOnly);
    wait.Execute(0);
    EXPECT_TRUE(wait.GetTaskState(wtrFinished));
    EXPECT_TRUE(worker.GetIsDone());
}

TEST(KRUWaitTask, ComponentDestructionFinishes)
{
    auto* component = new rtl::TComponent(nullptr);
    TKRUWaitForComponentDestruction wait(component);
    // The wait is built while the component still exists, and the deletion runs on this same
    // thread once Execute serves the queue.
    QueueOnMain([component] { delete component; });
    wait.Execute(0);
    EXPECT_TRUE(wait.GetTaskState(wtrFinished));
}

TEST(KRUWaitTaskDeathTest, TheApplicationTerminatingEndsTheWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own: the application stays terminated.
    EXPECT_EXIT(
        {
            vcl::Application->Terminate();
            TKRUWaitMaxTimeout task(Long);
            task.Execute(0);
            const bool waited = WaitFor(10);
            std::exit(task.GetState() == wtrApplicationTerminating && !waited ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
