/*
 * Checks the text forms of byte counts and durations against fixed expected strings. Locale and
 * clock are global state here: a test that changes the format settings or the tick source puts
 * them back before it ends, since other tests in the same process read them. Remaining time is
 * covered twice, once from a 32-bit tick count driven by a fake nanosecond clock and once from a
 * date value under a fixed clock.
 */
#include "foundation/Kruformat.h"

#include "foundation/Kruconsts.h"
#include "rtl/FormatSettings.h"
#include "win32/Time.h"

#include "testsupport/FixedClock.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Nkruaf;

TEST(Kruconsts, FactorsAndStartupLocale)
{
    EXPECT_EQ(cMSecsPerDay, 86400000.0);
    EXPECT_EQ(cMSecsPerHour, 3600000.0);
    EXPECT_EQ(cMSecsPerMin, 60000.0);
    EXPECT_EQ(cCRLF, u"\r\n");
    // The suite runs with the start-up locale in force.
    const auto& settings = rtl::FormatSettings;
    // Holds only while the settings still have their start-up values, so a test that switches
    // locale must restore them.
    EXPECT_EQ(cDateSeparator, rtl::UnicodeString(settings.DateSeparator));
    EXPECT_EQ(cDateTimeFormat, settings.ShortDateFormat + u"_" + settings.LongTimeFormat);
}

TEST(Kruformat, ByteUnits)
{
    struct Case {
        std::int64_t count;
        int magnitude;
    };
    // Both sides of each 1024 step are probed: 1048575 is one short of 1024 squared and stays at
    // 1, 1048576 moves to 2. Negative counts give 0, and from 2^50 on there is no unit left, hence
    // -1.
    const Case cases[] = {{-5, 0}, {0, 0}, {1023, 0}, {1024, 1}, {1048575, 1}, {1048576, 2},
                          {std::int64_t(1) << 40, 4}, {(std::int64_t(1) << 50) - 1, 4}, {std::int64_t(1) << 50, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteMagnitude(c.count, kdBinary), c.magnitude) << c.count;
    EXPECT_EQ(ByteMagnitude(1000, kdDecimal), 1);

    EXPECT_EQ(ByteUnitAsString(usTB), u"TB");
    EXPECT_EQ(ByteUnitAsString(TKRUUnitSize(5)), u"");
    EXPECT_EQ(BytesToUnits(1536, usKB, kdBinary), 1.5);
    EXPECT_EQ(BytesToUnits(1536, usBytes, kdBinary), 1536.0);

    // A full copy, not a reference, so it survives the two locale switches below.
    const auto saved = rtl::FormatSettings;
    rtl::SetFormatLocale(u"en-US");
    EXPECT_EQ(GetFormattedDiskSpace(1536, 15, 2, kdBinary), u"1.50KB");
    EXPECT_EQ(GetFormattedDiskSpace(100, 15, 0, kdBinary), u"100Bytes");
    // With magnitude -1 the count comes out as plain digits without a unit.
    EXPECT_EQ(GetFormattedDiskSpace(std::int64_t(1) << 50, 18, 0, kdBinary), u"1125899906842624");
    rtl::SetFormatLocale(u"fr-FR");
    EXPECT_EQ(GetFormattedDiskSpace(1536, 15, 2, kdBinary), u"1,50KB");
    rtl::FormatSettings = saved;
}

TEST(Kruformat, TimeLayouts)
{
    const std::uint32_t ms = 3600000 + 2 * 60000 + 3 * 1000 + 4;
    struct Case {
        TKRUFormattedTime format;
        const char16_t* text;
    };
    const Case cases[] = {
        {ftHours, u"01"},
        {ftHoursMinutes, u"01:02"},
        {ftHoursMinutesSeconds, u"01:02:03"},
        {ftHoursMinutesSecondsMSecs, u"01:02:03:004"},
        {ftMinutesSeconds, u"02:03"},
        {ftMinutesSecondsMSecs, u"02:03:004"},
        {TKRUFormattedTime(6), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMilliSecs(ms, c.format), c.text) << int(c.format);
    // Hours are not cut to two digits and do not roll over into days.
    EXPECT_EQ(FormatMilliSecs(100 * 3600000u, ftHours), u"100");
    EXPECT_EQ(FormatTimeInfo(TKRUTimeInfo{25, 0, 9, 7}, ftHoursMinutesSecondsMSecs), u"25:00:09:007");
}

namespace {
std::uint64_t fakeNanos = 0;
std::uint64_t fakeClock() { return fakeNanos; }
} // namespace

TEST(Kruformat, RemainingTime)
{
    win32::SetTickSource(fakeClock);
    fakeNanos = 1'000'000'000ull * 1000; // 1000 s
    const std::uint32_t start = win32::timeGetTime();
    fakeNanos += 10'000'000'000ull; // 10 s later
    // 10 s for 50 percent means 20 s in total, so 10 s are left. Zero and negative percentages
    // allow no estimate and give zero time.
    EXPECT_EQ(FormatRemainingMilliSecs(start, 50.0, ftHoursMinutesSeconds), u"00:00:10");
    EXPECT_EQ(FormatRemainingMilliSecs(start, 0.0, ftHoursMinutesSeconds), u"00:00:00");
    EXPECT_EQ(FormatRemainingMilliSecs(start, -3.0, ftHoursMinutesSeconds), u"00:00:00");
    // Beyond 100 percent the estimate is done, not a wrapped huge count.
    EXPECT_EQ(FormatRemainingMilliSecs(start, 200.0, ftHoursMinutesSeconds), u"00:00:00");

    // Past 2^32 / 100 ms of elapsed time the estimate stays right.
    fakeNanos += 13ull * 3600 * 1'000'000'000ull;
    // Elapsed time is now 46,810,000 ms; times 100 that is 4,681,000,000, more than 32 bits hold.
    EXPECT_EQ(FormatRemainingMilliSecs(start, 50.0, ftHoursMinutesSeconds), u"13:00:10");
    win32::SetTickSource(nullptr);

    const testsupport::FixedClock clock(rtl::TDateTime(100.5));
    EXPECT_EQ(FormatRemainingMilliSecs(rtl::TDateTime(100.5 - 10.0 / 86400), 50.0, ftHoursMinutesSeconds),
              u"00:00:10");
    // A start in the future has no time left.
    EXPECT_EQ(FormatRemainingMilliSecs(rtl::TDateTime(101.0), 50.0, ftHoursMinutesSeconds), u"00:00:00");
}
