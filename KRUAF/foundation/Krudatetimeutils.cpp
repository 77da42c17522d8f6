/*
 * Converts between TDateTime, field records and Windows time structures, and answers calendar
 * questions. A TDateTime is a double whose whole part counts days and whose fraction is the time
 * of day, so unit conversions are plain scaling and splitting is done with floor. File times pass
 * through SYSTEMTIME on their way to a TDateTime, and the overloads for found files all end in
 * FileTimeToDateTime. The field getters decode the whole value and return one part. No state is
 * kept between calls.
 */
#include "foundation/Krudatetimeutils.h"

#include "foundation/Kruconsts.h"
#include "foundation/kruCoreExceptions.h"

#include <cmath>

namespace Nkruaf {

using rtl::TDateTime;
using rtl::WORD;

void DateTimeToDateInfo(TDateTime value, TKRUDateInfo* date)
{
    rtl::DecodeDate(value, date->Year, date->Month, date->Day);
}

void DateTimeToTimeInfo(TDateTime value, TKRUTimeInfo* time)
{
    rtl::DecodeTime(value, time->Hour, time->Minute, time->Second, time->MilliSecond);
}

void DateTimeToDateTimeInfo(TDateTime value, TKRUDateInfo* date, TKRUTimeInfo* time)
{
    DateTimeToDateInfo(value, date);
    DateTimeToTimeInfo(value, time);
}

void DateInfoToDateTime(const TKRUDateInfo& date, TDateTime* out)
{
    *out = rtl::EncodeDate(date.Year, date.Month, date.Day);
}

void TimeInfoToDateTime(const TKRUTimeInfo& time, TDateTime* out)
{
    *out = rtl::EncodeTime(time.Hour, time.Minute, time.Second, time.MilliSecond);
}

void DateTimeInfoToDateTime(const TKRUDateInfo& date, const TKRUTimeInfo& time, TDateTime* out)
{
    *out = rtl::EncodeDate(date.Year, date.Month, date.Day) + rtl::EncodeTime(time.Hour, time.Minute, time.Second, time.MilliSecond);
}

namespace {
// Overloaded on the record type so that one macro body serves both records. A default TKRUDateInfo
// has month 0 and day 0, which EncodeDate rejects, so even comparing it with itself raises; a
// default TKRUTimeInfo is midnight and encodes to 0.
double encoded(const TKRUDateInfo& date)
{
    TDateTime value;
    DateInfoToDateTime(date, &value);
    return value;
}

double encoded(const TKRUTimeInfo& time)
{
    TDateTime value;
    TimeInfoToDateTime(time, &value);
    return value;
}
} // namespace

// Both sides are encoded anew for each comparison, so sorting many records pays for two encodings
// per step.
#define KRU_RECORD_COMPARISONS(Record)                                                        \
    bool operator<(const Record& a, const Record& b) { return encoded(a) < encoded(b); }     \
    bool operator>(const Record& a, const Record& b) { return encoded(a) > encoded(b); }     \
    bool operator==(const Record& a, const Record& b) { return encoded(a) == encoded(b); }   \
    bool operator!=(const Record& a, const Record& b) { return encoded(a) != encoded(b); }   \
    bool operator<=(const Record& a, const Record& b) { return encoded(a) <= encoded(b); }   \
    bool operator>=(const Record& a, const Record& b) { return encoded(a) >= encoded(b); }

KRU_RECORD_COMPARISONS(TKRUDateInfo)
KRU_RECORD_COMPARISONS(TKRUTimeInfo)

#undef KRU_RECORD_COMPARISONS

TDateTime FileTimeToDateTime(const win32::FILETIME& fileTime, bool toLocal)
{
    // Zero needs its own test: the system would convert it without error, to the first of January
    // 1601.
    if (fileTime.dwLowDateTime == 0 && fileTime.dwHighDateTime == 0)
        return cNullDate;
    win32::SYSTEMTIME systemTime{};
    if (!win32::FileTimeToSystemTime(&fileTime, &systemTime))
        return cNullDate;
    if (toLocal) {
        // The UTC fields are copied so that input and output are separate structures. The null
        // zone argument selects the system's current time zone.
        const win32::SYSTEMTIME utc = systemTime;
        if (!win32::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &systemTime))
            return cNullDate;
    }
    return rtl::SystemTimeToDateTime(systemTime);
}

