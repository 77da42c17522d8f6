/*
 * Checks that a guard switches a timer off for a scope and decides on leaving it how the timer
 * goes on. Each row of the table runs with a fresh timer of 250 ms, and the timer is read only
 * after the inner block, because the guard's destructor does the restoring.
 */
#include "system/forms/Krutimerguard.h"

#include "vcl/ExtCtrls.h"

#include <gtest/gtest.h>

using namespace Nkruaf;

TEST(KRUTimerGuard, RestoresTheTimerAfterTheScope)
{
    struct Case {
        const char* what;
        bool enabledBefore;
        unsigned guardInterval;
        unsigned resetInterval; // 0: no ResetInterval
        bool disable;
        bool enabledAfter;
        unsigned intervalAfter;
    } cases[] = {
        {"its own interval", true, 0, 0, false, true, 250},
        {"ResetInterval wins", true, 0, 500, false, true, 500},
        {"the guard's interval", true, 700, 0, false, true, 700},
        {"a disabled timer is enabled afterwards", false, 0, 0, false, true, 250},
        {"Disable leaves it off", true, 0, 500, true, false, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vcl::TTimer timer(nullptr);
        timer.SetInterval(250);
        timer.SetEnabled(c.enabledBefore);
        {
            TKRUTimerGuard guard(&timer, c.guardInterval);
            EXPECT_FALSE(timer.Enabled());
            // An interval set here takes effect at the end of the scope: 250 before and 500 here
            // give 500 afterwards.
            if (c.resetInterval)
                guard.ResetInterval(c.resetInterval);
            // Disable cancels the whole restore, including an earlier ResetInterval: the last row
            // sets 500 and still ends switched off at 250.
            if (c.disable)
                guard.Disable();
        }
        EXPECT_EQ(timer.Enabled(), c.enabledAfter);
        EXPECT_EQ(timer.Interval(), c.intervalAfter);
    }
}

TEST(KRUTimerGuard, NullTimerIsAllowed)
{
    TKRUTimerGuard guard(nullptr, 0);
    guard.ResetInterval(10);
    guard.Disable();
}
