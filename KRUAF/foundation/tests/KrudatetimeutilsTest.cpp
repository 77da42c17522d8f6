/*
 * Checks the helpers around TDateTime, which counts days from 1899-12-30 and holds the time of day
 * as a fraction. They cover records of date and time parts, calendar questions, unit conversions
 * and Windows file times in UTC or local time. Tests that involve local time select the
 * Europe/Paris zone first, so that the expected offsets are known. Results subject to rounding are
 * compared with a tolerance, while two routes to the same value must agree exactly.
 */
#include "foundation/Krudatetimeutils.h"

#include "foundation/Kruconsts.h"
#include "foundation/kruCoreExceptions.h"

#include "testsupport/ZoneGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace Nkruaf;
using rtl::TDateTime;

TEST(Krudatetimeutils, RecordsRoundTripAndCompare)
{
    // A leap day and four different time parts, so that swapped or dropped fields show up.
    const TDateTime value = rtl::EncodeDate(2024, 2, 29) + rtl::EncodeTime(13, 14, 15, 16);
    TKRUDateInfo date;
    TKRUTimeInfo time;
    DateTimeToDateTimeInfo(value, &date, &time);
    EXPECT_EQ(date.Year, 2024);
    EXPECT_EQ(date.Month, 2);
    EXPECT_EQ(date.Day, 29);
    EXPECT_EQ(time.Hour, 13);
    EXPECT_EQ(time.MilliSecond, 16);
    TDateTime back;
    DateTimeInfoToDateTime(date, time, &back);
    // The tolerance is about 0.09 milliseconds, so losing even a single millisecond would fail.
    EXPECT_NEAR(back, value, 1e-9);

    // The month outweighs the day: 31 January comes before 1 February although its day number is
    // larger.
    EXPECT_TRUE((TKRUDateInfo{2020, 1, 31}) < (TKRUDateInfo{2020, 2, 1}));
    EXPECT_TRUE((TKRUTimeInfo{1, 0, 0, 0}) != (TKRUTimeInfo{0, 59, 0, 0}));
    EXPECT_TRUE((TKRUTimeInfo{1, 2, 3, 4}) >= (TKRUTimeInfo{1, 2, 3, 4}));
    // 30 February has no date value, so comparing it raises instead of returning false. The cast
    // to void only discards the unused result.
    EXPECT_THROW((void)((TKRUDateInfo{2020, 2, 30}) == (TKRUDateInfo{2020, 2, 1})), rtl::EConvertError);
    EXPECT_THROW((void)((TKRUTimeInfo{24, 0, 0, 0}) < (TKRUTimeInfo{1, 0, 0, 0})), rtl::EConvertError);
}

