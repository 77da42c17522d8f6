#include "system/Krutimer.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krusystemversion.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "win32/MultimediaTimers.h"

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
    if (TimerId != 0) {
        win32::timeKillEvent(TimerId);
        TimerId = 0;
    }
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

void TKRUHighResTimer::Restart()
{
    SetEnabled(false);
    SetEnabled(true);
}

// ------------------------------------------------------------ TKRUEventTimer

TKRUEventTimer::~TKRUEventTimer() { SetEnabled(false); }

win32::UINT TKRUEventTimer::StartTimer(win32::DWORD flags)
{
    if (!EventHandle)
        throw EKRUException(rtl::LoadResString(E_EventTimerHasNoEventHandle));
    return win32::timeSetEvent(Interval, Resolution, reinterpret_cast<win32::LPTIMECALLBACK>(EventHandle), 0,
                               flags | (PulseEvent ? win32::TIME_CALLBACK_EVENT_PULSE : win32::TIME_CALLBACK_EVENT_SET));
}

// ------------------------------------------------------------ TKRUProcTimer

TKRUProcTimer::~TKRUProcTimer() { SetEnabled(false); }

win32::UINT TKRUProcTimer::StartTimer(win32::DWORD flags)
{
    return win32::timeSetEvent(Interval, Resolution, &TKRUProcTimer::callback, win32::DWORD_PTR(this),
                               flags | win32::TIME_CALLBACK_FUNCTION);
}

void TKRUProcTimer::callback(win32::UINT, win32::UINT, win32::DWORD_PTR user, win32::DWORD_PTR, win32::DWORD_PTR)
{
    auto* timer = reinterpret_cast<TKRUProcTimer*>(user);
    if (timer->OnTimer)
        timer->OnTimer(timer);
}

} // namespace Nkruaf
