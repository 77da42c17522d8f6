// Elapsed milliseconds by the 32-bit system tick count, across its wrap.
#pragma once

#include "win32/WinTypes.h"

namespace Nkruaf {

class TKRUTickCountTracker {
public:
    TKRUTickCountTracker() = default;
    explicit TKRUTickCountTracker(win32::DWORD startTick) : Started(true), StartTick(startTick) {}
    TKRUTickCountTracker(const TKRUTickCountTracker&) = default;
    TKRUTickCountTracker& operator=(TKRUTickCountTracker other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUTickCountTracker& other);

    // Starts again at the current tick count, or at tick.
    void Reset();
    void Reset(win32::DWORD tick);
    // The current tick count minus the start in unsigned 32-bit arithmetic,
    // so the result keeps rising across the wrap (about 49.7 days); whether
    // a start was set is not asked.
    win32::DWORD GetElapsedTick() const;
    bool GetStarted() const { return Started; }
    win32::DWORD GetStartTick() const { return StartTick; }

private:
    bool Started = false;
    win32::DWORD StartTick = 0;
};

} // namespace Nkruaf
