// Pending messages for a long job on the main thread, run at most every
// interval. A job that asks after each step (each recording found, each
// file appended) would otherwise lay out and repaint its window far more
// often than anyone can see; Stop, Esc and a progress display need no more
// than a few pumps a second.
#pragma once

#include "win32/WinTypes.h"

class TPacedPump {
public:
    explicit TPacedPump(win32::ULONGLONG intervalMs) : intervalMs_(intervalMs) {}

    // True for the first ask and once the interval has passed since the
    // last pump.
    bool Due() const;
    // Runs the pending messages now.
    void Run();
    // Runs them when due.
    void Pump()
    {
        if (Due())
            Run();
    }

private:
    win32::ULONGLONG intervalMs_;
    bool pumped_ = false;
    win32::ULONGLONG lastPump_ = 0;
};
