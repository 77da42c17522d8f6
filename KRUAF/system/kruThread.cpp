/*
 * Runs closures on a thread in three nested steps: Execute waits out the start delay and marks the
 * end, DoExecuteMain puts the outer closures around the work, and DoExecuteWork makes the passes.
 * The terminated flag and the delay events are shared with the controlling thread, which uses them
 * to stop the loop and cut waits short. The done event lets a waiting caller keep pumping messages
 * until the run is over.
 */
#include "system/kruThread.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "win32/Handles.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"
#include "win32/Time.h"
#include "win32/WinUser.h"

#include <algorithm>

namespace Nkruaf {

namespace {

win32::HANDLE newManualResetEvent()
{
    // Manual reset and not set at first: once set, the event stays set, so a Terminate that comes
    // before the wait begins still ends it.
    return win32::CreateEventW(nullptr, win32::TRUE, win32::FALSE, nullptr);
}

void closeEvent(win32::HANDLE& event)
{
    if (event) {
        win32::CloseHandle(event);
        event = nullptr;
    }
}

} // namespace

TKRUThread::TKRUThread(bool createSuspended, TKRUThreadProc onExecute, void* data)
    : rtl::TThread(createSuspended), Data(data), OnExecute(onExecute), DoneEvent(newManualResetEvent())
{
}

TKRUThread::~TKRUThread()
{
    // Execute uses the members below: it must have ended before they go.
    if (Started() && !Finished()) {
        Terminate();
        // A suspended thread has to run again to see the flag, or WaitFor would not return.
        Resume();
        WaitFor();
    }
    closeEvent(StartDelayEvent);
    closeEvent(RepeatDelayEvent);
    closeEvent(DoneEvent);
}

void TKRUThread::SetRepeatDelay(unsigned ms)
{
    RepeatDelay.Set(ms);
    // A later delay of 0 keeps the event, as the worker may be waiting on it. A wait already begun
    // keeps its old length.
    if (ms > 0 && !RepeatDelayEvent)
        RepeatDelayEvent = newManualResetEvent();
}

void TKRUThread::SetStartDelay(unsigned ms)
{
    if (Started())
        throw EKRUThreadException(rtl::LoadResString(E_ThreadAlreadyRunning));
    StartDelay = ms;
    if (ms > 0 && !StartDelayEvent)
        StartDelayEvent = newManualResetEvent();
    else if (ms == 0)
        closeEvent(StartDelayEvent);
}

void TKRUThread::Terminate()
{
    // The flag goes first, so a worker woken by an event finds it set.
    TerminatedFlag.Set(true);
    if (StartDelayEvent)
        win32::SetEvent(StartDelayEvent);
    if (RepeatDelayEvent)
        win32::SetEvent(RepeatDelayEvent);
    rtl::TThread::Terminate();
}

void TKRUThread::Execute()
{
    try {
        if (!GetIsTerminated() && StartDelayEvent)
            win32::WaitForSingleObject(StartDelayEvent, StartDelay);
        // Reached even when the thread was terminated during the delay: the outer closures still
        // run, with no pass between them.
        DoExecuteMain();
    } catch (...) {
        // The end is marked on a raise too, so YieldingWait is released either way.
        if (DoneEvent)
            win32::SetEvent(DoneEvent);
        DoneFlag.Set(true);
        throw;
    }
    if (DoneEvent)
        win32::SetEvent(DoneEvent);
    DoneFlag.Set(true);
}

void TKRUThread::DoExecuteMain()
{
    try {
        if (OnBeforeExecute)
            OnBeforeExecute(this, Data);
        DoExecuteWork();
    } catch (...) {
        // Also runs when OnBeforeExecute raised. The call on the normal path is outside the try,
        // so a raise from it does not call the closure twice.
        if (OnAfterExecute)
            OnAfterExecute(this, Data);
        throw;
    }
    if (OnAfterExecute)
        OnAfterExecute(this, Data);
}

void TKRUThread::waitBetweenPasses()
{
    if (RepeatDelayEvent)
        win32::WaitForSingleObject(RepeatDelayEvent, RepeatDelay.Get());
    else
        win32::Sleep(1);
}

void TKRUThread::DoExecuteWork()
{
    while (!GetIsTerminated()) {
        try {
            if (OnBeforeWork)
                OnBeforeWork(this, Data);
            if (OnExecute)
                OnExecute(this, Data);
            if (OnAfterWork)
                OnAfterWork(this, Data);
            if (!RepeatExecute)
                break;
            waitBetweenPasses();
        } catch (...) {
            // With no closure to report to, the exception leaves the loop and ends the run.
            if (!OnThreadException && !OnSyncException)
                throw;
            try {
                // Raised again only to sort it by type: an rtl::Exception is passed on by address,
                // anything else as null.
                throw;
            } catch (rtl::Exception& e) {
                ReportException(&e);
            } catch (...) {
                ReportException(nullptr);
            }
            // The next pass comes whatever RepeatExecute says, but not at
            // once: a pass that keeps raising would spin a core.
            if (!GetIsTerminated())
                waitBetweenPasses();
        }
    }
}

void TKRUThread::ReportException(rtl::Exception* e)
{
    if (OnThreadException)
        OnThreadException(this, e);
    // The exception object lives only as long as the handler in DoExecuteWork; that is enough
    // because this thread waits while the main thread runs the closure.
    if (OnSyncException)
        SyncDataFunction(e, rtl::MakeClosure<&TKRUThread::DoSyncReportException>(this));
}

void TKRUThread::DoSyncReportException(TKRUThread*, void*, void* syncData)
{
    OnSyncException(this, static_cast<rtl::Exception*>(syncData));
}

unsigned TKRUThread::YieldingWait(unsigned timeoutMs)
{
    if (DoneEvent) {
        const win32::DWORD slice = std::max(timeoutMs, 1u);
        bool quit = false;
        // Both a new message and a timeout lead to the pumping below; only the done event,
        // Finished or a WM_QUIT ends the loop.
        while (!quit && !Finished()
               && win32::MsgWaitForMultipleObjects(1, &DoneEvent, win32::FALSE, slice, win32::QS_ALLINPUT)
                      != win32::WAIT_OBJECT_0) {
            win32::MSG msg;
            while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_NOREMOVE)) {
                if (!win32::GetMessageW(&msg, nullptr, 0, 0)) {
                    win32::PostQuitMessage(int(msg.wParam));
                    quit = true;
                    break;
                }
                win32::TranslateMessage(&msg);
                win32::DispatchMessageW(&msg);
            }
        }
    }
    // Does all the waiting when there is no done event, and what remains after a WM_QUIT.
    return unsigned(WaitFor());
}

