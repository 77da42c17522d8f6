// Threads of the runtime and the hand-over of calls to the main thread.
//
// A worker hands a call to the main thread with TThread::Synchronize (the
// worker waits until it has run) or TThread::Queue (it does not wait). The
// calls wait in one queue that the main thread empties with CheckSynchronize.
// It is woken through a TMainThreadDispatcher; the one in place from the
// start goes through the main thread's message queue, so the calls also run
// whenever the main thread takes its messages (GetMessageW, PeekMessageW).
// The main thread's own CheckSynchronize and TThread::WaitFor run them too.
#pragma once

#include "rtl/Closure.h"
#include "rtl/Interfaces.h"
#include "rtl/Object.h"
#include "rtl/SysUtils.h"
#include "win32/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace rtl {

using TThreadID = win32::DWORD;
using TThreadMethod = std::function<void()>;

// The system's id of the thread that started the program.
extern const TThreadID MainThreadID;

// What the main loop offers to learn that calls wait for it.
class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher() = default;
    // Called on the thread that queued a call; the main loop answers by
    // calling CheckSynchronize on the main thread.
    virtual void WakeMainThread() = 0;
};

// Replaces the dispatcher (null: none); returns the one before.
TMainThreadDispatcher* SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);

// Runs the calls that wait for the main thread, in the order they came.
// When none waits, waits up to Timeout milliseconds for one. Returns true
// when a call ran. Only the main thread may call it (EThread otherwise).
bool CheckSynchronize(int Timeout = 0);

class TThread;

inline constexpr IID IID_TThreadProcedure = {0x7da2d5e8, 0xd569, 0x4636, {0xa7, 0x84, 0x78, 0x89, 0x45, 0x54, 0x48, 0x77}};

// A procedure object for the main thread, where the VCL takes an anonymous
// procedure. Synchronize and Queue hold a reference until it has run (or
// was dropped), so the caller may release its own at once.
class TThreadProcedure : public IInterface {
public:
    virtual void Invoke() = 0;

protected:
    ~TThreadProcedure() = default;
};

// Raised for a thread used against its rules.
class EThread : public Exception {
public:
    using Exception::Exception;
};

// A thread running Execute. The system thread exists from construction;
// Execute begins at Start (or AfterConstruction for a thread not created
// suspended: C++ has no hook after the most derived constructor, so the
// creator calls it). Order of events: Execute on the thread (skipped when
// terminated before it began), DoTerminate, which runs OnTerminate on the
// main thread, then Finished, then the object frees itself when
// FreeOnTerminate is set.
//
// Destroying a running thread terminates it and waits for it; a derived class
// whose Execute uses its own members calls Terminate and WaitFor in its own
// destructor, since those members are gone by the time this one runs.
class TThread : public TObject {
    RTL_CLASS(TThread, TObject)
public:
    explicit TThread(bool CreateSuspended);
    virtual ~TThread();

    // Starts a thread that was not created suspended.
    virtual void AfterConstruction();
    // Starts a suspended thread; EThread when it was started before.
    void Start();
    // Asks Execute to end; Execute polls Terminated.
    void Terminate();
    // Stops the calling thread, which must be this one, until Resume: POSIX
    // cannot stop another thread safely, so from any other thread it raises
    // EThread.
    void Suspend();
    // Starts a thread that was never started, or lets a thread that
    // suspended itself go on.
    void Resume();
    // Waits until the thread has finished and returns its ReturnValue. On the
    // main thread it keeps running the calls that workers hand over meanwhile.
    int WaitFor();

    bool FreeOnTerminate() const { return freeOnTerminate_; }
    void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
    // Not started yet, or stopped in Suspend.
    bool Suspended() const { return !started_ || suspended_; }
    bool Started() const { return started_; }
    bool Finished() const { return finished_; }
    TThreadID ThreadID() const { return threadId_; }
    // What escaped Execute, if anything.
    std::exception_ptr FatalException() const { return fatalException_; }

    // Called on the main thread when Execute has ended; the sender is the thread.
    TNotifyEvent OnTerminate;

    // Runs method on the main thread and waits until it has; an exception
    // it raised is raised again here. On the main thread it runs at once.
    static void Synchronize(TThread* thread, const TThreadMethod& method);
    static void Synchronize(TThread* thread, TThreadProcedure* procedure);
    // Hands method to the main thread without waiting. On the main thread it
    // runs at once.
    static void Queue(TThread* thread, const TThreadMethod& method);
    static void Queue(TThread* thread, TThreadProcedure* procedure);
    // Drops the queued calls of thread that have not run yet.
    static void RemoveQueuedEvents(TThread* thread);

protected:
    virtual void Execute() = 0;
    // Runs on the thread after Execute; calls OnTerminate through Synchronize.
    virtual void DoTerminate();

    bool Terminated() const { return terminated_; }
    int ReturnValue() const { return returnValue_; }
    void SetReturnValue(int value) { returnValue_ = value; }
    void Synchronize(const TThreadMethod& method) { Synchronize(this, method); }
    void Synchronize(TThreadProcedure* procedure) { Synchronize(this, procedure); }
    void Queue(const TThreadMethod& method) { Queue(this, method); }
    void Queue(TThreadProcedure* procedure) { Queue(this, procedure); }

private:
    enum class Gate { Closed, Open, Cancelled };
    void Run();

    std::thread thread_;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    Gate gate_ = Gate::Closed;
    bool createSuspended_;
    std::atomic<TThreadID> threadId_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> suspended_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> freeOnTerminate_{false};
    std::atomic<int> returnValue_{0};
    std::exception_ptr fatalException_;
};

} // namespace rtl
