// Multimedia timers: one-shot or periodic callbacks on the process's one
// timer thread.
//
// Deadlines are absolute on the monotonic clock, so a periodic timer does
// not drift with the time its callbacks take; one that falls a whole period
// behind skips the ticks it missed. The resolution is accepted and ignored.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
// What a tick does: call the function (with the user value), or set or pulse
// the event whose handle is passed in place of the function.
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;
constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;
// timeKillEvent waits for a callback of the timer that is running, unless
// it is called from that callback.
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

// The smallest and largest delay timeSetEvent takes, in ms.
constexpr UINT TIMER_DELAY_MIN = 1;
constexpr UINT TIMER_DELAY_MAX = 1000000;

// Starts a timer whose first tick comes after delayMs; its id, or 0 for a
// delay out of range, a null callback or unknown flags.
MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops the timer: no tick of it starts afterwards. MMSYSERR_INVALPARAM for
// an id that names no timer (a one-shot timer is gone once it has ticked).
MMRESULT timeKillEvent(UINT timerId);

} // namespace win32