void TKRUThread::SuspendIfNotTerminated()
{
    if (!GetIsTerminated())
        Suspend();
}

void TKRUThread::SyncFunction(TKRUThreadProc proc)
{
    if (proc)
        Synchronize([this, proc] { proc(this, Data); });
}

void TKRUThread::SyncDataFunction(void* syncData, TKRUThreadDataProc proc)
{
    if (proc)
        Synchronize([this, proc, syncData] { proc(this, Data, syncData); });
}

win32::BOOL TKRUThread::CreateMessageQueue()
{
    win32::MSG msg;
    // Peeking makes the system create the thread's queue. Posting fails until it exists, hence the
    // retries, and the posted WM_NULL gives GetMessageW something to return with.
    win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_NOREMOVE);
    while (!win32::PostThreadMessageW(ThreadID(), win32::WM_NULL, 0, 0))
        win32::Sleep(1);
    return win32::GetMessageW(&msg, nullptr, 0, 0);
}

bool TKRUThread::ProcessMessage()
{
    win32::MSG msg;
    if (!win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE))
        return false;
    if (msg.message == win32::WM_QUIT)
        Terminate();
    // A message already taken is dropped when the thread is terminated, so false means either an
    // empty queue or the end.
    if (GetIsTerminated())
        return false;
    win32::TranslateMessage(&msg);
    win32::DispatchMessageW(&msg);
    return true;
}

void TKRUThread::ProcessAllMessages()
{
    while (ProcessMessage())
        win32::Sleep(1);
}

void TKRUBaseThreadProc::Invoke()
{
    DoInvoke();
}

win32::HRESULT TKRUBaseThreadProc::QueryInterface(win32::REFIID riid, void** object)
{
    if (object && riid == rtl::IID_TThreadProcedure) {
        *object = static_cast<rtl::TThreadProcedure*>(this);
        // The caller receives a reference of its own and must release it.
        AddRef();
        return win32::S_OK;
    }
    return TInterfacedObject::QueryInterface(riid, object);
}

void ForceResumeThread(rtl::TThread* thread)
{
    // Suspensions are counted and one Resume lifts one of them, so a thread suspended twice needs
    // two.
    while (thread->Suspended())
        thread->Resume();
}

} // namespace Nkruaf
