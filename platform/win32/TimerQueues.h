// Timer queues: timers whose callbacks run on a small pool of threads.
//
// One scheduler thread keeps the deadlines of every queue's timers (absolute,
// on the monotonic clock); due ticks go to the pool, so the ticks of one
// timer overlap when a callback takes longer than the period. A null queue
// handle names the process's default queue.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

using BOOLEAN = BYTE;
using WAITORTIMERCALLBACK = void (*)(LPVOID parameter, BOOLEAN timerOrWaitFired);

constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;
constexpr ULONG WT_EXECUTEONLYONCE = 0x00000008;
constexpr DWORD ERROR_IO_PENDING = 997;

// A new queue, or null with the last error set.
HANDLE CreateTimerQueue();
// A timer whose first tick comes after dueTimeMs, then every periodMs (0, or
// WT_EXECUTEONLYONCE: just once). Each tick calls callback(parameter, TRUE).
// Other flags are taken and treated as WT_EXECUTEDEFAULT.
BOOL CreateTimerQueueTimer(HANDLE* newTimer, HANDLE queue, WAITORTIMERCALLBACK callback, LPVOID parameter,
                           DWORD dueTimeMs, DWORD periodMs, ULONG flags);
// Stops the timer: no tick of it starts afterwards. completionEvent
// INVALID_HANDLE_VALUE waits for its callbacks still running (not for one
// running on the calling thread, which would wait for itself); an event is
// set once they have ended; null waits for nothing and, when a callback is
// still running, returns FALSE with ERROR_IO_PENDING (the timer is deleted
// all the same).
BOOL DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent);
// Deletes every timer of the queue, then the queue, with completionEvent as
// for DeleteTimerQueueTimer (an event is set once all have ended).
BOOL DeleteTimerQueueEx(HANDLE queue, HANDLE completionEvent);

} // namespace win32
