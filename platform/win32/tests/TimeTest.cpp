/*
 * Checks the conversions between calendar fields, 64-bit tick counts and local time, then the
 * millisecond counters. Make builds the calendar input, and Ticks and FileTime join and split the
 * two halves of a FILETIME, so that expected values can be written as plain integers of 100 ns
 * counted from 1601. The local tests first choose a zone through TZ, convert, and measure the
 * difference in ticks. The counter test swaps in a clock it controls and has to hand the real one
 * back before it can measure a sleep.
 */
#include "win32/Errors.h"
#include "win32/Time.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/ZoneGuard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace win32;

namespace {

// The third member of SYSTEMTIME is the day of the week. It stays 0 here, so a conversion has to
// work from the date alone and compute the weekday itself on the way back.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
{
    return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

uint64_t Ticks(const FILETIME& ft)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return uint64_t{ft.dwHighDateTime} << 32 | ft.dwLowDateTime;
}

FILETIME FileTime(uint64_t ticks)
{
    return {DWORD(ticks), DWORD(ticks >> 32)};
}

} // namespace

TEST(Time, SystemTimeFileTimeTable)
{
    // Tick 0 is Monday 1 January 1601. The 1970 row is 11,644,473,600 seconds later, times
    // 10,000,000 ticks. The row for 2000 checks that a century year divisible by 400 has a leap
    // day, and its 789 ms appear as the final 7,890,000 ticks.
    struct Case {
        SYSTEMTIME st;
        uint64_t ticks;
        WORD dayOfWeek;
    } cases[] = {
        {Make(1601, 1, 1), 0, 1},
        {Make(1970, 1, 1), 116444736000000000ull, 4},
        {Make(1899, 12, 30), 94353120000000000ull, 6},
        {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
        {Make(2024, 12, 31, 23, 59, 59, 999), 133801631999990000ull, 2},
    };
    for (const Case& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(Ticks(ft), c.ticks) << c.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
    }
}

TEST(Time, InvalidValuesAreRefused)
{
    // Each entry breaks one field: a year on either side of the range, a day its month lacks, or a
    // value one past the last valid month, hour, minute, second or millisecond.
    for (SYSTEMTIME st : {Make(1600, 12, 31), Make(30828, 1, 1), Make(2021, 2, 29), Make(2020, 13, 1),
                          Make(2020, 4, 31), Make(2020, 1, 0), Make(2020, 1, 1, 24), Make(2020, 1, 1, 0, 60),
                          Make(2020, 1, 1, 0, 0, 60), Make(2020, 1, 1, 0, 0, 0, 1000)}) {
        FILETIME ft;
        // Cleared in each round, or the code left by the previous refusal would satisfy the check
        // below.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // With the top bit set the count would be negative as a signed number; both conversions must
    // refuse it.
    FILETIME tooBig = FileTime(uint64_t{1} << 63);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&tooBig, &st));
    FILETIME local;
    EXPECT_FALSE(FileTimeToLocalFileTime(&tooBig, &local));
}

// Each date converts with the offset in force on that date, whatever today's is.
TEST(Time, LocalConversionUsesTheRulesOfThatDate)
{
    struct Case {
        const char* zone;
        SYSTEMTIME utc;
        int offsetMinutes;
    } cases[] = {
        {"Europe/Paris", Make(2023, 7, 14, 12), 120},
        {"Europe/Paris", Make(2023, 1, 15, 12), 60},
        {"America/New_York", Make(2023, 7, 4, 12), -240},
        {"America/New_York", Make(2023, 12, 25, 12), -300},
        // The night the clocks go forward in Paris: 00:59:59 UTC is still winter.
        {"Europe/Paris", Make(2023, 3, 26, 0, 59, 59), 60},
        {"Europe/Paris", Make(2023, 3, 26, 1, 0, 0), 120},
    };
    for (const Case& c : cases) {
        testsupport::ZoneGuard zone(c.zone);
        FILETIME utc, local, back;
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        // The unsigned difference wraps for zones west of Greenwich, and the cast makes it
        // negative again: -240 minutes is -144,000,000,000 ticks.
        EXPECT_EQ(int64_t(Ticks(local) - Ticks(utc)), int64_t(c.offsetMinutes) * 60 * 10'000'000)
            << c.zone << " " << c.utc.wMonth << "-" << c.utc.wDay;
        // The way back is unambiguous even around the Paris change: the two instants read 01:59:59
        // and 03:00:00 locally, on either side of the skipped hour.
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(Ticks(back), Ticks(utc)) << c.zone << " " << c.utc.wMonth;

        SYSTEMTIME viaSystem;
        // A null zone stands for the current one, so this route must agree with the FILETIME
        // route.
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &viaSystem));
        FILETIME viaSystemFt;
        SystemTimeToFileTime(&viaSystem, &viaSystemFt);
        EXPECT_EQ(Ticks(viaSystemFt), Ticks(local));
    }
}

