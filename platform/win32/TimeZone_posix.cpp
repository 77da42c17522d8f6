/*
 * Turns the local zone, or one named by a caller, into a Windows time zone description and writes
 * such descriptions to the registry. resolveZone finds a zone's POSIX rule, at the end of its
 * tzdata file or in the text itself; RuleParser reads it, and describe converts it into biases,
 * names and this year's transition dates. GetTimeZoneInformation adds which period is in force, as
 * told by the C library. SeedTimeZoneKeys takes the same path for a table of known zones and for a
 * local zone outside it, once per registry location and under a mutex.
 */
#include "win32/TimeZone.h"

#include "win32/Errors.h"
#include "win32/Registry.h"
#include "win32/ZoneStateLock.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <vector>
#include <unistd.h>

namespace win32 {

namespace {

// One transition of a POSIX rule: "Mm.w.d", "Jn" or "n", then seconds of
// local time (which may lie outside 0..24 h).
struct TransitionRule {
    enum Kind { MonthWeekDay, JulianNoLeap, JulianZeroBased } kind = MonthWeekDay;
    // `month`, `week` and `weekday` belong to MonthWeekDay, `day` to the two Julian kinds; fields
    // that don't apply stay 0.
    int month = 0, week = 0, weekday = 0, day = 0;
    // 02:00, the POSIX default for a rule without a time.
    long seconds = 2 * 3600;
};

struct PosixZone {
    std::string standardName, daylightName;
    long standardOffset = 0; // seconds, UTC = local + offset
    long daylightOffset = 0;
    // The parser sets both or neither, so testing toDaylight is enough before using either.
    std::optional<TransitionRule> toDaylight, toStandard;
};

// Reads a POSIX TZ string in one pass, with m_pos at the next unread character. A helper that
// fails may already have moved m_pos or changed its output, so parse gives up at the first
// failure, and a parser serves for one parse.
class RuleParser {
public:
    explicit RuleParser(std::string_view text) : m_text(text) {}

    // "CET-1CEST,M3.5.0,M10.5.0/3" gives a standard offset of -3600, a daylight offset of -7200,
    // and changes at 02:00 on the last Sunday of March and 03:00 on the last Sunday of October.
    // "UTC0" ends after the offset and has no daylight saving. Leftover characters make the whole
    // text invalid.
    std::optional<PosixZone> parse()
    {
        PosixZone zone;
        if (!name(zone.standardName) || !offset(zone.standardOffset))
            return std::nullopt;
        if (atEnd())
            return zone;
        if (!name(zone.daylightName))
            return std::nullopt;
        // Without an offset of its own, daylight time is one hour ahead. Offsets are what is added
        // to local time to get UTC, hence the minus.
        zone.daylightOffset = zone.standardOffset - 3600;
        if (!atEnd() && peek() != ',' && !offset(zone.daylightOffset))
            return std::nullopt;
        TransitionRule start, end;
        if (atEnd()) {
            // The C library's default: the United States rules.
            start = {TransitionRule::MonthWeekDay, 3, 2, 0, 0, 7200};
            end = {TransitionRule::MonthWeekDay, 11, 1, 0, 0, 7200};
        } else if (!expect(',') || !rule(start) || !expect(',') || !rule(end) || !atEnd()) {
            return std::nullopt;
        }
        zone.toDaylight = start;
        zone.toStandard = end;
        return zone;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The NUL at the end matches nothing the parser asks for, so the helpers can test the next
    // character without a bounds check.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    bool expect(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    // Accepts letters alone or, in angle brackets, other characters too: "<+03>-3" has the name
    // "+03". Both forms need at least three characters.
    bool name(std::string& out)
    {
        size_t start = m_pos;
        if (expect('<')) {
            while (!atEnd() && peek() != '>')
                ++m_pos;
            out.assign(m_text.substr(start + 1, m_pos - start - 1));
            return expect('>') && out.size() >= 3;
        }
        while (std::isalpha(static_cast<unsigned char>(peek())))
            ++m_pos;
        out.assign(m_text.substr(start, m_pos - start));
        return out.size() >= 3;
    }

    bool number(long& out, long max)
    {
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            return false;
        out = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            out = out * 10 + (m_text[m_pos++] - '0');
            // Tested after each digit, so a long run of digits is refused before it can overflow.
            if (out > max)
                return false;
        }
        return true;
    }