TEST(Krudatetimeutils, Calendar)
{
    EXPECT_EQ(Nkruaf::DayOfWeek(TDateTime(0)), 6); // 1899-12-30, a Saturday
    EXPECT_EQ(Nkruaf::DayOfWeek(rtl::EncodeDate(2026, 12, 13)), 0);
    struct Case {
        std::uint16_t month, year, days;
    };
    // 2000 is a leap year because 400 divides it; 1900 is not, since 100 divides it but 400 does
    // not.
    const Case cases[] = {{2, 2000, 29}, {2, 1900, 28}, {2, 2024, 29}, {2, 2023, 28}, {1, 2023, 31}, {4, 2023, 30}, {12, 2023, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    // Without a year, February counts as having 28 days.
    EXPECT_EQ(DaysInMonth(2), 28);
    EXPECT_THROW(DaysInMonth(0), EKRUInvalidParameter);
    EXPECT_THROW(DaysInMonth(13, 2000), EKRUInvalidParameter);

    EXPECT_EQ(DayOfTheYear(rtl::EncodeDate(2024, 12, 31)), 366);
    // The time of day must not count: 0.99 is late on 1 January and still day 1.
    EXPECT_EQ(DayOfTheYear(rtl::EncodeDate(2023, 1, 1) + 0.99), 1);
    EXPECT_TRUE(IsLeapYear(rtl::EncodeDate(2000, 6, 1)));
    // The cast selects the overload for a year number; taken as a date, 2100 would be a day in
    // 1905.
    EXPECT_FALSE(IsLeapYear(std::uint16_t(2100)));
    EXPECT_EQ(GetDate(2.75), 2.0);
    EXPECT_EQ(GetTime(2.75), 0.75);
    // Rounds down rather than towards zero, so -1.25 belongs to day -2 and not to day -1.
    EXPECT_EQ(GetDate(-1.25), -2.0);
    EXPECT_TRUE(IsNullDate(cNullDate));
}

TEST(Krudatetimeutils, Units)
{
    EXPECT_EQ(DateTimeToMSecs(1.0), 86400000.0);
    EXPECT_EQ(DateTimeToHours(0.5), 12.0);
    // 90 of 1440 minutes is 0.0625, which binary floating point holds exactly, so no tolerance is
    // needed.
    EXPECT_EQ(double(DateTimeFromMins(90)), 0.0625);
    EXPECT_EQ(double(DateTimeFromSecs(43200)), 0.5);
}

TEST(Krudatetimeutils, FileTimes)
{
    testsupport::ZoneGuard zone("Europe/Paris");
    // A zero file time gives 0 in both modes, neither a date in 1601 nor a value shifted by the
    // zone offset.
    const win32::FILETIME zero{0, 0};
    EXPECT_EQ(double(FileTimeToDateTime(zero, true)), 0.0);
    EXPECT_EQ(double(FileTimeToDateTime(zero, false)), 0.0);
    // The top bit makes the 64-bit time negative when read as signed; such a value gives 0 as
    // well.
    const win32::FILETIME beyond{0, 0x80000000u};
    EXPECT_EQ(double(FileTimeToDateTime(beyond, false)), 0.0);

    // Winter and summer dates each use their own offset.
    struct Case {
        TDateTime local;
        int offsetHours;
    };
    // Noon in Paris is 11:00 UTC in January and 10:00 UTC in July, so using one offset for both
    // dates would fail one row.
    const Case cases[] = {{rtl::EncodeDate(2024, 1, 15) + rtl::EncodeTime(12, 0, 0, 0), 1},
                          {rtl::EncodeDate(2024, 7, 15) + rtl::EncodeTime(12, 0, 0, 0), 2}};
    for (const auto& c : cases) {
        win32::FILETIME utc{};
        DateTimeToUTCFileTime(c.local, &utc);
        EXPECT_NEAR(FileTimeToDateTime(utc, false), c.local - c.offsetHours / 24.0, 1e-8);
        EXPECT_NEAR(FileTimeToDateTime(utc, true), c.local, 1e-8);
        win32::LARGE_INTEGER li{};
        li.LowPart = utc.dwLowDateTime;
        // HighPart is signed while the file time's high word is not, hence the cast.
        li.HighPart = win32::LONG(utc.dwHighDateTime);
        EXPECT_EQ(double(LargeIntToDateTime(li, true)), double(FileTimeToDateTime(utc, true)));
        win32::WIN32_FIND_DATAW found{};
        found.ftLastWriteTime = utc;
        EXPECT_EQ(double(LastWriteDateTimeOfFile(found, false)), double(FileTimeToDateTime(utc, false)));
        // The creation time was never filled in, so it takes the zero path and gets no offset even
        // in local mode.
        EXPECT_EQ(double(CreationDateTimeOfFile(found, true)), 0.0);
    }
}

TEST(Krudatetimeutils, FoundFileTimesOfEveryRecordKind)
{
    testsupport::ZoneGuard zone("Europe/Paris");
    // Three distinct times, so a field read in place of another shows.
    const TDateTime locals[3] = {rtl::EncodeDate(2023, 3, 1) + rtl::EncodeTime(8, 0, 0, 0),
                                 rtl::EncodeDate(2024, 7, 15) + rtl::EncodeTime(12, 30, 0, 0),
                                 rtl::EncodeDate(2024, 12, 31) + rtl::EncodeTime(23, 59, 59, 0)};
    win32::FILETIME times[3];
    for (int i = 0; i < 3; ++i)
        DateTimeToUTCFileTime(locals[i], &times[i]);
    // A generic lambda, because the ANSI and wide records are separate types that share these
    // field names.
    auto fill = [&](auto& record) {
        record.ftCreationTime = times[0];
        record.ftLastAccessTime = times[1];
        record.ftLastWriteTime = times[2];
    };
    win32::WIN32_FIND_DATAA ansi{};
    win32::WIN32_FIND_DATAW wide{};
    rtl::TSearchRec searchRec;
    fill(ansi);
    fill(wide);
    fill(searchRec.FindData);

    auto check = [&](const auto& record, const char* kind) {
        SCOPED_TRACE(kind);
        for (bool toLocal : {false, true}) {
            const TDateTime got[3] = {CreationDateTimeOfFile(record, toLocal),
                                      LastAccessDateTimeOfFile(record, toLocal),
                                      LastWriteDateTimeOfFile(record, toLocal)};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(double(got[i]), double(FileTimeToDateTime(times[i], toLocal))) << i;
                // The expected values are local times, so they can be compared directly only when
                // local results were asked for.
                if (toLocal) {
                    EXPECT_NEAR(got[i], locals[i], 1e-8) << i;
                }
            }
        }
    };
    check(ansi, "ANSI find data");
    check(wide, "wide find data");
    check(searchRec, "search record");
}
