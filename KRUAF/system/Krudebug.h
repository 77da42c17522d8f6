// Trace output to the debug channel (OutputDebugStringW), a scoped timing
// trace and a scoped check that reports a block left without being marked
// done.
#pragma once

#include "rtl/UString.h"
#include "system/Kruvclutils.h"

#include <atomic>

namespace Nkruaf {

// What goes in front of every text, in this order, each followed by a tab:
// the date and time, the process id in brackets, the thread id in
// parentheses. Read at every call; set from any thread.
extern std::atomic<bool> DebugShowTimestamp; // false at first
extern std::atomic<bool> DebugShowProcessID; // false at first
extern std::atomic<bool> DebugShowThreadID;  // true at first

// Writes the prefixes and the text (as UTF-16, whatever the name says).
void AnsiOutputDebug(const rtl::UnicodeString& text);
void AnsiOutputDebug(bool condition, const rtl::UnicodeString& text);
void AnsiOutputDebug(bool condition, const rtl::UnicodeString& textIfTrue, const rtl::UnicodeString& textIfFalse);

// Times its scope: at the end writes "<name> TAT = <ms> ms" when the time
// reaches the threshold (inclusiveThreshold: elapsed >= threshold, else
// elapsed > threshold); traceInOut writes "<<<<< In: " and ">>>>> Out: "
// lines around it.
class TKRUTAT {
public:
    TKRUTAT(const rtl::UnicodeString& name, unsigned long thresholdMs, bool inclusiveThreshold, bool reportElapsed,
            bool traceInOut);
    TKRUTAT(const TKRUTAT&) = delete;
    TKRUTAT& operator=(const TKRUTAT&) = delete;
    ~TKRUTAT();

private:
    rtl::UnicodeString Name;
    bool InclusiveThreshold;
    unsigned ThresholdMs;
    bool ReportElapsed;
    bool TraceInOut;
    TKRUStopWatch StopWatch;
};

// Writes its name at the end of the scope unless IsDone ran, so a block left
// early (by an exception, say) shows in the trace.
class TKRUScopedDebugCheck {
public:
    explicit TKRUScopedDebugCheck(const rtl::UnicodeString& name) : Name(name) {}
    TKRUScopedDebugCheck(const TKRUScopedDebugCheck&) = delete;
    TKRUScopedDebugCheck& operator=(const TKRUScopedDebugCheck&) = delete;
    ~TKRUScopedDebugCheck() { AnsiOutputDebug(!Done, Name); }

    void IsDone() { Done = true; }

private:
    rtl::UnicodeString Name;
    bool Done = false;
};

} // namespace Nkruaf
