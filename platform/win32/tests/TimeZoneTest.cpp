/*
 * Checks that zone names and POSIX rule strings become Windows time zone records, and that the
 * same data shows up through the system call and the registry. Direct calls to
 * TimeZoneInformationFor cover the bias, names and transition dates, including transitions that
 * spill into another day, and then input that must fail. Later tests set TZ through a guard and
 * ask for the local zone. The registry test works in a sandbox and opens the zone keys without
 * writing them first, so opening is what has to fill them.
 */
#include "win32/TimeZone.h"

#include "win32/Errors.h"
#include "win32/Registry.h"

#include "testsupport/RegistrySandbox.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"
#include "testsupport/ZoneGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace win32;
namespace fs = std::filesystem;

namespace {

// A yearly transition in the form Windows uses: day is not a date but the occurrence of the
// weekday in the month, 1 to 5, where 5 means the last one, and dayOfWeek counts from Sunday as 0.
// {3, 5, 0, 2} is the last Sunday of March at 02:00. All zeros mean no transition.
struct Rule {
    WORD month, day, dayOfWeek, hour;
};

// Biases are minutes to add to local time to reach UTC, so zones east of Greenwich are negative.
// Paris has -60 in winter, and the daylight bias is added to it in summer: -120, two hours ahead.
struct ZoneCase {
    const char* zone;
    LONG bias, daylightBias;
    Rule toDaylight, toStandard;
    const char16_t* standardName;
    const char16_t* daylightName;
};

void expectRule(const SYSTEMTIME& date, const Rule& rule)
{
    // Year 0 marks a date that recurs every year; any other year would make it a single fixed
    // date.
    EXPECT_EQ(date.wYear, 0);
    EXPECT_EQ(date.wMonth, rule.month);
    EXPECT_EQ(date.wDay, rule.day);
    EXPECT_EQ(date.wDayOfWeek, rule.dayOfWeek);
    EXPECT_EQ(date.wHour, rule.hour);
    EXPECT_EQ(date.wMinute, 0);
}

TEST(TimeZoneTest, ZonesFromTzdataAsWindowsRules)
{
    // Hours are on the clock in force before the change, which is why Paris leaves at 02:00 and
    // returns at 03:00 although both happen at 01:00 UTC. POSIX offsets have the same sign as the
    // bias, so -5:30 becomes -(5 * 60 + 30) = -330.
    const ZoneCase cases[] = {
        {"Europe/Paris", -60, -60, {3, 5, 0, 2}, {10, 5, 0, 3}, u"Romance Standard Time",
         u"Romance Daylight Time"},
        {"America/New_York", 300, -60, {3, 2, 0, 2}, {11, 1, 0, 2}, u"Eastern Standard Time",
         u"Eastern Daylight Time"},
        // Southern hemisphere: daylight saving spans the new year.
        {"Australia/Sydney", -600, -60, {10, 1, 0, 2}, {4, 1, 0, 3}, u"AUS Eastern Standard Time",
         u"AUS Eastern Daylight Time"},
        {"Asia/Tokyo", -540, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, u"Tokyo Standard Time",
         u"Tokyo Daylight Time"},
        // Not in the Windows set, and a rule given directly.
        {"Europe/Madrid", -60, -60, {3, 5, 0, 2}, {10, 5, 0, 3}, u"CET", u"CEST"},
        {"<+0530>-5:30", -330, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, u"+0530", u""},
        {"EST5EDT", 300, -60, {3, 2, 0, 2}, {11, 1, 0, 2}, u"EST", u"EDT"},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.zone);
        TIME_ZONE_INFORMATION info;
        // Filled with a pattern so that a field the call leaves unwritten cannot pass for an
        // expected zero.
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_TRUE(TimeZoneInformationFor(c.zone, &info));
        EXPECT_EQ(info.Bias, c.bias);
        EXPECT_EQ(info.StandardBias, 0);
        EXPECT_EQ(info.DaylightBias, c.daylightBias);
        expectRule(info.DaylightDate, c.toDaylight);
        expectRule(info.StandardDate, c.toStandard);
        EXPECT_EQ(std::u16string(info.StandardName), c.standardName);
        EXPECT_EQ(std::u16string(info.DaylightName), c.daylightName);
    }
}

TEST(TimeZoneTest, TransitionOutsideTheDayMovesToItsRealDate)
{
    // 26 h after the fourth Thursday of March: the Friday after it, 02:00,
    // which is the fourth or the last Friday depending on the year.
    TIME_ZONE_INFORMATION info;
    ASSERT_TRUE(TimeZoneInformationFor("IST-2IDT,M3.4.4/26,M10.5.0", &info));
    EXPECT_EQ(info.DaylightDate.wMonth, 3);
    EXPECT_EQ(info.DaylightDate.wDayOfWeek, 5);
    EXPECT_EQ(info.DaylightDate.wHour, 2);
    // If March starts on a Friday, the fourth Thursday is the 28th and the Friday after it, the
    // 29th, is the fifth and last. If it starts on a Thursday, they are the 22nd and 23rd, and the
    // 23rd is the fourth of five Fridays.
    EXPECT_TRUE(info.DaylightDate.wDay == 4 || info.DaylightDate.wDay == 5);
    // -1 h on the last Sunday of March: 23:00 on the Saturday before.
    ASSERT_TRUE(TimeZoneInformationFor("<-02>2<-01>,M3.5.0/-1,M10.5.0/0", &info));
    EXPECT_EQ(info.DaylightDate.wDayOfWeek, 6);
    EXPECT_EQ(info.DaylightDate.wHour, 23);
    // Midnight still belongs to the named day, so unlike -1 it moves nothing.
    EXPECT_EQ(info.StandardDate.wHour, 0);
}

