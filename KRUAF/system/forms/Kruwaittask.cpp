/*
 * Runs a wait as a small state machine: Execute sets the running state, starts the task and loops
 * until a check or an outside call moves the state on. The main thread loops over its messages and
 * checks from a timer, while other threads poll the tick count. The state is atomic, so an abort
 * or a finish may come from another thread. Derived checks call the base check first, which
 * settles a pending abort, and then test their own condition.
 */
#include "system/forms/Kruwaittask.h"

#include "foundation/kruTypes.h"
#include "rtl/Threads.h"
#include "system/forms/Krutimerguard.h"
#include "system/kruThread.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "win32/ThreadIds.h"
#include "win32/Time.h"

#include <algorithm>

namespace Nkruaf {

namespace {

// Smaller intervals are raised to this; a VCL timer with an interval of 0 would not tick at all.
constexpr unsigned MinMainThreadInterval = 25;

bool ApplicationTerminating() { return vcl::Application && vcl::Application->Terminated(); }

} // namespace

void TKRUBaseWaitTask::Execute(unsigned checkIntervalMs)
{
    // Set before OnStart and DoTask, so either may already finish the task and the wait loop is
    // then not entered.
    SetWaitTaskResult(wtrRunning);
    if (OnStart)
        OnStart(this);
    DoTask();
    if (win32::GetCurrentThreadId() == rtl::MainThreadID)
        WaitOnMainThread(std::max(checkIntervalMs, MinMainThreadInterval));
    else
        WaitOnWorker(std::max(checkIntervalMs, 1u));
    if (OnFinish)
        OnFinish(this);
}

void TKRUBaseWaitTask::SetWaitTaskResult(TKRUWaitTaskResult result)
{
    // The exchange returns the state before, so setting the same state twice fires the event once.
    if (State.exchange(result) != result && OnStateChange)
        OnStateChange(this, result);
}

void TKRUBaseWaitTask::DoAbort() { SetWaitTaskResult(wtrAbortRequested); }

void TKRUBaseWaitTask::DoCheckTaskResult()
{
    // Only a pending request is replaced: a plain store could overwrite a wtrFinished that another
    // thread has just set.
    TKRUWaitTaskResult expected = wtrAbortRequested;
    if (State.compare_exchange_strong(expected, wtrAborted) && OnStateChange)
        OnStateChange(this, wtrAborted);
}

bool TKRUBaseWaitTask::Waiting() const
{
    const TKRUWaitTaskResult state = State.load();
    return state == wtrRunning || state == wtrAbortRequested;
}

void TKRUBaseWaitTask::DoTimerCheck(rtl::TObject* sender)
{
    // The timer is off during the check, so a check that serves messages itself is not entered
    // again.
    TKRUTimerGuard guard(static_cast<vcl::TTimer*>(sender), 0);
    DoCheckTaskResult();
}

void TKRUBaseWaitTask::WaitOnMainThread(unsigned intervalMs)
{
    vcl::TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(intervalMs);
    timer.SetOnTimer(rtl::MakeClosure<&TKRUBaseWaitTask::DoTimerCheck>(this));
    timer.SetEnabled(true);
    while (Waiting()) {
        // This may sleep until a message comes; the timer's ticks wake it, so a state set by
        // another thread is noticed too.
        vcl::Application->HandleMessage();
        if (ApplicationTerminating() && GetTaskState(wtrRunning))
            SetWaitTaskResult(wtrApplicationTerminating);
        else if (GetTaskState(wtrRunning) && OnWaiting)
            OnWaiting(this);
    }
}

void TKRUBaseWaitTask::WaitOnWorker(unsigned intervalMs)
{
    // The tick count, not the calendar clock: any interval works and a clock
    // change does not move the checks.
    win32::ULONGLONG next = win32::GetTickCount64() + intervalMs;
    while (Waiting()) {
        if (ApplicationTerminating() && GetTaskState(wtrRunning)) {
            SetWaitTaskResult(wtrApplicationTerminating);
        } else {
            if (win32::GetTickCount64() >= next) {
                DoCheckTaskResult();
                // Counted from the end of the check, so slow checks do not pile up.
                next = win32::GetTickCount64() + intervalMs;
            } else if (GetTaskState(wtrRunning) && OnWaiting) {
                OnWaiting(this);
            }
            win32::Sleep(1);
        }
    }
}

void TKRUWaitMaxTimeout::DoTask()
{
    StartTime = rtl::Now();
    StartTick = win32::GetTickCount64();
}

void TKRUWaitMaxTimeout::DoCheckTaskResult()
{
    TKRUBaseWaitTask::DoCheckTaskResult();
    // Tested at checks only: 110 ms checked every 25 ms end at about 125 ms.
    if (!GetTaskState(wtrAborted) && win32::GetTickCount64() - StartTick >= MaxTimeout)
        Finished();
}

TKRUWaitForThread::TKRUWaitForThread(rtl::TThread* thread, TKRUWaitThreadMode mode)
    : Thread(thread), KRUThread(dynamic_cast<TKRUThread*>(thread)), Mode(mode)
{
}

void TKRUWaitForThread::DoTask()
{
    if (Mode != wtmTerminate)
        return;
    if (KRUThread)
        KRUThread->Terminate();
    else if (Thread)
        Thread->Terminate();
}

void TKRUWaitForThread::DoCheckTaskResult()
{
    TKRUBaseWaitTask::DoCheckTaskResult();
    // A terminated thread still running is waited for: the caller may free
    // it once the wait ends.
    if (GetTaskState(wtrAborted) || !KRUThread || !KRUThread->GetIsDone())
        return;
    if (KRUThread->GetIsTerminated())
        SetWaitTaskResult(wtrAborted);
    else
        Finished();
}

TKRUWaitForComponentDestruction::TKRUWaitForComponentDestruction(rtl::TComponent* component)
    : Sink(std::make_unique<TKRUComponentNotificationSink>(nullptr))
{
    Sink->AddObserved(component);
}

TKRUWaitForComponentDestruction::~TKRUWaitForComponentDestruction() = default;

void TKRUWaitForComponentDestruction::DoCheckTaskResult()
{
    TKRUBaseWaitTask::DoCheckTaskResult();
    if (GetTaskState(wtrAborted))
        return;
    TKRUComponentCollection* observed = Sink->ObservedComponents();
    if (observed->GetCount() == 0 || !observed->GetItem(0)->Observed())
        Finished();
}

bool WaitFor(unsigned ms)
{
    TKRUWaitMaxTimeout task(ms);
    task.Execute(0);
    return task.GetTaskState(wtrFinished);
}

} // namespace Nkruaf
