/*
 * Drives three kinds of Windows timer by one scheme: an enable or a changed setting ends the
 * system timer that exists, then creates a new one from the current fields. Multimedia and
 * timer-queue timers give the system an event handle or a raw pointer to the object, which the
 * static callbacks turn back into a closure call. The window timer gets its ticks as WM_TIMER
 * messages in WndProc instead. Because the system holds those raw pointers, a destructor must end
 * the system timer before the object's members go.
 */
#include "system/Krutimer.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krusystemversion.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "system/Kruwindowutils.h"
#include "win32/MultimediaTimers.h"
#include "win32/TimerQueues.h"

namespace Nkruaf {

namespace {

// Synchronous kills came with Windows XP; asked once per process.
bool systemKillsSynchronously()
{
    static const bool xpOrLater = [] {
        TKRUComparisonTest test;
        test << TKRUComparisonItem(cfMajorVersion, coGreaterEqual) << TKRUComparisonItem(cfMinorVersion, coGreaterEqual)
             << TKRUComparisonItem(cfServicePackMajor, coGreaterEqual)
             << TKRUComparisonItem(cfServicePackMinor, coGreaterEqual);
        return NTOperatingSystemCompare(TKRUOSProfile(osWinXP), test);
    }();
    return xpOrLater;
}

} // namespace

// ------------------------------------------------------------ TKRUHighResTimer

// The subclasses stop the timer first, while a running tick can still use
// their members.
TKRUHighResTimer::~TKRUHighResTimer() { SetEnabled(false); }

void TKRUHighResTimer::SetInterval(unsigned ms)
{
    if (ms != 0)
        Interval = ms;
}

void TKRUHighResTimer::SetEnabled(bool enable)
{
    // Enabling a timer that already runs passes through this kill too, so no second system timer
    // goes on ticking under a lost id. TimerId is cleared before the start below, so a failed
    // start leaves GetEnabled false.
    if (TimerId != 0) {
        win32::timeKillEvent(TimerId);
        TimerId = 0;
    }
    // Returning here also keeps the destructors away from StartTimer, which is pure virtual once
    // the base destructor runs.
    if (!enable)
        return;
    win32::DWORD flags = Periodic ? win32::TIME_PERIODIC : win32::TIME_ONESHOT;
    if (KillSynchronous && systemKillsSynchronously())
        flags |= win32::TIME_KILL_SYNCHRONOUS;
    const win32::UINT id = StartTimer(flags);
    if (id == 0)
        throw EKRUException(rtl::LoadResString(E_HighResTimerCreateFailed));
    TimerId = id;
}

// Starts a stopped timer as well. Interval, Resolution and the flags are read only at a start, so
// this is how changes reach a running timer.
void TKRUHighResTimer::Restart()
{
    SetEnabled(false);
    SetEnabled(true);
}

// ------------------------------------------------------------ TKRUEventTimer

TKRUEventTimer::~TKRUEventTimer() { SetEnabled(false); }

win32::UINT TKRUEventTimer::StartTimer(win32::DWORD flags)
{
    // SetEnabled has already killed the previous timer by now, so this exception leaves the timer
    // stopped.
    if (!EventHandle)
        throw EKRUException(rtl::LoadResString(E_EventTimerHasNoEventHandle));
    return win32::timeSetEvent(Interval, Resolution, reinterpret_cast<win32::LPTIMECALLBACK>(EventHandle), 0,
                               flags | (PulseEvent ? win32::TIME_CALLBACK_EVENT_PULSE : win32::TIME_CALLBACK_EVENT_SET));
}

// ------------------------------------------------------------ TKRUProcTimer

TKRUProcTimer::~TKRUProcTimer() { SetEnabled(false); }

win32::UINT TKRUProcTimer::StartTimer(win32::DWORD flags)
{
    // The object's address travels as the user value and comes back in callback, so the object
    // must stay at that address while the timer runs.
    return win32::timeSetEvent(Interval, Resolution, &TKRUProcTimer::callback, win32::DWORD_PTR(this),
                               flags | win32::TIME_CALLBACK_FUNCTION);
}

void TKRUProcTimer::callback(win32::UINT, win32::UINT, win32::DWORD_PTR user, win32::DWORD_PTR, win32::DWORD_PTR)
{
    auto* timer = reinterpret_cast<TKRUProcTimer*>(user);
    if (timer->OnTimer)
        timer->OnTimer(timer);
}

// ------------------------------------------------------------ TKRUTimerQueue

TKRUTimerQueue::~TKRUTimerQueue() { DeleteTimerQueue(); }

win32::HANDLE TKRUTimerQueue::CreateTimerQueue()
{
    // Creating over an existing handle would lose the only reference to the old queue.
    if (Handle)
        throw EKRUException(rtl::LoadResString(E_TimerQueueAlreadyExists));
    Handle = win32::CreateTimerQueue();
    return Handle;
}

win32::HANDLE TKRUTimerQueue::GetHandle()
{
    if (!Handle && CreateOnDemand)
        CreateTimerQueue();
    if (!Handle)
        throw EKRUException(rtl::LoadResString(E_TimerQueueCannotBeCreated));
    return Handle;
}

bool TKRUTimerQueue::DeleteTimerQueue()
{
    // The timers go before the queue, since each one's destructor still needs the queue's handle
    // to stop itself. Meanwhile Deleting turns RemoveTimer into a no-op, so those destructors do
    // not alter the list that Clear is working through.
    Deleting = true;
    try {
        Timers.Clear();
    } catch (...) {
        Deleting = false;
        throw;
    }
    Deleting = false;
    if (!Handle)
        return true;
    const bool deleted = win32::DeleteTimerQueueEx(Handle, win32::INVALID_HANDLE_VALUE);
    // Forgotten even when the system reports failure, so a later GetHandle may make a new queue.
    Handle = nullptr;
    return deleted;
}

TKRUTimerQueueTimer* TKRUTimerQueue::CreateTimer()
{
    auto* timer = new TKRUTimerQueueTimer(this);
    Timers.Add(timer);
    return timer;
}

void TKRUTimerQueue::RemoveTimer(TKRUTimerQueueTimer* timer)
{
    if (!Deleting)
        Timers.Remove(timer);
}

// ------------------------------------------------------------ TKRUTimerQueueTimer

TKRUTimerQueueTimer::TKRUTimerQueueTimer(TKRUTimerQueue* queue) : Queue(queue) {}

TKRUTimerQueueTimer::~TKRUTimerQueueTimer()
{
    SetEnabled(false);
    if (Queue)
        Queue->RemoveTimer(this);
}

win32::HANDLE TKRUTimerQueueTimer::GetTimerQueueHandle()
{
    // Checked first so that a queue without a handle and with CreateOnDemand off falls back to the
    // default queue instead of raising in GetHandle.
    if (Queue && (Queue->GetQueueIsAvailable() || Queue->CreateOnDemand))
        return Queue->GetHandle();
    return nullptr;
}

void TKRUTimerQueueTimer::SetEnabled(bool enable)
{
    if (Handle) {
        // Waits for running ticks, never for the calling one: a freed timer
        // must not be called.
        win32::DeleteTimerQueueTimer(GetTimerQueueHandle(), Handle, win32::INVALID_HANDLE_VALUE);
        Handle = nullptr;
    }
    // DueTime and Period are read here only; changing them on a running timer has no effect until
    // it is enabled again.
    if (enable)
        win32::CreateTimerQueueTimer(&Handle, GetTimerQueueHandle(), &TKRUTimerQueueTimer::callback, this, DueTime,
                                     Period, win32::WT_EXECUTEDEFAULT);
}

void TKRUTimerQueueTimer::callback(void* parameter, win32::BYTE)
{
    auto* timer = static_cast<TKRUTimerQueueTimer*>(parameter);
    if (timer->OnTimer)
        timer->OnTimer(timer);
}

// ------------------------------------------------------------ TKRUThreadSafeTimer

namespace {
// Timer ids are scoped to their window, and each object has a window of its own, so one constant
// serves them all.
constexpr win32::UINT_PTR cTimerId = 1;
}

TKRUThreadSafeTimer::TKRUThreadSafeTimer(int interval) : Interval(interval) {}

TKRUThreadSafeTimer::~TKRUThreadSafeTimer()
{
    Enabled = false;
    UpdateTimer();
    if (WindowHandle)
        KRUDeallocateHWND(WindowHandle);
}

void TKRUThreadSafeTimer::SetEnabled(bool enable)
{
    if (enable == Enabled)
        return;
    Enabled = enable;
    if (Enabled && !WindowHandle)
        WindowHandle = KRUAllocateHWND(rtl::MakeClosure<&TKRUThreadSafeTimer::WndProc>(this));
    UpdateTimer();
}

void TKRUThreadSafeTimer::SetInterval(int interval)
{
    if (interval == Interval)
        return;
    Interval = interval;
    UpdateTimer();
}

void TKRUThreadSafeTimer::SetOnTimer(TKRUThreadSafeTimerEvent onTimer)
{
    if (onTimer == OnTimer)
        return;
    OnTimer = onTimer;
    UpdateTimer();
}

// Brings the system timer in line with Enabled, Interval and OnTimer. Without a window the timer
// was never enabled and there is nothing to do. With an interval of 0 or no closure it stays
// stopped although GetEnabled still says true.
void TKRUThreadSafeTimer::UpdateTimer()
{
    if (!WindowHandle)
        return;
    if (TimerId != 0)
        win32::KillTimer(WindowHandle, cTimerId);
    TimerId = 0;
    if (Interval >= 1 && Enabled && OnTimer) {
        TimerId = win32::SetTimer(WindowHandle, cTimerId, win32::UINT(Interval), nullptr);
        if (TimerId == 0)
            throw EKRUWin32Exception();
    }
}

void TKRUThreadSafeTimer::WndProc(rtl::TMessage& message)
{
    if (message.Msg != win32::WM_TIMER) {
        message.Result = win32::DefWindowProcW(WindowHandle, message.Msg, message.WParam, message.LParam);
        return;
    }
    // SetEnabled(false) kills the system timer; Enabled is then put back by hand so that the
    // closure sees an enabled timer and its own SetEnabled(false) is not dropped as no change.
    // With an interval of 1000 and a tick of 300 ms, the next tick is due about 1300 ms after this
    // one began.
    if (DisableWhileRunning) {
        SetEnabled(false);
        Enabled = true;
    }
    // Re-armed afterwards, also when the tick raised, unless it turned the
    // timer off or destroyed it.
    const TKRUDestroyedFlag::TWatch watch(DestroyedFlag);
    // The watch is asked first, because after a tick that destroyed the timer even reading Enabled
    // would touch freed memory. Clearing Enabled gets SetEnabled(true) past its early return.
    auto rearm = [this, &watch] {
        if (!watch.GetDestroyed() && Enabled) {
            Enabled = false;
            SetEnabled(true);
        }
    };
    try {
        DoOnTimer();
    } catch (...) {
        rearm();
        throw;
    }
    rearm();
}

void TKRUThreadSafeTimer::DoOnTimer()
{
    if (OnTimer)
        OnTimer(this);
}

} // namespace Nkruaf
