// "Now" held at a chosen moment for one scope.
#pragma once

#include "rtl/DateTime.h"

namespace testsupport {

// Sets the clock behind rtl::Now, Date and Time to a fixed moment, which the
// test may move; the system's clock comes back when the scope ends.
class FixedClock {
public:
    explicit FixedClock(rtl::TDateTime now) : now_(now)
    {
        rtl::SetDateTimeClock([this] { return now_; });
    }
    ~FixedClock() { rtl::SetDateTimeClock({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void Set(rtl::TDateTime now) { now_ = now; }
    rtl::TDateTime Now() const { return now_; }

private:
    rtl::TDateTime now_;
};

} // namespace testsupport
