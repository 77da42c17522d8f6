// Runs the calling thread's messages (window timers, hidden windows) for a
// while, as a message loop would.
#pragma once

#include "win32/WinUser.h"

#include <chrono>
#include <thread>

namespace systemtests {

inline void PumpMessagesFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        win32::MSG msg;
        while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE))
            win32::DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace systemtests
