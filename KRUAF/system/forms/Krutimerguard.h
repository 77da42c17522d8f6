// Stops a VCL timer for the length of a scope and starts it again after.
#pragma once

namespace vcl {
class TTimer;
}

namespace Nkruaf {

class TKRUTimerGuard {
public:
    // Disables the timer (null is allowed). The interval restored at the end
    // is the given one, or the timer's own for 0.
    TKRUTimerGuard(vcl::TTimer* timer, unsigned interval);
    TKRUTimerGuard(const TKRUTimerGuard&) = delete;
    TKRUTimerGuard& operator=(const TKRUTimerGuard&) = delete;
    // Sets the interval and enables the timer, whether it was enabled before
    // or not.
    ~TKRUTimerGuard();

    void ResetInterval(unsigned interval) { Interval = interval; }
    // Leaves the timer off after the scope.
    void Disable();

private:
    vcl::TTimer* Timer;
    unsigned Interval;
};

} // namespace Nkruaf
