/*
 * Sends trace lines to the debug output. The conditional AnsiOutputDebug overloads and TKRUTAT end
 * in the plain overload, which joins the prefixes and the text. TKRUTAT starts its stopwatch in
 * the constructor and decides in the destructor whether the elapsed time deserves a line.
 */
#include "system/Krudebug.h"

#include "foundation/Krustrutils.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"
#include "win32/ThreadIds.h"

namespace Nkruaf {

std::atomic<bool> DebugShowTimestamp{false};
std::atomic<bool> DebugShowProcessID{false};
std::atomic<bool> DebugShowThreadID{true};

namespace {

rtl::UnicodeString Prefix(const char16_t* format, const rtl::UnicodeString& value)
{
    return FormatStringEx(format, &value, 1);
}

} // namespace

void AnsiOutputDebug(const rtl::UnicodeString& text)
{
    // Joined first and written by one call, so output from other threads cannot come between the
    // prefixes and the text.
    rtl::UnicodeString line;
    if (DebugShowTimestamp)
        line += Prefix(u"<_1>\t", rtl::DateTimeToStr(rtl::Now()));
    if (DebugShowProcessID)
        line += Prefix(u"[<_1>]\t", rtl::IntToStr(int64_t(win32::GetCurrentProcessId())));
    if (DebugShowThreadID)
        line += Prefix(u"(<_1>)\t", rtl::IntToStr(int64_t(win32::GetCurrentThreadId())));
    line += text;
    win32::OutputDebugStringW(line.c_str());
}

// The caller has built text even when condition is false, so a costly one is better tested for at
// the call.
void AnsiOutputDebug(bool condition, const rtl::UnicodeString& text)
{
    if (condition)
        AnsiOutputDebug(text);
}

void AnsiOutputDebug(bool condition, const rtl::UnicodeString& textIfTrue, const rtl::UnicodeString& textIfFalse)
{
    AnsiOutputDebug(condition ? textIfTrue : textIfFalse);
}

TKRUTAT::TKRUTAT(const rtl::UnicodeString& name, unsigned long thresholdMs, bool inclusiveThreshold,
                 bool reportElapsed, bool traceInOut)
    : Name(name),
      InclusiveThreshold(inclusiveThreshold),
      ThresholdMs(static_cast<unsigned>(thresholdMs)),
      ReportElapsed(reportElapsed),
      TraceInOut(traceInOut)
{
    StopWatch.Start();
    if (TraceInOut)
        AnsiOutputDebug(u"<<<<< In: " + Name);
}

TKRUTAT::~TKRUTAT()
{
    const double elapsed = StopWatch.Stop();
    // With a threshold of 100, an elapsed time of exactly 100 is written only when the threshold
    // is inclusive.
    if (ReportElapsed && (InclusiveThreshold ? elapsed >= ThresholdMs : elapsed > ThresholdMs))
        AnsiOutputDebug(Name + u" TAT = " + rtl::FloatToStrF(elapsed, rtl::ffGeneral, 15, 4) + u" ms");
    if (TraceInOut)
        AnsiOutputDebug(u">>>>> Out: " + Name);
}

} // namespace Nkruaf
