// Timers: multimedia timers whose ticks set an event or call a closure on
// the system's timer thread.
#pragma once

#include "rtl/Closure.h"
#include "win32/WinTypes.h"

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

} // namespace Nkruaf