// Offsets are remembered per hour; they must follow TZ as it is now, even
// when nobody called tzset and when mktime has loaded another zone meanwhile.
TEST(Time, LocalConversionFollowsTzChanges)
{
    testsupport::ZoneGuard scope("Europe/Paris");
    testsupport::ScopedEnv tz("TZ", "Europe/Paris"); // changed below without a tzset
    SYSTEMTIME summerNoon = Make(2023, 7, 14, 12);
    FILETIME utc;
    ASSERT_TRUE(SystemTimeToFileTime(&summerNoon, &utc));
    // Captures utc by reference, so the winter date stored in it later is the one converted then.
    // One minute is 600,000,000 ticks.
    auto offsetMinutes = [&] {
        FILETIME local;
        EXPECT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        return int64_t(Ticks(local) - Ticks(utc)) / 600'000'000;
    };
    EXPECT_EQ(offsetMinutes(), 120);
    EXPECT_EQ(offsetMinutes(), 120); // remembered

    tz.Set("America/New_York");
    EXPECT_EQ(offsetMinutes(), -240);

    // The C library's zone moves to Tokyo behind our back, then TZ comes back.
    tz.Set("Asia/Tokyo");
    // The value converted does not matter here; the call is made for its effect on the C library's
    // zone.
    FILETIME local = utc, back;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back)); // mktime: loads Tokyo
    tz.Set("America/New_York");
    EXPECT_EQ(offsetMinutes(), -240);
    // An hour not seen before is taken from the zone TZ names, not Tokyo's.
    SYSTEMTIME winter = Make(2023, 1, 15, 12);
    ASSERT_TRUE(SystemTimeToFileTime(&winter, &utc));
    // Tokyo's rules would give 540 here.
    EXPECT_EQ(offsetMinutes(), -300);

    tz.Set("UTC");
    EXPECT_EQ(offsetMinutes(), 0);
}

TEST(Time, SubSecondPartSurvivesLocalConversion)
{
    testsupport::ZoneGuard zone("America/New_York");
    // The last seven digits, 9991234, are the fraction of a second. A route through SYSTEMTIME
    // keeps whole milliseconds and would come back 1,234 ticks short.
    FILETIME utc = FileTime(133801631999991234ull), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Ticks(back), Ticks(utc));
}

TEST(Time, NowAgreesWithTheCLibrary)
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    time_t now = time(nullptr);
    tm parts;
    gmtime_r(&now, &parts);
    EXPECT_EQ(st.wYear, parts.tm_year + 1900);
    EXPECT_EQ(st.wDayOfWeek, parts.tm_wday);

    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // Brings the 1601 count to the 1970 epoch in whole seconds; the tolerance covers the time
    // between the two clock readings.
    EXPECT_NEAR(double(Ticks(ft) / 10'000'000 - 11644473600ull), double(now), 2.0);
}

namespace {
// Kept outside the test because the tick source is a plain function pointer and cannot carry
// state.
uint64_t fakeNanoseconds = 0;
uint64_t FakeClock() { return fakeNanoseconds; }
} // namespace

TEST(Time, TickCountsFollowTheTickSource)
{
    SetTickSource(&FakeClock);
    // 2^32 milliseconds written as nanoseconds, plus 5 ms: the 64-bit count shows the whole sum,
    // the 32-bit ones just the 5.
    fakeNanoseconds = (uint64_t{1} << 32) * 1'000'000 + 5'000'000; // 49.7 days and 5 ms
    EXPECT_EQ(GetTickCount64(), (uint64_t{1} << 32) + 5);
    EXPECT_EQ(GetTickCount(), 5u) << "the 32-bit count wraps";
    EXPECT_EQ(timeGetTime(), 5u);
    LARGE_INTEGER count, frequency;
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // Dividing by counts per millisecond keeps the check independent of the frequency reported.
    EXPECT_EQ(count.QuadPart / (frequency.QuadPart / 1000), LONGLONG(GetTickCount64()));
    // The fake clock stands still, so with it in place the sleep below would measure 0.
    SetTickSource(nullptr);

    ULONGLONG before = GetTickCount64();
    Sleep(20);
    EXPECT_GE(GetTickCount64() - before, 20u);
}
