/*
 * Drives the debug output functions and two scope objects, and compares the exact lines that reach
 * the sink. The fixture swaps in a sink that appends to lines, and debug output lands there until
 * TearDown. The prefix switches are globals, so a test sets those it needs and TearDown puts fixed
 * values back. FakeTicks and FixedClock stand in for real time, which makes elapsed milliseconds
 * and time stamps predictable.
 */
#include "system/Krudebug.h"

#include "FakeTicks.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "testsupport/FixedClock.h"
#include "win32/DebugOutput.h"
#include "win32/ThreadIds.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

// Catches the debug output and puts the switches back.
class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this, so it has to be taken out again before the fixture is destroyed;
        // the returned one is kept for that.
        previous = win32::SetDebugOutputSink([this](std::u16string_view text) { lines.emplace_back(text); });
    }
    void TearDown() override
    {
        win32::SetDebugOutputSink(previous);
        DebugShowTimestamp = false;
        DebugShowProcessID = false;
        DebugShowThreadID = true;
    }
    static std::u16string Id(win32::DWORD id) { return rtl::IntToStr(int64_t(id)).c_str(); }

    win32::DebugOutputSink previous;
    std::vector<std::u16string> lines;
};

} // namespace

TEST_F(DebugOutput, PrefixesStandInTheirOrder)
{
    testsupport::FixedClock clock(rtl::EncodeDate(2026, 12, 17) + rtl::EncodeTime(1, 2, 3, 0));
    const std::u16string thread = u"(" + Id(win32::GetCurrentThreadId()) + u")\t";
    const std::u16string process = u"[" + Id(win32::GetCurrentProcessId()) + u"]\t";
    // The time goes first, then the process id, then the thread id, each followed by a tab.
    const std::u16string time = rtl::DateTimeToStr(clock.Now()).c_str() + std::u16string(u"\t");
    struct Case {
        bool timestamp, processId, threadId;
        std::u16string expected;
    };
    const Case cases[] = {
        {false, false, true, thread + u"text"},
        {false, false, false, u"text"},
        {true, true, true, time + process + thread + u"text"},
        {true, false, false, time + u"text"},
        {false, true, false, process + u"text"},
    };
    for (const Case& c : cases) {
        DebugShowTimestamp = c.timestamp;
        DebugShowProcessID = c.processId;
        DebugShowThreadID = c.threadId;
        lines.clear();
        AnsiOutputDebug(u"text");
        EXPECT_EQ(lines, std::vector<std::u16string>{c.expected});
    }

    // The last case left only the process id switched on, so turning it off gives lines without a
    // prefix.
    DebugShowProcessID = false;
    lines.clear();
    AnsiOutputDebug(false, u"not written");
    AnsiOutputDebug(true, u"written");
    AnsiOutputDebug(false, u"if true", u"if false");
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"written", u"if false"}));
}

TEST_F(DebugOutput, TimingTraceReportsFromItsThreshold)
{
    DebugShowThreadID = false;
    systemtests::FakeTicks ticks;
    struct Case {
        unsigned long threshold;
        bool inclusive;
        unsigned elapsed;
        bool reported;
    };
    // An inclusive threshold reports from that value on, an exclusive one only above it: 5 ms
    // against 5 is reported only when inclusive, and 4 ms not even then.
    const Case cases[] = {
        {0, false, 0, false}, {0, true, 0, true},   {0, false, 3, true},
        {5, false, 5, false}, {5, true, 5, true},   {5, true, 4, false},
    };
    for (const Case& c : cases) {
        lines.clear();
        {
            // The report is written when the object is destroyed, so the ticks must advance inside
            // this block.
            TKRUTAT tat(u"step", c.threshold, c.inclusive, true, false);
            ticks.Advance(c.elapsed);
        }
        const std::u16string report = u"step TAT = " + std::u16string(rtl::IntToStr(int64_t(c.elapsed)).c_str()) + u" ms";
        EXPECT_EQ(lines, c.reported ? std::vector<std::u16string>{report} : std::vector<std::u16string>{})
            << c.threshold << (c.inclusive ? " inclusive " : " ") << c.elapsed;
    }

    lines.clear();
    {
        // With these last two arguments only entry and exit are written, and no time, although
        // 2000 ms is well over the threshold.
        TKRUTAT tat(u"load", 1000, false, false, true);
        ticks.Advance(2000);
    }
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"<<<<< In: load", u">>>>> Out: load"}));
}

TEST_F(DebugOutput, ScopedCheckReportsABlockLeftEarly)
{
    DebugShowThreadID = false;
    {
        TKRUScopedDebugCheck check(u"finished");
        check.IsDone();
    }
    EXPECT_TRUE(lines.empty());
    try {
        // IsDone() is never reached, so unwinding destroys the object while it still has its text
        // to write.
        TKRUScopedDebugCheck check(u"left by an exception");
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(lines, std::vector<std::u16string>{u"left by an exception"});
}
