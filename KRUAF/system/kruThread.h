// TKRUThread: a worker that runs closures instead of being derived for each
// job. The work of one pass comes with the constructor; optional closures run
// before and after the run, before and after every pass, and when a pass
// raises. Both delays (before the first pass, between passes) are waits on
// events that Terminate sets, so a waiting thread ends at once.
#pragma once

#include "rtl/Closure.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"
#include "system/Kruatomictype.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

class TKRUThread;

using TKRUThreadProc = rtl::Closure<void(TKRUThread* thread, void* data)>;
using TKRUThreadDataProc = rtl::Closure<void(TKRUThread* thread, void* data, void* syncData)>;
// The exception is null when what was raised is no rtl::Exception.
using TKRUThreadExceptionProc = rtl::Closure<void(TKRUThread* thread, rtl::Exception* exception)>;

class TKRUThread : public rtl::TThread {
public:
    // Not createSuspended: starts at AfterConstruction, which the creator
    // calls once the object is whole (a derived class's constructor has
    // run). createSuspended: Start, Resume or ForceResumeThread start it.
    TKRUThread(bool createSuspended, TKRUThreadProc onExecute, void* data);
    // A thread still running is terminated and waited for first.
    ~TKRUThread() override;

    unsigned GetRepeatDelay() const { return RepeatDelay.Get(); }
    // Allowed at any time; the first value above 0 creates the delay event,
    // which stays.
    void SetRepeatDelay(unsigned ms);
    // Only before the thread starts: EKRUThreadException "Thread is already
    // running" otherwise.
    void SetStartDelay(unsigned ms);

    bool GetIsTerminated() const { return TerminatedFlag.Get(); }
    bool GetIsDone() const { return DoneFlag.Get(); }

    // Ends the delays at once and the loop at its next test; a running pass
    // is not interrupted (long work polls GetIsTerminated). Hides
    // rtl::TThread::Terminate: call it through a TKRUThread.
    void Terminate();

    // Waits for the end while keeping the calling thread's messages (and so
    // the calls workers hand to the main thread) flowing; the messages are
    // pumped after every slice of timeoutMs (0 counts as 1). A WM_QUIT taken
    // meanwhile ends the pumping and is posted again, so the caller's own
    // loop still ends. Returns the thread's return value.
    unsigned YieldingWait(unsigned timeoutMs);

    void SuspendIfNotTerminated();

    // Called on the thread: run proc on the main thread while this thread
    // waits (directly when called on the main thread).
    void SyncFunction(TKRUThreadProc proc);
    void SyncDataFunction(void* syncData, TKRUThreadDataProc proc);

    // Called on the thread: give it a message queue, then take and dispatch
    // messages. A WM_QUIT terminates the thread and is not dispatched.
    win32::BOOL CreateMessageQueue();
    bool ProcessMessage();
    void ProcessAllMessages();

    bool RepeatExecute = false;
    void* Data;
    TKRUThreadProc OnBeforeExecute;
    TKRUThreadProc OnAfterExecute;
    TKRUThreadProc OnExecute;
    TKRUThreadProc OnBeforeWork;
    TKRUThreadProc OnAfterWork;
    // Run on the main thread when a pass raises.
    TKRUThreadExceptionProc OnSyncException;
    // Run on this thread when a pass raises.
    TKRUThreadExceptionProc OnThreadException;

protected:
    void Execute() override;
    void DoExecuteMain();
    void DoExecuteWork();
    void ReportException(rtl::Exception* e);

private:
    void DoSyncReportException(TKRUThread* thread, void* data, void* syncData);
    void waitBetweenPasses();

    unsigned StartDelay = 0;
    TKRUAtomicUInt RepeatDelay{0};
    TKRUAtomicBool TerminatedFlag{false};
    TKRUAtomicBool DoneFlag{false};
    win32::HANDLE StartDelayEvent = nullptr;
    win32::HANDLE RepeatDelayEvent = nullptr;
    win32::HANDLE DoneEvent = nullptr;
};

// Lets a framework object go where the VCL takes an anonymous thread
// procedure (TThread::Synchronize, TThread::Queue): Invoke runs DoInvoke,
// which a derived class supplies. Made with new; its references own it.
class TKRUBaseThreadProc : public rtl::TInterfacedObject, public rtl::TThreadProcedure {
public:
    void Invoke() override;

    // Answers rtl::IID_TThreadProcedure besides what TInterfacedObject does.
    win32::HRESULT QueryInterface(win32::REFIID riid, void** object) override;
    win32::ULONG AddRef() override { return TInterfacedObject::AddRef(); }
    win32::ULONG Release() override { return TInterfacedObject::Release(); }

protected:
    virtual void DoInvoke() = 0;
};

// Starts a thread never started, then resumes it until it is no longer
// suspended.
void ForceResumeThread(rtl::TThread* thread);

} // namespace Nkruaf
