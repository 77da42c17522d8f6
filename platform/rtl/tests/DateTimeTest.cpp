/*
 * Checks the TDateTime routines: encoding and decoding, calendar steps, system time, formatting
 * and parsing. A TDateTime holds whole days counted from 1899-12-30, with the time of day as its
 * fraction, so expectations are often plain doubles. Whole days can be compared exactly, while
 * values with a time part mostly go through sameDateTime, which tolerates rounding. Tests whose
 * result depends on today's date run on the fixture with the fixed clock.
 */
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"

#include "testsupport/FixedClock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rtl;

namespace {

// Fixes "now" at 2026-12-16 10:00 for the duration of a test.
class FixedClock : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the clock is set before the body runs and
    // goes away afterwards. The type needs its namespace, because inside this class the bare name
    // means the fixture. Adding the time is right only from the epoch on; before it, the fraction
    // has to be subtracted.
    testsupport::FixedClock clock{EncodeDate(2026, 12, 16) + EncodeTime(10, 0, 0, 0)};
};

struct Ymd {
    WORD y, m, d;
};

// Returns the fields by value so that a single one can be read inside an expectation, as in
// ymd(-1.25).d.
Ymd ymd(TDateTime v)
{
    Ymd r;
    DecodeDate(v, r.y, r.m, r.d);
    return r;
}

::testing::AssertionResult sameDateTime(TDateTime a, TDateTime b)
{
    // 1e-9 of a day is about 0.09 ms: enough to absorb rounding in sums of fractions, while a
    // difference of one millisecond, about 1.16e-8, still fails.
    if (std::fabs(a.Val - b.Val) < 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.Val << " != " << b.Val;
}

} // namespace

TEST(DateTime, EncodeDecodeAcrossTheRange)
{
    struct Case {
        WORD y, m, d;
        double value;
    };
    // The values are days from the epoch: 1900-01-01 lies two days after 1899-12-30 and gives 2,
    // and the day before the epoch gives -1. The first and last supported dates are included.
    const Case cases[] = {{1899, 12, 30, 0},     {1900, 1, 1, 2},        {2000, 1, 1, 36526},
                          {1970, 1, 1, 25569},   {1, 1, 1, -693593},     {9999, 12, 31, 2958465},
                          {2024, 2, 29, 45351},  {1899, 12, 29, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Exact comparison works here because a double holds whole numbers of this size without
        // rounding.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Val, c.value);
        const Ymd back = ymd(c.value);
        EXPECT_EQ(back.y, c.y);
        EXPECT_EQ(back.m, c.m);
        EXPECT_EQ(back.d, c.d);
    }
    TDateTime out;
    // Each entry breaks one limit: 2100 is divisible by 100 but not by 400, so it has no 29
    // February, and years 0 and 10000 lie just outside 1 to 9999.
    for (Ymd bad : {Ymd{2023, 2, 29}, Ymd{2100, 2, 29}, Ymd{0, 1, 1}, Ymd{10000, 1, 1}, Ymd{2026, 13, 1},
                    Ymd{2026, 4, 31}, Ymd{2026, 1, 0}})
        EXPECT_FALSE(TryEncodeDate(bad.y, bad.m, bad.d, out)) << bad.y << "-" << bad.m << "-" << bad.d;
    try {
        EncodeDate(2023, 2, 29);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
    // Hour 24, minute 60 and millisecond 1000 are each one above the highest value allowed.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, out));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, out));
    EXPECT_TRUE(IsLeapYear(2000) && IsLeapYear(2024) && !IsLeapYear(1900) && !IsLeapYear(2023));
    // The first index is the leap year flag and the second a month counted from zero, so 1 is
    // February.
    EXPECT_EQ(MonthDays[true][1], 29);
    EXPECT_EQ(MonthDays[false][1], 28);
}

TEST(DateTime, TimeOfDayBeforeAndAfterTheEpoch)
{
    // Before 1899-12-30 the day counts down but the time counts up.
    WORD h, n, s, ms;
    // -1.25 is day -1, 1899-12-29, with a time of 0.25, which is 06:00 and not 18:00.
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(ymd(-1.25).d, 29);
    // Six hours before the epoch is 18:00 on day -1, written -1 - 0.75 = -1.75. Plain subtraction
    // would give -0.25, which reads as 06:00 on the epoch day itself.
    EXPECT_TRUE(sameDateTime(IncHour(EncodeDate(1899, 12, 30), -6), -1.75));
    EXPECT_TRUE(sameDateTime(IncHour(-1.75, 6), 0));
    EXPECT_TRUE(sameDateTime(IncMinute(-1.25, -360), -1.0));

    const TDateTime t = EncodeTime(13, 45, 30, 250);
    DecodeTime(t, h, n, s, ms);
    // Packs the four fields into one number, so a single comparison covers them all.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 134530250);
    // A hair before midnight rounds to the next day's 00:00.
    const double almost = EncodeDate(2026, 1, 31) + 0.9999999999;
    DecodeTime(almost, h, n, s, ms);
    EXPECT_EQ(h + n + s + ms, 0);
    // The date has to round up together with the time; otherwise this would decode as 31 January
    // 00:00, almost a day too early.
    EXPECT_EQ(ymd(almost).m, 2);
}

TEST(DateTime, CalendarSteps)
{
    const TDateTime jan31 = EncodeDate(2024, 1, 31) + EncodeTime(8, 0, 0, 0);
    // A day the target month lacks becomes that month's last day, and the time is kept: 31 January
    // goes to 29 February, and two months back to 30 November.
    EXPECT_TRUE(sameDateTime(IncMonth(jan31), EncodeDate(2024, 2, 29) + EncodeTime(8, 0, 0, 0)));
    EXPECT_TRUE(sameDateTime(IncMonth(jan31, -2), EncodeDate(2023, 11, 30) + EncodeTime(8, 0, 0, 0)));
    EXPECT_TRUE(sameDateTime(IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28)));
    EXPECT_TRUE(sameDateTime(IncWeek(EncodeDate(2026, 12, 30)), EncodeDate(2027, 1, 6)));
    EXPECT_TRUE(sameDateTime(IncDay(EncodeDate(2026, 3, 1), -1), EncodeDate(2026, 2, 28)));
    EXPECT_TRUE(sameDateTime(IncSecond(EncodeDate(2026, 1, 1), -1), EncodeDate(2025, 12, 31) + EncodeTime(23, 59, 59, 0)));
    EXPECT_TRUE(sameDateTime(IncMilliSecond(0, 1500), EncodeTime(0, 0, 1, 500)));

    EXPECT_EQ(DayOfWeek(EncodeDate(2000, 1, 1)), 7);  // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 13)), 1); // Sunday
    // The day number is cut towards zero, so -1.5 is noon on day -1; rounding down would give day
    // -2, a Thursday.
    EXPECT_EQ(DayOfWeek(-1.5), 6);                     // 1899-12-29, a Friday
}

TEST(DateTime, SystemTimeRoundTrip)
{
    win32::SYSTEMTIME st{};
    const TDateTime v = EncodeDate(2026, 12, 16) + EncodeTime(23, 59, 58, 999);
    DateTimeToSystemTime(v, st);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 16);
    // SYSTEMTIME counts weekdays from Sunday as 0, whereas DayOfWeek starts with Sunday as 1.
    EXPECT_EQ(st.wDayOfWeek, 3); // Wednesday
    EXPECT_EQ(st.wHour, 23);
    EXPECT_EQ(st.wMinute, 59);
    EXPECT_EQ(st.wSecond, 58);
    EXPECT_EQ(st.wMilliseconds, 999);
    EXPECT_TRUE(sameDateTime(SystemTimeToDateTime(st), v));
    st.wMonth = 13;
    EXPECT_THROW(SystemTimeToDateTime(st), EConvertError);
}