TDateTime LargeIntToDateTime(win32::LARGE_INTEGER value, bool toLocal)
{
    win32::FILETIME fileTime{};
    fileTime.dwLowDateTime = value.LowPart;
    // The high half is signed in LARGE_INTEGER; the cast keeps its bits. A negative value thus
    // becomes a file time with the top bit set, which the system refuses, and the result is
    // cNullDate.
    fileTime.dwHighDateTime = win32::DWORD(value.HighPart);
    return FileTimeToDateTime(fileTime, toLocal);
}

namespace {
// The ANSI and wide find records share their time fields.
template <typename FindData>
TDateTime creationTimeOf(const FindData& findData, bool toLocal)
{
    return FileTimeToDateTime(findData.ftCreationTime, toLocal);
}

template <typename FindData>
TDateTime lastAccessTimeOf(const FindData& findData, bool toLocal)
{
    return FileTimeToDateTime(findData.ftLastAccessTime, toLocal);
}

template <typename FindData>
TDateTime lastWriteTimeOf(const FindData& findData, bool toLocal)
{
    return FileTimeToDateTime(findData.ftLastWriteTime, toLocal);
}
} // namespace

TDateTime CreationDateTimeOfFile(const rtl::TSearchRec& searchRec, bool toLocal)
{
    // TSearchRec carries a find record of its own, so the same template serves it.
    return creationTimeOf(searchRec.FindData, toLocal);
}

TDateTime CreationDateTimeOfFile(const win32::WIN32_FIND_DATAA& findData, bool toLocal)
{
    return creationTimeOf(findData, toLocal);
}

TDateTime CreationDateTimeOfFile(const win32::WIN32_FIND_DATAW& findData, bool toLocal)
{
    return creationTimeOf(findData, toLocal);
}

TDateTime LastAccessDateTimeOfFile(const rtl::TSearchRec& searchRec, bool toLocal)
{
    return lastAccessTimeOf(searchRec.FindData, toLocal);
}

TDateTime LastAccessDateTimeOfFile(const win32::WIN32_FIND_DATAA& findData, bool toLocal)
{
    return lastAccessTimeOf(findData, toLocal);
}

TDateTime LastAccessDateTimeOfFile(const win32::WIN32_FIND_DATAW& findData, bool toLocal)
{
    return lastAccessTimeOf(findData, toLocal);
}

TDateTime LastWriteDateTimeOfFile(const rtl::TSearchRec& searchRec, bool toLocal)
{
    return lastWriteTimeOf(searchRec.FindData, toLocal);
}

TDateTime LastWriteDateTimeOfFile(const win32::WIN32_FIND_DATAA& findData, bool toLocal)
{
    return lastWriteTimeOf(findData, toLocal);
}

TDateTime LastWriteDateTimeOfFile(const win32::WIN32_FIND_DATAW& findData, bool toLocal)
{
    return lastWriteTimeOf(findData, toLocal);
}

void DateTimeToUTCFileTime(TDateTime localValue, win32::FILETIME* out)
{
    win32::SYSTEMTIME systemTime{};
    rtl::DateTimeToSystemTime(localValue, systemTime);
    win32::FILETIME local{};
    win32::SystemTimeToFileTime(&systemTime, &local);
    win32::LocalFileTimeToFileTime(&local, out);
}

TDateTime NowUTC()
{
    // GetSystemTime already reports UTC, so no zone conversion follows.
    win32::SYSTEMTIME systemTime{};
    win32::GetSystemTime(&systemTime);
    return rtl::SystemTimeToDateTime(systemTime);
}

std::uint16_t TKRUDayOfWeek::operator()(const win32::SYSTEMTIME& systemTime) const
{
    // Returns the stored field without checking it against the date; the caller must have filled
    // it in.
    return systemTime.wDayOfWeek;
}

