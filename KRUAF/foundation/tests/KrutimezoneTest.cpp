/*
 * Checks time zone records, their daylight rules, the store that collects them and the conversions
 * between local time and UTC. The rule tests work on hand-built records, the store tests send
 * records through streams, edits and sorting, and the registry tests load stores from hives in a
 * fresh folder and look up the local zone. A bias is the number of minutes to add to local time to
 * get UTC, so zones east of Greenwich have negative ones. Order matters in the registry tests: a
 * test that relies on the seeded local zone sets it before the zones key is first opened.
 */
#include "foundation/Krutimezone.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/Registry.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include "testsupport/RegistrySandbox.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/ZoneGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

using namespace Nkruaf;
using rtl::EncodeDate;
using rtl::EncodeTime;
using rtl::TDateTime;
using rtl::UnicodeString;
using win32::SYSTEMTIME;
using win32::WORD;

namespace {

// Builds a yearly change date in the Windows form: the year stays 0, weekday 0 is Sunday, and the
// day is the occurrence of that weekday in the month, with 5 meaning the last one. rule(3, 0, 2,
// 2) is the second Sunday of March at 02:00.
SYSTEMTIME rule(WORD month, WORD dayOfWeek, WORD day, WORD hour, WORD minute = 0)
{
    SYSTEMTIME t{};
    t.wMonth = month;
    t.wDayOfWeek = dayOfWeek;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    return t;
}

// A TDateTime counts days, with the time of day as the fraction, so date and time can simply be
// added: noon contributes 0.5.
TDateTime at(WORD y, WORD m, WORD d, WORD h, WORD n = 0)
{
    return double(EncodeDate(y, m, d)) + double(EncodeTime(h, n, 0, 0));
}

// Gives a valid record without change dates, which on its own stands for a zone that has no
// daylight time.
TKRUTimeZoneInfo zone(std::uint32_t index, std::int32_t bias, const char16_t* name)
{
    TKRUTimeZoneInfo z;
    z.Valid = true;
    z.ZoneIndex = index;
    z.StandardName = name;
    z.DaylightName = u"Daylight";
    z.Display = u"(UTC) Display";
    z.TZI.Bias = bias;
    return z;
}

// Bias 300 with the 2007 US rules.
TKRUTimeZoneInfo eastern()
{
    TKRUTimeZoneInfo z = zone(35, 300, u"Eastern Standard Time");
    // Added to the bias in summer: 300 - 60 = 240 minutes, so 08:00 local time is 12:00 UTC.
    z.TZI.DaylightBias = -60;
    z.TZI.DaylightDate = rule(3, 0, 2, 2);
    z.TZI.StandardDate = rule(11, 0, 1, 2);
    return z;
}

// Southern hemisphere: daylight from the first Sunday of October to the
// first Sunday of April.
TKRUTimeZoneInfo sydney()
{
    TKRUTimeZoneInfo z = zone(255, -600, u"AUS Eastern Standard Time");
    // In summer the offset is -600 - 60 = -660 minutes, which is eleven hours ahead of UTC.
    z.TZI.DaylightBias = -60;
    z.TZI.DaylightDate = rule(10, 0, 1, 2);
    z.TZI.StandardDate = rule(4, 0, 1, 3);
    return z;
}

// Takes the length from the stream, because the bytes contain zeros. The result is a copy and
// stays usable after the stream is cleared.
std::string contents(rtl::TMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

void load(rtl::TMemoryStream& stream, const std::string& bytes)
{
    stream.Clear();
    stream.WriteBuffer(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end; without this step a following load would find
    // nothing to read.
    stream.SetPosition(0);
}

void expectNear(TDateTime actual, TDateTime expected)
{
    // The tolerance is in days: 1e-7 is about 9 milliseconds, enough for the rounding of day
    // fractions but far below a minute.
    EXPECT_NEAR(double(actual), double(expected), 1e-7) << rtl::DateTimeToStr(actual).ToUtf8();
}

// Registry hives in a fresh folder: the zone keys are seeded from tzdata
// the first time the folder's "Time Zones" key is opened, with the local
// zone of that moment.
class TimeZoneRegistry : public ::testing::Test {
protected:
    // Writes one value into a key below HKEY_LOCAL_MACHINE.
    template <typename Write>
    void writeKey(const UnicodeString& key, Write write)
    {
        rtl::TRegistry registry;
        registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
        // Passing true creates a missing key. A fatal assertion here leaves only this helper: the
        // write is skipped, but the calling test goes on.
        ASSERT_TRUE(registry.OpenKey(key, true));
        write(registry);
    }

    // Must stay declared before the folder name, which is initialised from it; members are set up
    // in the order of their declaration.
    testsupport::RegistrySandbox m_registry;
    const std::string m_folder = m_registry.path().string();
};

// Both paths are relative to HKEY_LOCAL_MACHINE, which has to be set as the root key before they
// are opened.
const char16_t* const ZonesKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
const char16_t* const AutoDaylightKey = u"SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";

} // namespace

TEST(TimeZoneRules, TransitionDates)
{
    struct Case {
        SYSTEMTIME rule;
        WORD year;
        TDateTime expected;
    };
    // March 2007 begins on a Thursday, so its Sundays are the 4th and the 11th, and occurrence 2
    // is the 11th. October 2007 has only four Sundays, so occurrence 5 falls back to the 28th. In
    // the last row the month itself begins on the wanted weekday, so the first occurrence is the
    // 1st.
    const Case cases[] = {
        {rule(3, 0, 2, 2), 2007, at(2007, 3, 11, 2)},
        {rule(11, 0, 1, 2), 2007, at(2007, 11, 4, 2)},
        {rule(10, 0, 5, 3), 2007, at(2007, 10, 28, 3)},
        {rule(3, 0, 5, 1), 2024, at(2024, 3, 31, 1)},       // last Sunday is the 31st
        {rule(2, 4, 5, 0), 2024, at(2024, 2, 29, 0)},       // last Thursday of a leap February
        {rule(9, 6, 1, 23, 59), 2007, at(2007, 9, 1, 23, 59)}, // minutes count
    };
    for (const Case& c : cases)
        expectNear(SystemTimeToDateTime(c.rule, c.year), c.expected);
}

TEST(TimeZoneRules, ConversionsAroundTheChanges)
{
    const TKRUTimeZoneInfo z = eastern();
    EXPECT_FALSE(z.IsValidDateTime(at(2007, 3, 11, 2, 30))); // skipped hour
    EXPECT_TRUE(z.IsValidDateTime(at(2007, 3, 11, 3, 30)));
    EXPECT_TRUE(z.IsInDST(at(2007, 7, 1, 12)));
    EXPECT_FALSE(z.IsInDST(at(2007, 12, 1, 12)));

    // Starts at a value no conversion here gives, so the checks notice when the second result is
    // not written.
    TDateTime other = 99.0;
    // 01:30 occurs twice on this day. The returned value reads it as standard time, 01:30 + 5 h =
    // 06:30 UTC, and the second result reads it as daylight time, 01:30 + 4 h = 05:30 UTC.
    expectNear(SpecificLocalTimeToUTCTime(z, at(2007, 11, 4, 1, 30), &other), at(2007, 11, 4, 6, 30));
    expectNear(other, at(2007, 11, 4, 5, 30));
    expectNear(SpecificLocalTimeToUTCTime(z, at(2007, 7, 1, 8), &other), at(2007, 7, 1, 12));
    // 0 means that there is no second reading.
    EXPECT_EQ(double(other), 0.0);

    other = 99.0;
    // In this direction the second result is again a UTC time, not a local one: the other moment
    // at which local clocks show 01:30.
    expectNear(SpecificUTCTimeToLocalTime(z, at(2007, 11, 4, 6, 30), &other), at(2007, 11, 4, 1, 30));
    expectNear(other, at(2007, 11, 4, 5, 30));
    expectNear(SpecificUTCTimeToLocalTime(z, at(2007, 7, 1, 12), nullptr), at(2007, 7, 1, 8));
    expectNear(SpecificUTCTimeToLocalTime(z, at(2007, 1, 1, 12), nullptr), at(2007, 1, 1, 7));

    // Southern hemisphere: daylight time spans the new year.
    const TKRUTimeZoneInfo s = sydney();
    // January lies after the October change and before the April one, so a plain "between start
    // and end within the year" test would give the wrong answer.
    EXPECT_TRUE(s.IsInDST(at(2008, 1, 15, 12)));
    EXPECT_FALSE(s.IsInDST(at(2008, 7, 15, 12)));
    // Noon minus 11 hours is 01:00 UTC in summer; the July line uses 10 hours and gives 02:00.
    expectNear(SpecificLocalTimeToUTCTime(s, at(2008, 1, 15, 12), nullptr), at(2008, 1, 15, 1));
    expectNear(SpecificLocalTimeToUTCTime(s, at(2008, 7, 15, 12), nullptr), at(2008, 7, 15, 2));
    expectNear(SpecificUTCTimeToLocalTime(s, at(2008, 1, 15, 1), nullptr), at(2008, 1, 15, 12));

    // Without a daylight rule: the standard offset only.
    TKRUTimeZoneInfo plain = zone(1, -60, u"Plain");
    // The same local time is skipped in the eastern zone above, but without a rule no hour is ever
    // missing.
    EXPECT_TRUE(plain.IsValidDateTime(at(2007, 3, 11, 2, 30)));
    EXPECT_FALSE(plain.IsInDST(at(2007, 7, 1, 12)));
    expectNear(SpecificLocalTimeToUTCTime(plain, at(2007, 7, 1, 12), nullptr), at(2007, 7, 1, 11));
    expectNear(SpecificUTCTimeToLocalTime(plain, at(2007, 7, 1, 11), nullptr), at(2007, 7, 1, 12));
}

TEST(TimeZoneStore, StreamFormat)
{
    TKRUTimeZoneStore empty;
    rtl::TMemoryStream stream;
    empty.SaveToStream(&stream);
    // An empty store still writes its 8-byte header: a 16-bit size of 8, the signature, and a
    // 16-bit count, both numbers low byte first.
    EXPECT_EQ(contents(stream), std::string("\x08\x00TTZI\x00\x00", 8));

    TKRUTimeZoneStore store;
    store.AddTimeZoneInformation(eastern(), false);
    // A default record is not Valid. The store accepts it, but saving leaves it out, so the count
    // at offset 6 is 2 and not 3.
    TKRUTimeZoneInfo invalid;
    invalid.ZoneIndex = 7;
    store.AddTimeZoneInformation(invalid, false);
    store.AddTimeZoneInformation(sydney(), false);
    stream.Clear();
    store.SaveToStream(&stream);
    EXPECT_EQ(contents(stream).substr(6, 2), std::string("\x02\x00", 2));

    TKRUTimeZoneStore back;
    // Saving leaves the position at the end, so the stream has to be rewound before it is read.
    stream.SetPosition(0);
    back.LoadFromStream(&stream);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetItem(0).StandardName, u"Eastern Standard Time");
    EXPECT_EQ(back.GetItem(0).Display, u"(UTC) Display");
    EXPECT_EQ(back.GetItem(1).ZoneIndex, 255u);
    const TKRUTimeZoneInfo expected = sydney();
    // Compares the biases and both change dates in one go, byte for byte.
    EXPECT_EQ(std::memcmp(&back.GetItem(1).TZI, &expected.TZI, sizeof(REG_TZI_FORMAT)), 0);
    EXPECT_TRUE(back.GetItem(1).Valid);

    // Damaged streams raise and leave the store as it was.
    const std::string good = contents(stream);
    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* message; // null: a read error
    };
    // Rows with a null message are checked for the exception type only. A count of 65535 with no
    // record behind it has to end in a read error, not in a store of empty zones.
    const Case cases[] = {
        {"bad signature", std::string("\x08\x00TTZX\x00\x00", 8), u"Invalid TKRUTZIStreamHeader stream header"},
        {"bad size", std::string("\x07\x00TTZI\x00\x00", 8), u"Invalid TKRUTZIStreamHeader object size"},
        {"short header", std::string("\x08\x00TT", 4), u"Invalid TKRUTZIStreamHeader object size"},
        {"truncated record", good.substr(0, good.size() - 10), nullptr},
        {"count beyond the data", std::string("\x08\x00TTZI\xFF\xFF", 8), nullptr},
        {"huge name", std::string("\x08\x00TTZI\x01\x00", 8) + std::string("\0\0\0\0\1\0\0\0\xFF\xFF\xFF\x7F", 12) +
                          std::string(60, 'x'),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream damaged;
        load(damaged, c.bytes);
        try {
            // The store still holds the two zones loaded above. A load may replace them only after
            // the whole stream has been read, which the count check after each row confirms.
            back.LoadFromStream(&damaged);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::EStreamError& e) {
            if (c.message) {
                EXPECT_EQ(e.Message, c.message);
            }
        }
        EXPECT_EQ(back.GetCount(), 2);
    }
}

// Count is 16 bits: the largest store that fits is written, one more valid
// zone is refused before anything is written. The store is filled from a
// stream, which does not look for duplicate indexes, to stay cheap.
TEST(TimeZoneStore, CountLimitOfTheStream)
{
    TKRUTimeZoneStore one;
    one.AddTimeZoneInformation(zone(1, 60, u""), false);
    rtl::TMemoryStream stream;
    one.SaveToStream(&stream);
    // Cutting off the 8-byte header leaves the bytes of a single record, which can be repeated
    // behind a header of our own. The empty name keeps it short.
    const std::string record = contents(stream).substr(8);

    std::string full("\x08\x00TTZI\xFF\xFF", 8);
    full.reserve(full.size() + 0xFFFF * record.size());
    for (int i = 0; i < 0xFFFF; ++i)
        full += record;
    TKRUTimeZoneStore store;
    load(stream, full);
    store.LoadFromStream(&stream);
    ASSERT_EQ(store.GetCount(), 0xFFFF);

    TKRUTimeZoneInfo invalid; // not written, so not counted
    invalid.ZoneIndex = 2;
    // The store now holds 65536 zones, but only 65535 are valid, so saving must still succeed and
    // give the same bytes. The limit applies to what is written, not to GetCount.
    ASSERT_TRUE(store.AddTimeZoneInformation(invalid, false));
    stream.Clear();
    stream.SetCapacity(std::int64_t(full.size())); // growing 8 KiB at a time is slow under ASan
    store.SaveToStream(&stream);
    EXPECT_EQ(stream.Size(), std::int64_t(full.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 65535 records
    // each.
    EXPECT_TRUE(contents(stream) == full);

    // This makes 65536 valid zones, which a 16-bit count would wrap to 0. The size check
    // afterwards shows that not even the header was written.
    ASSERT_TRUE(store.AddTimeZoneInformation(zone(3, 60, u""), false));
    stream.Clear();
    EXPECT_THROW(store.SaveToStream(&stream), EKRUInvalidParameter);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(TimeZoneStore, EditingAndSorting)
{
    TKRUTimeZoneStore store;
    EXPECT_TRUE(store.AddTimeZoneInformation(zone(5, 60, u"B"), false));
    EXPECT_TRUE(store.AddTimeZoneInformation(zone(0, 60, u"A"), false));
    EXPECT_TRUE(store.AddTimeZoneInformation(zone(3, 120, u"C"), false));
    // Zone indexes are unique when adding: without the replace flag a duplicate is refused and the
    // stored zone stays. With the flag, the next line puts D with bias 180 in the place of C, so
    // the store still has three zones.
    EXPECT_FALSE(store.AddTimeZoneInformation(zone(3, 0, u"X"), false));
    EXPECT_TRUE(store.AddTimeZoneInformation(zone(3, 180, u"D"), true));

    store.Sort(tzsBias); // descending; equal biases keep their order
    EXPECT_EQ(store.GetItem(0).StandardName, u"D");
    EXPECT_EQ(store.GetItem(1).StandardName, u"B");
    EXPECT_EQ(store.GetItem(2).StandardName, u"A");
    // Ascending, in contrast to the bias order: 0, 3, 5.
    store.Sort(tzsZoneIndex);
    EXPECT_EQ(store.GetItem(0).ZoneIndex, 0u);

    TKRUTimeZoneInfo found;
    EXPECT_TRUE(store.GetItemByZoneIndex(5, &found));
    EXPECT_EQ(found.StandardName, u"B");
    EXPECT_FALSE(store.GetItemByZoneIndex(9, &found));

    // A bad position raises in GetItem but only returns false in DeleteItem.
    EXPECT_THROW(store.GetItem(3), EKRUInvalidParameter);
    EXPECT_THROW(store.GetItem(-1), EKRUInvalidParameter);
    EXPECT_FALSE(store.DeleteItem(3));
    // After the sort, position 0 holds zone index 0, which is why the deletion by that index at
    // the end finds nothing.
    EXPECT_TRUE(store.DeleteItem(0));
    EXPECT_EQ(store.GetCount(), 2);
    EXPECT_FALSE(store.DeleteItemByZoneIndex(0));
}

TEST(TimeZoneInfo, TimeZoneInformationNames)
{
    TKRUTimeZoneInfo z = eastern();
    // The structure's name field has 32 units, so of 40 characters 31 are kept, followed by the
    // terminator.
    z.StandardName = UnicodeString(std::u16string(40, u'n'));
    win32::TIME_ZONE_INFORMATION info;
    // Filled with a pattern rather than zeros, so a missing terminator would show up in the name
    // check.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_TRUE(z.AsTimeZoneInformation(&info));
    EXPECT_EQ(std::u16string(info.StandardName), std::u16string(31, u'n'));
    EXPECT_EQ(info.Bias, 300);
    EXPECT_EQ(info.DaylightDate.wMonth, 3);
    // The long name matches within the structure's field.
    EXPECT_FALSE(z.Compare(info));
    z.StandardName = u"Eastern Standard Time";
    ASSERT_TRUE(z.AsTimeZoneInformation(&info));
    EXPECT_TRUE(z.Compare(info));
    // One differing bias is enough to make the records unequal, even with the same name.
    info.StandardBias = 1;
    EXPECT_FALSE(z.Compare(info));

    // A record that is not Valid is refused instead of being turned into a zeroed structure.
    EXPECT_FALSE(TKRUTimeZoneInfo().AsTimeZoneInformation(&info));
}

TEST_F(TimeZoneRegistry, LoadFromRegistryReadsTheSeededZones)
{
    // Set before any key is opened, so that the seeding takes place with Paris as the local zone.
    testsupport::ZoneGuard tz("Europe/Paris");
    // Keys whose values cannot be read give zones that are not Valid.
    const UnicodeString zones = ZonesKey;
    writeKey(zones + u"\\Text TZI", [](rtl::TRegistry& r) { r.WriteString(u"TZI", u"not binary"); });
    // 60 bytes are more than the 44 of the registry's TZI structure, so the value has the right
    // type but the wrong size.
    writeKey(zones + u"\\Long TZI", [](rtl::TRegistry& r) {
        const std::string bytes(60, '\x01');
        r.WriteBinaryData(u"TZI", bytes.data(), int(bytes.size()));
    });
    writeKey(zones + u"\\Text Index", [](rtl::TRegistry& r) { r.WriteString(u"Index", u"seven"); });

    TKRUTimeZoneStore store;
    ASSERT_TRUE(store.LoadFromRegistry(tzsBias));
    // Unreadable keys are loaded as records too, only marked as not Valid. Exactly three are
    // expected, which also shows that every seeded zone could be read.
    int invalid = 0;
    for (int i = 0; i < store.GetCount(); ++i) {
        invalid += store.GetItem(i).Valid ? 0 : 1;
        if (i > 0) {
            // Sorting by bias is descending, so each neighbour may be equal or smaller, and
            // unreadable zones take part in the order.
            EXPECT_GE(store.GetItem(i - 1).GetBias(), store.GetItem(i).GetBias()) << "position " << i;
        }
    }
    EXPECT_EQ(invalid, 3);

    struct Case {
        std::uint32_t index;
        const char16_t* standardName;
        const char16_t* daylightName;
        const char16_t* display;
        std::int32_t bias, daylightBias;
        WORD daylightMonth, standardMonth;
    };
    // A month of 0 means that the zone has no change date; Tokyo and India still have a daylight
    // name. The Indian bias of -330 shows that offsets need not be whole hours: 5 * 60 + 30
    // minutes ahead of UTC.
    const Case cases[] = {
        {105, u"Romance Standard Time", u"Romance Daylight Time", u"(UTC+01:00) Brussels, Copenhagen, Madrid, Paris",
         -60, -60, 3, 10},
        {35, u"Eastern Standard Time", u"Eastern Daylight Time", u"(UTC-05:00) Eastern Time (US & Canada)", 300, -60, 3,
         11},
        {255, u"AUS Eastern Standard Time", u"AUS Eastern Daylight Time", u"(UTC+10:00) Canberra, Melbourne, Sydney",
         -600, -60, 10, 4},
        {235, u"Tokyo Standard Time", u"Tokyo Daylight Time", u"(UTC+09:00) Osaka, Sapporo, Tokyo", -540, 0, 0, 0},
        {190, u"India Standard Time", u"India Daylight Time", u"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", -330,
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TKRUTimeZoneInfo z;
        // Looked up by zone index, since the position depends on the sort order. Fatal on failure,
        // because the checks below would otherwise read a default record.
        ASSERT_TRUE(store.GetItemByZoneIndex(c.index, &z));
        EXPECT_TRUE(z.Valid);
        EXPECT_EQ(z.StandardName, c.standardName);
        EXPECT_EQ(z.DaylightName, c.daylightName);
        EXPECT_EQ(z.Display, c.display);
        EXPECT_EQ(z.GetBias(), c.bias);
        EXPECT_EQ(z.GetDaylightBias(), c.daylightBias);
        EXPECT_EQ(z.GetDaylightDate().wMonth, c.daylightMonth);
        EXPECT_EQ(z.GetStandardDate().wMonth, c.standardMonth);
    }

    // Only the valid zones travel through a stream.
    rtl::TMemoryStream stream;
    store.SaveToStream(&stream);
    stream.SetPosition(0);
    TKRUTimeZoneStore copy;
    copy.LoadFromStream(&stream);
    EXPECT_EQ(copy.GetCount(), store.GetCount() - invalid);

    store.Sort(tzsZoneIndex);
    for (int i = 1; i < store.GetCount(); ++i) {
        // Equal neighbours are allowed: loading gives no promise here that indexes are unique.
        EXPECT_LE(store.GetItem(i - 1).ZoneIndex, store.GetItem(i).ZoneIndex);
    }
}

TEST_F(TimeZoneRegistry, LoadFromRegistryFailureKeepsTheStore)
{
    TKRUTimeZoneStore store;
    store.AddTimeZoneInformation(eastern(), false);
    store.AddTimeZoneInformation(sydney(), false);

    // Hives below a plain file cannot exist, so the key cannot be opened.
    const std::string blocker = m_folder + "/file";
    // The file only has to exist. Its path is used as a folder below, which makes every hive path
    // under it impossible.
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    testsupport::ScopedEnv hives("RINGSIFT_REGISTRY_DIR", blocker + "/hives");

    // The result is false rather than an exception, and the store is neither emptied nor partly
    // replaced.
    EXPECT_FALSE(store.LoadFromRegistry(tzsZoneIndex));
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetItem(0).StandardName, u"Eastern Standard Time");
    EXPECT_EQ(store.GetItem(1).StandardName, u"AUS Eastern Standard Time");
}

TEST_F(TimeZoneRegistry, LocalZoneFollowsTZ)
{
    // The local zone is looked up by bias and standard name in the store the
    // registry gave; a zone without a Windows name is seeded under its own
    // name when it is local at seeding time.
    testsupport::ZoneGuard tz("XYZ-4:13");
    TKRUTimeZoneStore store;
    // The first load seeds the hives while XYZ is the local zone, so XYZ gets into the store. QQQ
    // is never local at that moment, which is why its lookup fails later.
    ASSERT_TRUE(store.LoadFromRegistry(tzsStandardName));

    struct Case {
        const char* tz;
        const char16_t* standardName; // null: not in the store
        std::int32_t bias;
        TDateTime localAtUtcNoon; // of 2007-07-01
    };
    // In a POSIX TZ string a minus sign means east of Greenwich: XYZ-4:13 is 4 * 60 + 13 = 253
    // minutes ahead, so the bias is -253 and noon UTC is 16:13 local time.
    const Case cases[] = {
        {"Europe/Paris", u"Romance Standard Time", -60, at(2007, 7, 1, 14)},
        {"America/New_York", u"Eastern Standard Time", 300, at(2007, 7, 1, 8)},
        {"Australia/Sydney", u"AUS Eastern Standard Time", -600, at(2007, 7, 1, 22)},
        {"Asia/Tokyo", u"Tokyo Standard Time", -540, at(2007, 7, 1, 21)},
        {"XYZ-4:13", u"XYZ", -253, at(2007, 7, 1, 16, 13)},
        {"QQQ-2:07", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        // Only the process's local zone changes; the store is not reloaded, so each lookup must
        // ask for the current zone afresh.
        tz.Set(c.tz);
        const int index = store.FindLocalTimeZoneIndex();
        TKRUTimeZoneInfo local;
        if (!c.standardName) {
            EXPECT_EQ(index, -1);
            EXPECT_FALSE(store.GetLocalTimeZoneInformation(&local));
            continue;
        }
        // Fatal, because the index is used for GetItem right after.
        ASSERT_NE(index, -1);
        EXPECT_EQ(store.GetItem(index).StandardName, c.standardName);
        EXPECT_EQ(store.GetItem(index).GetBias(), c.bias);
        ASSERT_TRUE(store.GetLocalTimeZoneInformation(&local));
        EXPECT_EQ(local.StandardName, c.standardName);
        // With a null output the call only answers whether the local zone is known.
        EXPECT_TRUE(store.GetLocalTimeZoneInformation(nullptr));
        expectNear(SpecificUTCTimeToLocalTime(local, at(2007, 7, 1, 12), nullptr), c.localAtUtcNoon);
    }
}

TEST_F(TimeZoneRegistry, LocalTimeZoneOfTheSystemStore)
{
    // The system's store holds every zone with a Windows name, whichever
    // hives it was built from; the conversions use the local one.
    testsupport::ZoneGuard tz("America/New_York");
    struct Case {
        const char* tz;
        const char16_t* standardName; // null: no such zone
        TDateTime localAtUtcNoon;     // of 2007-07-01
    };
    const Case cases[] = {
        {"America/New_York", u"Eastern Standard Time", at(2007, 7, 1, 8)},
        {"Europe/Paris", u"Romance Standard Time", at(2007, 7, 1, 14)},
        {"Australia/Sydney", u"AUS Eastern Standard Time", at(2007, 7, 1, 22)},
        {"QQQ-2:07", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        tz.Set(c.tz);
        // An unknown local zone gives a record that is not Valid, not an exception, so callers
        // have to check Valid before using it.
        const TKRUTimeZoneInfo local = LocalTimeZone();
        if (!c.standardName) {
            EXPECT_FALSE(local.Valid);
            continue;
        }
        ASSERT_TRUE(local.Valid);
        EXPECT_EQ(local.StandardName, c.standardName);
        // Noon UTC on 1 July is far from any change in these zones, so the local time has one
        // reading and converting it back must give noon again.
        const TDateTime localTime = UTCTimeToLocalTime(at(2007, 7, 1, 12), nullptr);
        expectNear(localTime, c.localAtUtcNoon);
        expectNear(LocalTimeToUTCTime(localTime, nullptr), at(2007, 7, 1, 12));
    }
}

TEST_F(TimeZoneRegistry, AutoAdjustForDaylightSavings)
{
    // Without the key: adjusting, and the switch cannot be set.
    EXPECT_TRUE(GetAutoAdjustForDaylightSavings());
    // The setter fails instead of creating the key. The block below confirms that the attempt left
    // none behind.
    EXPECT_FALSE(SetAutoAdjustForDaylightSavings(false));
    EXPECT_TRUE(GetAutoAdjustForDaylightSavings());
    {
        // Opened for reading only, so the check itself cannot create the key. The braces close the
        // registry object before the key is written.
        rtl::TRegistry registry(win32::KEY_READ);
        registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(registry.KeyExists(AutoDaylightKey));
    }

    // The empty callback creates the key without any value, and a missing value also counts as
    // adjusting.
    writeKey(AutoDaylightKey, [](rtl::TRegistry&) {});
    EXPECT_TRUE(GetAutoAdjustForDaylightSavings());
    // The sequence covers writing the value for the first time and then changing it in both
    // directions.
    for (bool autoAdjust : {false, true, false}) {
        SCOPED_TRACE(autoAdjust);
        ASSERT_TRUE(SetAutoAdjustForDaylightSavings(autoAdjust));
        EXPECT_EQ(GetAutoAdjustForDaylightSavings(), autoAdjust);
        rtl::TRegistry registry(win32::KEY_READ);
        registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKeyReadOnly(AutoDaylightKey));
        EXPECT_EQ(registry.GetDataType(u"DisableAutoDaylightTimeSet"), rtl::rdInteger);
        // The stored switch is the opposite of the argument, since it says "disable": true is
        // stored as 0 and false as 1.
        EXPECT_EQ(registry.ReadInteger(u"DisableAutoDaylightTimeSet"), autoAdjust ? 0 : 1);
    }
}