TEST_F(FixedClock, NowDateAndTimeComeFromTheClock)
{
    EXPECT_TRUE(sameDateTime(Now(), EncodeDate(2026, 12, 16) + 10.0 / 24));
    EXPECT_EQ(Date().Val, EncodeDate(2026, 12, 16).Val);
    EXPECT_TRUE(sameDateTime(Time(), 10.0 / 24));
}

TEST(DateTime, RealClockIsLocalTime)
{
    win32::SYSTEMTIME before, after;
    // Now() is bracketed by two local readings, so no fixed time is needed; a UTC value would fall
    // outside them wherever local time differs from UTC.
    win32::GetLocalTime(&before);
    const TDateTime now = Now();
    win32::GetLocalTime(&after);
    EXPECT_LE(SystemTimeToDateTime(before).Val, now.Val);
    EXPECT_LE(now.Val, SystemTimeToDateTime(after).Val);
}

TEST(FormatDateTime, Table)
{
    struct Case {
        const char* locale;
        const char16_t* format;
        const char16_t* expected;
    };
    // Month, day, minute and second have one digit and the milliseconds two, so missing or extra
    // zero padding shows up.
    const TDateTime v = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 45); // a Thursday
    // After an hour, mm means minutes, and elsewhere months: yyyy-mm-dd hh:mm gives 03 and then
    // 07. An am/pm marker turns hour 14 into 2, and quoted text is copied as it stands. The French
    // settings have no am/pm texts, so ampm writes nothing there.
    const Case cases[] = {
        {"en-US", u"c", u"3/5/2026 2:07:09 PM"},
        {"en-US", u"ddddd|dddddd", u"3/5/2026|Thursday, March 5, 2026"},
        {"en-US", u"d dd ddd dddd", u"5 05 Thu Thursday"},
        {"en-US", u"m mm mmm mmmm", u"3 03 Mar March"},
        {"en-US", u"yy yyyy e", u"26 2026 2026"},
        {"en-US", u"yyyy-mm-dd hh:mm", u"2026-03-05 14:07"},
        {"en-US", u"h:nn:ss.zzz z", u"14:07:09.045 45"},
        {"en-US", u"h:mm am/pm|h:mm AM/PM|h a/p|hh ampm", u"2:07 pm|2:07 PM|2 p|02 PM"},
        {"en-US", u"t|tt", u"2:07 PM|2:07:09 PM"},
        {"en-US", u"'h:mm' \"yy\" x", u"h:mm yy x"},
        {"en-US", u"dd/mm/yyyy", u"05/03/2026"},
        {"fr-FR", u"c", u"05/03/2026 14:07:09"},
        {"fr-FR", u"dddddd", u"jeudi 5 mars 2026"},
        {"fr-FR", u"ddd d mmm|ampm|tt", u"jeu. 5 mars||14:07:09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + UnicodeString(c.format).ToUtf8());
        EXPECT_EQ(FormatDateTime(c.format, v, TFormatSettings::Create(c.locale)), UnicodeString(c.expected));
    }
    const TFormatSettings us = TFormatSettings::Create(u"en-US");
    // A value at exactly midnight is written without a time.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 3, 5), us), UnicodeString(u"3/5/2026"));
    EXPECT_EQ(TimeToStr(EncodeTime(0, 5, 0, 0), us), UnicodeString(u"12:05:00 AM"));
    EXPECT_EQ(TimeToStr(EncodeTime(12, 5, 0, 0), us), UnicodeString(u"12:05:00 PM"));
    EXPECT_EQ(DateToStr(v, TFormatSettings::Create(u"fr-FR")), UnicodeString(u"05/03/2026"));
}