std::uint16_t TKRUDayOfWeek::operator()(TDateTime value) const
{
    win32::SYSTEMTIME systemTime{};
    // The conversion also works out the weekday.
    rtl::DateTimeToSystemTime(value, systemTime);
    return systemTime.wDayOfWeek;
}

double DateTimeToHours(TDateTime value) { return value * cHoursPerDay; }
double DateTimeToMins(TDateTime value) { return value * cMinsPerDay; }
double DateTimeToSecs(TDateTime value) { return value * cSecsPerDay; }
double DateTimeToMSecs(TDateTime value) { return value * cMSecsPerDay; }
TDateTime DateTimeFromHours(double value) { return value / cHoursPerDay; }
TDateTime DateTimeFromMins(double value) { return value / cMinsPerDay; }
TDateTime DateTimeFromSecs(double value) { return value / cSecsPerDay; }
TDateTime DateTimeFromMSecs(double value) { return value / cMSecsPerDay; }

bool IsNullDate(const TDateTime& value)
{
    // An exact comparison, so a time-only value of midnight also counts as null, while one
    // millisecond past it does not.
    return double(value) == double(cNullDate);
}

TDateTime GetDate(TDateTime value)
{
    // 2.75 gives 2, midnight of the same day.
    return std::floor(double(value));
}

TDateTime GetTime(TDateTime value)
{
    // 2.75 gives 0.75, which is 18:00 without its date.
    return double(value) - std::floor(double(value));
}

std::uint16_t DaysInMonth(std::uint16_t month)
{
    // The test must come before the table access: month 0 would otherwise index far outside the
    // twelve entries.
    if (month < 1 || month > 12)
        throw EKRUInvalidParameter();
    return cDaysInMonths[month - 1];
}

std::uint16_t DaysInMonth(std::uint16_t month, std::uint16_t year)
{
    // February 2024 gives 28 + 1 = 29. The year matters for month 2 only, and a bad month raises
    // from the inner call.
    return DaysInMonth(month) + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool IsLeapYear(std::uint16_t year)
{
    return rtl::IsLeapYear(year);
}

bool IsLeapYear(TDateTime value)
{
    // YearOfDate returns a 16-bit integer, which selects the year overload and not this one again.
    return IsLeapYear(YearOfDate(value));
}

namespace {
struct DateParts {
    WORD year, month, day;
};
DateParts dateParts(TDateTime value)
{
    // DecodeDate fills all three fields through references, so the getters below share this call
    // and each picks one.
    DateParts p{};
    rtl::DecodeDate(value, p.year, p.month, p.day);
    return p;
}
struct TimeParts {
    WORD hour, minute, second, milliSecond;
};
TimeParts timeParts(TDateTime value)
{
    TimeParts p{};
    rtl::DecodeTime(value, p.hour, p.minute, p.second, p.milliSecond);
    return p;
}
} // namespace

std::uint16_t DayOfDate(TDateTime value) { return dateParts(value).day; }
std::uint16_t MonthOfDate(TDateTime value) { return dateParts(value).month; }
std::uint16_t YearOfDate(TDateTime value) { return dateParts(value).year; }
std::uint16_t HourOfTime(TDateTime value) { return timeParts(value).hour; }
std::uint16_t MinuteOfTime(TDateTime value) { return timeParts(value).minute; }
std::uint16_t SecondOfTime(TDateTime value) { return timeParts(value).second; }
std::uint16_t MilliSecondOfTime(TDateTime value) { return timeParts(value).milliSecond; }

int DayOfTheYear(TDateTime value)
{
    // Subtracting midnight of the first of January leaves the days elapsed, and floor drops the
    // time of day. For 18:00 on the first of February the difference is 31.75, so the result is 31
    // + 1 = 32.
    return int(std::floor(double(value) - double(rtl::EncodeDate(YearOfDate(value), 1, 1)))) + 1;
}

} // namespace Nkruaf