TEST(TimeZoneTest, UnknownOrDamagedZonesFail)
{
    const testsupport::TempFolder temp("tzdata");
    const fs::path folder = temp.path();
    fs::create_directories(folder / "Bad");
    // A version-1 file has no rule string; a truncated one has no footer.
    std::ofstream(folder / "Bad" / "Old", std::ios::binary) << std::string("TZif") + std::string(60, '\0') + "\n";
    std::ofstream(folder / "Bad" / "Cut", std::ios::binary) << "TZif2";
    // The footer here is readable text, but its second rule names month 13.
    std::ofstream(folder / "Bad" / "Junk", std::ios::binary)
        << std::string("TZif2") + std::string(60, '\0') + "\nCET-1CEST,M3.5.0,M13.5.0\n";
    // Has to be set before the lookups, so that the names starting with Bad/ lead to the files
    // just written.
    testsupport::ScopedEnv tzdir("TZDIR", folder.c_str());
    // The last two are rule strings rather than files: one gives the start of daylight saving
    // without its end, the other has a zone name shorter than the three letters POSIX requires.
    for (const char* zone : {"Nowhere/Zone", "../../etc/passwd", "Bad/Old", "Bad/Cut", "Bad/Junk",
                             "CET-1CEST,M3.5.0", "AB-1"}) {
        SCOPED_TRACE(zone);
        TIME_ZONE_INFORMATION info;
        EXPECT_FALSE(TimeZoneInformationFor(zone, &info));
    }
}

TEST(TimeZoneTest, LocalZoneFollowsTz)
{
    TIME_ZONE_INFORMATION info;
    {
        testsupport::ZoneGuard tz("Asia/Tokyo");
        // UNKNOWN is the success result for a zone without daylight saving; failure is INVALID, as
        // in the last check.
        EXPECT_EQ(GetTimeZoneInformation(&info), TIME_ZONE_ID_UNKNOWN);
        EXPECT_EQ(info.Bias, -540);
    }
    {
        testsupport::ZoneGuard tz(":Europe/Paris");
        const DWORD period = GetTimeZoneInformation(&info);
        // Which of the two depends on the day the test runs.
        EXPECT_TRUE(period == TIME_ZONE_ID_STANDARD || period == TIME_ZONE_ID_DAYLIGHT);
        EXPECT_EQ(std::u16string(info.StandardName), u"Romance Standard Time");
    }
    {
        testsupport::ZoneGuard tz("");
        EXPECT_EQ(GetTimeZoneInformation(&info), TIME_ZONE_ID_UNKNOWN);
        EXPECT_EQ(info.Bias, 0);
    }
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

std::u16string readString(HKEY key, const char16_t* name)
{
    char16_t text[128] = {};
    // The size is in bytes. Holding back 2 of the 256 keeps the last character zero, so the text
    // ends even if the stored value has no terminator.
    DWORD size = sizeof text - 2;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    return text;
}

TEST(TimeZoneTest, RegistryKeysSeededWhenOpened)
{
    const testsupport::RegistrySandbox registry;
    // Madrid has no Windows name in the table above, so the local zone needs a key of its own
    // besides the Windows ones.
    testsupport::ZoneGuard tz("Europe/Madrid");
    const std::u16string base(kTimeZonesKey);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + u"\\Romance Standard Time").c_str(), 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(readString(key, u"Std"), u"Romance Standard Time");
    EXPECT_EQ(readString(key, u"Dlt"), u"Romance Daylight Time");
    EXPECT_EQ(readString(key, u"Display"), u"(UTC+01:00) Brussels, Copenhagen, Madrid, Paris");
    DWORD index = 0, size = sizeof index, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"Index", nullptr, &type, reinterpret_cast<BYTE*>(&index), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(index, 105u);
    BYTE tzi[64];
    // Reset because the previous query left the size of Index in it; the buffer is larger than
    // needed so that a value that is too long shows up in the size.
    size = sizeof tzi;
    ASSERT_EQ(RegQueryValueExW(key, u"TZI", nullptr, &type, tzi, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    // Three 4-byte biases and two 16-byte dates, standard before daylight.
    ASSERT_EQ(size, 44u);
    // C4 FF FF FF is -60 in little-endian order. The date follows as 16-bit year, month, weekday,
    // day and hour. These 22 bytes are compared, the rest of the value is not.
    const BYTE head[] = {0xC4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xC4, 0xFF, 0xFF, 0xFF, // biases
                         0, 0, 10, 0, 0, 0, 5, 0, 3, 0}; // standard date: last Sunday of October, 03:00
    EXPECT_EQ(std::memcmp(tzi, head, sizeof head), 0);
    RegCloseKey(key);

    // The local zone is there under its own name, matching what the system reports.
    TIME_ZONE_INFORMATION local;
    GetTimeZoneInformation(&local);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + u"\\Europe/Madrid").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Compared with the live answer rather than a literal, so the key and the system call cannot
    // drift apart.
    EXPECT_EQ(readString(key, u"Std"), std::u16string(local.StandardName));
    RegCloseKey(key);
}

} // namespace
