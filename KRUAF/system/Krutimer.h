// Timers: multimedia timers whose ticks set an event or call a closure on
// the system's timer thread; timer-queue timers whose closures run on a pool
// thread; and a window timer that needs no form.
#pragma once

#include "foundation/kruGenericOwnedList.h"
#include "foundation/kruOwnershipPolicies.h"
#include "rtl/Closure.h"
#include "rtl/Messages.h"
#include "system/Krudestroyedflag.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

namespace Nkruaf {

// Holds the settings and the running timer's id; a subclass decides what a
// tick does.
class TKRUHighResTimer {
public:
    TKRUHighResTimer() = default;
    TKRUHighResTimer(const TKRUHighResTimer&) = delete;
    TKRUHighResTimer& operator=(const TKRUHighResTimer&) = delete;
    // Stops the timer: with KillSynchronous no tick is running afterwards.
    virtual ~TKRUHighResTimer();

    unsigned GetInterval() const { return Interval; }
    // 0 is ignored. A running timer keeps its interval until Restart.
    void SetInterval(unsigned ms);
    // True from a successful start until SetEnabled(false), also after the
    // only tick of a one-shot timer.
    bool GetEnabled() const { return TimerId != 0; }
    // Stops a running timer, then starts it when enable: EKRUException
    // "Failed to create high resolution timer" when the system refuses.
    void SetEnabled(bool enable);
    void Restart();

    unsigned Resolution = 0;
    bool Periodic = true;
    bool KillSynchronous = true;

protected:
    // Starts the system timer with the flags; its id, 0 on failure.
    virtual win32::UINT StartTimer(win32::DWORD flags) = 0;

    unsigned Interval = 1000;

private:
    win32::UINT TimerId = 0;
};

// Sets, or pulses, an event on every tick; the event is not owned.
class TKRUEventTimer : public TKRUHighResTimer {
public:
    ~TKRUEventTimer() override;
    void SetEventHandle(win32::HANDLE handle) { EventHandle = handle; }

    bool PulseEvent = true;

protected:
    // EKRUException "Event timer has no event handle" without one.
    win32::UINT StartTimer(win32::DWORD flags) override;

private:
    win32::HANDLE EventHandle = nullptr;
};

class TKRUProcTimer;
using TKRUProcTimerEvent = rtl::Closure<void(TKRUProcTimer* sender)>;

// Calls OnTimer on the system's timer thread, never on the thread that
// enabled it: the closure must not touch VCL objects.
class TKRUProcTimer : public TKRUHighResTimer {
public:
    ~TKRUProcTimer() override;

    TKRUProcTimerEvent OnTimer;

protected:
    win32::UINT StartTimer(win32::DWORD flags) override;

private:
    static void callback(win32::UINT id, win32::UINT msg, win32::DWORD_PTR user, win32::DWORD_PTR, win32::DWORD_PTR);
};

class TKRUTimerQueueTimer;
using TKRUTimerQueueTimerEvent = rtl::Closure<void(TKRUTimerQueueTimer* sender)>;

// A system timer queue that owns the timers made through it.
class TKRUTimerQueue {
public:
    TKRUTimerQueue() = default;
    TKRUTimerQueue(const TKRUTimerQueue&) = delete;
    TKRUTimerQueue& operator=(const TKRUTimerQueue&) = delete;
    // Deletes the timers and the queue, waiting for running callbacks.
    ~TKRUTimerQueue();

    bool GetQueueIsAvailable() const { return Handle != nullptr; }
    // EKRUException "Timer Queue already exists" when there is one; else the
    // new queue, null when the system made none.
    win32::HANDLE CreateTimerQueue();
    // The queue, made on demand when CreateOnDemand; EKRUException "Timer
    // Queue could not be created" when there is none.
    win32::HANDLE GetHandle();
    // Deletes every timer still in the list, then the queue once all its
    // callbacks have ended; whether the system deleted it (true without one).
    bool DeleteTimerQueue();

    // A new timer of this queue, owned by it.
    TKRUTimerQueueTimer* CreateTimer();
    // Called by a timer's destructor: forgets it without deleting it.
    void RemoveTimer(TKRUTimerQueueTimer* timer);

    bool CreateOnDemand = true;

private:
    win32::HANDLE Handle = nullptr;
    Nkrugenerics::TKRUGenericOwnedList<TKRUTimerQueueTimer*, TKRUOwnObjectsPolicy> Timers;
    bool Deleting = false;
};

// Calls OnTimer on a pool thread after DueTime, then every Period (0: once).
// Ticks overlap when one takes longer than the period.
class TKRUTimerQueueTimer {
public:
    // A null queue means the system's default queue.
    explicit TKRUTimerQueueTimer(TKRUTimerQueue* queue);
    TKRUTimerQueueTimer(const TKRUTimerQueueTimer&) = delete;
    TKRUTimerQueueTimer& operator=(const TKRUTimerQueueTimer&) = delete;
    // Stops the timer and leaves its queue's list.
    ~TKRUTimerQueueTimer();

    // The bound queue's handle when it exists or may be made; else null,
    // the default queue.
    win32::HANDLE GetTimerQueueHandle();
    bool GetEnabled() const { return Handle != nullptr; }
    // Stops a running timer, waiting for its ticks still running (not for
    // the one calling, when called from a tick), then starts it when enable.
    void SetEnabled(bool enable);

    unsigned DueTime = 1000;
    unsigned Period = 1000;
    TKRUTimerQueueTimerEvent OnTimer;

private:
    static void callback(void* parameter, win32::BYTE timerOrWaitFired);

    win32::HANDLE Handle = nullptr;
    TKRUTimerQueue* Queue;
};

class TKRUThreadSafeTimer;
using TKRUThreadSafeTimerEvent = rtl::Closure<void(TKRUThreadSafeTimer* sender)>;

// A window timer on a hidden window of its own, made on the thread that
// first enables it: OnTimer runs there, while that thread pumps messages.
// It ticks while enabled, with an interval of 1 or more and a closure. A
// tick may destroy its timer.
class TKRUThreadSafeTimer {
public:
    explicit TKRUThreadSafeTimer(int interval);
    TKRUThreadSafeTimer(const TKRUThreadSafeTimer&) = delete;
    TKRUThreadSafeTimer& operator=(const TKRUThreadSafeTimer&) = delete;
    virtual ~TKRUThreadSafeTimer();

    bool GetEnabled() const { return Enabled; }
    int GetInterval() const { return Interval; }
    TKRUThreadSafeTimerEvent GetOnTimer() const { return OnTimer; }
    // Each re-arms the timer when the value changes. EKRUWin32Exception
    // when the system refuses the timer.
    void SetEnabled(bool enable);
    void SetInterval(int interval);
    void SetOnTimer(TKRUThreadSafeTimerEvent onTimer);

    // Stop the timer while a tick runs, so ticks never pile up; the next
    // one comes a full interval after the tick ended.
    bool DisableWhileRunning = true;

protected:
    virtual void DoOnTimer();

private:
    void UpdateTimer();
    void WndProc(rtl::TMessage& message);

    bool Enabled = false;
    int Interval;
    win32::HWND WindowHandle = nullptr;
    win32::UINT_PTR TimerId = 0;
    TKRUThreadSafeTimerEvent OnTimer;
    TKRUDestroyedFlag DestroyedFlag;
};

} // namespace Nkruaf