TEST_F(FixedClock, StrToDateTimeTable)
{
    struct Case {
        const char* locale;
        const char16_t* text;
        bool ok;
        double expected;
    };
    const double mar5 = EncodeDate(2026, 3, 5);
    const double t1407 = EncodeTime(14, 7, 0, 0);
    // With the clock in 2026, two-digit years fall in 1976 to 2075, so 76 and 75 land a century
    // apart, and a date without a year gets 2026. The digits after the seconds count milliseconds:
    // 9.5 is 9 s and 5 ms. For year 1 the quarter day is subtracted, as the date lies before the
    // epoch.
    const Case cases[] = {
        {"en-US", u"3/5/2026", true, mar5},
        {"en-US", u"3/5/2026 2:07:09 PM", true, mar5 + EncodeTime(14, 7, 9, 0)},
        {"en-US", u"  3 / 5 / 26  14:07 ", true, mar5 + t1407},
        {"en-US", u"3/5/76", true, EncodeDate(1976, 3, 5)},
        {"en-US", u"3/5/75", true, EncodeDate(2075, 3, 5)},
        {"en-US", u"3/5", true, mar5},
        {"en-US", u"3/5/2026 12:00 AM", true, mar5},
        {"en-US", u"3/5/2026 PM 12:30", true, mar5 + EncodeTime(12, 30, 0, 0)},
        {"en-US", u"3/5/2026 2:07:09.5", true, mar5 + EncodeTime(2, 7, 9, 5)},
        {"en-US", u"14:07", true, t1407},
        {"en-US", u"1/1/0001 6:00", true, -693593 - 0.25},
        {"en-US", u"3/5/2026 13:00 PM", false, 0},
        {"en-US", u"3/5/2026 25:00", false, 0},
        {"en-US", u"2/30/2026", false, 0},
        {"en-US", u"3-5-2026", false, 0},
        {"en-US", u"3/5/2026 x", false, 0},
        {"en-US", u"", false, 0},
        {"fr-FR", u"05/03/2026 14:07", true, mar5 + t1407},
        {"fr-FR", u"5/3", true, mar5},
        {"fr-FR", u"13/25/2026", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + UnicodeString(c.text).ToUtf8());
        TDateTime v;
        // ASSERT_EQ leaves the whole test at the first mismatch, so v is compared only after a
        // successful parse.
        ASSERT_EQ(TryStrToDateTime(c.text, v, TFormatSettings::Create(c.locale)), c.ok);
        if (c.ok) {
            EXPECT_TRUE(sameDateTime(v, c.expected));
        }
    }
}

TEST_F(FixedClock, DateAndTimeAloneAndTheirErrors)
{
    const TFormatSettings us = TFormatSettings::Create(u"en-US");
    EXPECT_EQ(StrToDate(u"12/31/1999", us).Val, EncodeDate(1999, 12, 31).Val);
    EXPECT_TRUE(sameDateTime(StrToTime(u"11:59:59 pm", us), EncodeTime(23, 59, 59, 0)));
    TDateTime v;
    // The date parser refuses text that also has a time, and the time parser refuses a date.
    EXPECT_FALSE(TryStrToDate(u"12/31/1999 10:00", v, us));
    EXPECT_FALSE(TryStrToTime(u"12/31/1999", v, us));
    struct Bad {
        // The three functions share this signature, so one loop can check that each names the
        // rejected text and the kind of value it wanted.
        TDateTime (*parse)(const UnicodeString&, const TFormatSettings&);
        const char* message;
    };
    const Bad bad[] = {{StrToDate, "'x' is not a valid date"},
                       {StrToTime, "'x' is not a valid time"},
                       {StrToDateTime, "'x' is not a valid date and time"}};
    for (const Bad& b : bad) {
        try {
            b.parse(u"x", us);
            ADD_FAILURE() << b.message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}