    // [+-]hh[:mm[:ss]]
    bool time(long& seconds, long maxHours)
    {
        long sign = 1;
        if (peek() == '+' || peek() == '-')
            sign = m_text[m_pos++] == '-' ? -1 : 1;
        long hours, minutes = 0, secs = 0;
        if (!number(hours, maxHours))
            return false;
        if (expect(':') && (!number(minutes, 59) || (expect(':') && !number(secs, 59))))
            return false;
        // The sign covers minutes and seconds too: "-5:30" gives -(18000 + 1800) = -19800.
        seconds = sign * (hours * 3600 + minutes * 60 + secs);
        return true;
    }

    bool offset(long& seconds) { return time(seconds, 24); }

    bool rule(TransitionRule& out)
    {
        long a, b, c;
        if (expect('M')) {
            if (!number(a, 12) || a < 1 || !expect('.') || !number(b, 5) || b < 1 || !expect('.')
                || !number(c, 6))
                return false;
            out = {TransitionRule::MonthWeekDay, int(a), int(b), int(c), 0, 7200};
        } else if (expect('J')) {
            if (!number(a, 365) || a < 1)
                return false;
            out = {TransitionRule::JulianNoLeap, 0, 0, 0, int(a), 7200};
        } else {
            if (!number(a, 365))
                return false;
            out = {TransitionRule::JulianZeroBased, 0, 0, 0, int(a), 7200};
        }
        // The time after '/' may be negative or exceed a day, up to 167 hours. Without it the 7200
        // seconds set above remain.
        return !expect('/') || time(out.seconds, 167);
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last and lets one formula cover the
    // month lengths. An era is 400 years, or 146097 days. 2000-03-01 is day 0 of era 5, so the
    // result is 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    // Integer division truncates towards zero; subtracting 399 first makes it round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// Reverses daysFromCivil: 11017 is day 0 of era 5, which is 2000-03-01. January and February come
// out as months 10 and 11 of the March-based year, so the last step adds one to their year.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out first, so that dividing by 365 gives the year within the era, 0 to
    // 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(int64_t y, unsigned m)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The remainder runs from -6 to 6, and adding 11 (Thursday's 4 plus a week) keeps it positive. Day
// 0 gives 4, day -1 gives 3; 0 is Sunday.
int weekdayOf(int64_t days) { return int(((days % 7) + 11) % 7); } // 1970-01-01 was a Thursday

// The rule's transition in `year`, as Windows writes a recurring date: the
// n-th (5 = last) weekday of a month at a local time of day. Rules whose
// time of day lies outside the day are moved to the date they really fall
// on this year.
SYSTEMTIME transitionDate(const TransitionRule& rule, int64_t year)
{
    int64_t days;
    switch (rule.kind) {
    case TransitionRule::MonthWeekDay: {
        const int64_t first = daysFromCivil(year, rule.month, 1);
        // The first matching weekday plus whole weeks. For the fifth Sunday of March 2024 the 1st
        // is a Friday, so the first Sunday is the 3rd, and 3 + 28 = 31. In October 2024 the first
        // Sunday is the 6th; 6 + 28 = 34 is past the end, and the loop steps back to the 27th.
        unsigned day = 1 + unsigned((rule.weekday - weekdayOf(first) + 7) % 7) + (rule.week - 1) * 7;
        while (day > daysInMonth(year, rule.month))
            day -= 7;
        days = first + day - 1;
        break;
    }
    case TransitionRule::JulianNoLeap:
        // This form never counts 29 February: day 60 is 1 March in every year, so in a leap year
        // the days after 59 move by one.
        days = daysFromCivil(year, 1, 1) + rule.day - 1 + (isLeap(year) && rule.day > 59);
        break;
    default:
        // This form counts from 0 and includes 29 February.
        days = daysFromCivil(year, 1, 1) + rule.day;
        break;
    }
    long seconds = rule.seconds;
    // 50 hours become 02:00 two days later. Minus one hour leaves -3600 here, which the correction
    // below turns into 23:00 on the day before.
    days += seconds / 86400;
    seconds %= 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    SYSTEMTIME date{};
    date.wMonth = WORD(m);
    date.wDayOfWeek = WORD(weekdayOf(days));
    // A date in the last seven days of its month is written as week 5, others by their place: the
    // 10th gives 9 / 7 + 1 = 2. wYear stays 0, which marks the date as recurring.
    date.wDay = WORD(d + 7 > daysInMonth(y, m) ? 5 : (d - 1) / 7 + 1);
    date.wHour = WORD(seconds / 3600);
    date.wMinute = WORD(seconds / 60 % 60);
    date.wSecond = WORD(seconds % 60);
    return date;
}

std::string tzdataFolder()
{
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// A zone name must stay inside the tzdata folder.
bool isSafeZoneName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.size() > 255)
        return false;
    size_t start = 0;
    // `<=` gives a name that ends in a slash an empty last part, which is refused just as "." and
    // ".." are.
    while (start <= name.size()) {
        size_t end = std::min(name.find('/', start), name.size());
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The rule string at the end of a TZif (version 2 or later) file.
std::optional<std::string> footerOf(const std::string& path)
{
    constexpr std::streamsize kMaxZoneFile = 1 << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Asks for one byte more than the limit, so that a file that is too large betrays itself by
    // the size read.
    std::string data(kMaxZoneFile + 1, '\0');
    in.read(data.data(), data.size());
    data.resize(size_t(in.gcount()));
    // 44 bytes is the length of a TZif header, and the byte at offset 4 is the version. Version 1
    // files have no footer.
    if (data.size() > size_t(kMaxZoneFile) || data.size() < 44 || data.compare(0, 4, "TZif") != 0
        || data[4] < '2' || data.back() != '\n')
        return std::nullopt;
    // Starts before the final newline to find the one that opens the footer. An empty footer
    // passes here and is rejected later by RuleParser.
    const size_t start = data.rfind('\n', data.size() - 2);
    if (start == std::string::npos)
        return std::nullopt;
    std::string footer = data.substr(start + 1, data.size() - start - 2);
    if (!std::all_of(footer.begin(), footer.end(), [](char c) { return c > ' ' && c < 127; }))
        return std::nullopt;
    return footer;
}

// A zone as named by $TZ or a caller: a tzdata name, a file path, or a
// rule string itself. The identity is the name the zone is known by.
struct ZoneSource {
    std::string identity;
    std::string rule;
};

std::optional<ZoneSource> resolveZone(std::string_view spec)
{
    if (!spec.empty() && spec.front() == ':')
        spec.remove_prefix(1);
    // A TZ that is set but empty, or just ":", means UTC.
    if (spec.empty())
        return ZoneSource{"UTC", "UTC0"};
    std::string file;
    std::string identity(spec);
    if (spec.front() == '/') {
        file = identity;
        // Removes everything up to and including the 10 characters "/zoneinfo/".
        // "/usr/share/zoneinfo/Europe/Paris" is then known as "Europe/Paris" and can be matched to
        // its Windows name; a path elsewhere keeps its full text.
        if (size_t at = identity.rfind("/zoneinfo/"); at != std::string::npos)
            identity.erase(0, at + 10);
    } else if (isSafeZoneName(spec)) {
        file = tzdataFolder() + "/" + identity;
    }
    if (!file.empty()) {
        if (auto footer = footerOf(file))
            return ZoneSource{identity, *footer};
    }
    // A rule such as "CET-1CEST,M3.5.0,M10.5.0/3" also passes as a zone name. It normally finds no
    // file and is parsed here; a file of that name would win.
    if (RuleParser(spec).parse())
        return ZoneSource{identity, identity};
    return std::nullopt;
}

std::optional<ZoneSource> localZone()
{
    // When TZ is set it decides alone: if it can't be resolved the result is empty, and
    // /etc/localtime isn't consulted.
    if (const char* tz = std::getenv("TZ"))
        return resolveZone(tz);
    char target[PATH_MAX];
    // The link target supplies the zone's name, which the file's footer doesn't hold. readlink
    // writes no terminator, so the returned length has to bound the text.
    ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) {
        std::string_view path(target, size_t(length));
        if (size_t at = path.rfind("zoneinfo/"); at != std::string_view::npos)
            if (auto zone = resolveZone(path.substr(at + 9)))
                return zone;
    }
    // A plain copy of a zone file, or a link that leads elsewhere, still provides the rule, though
    // not the zone's name.
    if (auto footer = footerOf("/etc/localtime"))
        return ZoneSource{"localtime", *footer};
    return ZoneSource{"UTC", "UTC0"};
}

// Zones that carry Windows names, with the legacy index and the places the
// display text names. A zone is seeded from the first tzdata zone listed.
struct KnownZone {
    const char* tzName;
    const char16_t* keyName;
    DWORD index;
    const char16_t* places;
};

constexpr KnownZone kKnownZones[] = {
    {"Pacific/Honolulu", u"Hawaiian Standard Time", 2, u"Hawaii"},
    {"America/Anchorage", u"Alaskan Standard Time", 3, u"Alaska"},
    {"America/Los_Angeles", u"Pacific Standard Time", 4, u"Pacific Time (US & Canada)"},
    {"America/Denver", u"Mountain Standard Time", 10, u"Mountain Time (US & Canada)"},
    {"America/Chicago", u"Central Standard Time", 20, u"Central Time (US & Canada)"},
    {"America/New_York", u"Eastern Standard Time", 35, u"Eastern Time (US & Canada)"},
    {"America/Halifax", u"Atlantic Standard Time", 50, u"Atlantic Time (Canada)"},
    {"America/Sao_Paulo", u"E. South America Standard Time", 65, u"Brasilia"},
    {"Europe/London", u"GMT Standard Time", 85, u"Dublin, Edinburgh, Lisbon, London"},
    {"Atlantic/Reykjavik", u"Greenwich Standard Time", 90, u"Monrovia, Reykjavik"},
    {"Europe/Budapest", u"Central Europe Standard Time", 95,
     u"Belgrade, Bratislava, Budapest, Ljubljana, Prague"},
    {"Europe/Warsaw", u"Central European Standard Time", 100, u"Sarajevo, Skopje, Warsaw, Zagreb"},
    {"Europe/Paris", u"Romance Standard Time", 105, u"Brussels, Copenhagen, Madrid, Paris"},
    {"Europe/Berlin", u"W. Europe Standard Time", 110,
     u"Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
    {"Europe/Kiev", u"FLE Standard Time", 125,
     u"Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius"},
    {"Europe/Bucharest", u"GTB Standard Time", 130, u"Athens, Bucharest"},
    {"Africa/Johannesburg", u"South Africa Standard Time", 140, u"Harare, Pretoria"},
    {"Europe/Moscow", u"Russian Standard Time", 145, u"Moscow, St. Petersburg"},
    {"Asia/Dubai", u"Arabian Standard Time", 165, u"Abu Dhabi, Muscat"},
    {"Asia/Kolkata", u"India Standard Time", 190, u"Chennai, Kolkata, Mumbai, New Delhi"},
    {"Asia/Shanghai", u"China Standard Time", 210,
     u"Beijing, Chongqing, Hong Kong, Urumqi"},
    {"Asia/Singapore", u"Singapore Standard Time", 215, u"Kuala Lumpur, Singapore"},
    {"Asia/Tokyo", u"Tokyo Standard Time", 235, u"Osaka, Sapporo, Tokyo"},
    {"Australia/Adelaide", u"Cen. Australia Standard Time", 250, u"Adelaide"},
    {"Australia/Sydney", u"AUS Eastern Standard Time", 255, u"Canberra, Melbourne, Sydney"},
    {"Pacific/Auckland", u"New Zealand Standard Time", 290, u"Auckland, Wellington"},
};

// Matches the listed tzdata name exactly. Another zone with the same rules returns null and is
// described by its abbreviations.
const KnownZone* knownZone(std::string_view identity)
{
    for (const KnownZone& zone : kKnownZones)
        if (identity == zone.tzName)
            return &zone;
    return nullptr;
}

std::u16string daylightNameOf(std::u16string_view standardName)
{
    std::u16string name(standardName);
    // "Romance Standard Time" becomes "Romance Daylight Time"; a name without the word is returned
    // unchanged.
    if (size_t at = name.rfind(u"Standard"); at != std::u16string::npos)
        name.replace(at, 8, u"Daylight");
    return name;
}

void copyName(WCHAR (&field)[32], std::u16string_view name)
{
    std::fill(std::begin(field), std::end(field), u'\0');
    // Copies at most 31 characters, so the zero in the last place remains as terminator.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), field);
}

// Abbreviations are ASCII in tzdata; a rule string from $TZ may hold any byte.
std::u16string latin1(std::string_view text)
{
    std::u16string wide;
    // Goes through unsigned char, because a negative char would be sign-extended: byte E9 would
    // become U+FFE9 instead of U+00E9.
    for (char c : text)
        wide += char16_t(static_cast<unsigned char>(c));
    return wide;
}

int currentYear()
{
    time_t now = time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

BOOL describe(const ZoneSource& source, TIME_ZONE_INFORMATION& info)
{
    auto zone = RuleParser(source.rule).parse();
    if (!zone) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Clearing leaves wMonth 0 in both dates when the zone has no daylight saving, which is what
    // GetTimeZoneInformation tests. If the rule didn't parse, `info` has not been touched.
    info = {};
    // POSIX offsets and Windows biases have the same sign, only seconds become minutes. For Paris
    // -3600 gives a Bias of -60, and (-7200 + 3600) / 60 gives a DaylightBias of -60.
    info.Bias = LONG(zone->standardOffset / 60);
    if (zone->toDaylight) {
        const int year = currentYear();
        info.DaylightDate = transitionDate(*zone->toDaylight, year);
        info.StandardDate = transitionDate(*zone->toStandard, year);
        info.DaylightBias = LONG((zone->daylightOffset - zone->standardOffset) / 60);
    }
    if (const KnownZone* known = knownZone(source.identity)) {
        copyName(info.StandardName, known->keyName);
        copyName(info.DaylightName, daylightNameOf(known->keyName));
    } else {
        copyName(info.StandardName, latin1(zone->standardName));
        copyName(info.DaylightName, latin1(zone->daylightName));
    }
    return TRUE;
}

// "(UTC+01:00) Brussels, ..." as Windows displays a zone.
std::u16string displayText(LONG bias, std::u16string_view places)
{
    std::u16string text = u"(UTC";
    if (bias != 0) {
        // People read offsets as distance east of UTC, the opposite sign of Bias: -60 is shown as
        // +01:00 and 210 as -03:30.
        const LONG east = -bias;
        char offset[16];
        std::snprintf(offset, sizeof offset, "%c%02d:%02d", east < 0 ? '-' : '+', std::abs(east) / 60,
                      std::abs(east) % 60);
        text.append(offset, offset + std::strlen(offset));
    }
    text += u") ";
    text += places;
    return text;
}

// The 44 bytes of a key's "TZI" value, little-endian.
std::vector<BYTE> tziBytes(const TIME_ZONE_INFORMATION& info)
{
    std::vector<BYTE> bytes;
    auto put = [&bytes](uint32_t value, int size) {
        // Shifting instead of copying memory puts the lowest byte first on any host: -60 is stored
        // as C4 FF FF FF.
        for (int i = 0; i < size; ++i)
            bytes.push_back(BYTE(value >> (8 * i)));
    };
    auto putDate = [&put](const SYSTEMTIME& date) {
        for (WORD field : {date.wYear, date.wMonth, date.wDayOfWeek, date.wDay, date.wHour,
                           date.wMinute, date.wSecond, date.wMilliseconds})
            put(field, 2);
    };
    // The order is part of the format: three biases make 12 bytes, and two dates of eight 16-bit
    // fields add 32.
    put(uint32_t(info.Bias), 4);
    put(uint32_t(info.StandardBias), 4);
    put(uint32_t(info.DaylightBias), 4);
    putDate(info.StandardDate);
    putDate(info.DaylightDate);
    return bytes;
}

std::vector<BYTE> stringBytes(std::u16string_view text)
{
    // The extra zeroed character is the terminator, which counts towards the size of a registry
    // string: five letters take 12 bytes.
    std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

bool valueEquals(HKEY key, const char16_t* name, const std::vector<BYTE>& expected)
{
    // One byte larger than expected, so that a longer stored value either fails the query or
    // reports a different size.
    std::vector<BYTE> data(expected.size() + 1);
    DWORD size = DWORD(data.size());
    DWORD type = 0;
    return RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS
        && size == expected.size() && std::equal(expected.begin(), expected.end(), data.begin());
}

// A zone known only by its tzdata name keeps that name as its key, made a
// single ASCII path element.
std::u16string keyNameOf(std::string_view identity)
{
    std::u16string name;
    // A backslash would split the name into nested keys. A slash does not, so "Europe/Madrid"
    // stays a single key.
    for (char c : identity)
        name += c == '\\' || static_cast<unsigned char>(c) >= 0x80 ? u'_' : char16_t(c);
    return name;
}

void seedZone(HKEY zones, std::u16string_view keyName, DWORD index, std::u16string_view places,
              const TIME_ZONE_INFORMATION& info)
{
    HKEY key;
    // Copied because a view need not end in the NUL that the registry call relies on.
    const std::u16string name(keyName);
    if (RegCreateKeyExW(zones, name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr)
        != ERROR_SUCCESS)
        return;
    const std::vector<BYTE> indexBytes{BYTE(index), BYTE(index >> 8), BYTE(index >> 16),
                                       BYTE(index >> 24)};
    const struct {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } values[] = {
        {u"Index", REG_DWORD, indexBytes},
        {u"Display", REG_SZ, stringBytes(displayText(info.Bias, places))},
        {u"Dlt", REG_SZ, stringBytes(info.DaylightName)},
        {u"Std", REG_SZ, stringBytes(info.StandardName)},
        {u"TZI", REG_BINARY, tziBytes(info)},
    };
    // Writes only values that are absent or differ, so that an up-to-date key isn't rewritten.
    for (const auto& value : values)
        if (!valueEquals(key, value.name, value.data))
            RegSetValueExW(key, value.name, 0, value.type, value.data.data(), DWORD(value.data.size()));
    RegCloseKey(key);
}

} // namespace

BOOL TimeZoneInformationFor(std::string_view zone, LPTIME_ZONE_INFORMATION info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The error tells the two failures apart: here the zone wasn't found, while describe reports a
    // rule it can't parse.
    auto source = resolveZone(zone);
    if (!source) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return describe(*source, *info);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone)
{
    auto source = localZone();
    // The null test has to come first, as describe is handed the dereferenced pointer.
    if (!zone || !source || !describe(*source, *zone)) {
        SetLastError(zone ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    if (zone->DaylightDate.wMonth == 0)
        return TIME_ZONE_ID_UNKNOWN;
    time_t now = time(nullptr);
    tm parts{};
    {
        // tzset updates zone data that the C library shares between threads, so both calls run
        // under the lock. localtime_r isn't obliged to look at TZ itself, hence the tzset before
        // it.
        const std::lock_guard zoneState(detail::ZoneStateLock());
        tzset();
        localtime_r(&now, &parts);
    }
    return parts.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

void SeedTimeZoneKeys()
{
    // Once per process and registry location (tests move the hives).
    static std::mutex mutex;
    static std::set<std::string> seeded;
    const char* folder = std::getenv("RINGSIFT_REGISTRY_DIR");
    // Held until the function returns, so a second caller comes back only after the first has
    // finished writing the keys.
    std::lock_guard guard(mutex);
    if (!seeded.insert(folder ? folder : "").second)
        return;
    {
        HKEY zones;
        const std::u16string path(kTimeZonesKey);
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                            nullptr, &zones, nullptr)
            != ERROR_SUCCESS)
            return;
        TIME_ZONE_INFORMATION info;
        // A zone whose file is missing or whose rule can't be read is left out, and the others are
        // still written.
        for (const KnownZone& zone : kKnownZones)
            if (TimeZoneInformationFor(zone.tzName, &info))
                seedZone(zones, zone.keyName, zone.index, zone.places, info);
        // A local zone in the table was handled by the loop above. Any other gets a key under its
        // own tzdata name, with index 0 and that name as its display text.
        if (auto local = localZone(); local && !knownZone(local->identity) && describe(*local, info)) {
            const std::u16string name = keyNameOf(local->identity);
            seedZone(zones, name, 0, name, info);
        }
        RegCloseKey(zones);
    }
}

} // namespace win32
