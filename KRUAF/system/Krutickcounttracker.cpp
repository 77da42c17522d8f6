/*
 * Measures elapsed time as the distance between a stored start tick and the current one.
 */
#include "system/Krutickcounttracker.h"

#include "win32/Time.h"

#include <utility>

namespace Nkruaf {

void TKRUTickCountTracker::Swap(TKRUTickCountTracker& other)
{
    std::swap(Started, other.Started);
    std::swap(StartTick, other.StartTick);
}

void TKRUTickCountTracker::Reset() { Reset(win32::GetTickCount()); }

void TKRUTickCountTracker::Reset(win32::DWORD tick)
{
    StartTick = tick;
    Started = true;
}

win32::DWORD TKRUTickCountTracker::GetElapsedTick() const
{
    // With start 0xFFFFFFF0 and current tick 0x10, the subtraction wraps to 0x20, which is 32
    // milliseconds.
    return win32::GetTickCount() - StartTick;
}

} // namespace Nkruaf
