/*
 * Turns a timer off on construction and on again, with the chosen interval, on destruction, unless
 * Disable dropped the timer in between.
 */
#include "system/forms/Krutimerguard.h"

#include "vcl/ExtCtrls.h"

namespace Nkruaf {

TKRUTimerGuard::TKRUTimerGuard(vcl::TTimer* timer, unsigned interval) : Timer(timer), Interval(interval)
{
    if (!Timer)
        return;
    Timer->SetEnabled(false);
    if (Interval == 0)
        Interval = Timer->Interval();
}

TKRUTimerGuard::~TKRUTimerGuard()
{
    if (Timer) {
        Timer->SetInterval(Interval);
        Timer->SetEnabled(true);
    }
}

void TKRUTimerGuard::Disable()
{
    if (Timer) {
        Timer->SetEnabled(false);
        // With no timer left, the destructor does nothing.
        Timer = nullptr;
    }
}

} // namespace Nkruaf
