// Wait tasks: wait for a condition without freezing the program. On the main
// thread the VCL message loop keeps running and a VCL timer tests the
// condition; on any other thread the task polls with short sleeps. The
// condition lives in a derived class.
#pragma once

#include "rtl/Closure.h"
#include "rtl/DateTime.h"
#include "win32/WinTypes.h"

#include <atomic>
#include <memory>

namespace rtl {
class TComponent;
class TObject;
class TThread;
} // namespace rtl

namespace Nkruaf {

class TKRUComponentNotificationSink;
class TKRUThread;

enum TKRUWaitTaskResult {
    wtrNone = 0,
    wtrRunning = 1,
    wtrAbortRequested = 2,
    wtrAborted = 3,
    wtrApplicationTerminating = 5,
    wtrFinished = 6,
};

class TKRUBaseWaitTask;
using TKRUWaitTaskEvent = rtl::Closure<void(TKRUBaseWaitTask* task)>;
using TKRUWaitTaskStateEvent = rtl::Closure<void(TKRUBaseWaitTask* task, TKRUWaitTaskResult state)>;

class TKRUBaseWaitTask {
public:
    TKRUBaseWaitTask() = default;
    TKRUBaseWaitTask(const TKRUBaseWaitTask&) = delete;
    TKRUBaseWaitTask& operator=(const TKRUBaseWaitTask&) = delete;
    virtual ~TKRUBaseWaitTask() = default;

    // Waits until the state leaves running and abort-requested. The main
    // thread checks every checkIntervalMs (at least 25) from a timer while
    // handling its messages; other threads check every checkIntervalMs (at
    // least 1) between sleeps of 1 ms.
    void Execute(unsigned checkIntervalMs);

    TKRUWaitTaskResult GetState() const { return State.load(); }
    bool GetTaskState(int state) const { return State.load() == state; }
    // Fires OnStateChange when the state changes; from any thread.
    void SetWaitTaskResult(TKRUWaitTaskResult result);
    // Asks the wait to end: the next check turns it into wtrAborted.
    void Abort() { DoAbort(); }
    void Finished() { SetWaitTaskResult(wtrFinished); }

    TKRUWaitTaskEvent OnStart;
    TKRUWaitTaskEvent OnFinish;
    TKRUWaitTaskEvent OnWaiting;
    TKRUWaitTaskStateEvent OnStateChange;

protected:
    virtual void DoAbort();
    // Runs once at the start of Execute.
    virtual void DoTask() {}
    // The base turns an abort request into wtrAborted; derived checks call it
    // first and test their condition unless the task is aborted.
    virtual void DoCheckTaskResult();

private:
    void DoTimerCheck(rtl::TObject* sender);
    void WaitOnMainThread(unsigned intervalMs);
    void WaitOnWorker(unsigned intervalMs);
    bool Waiting() const;

    std::atomic<TKRUWaitTaskResult> State{wtrNone};
};

// Ends once the time-out has passed on the monotonic clock, so changing the
// system clock neither ends nor stretches the wait.
class TKRUWaitMaxTimeout : public TKRUBaseWaitTask {
public:
    explicit TKRUWaitMaxTimeout(unsigned maxTimeoutMs) : MaxTimeout(maxTimeoutMs) {}

    unsigned GetMaxTimeout() const { return MaxTimeout; }
    // When the last wait began, by the calendar clock.
    rtl::TDateTime GetStartTime() const { return StartTime; }

protected:
    void DoTask() override;
    void DoCheckTaskResult() override;

private:
    unsigned MaxTimeout;
    rtl::TDateTime StartTime = 0.0;
    win32::ULONGLONG StartTick = 0;
};

enum TKRUWaitThreadMode { wtmWaitOnly = 0, wtmTerminate = 1 };

// Waits for a TKRUThread to be done: wtrFinished, or wtrAborted when it was
// terminated. A thread that is no TKRUThread never ends the wait by itself.
class TKRUWaitForThread : public TKRUBaseWaitTask {
public:
    TKRUWaitForThread(rtl::TThread* thread, TKRUWaitThreadMode mode);

protected:
    // wtmTerminate terminates the thread first.
    void DoTask() override;
    void DoCheckTaskResult() override;

private:
    rtl::TThread* Thread;
    TKRUThread* KRUThread;
    TKRUWaitThreadMode Mode;
};

// Ends once the component has been freed.
class TKRUWaitForComponentDestruction : public TKRUBaseWaitTask {
public:
    explicit TKRUWaitForComponentDestruction(rtl::TComponent* component);
    ~TKRUWaitForComponentDestruction() override;

protected:
    void DoCheckTaskResult() override;

private:
    std::unique_ptr<TKRUComponentNotificationSink> Sink;
};

// Waits ms milliseconds; false when the application began terminating first.
bool WaitFor(unsigned ms);

} // namespace Nkruaf
