// Free functions on TDateTime values: records, file and system times, unit
// conversions, calendar questions and the current UTC time.
#pragma once

#include "foundation/Krudatetimeinfo.h"
#include "rtl/DateTime.h"
#include "rtl/SearchRec.h"
#include "win32/FindFile.h"
#include "win32/Time.h"

#include <cstdint>

namespace Nkruaf {

void DateTimeToDateInfo(rtl::TDateTime value, TKRUDateInfo* date);
void DateTimeToTimeInfo(rtl::TDateTime value, TKRUTimeInfo* time);
void DateTimeToDateTimeInfo(rtl::TDateTime value, TKRUDateInfo* date, TKRUTimeInfo* time);
// These raise EConvertError for fields out of range.
void DateInfoToDateTime(const TKRUDateInfo& date, rtl::TDateTime* out);
void TimeInfoToDateTime(const TKRUTimeInfo& time, rtl::TDateTime* out);
void DateTimeInfoToDateTime(const TKRUDateInfo& date, const TKRUTimeInfo& time, rtl::TDateTime* out);

// cNullDate for a zero file time or one the system cannot convert; never raises.
rtl::TDateTime FileTimeToDateTime(const win32::FILETIME& fileTime, bool toLocal);
rtl::TDateTime LargeIntToDateTime(win32::LARGE_INTEGER value, bool toLocal);
// The times of a found file.
rtl::TDateTime CreationDateTimeOfFile(const rtl::TSearchRec& searchRec, bool toLocal);
rtl::TDateTime CreationDateTimeOfFile(const win32::WIN32_FIND_DATAA& findData, bool toLocal);
rtl::TDateTime CreationDateTimeOfFile(const win32::WIN32_FIND_DATAW& findData, bool toLocal);
rtl::TDateTime LastAccessDateTimeOfFile(const rtl::TSearchRec& searchRec, bool toLocal);
rtl::TDateTime LastAccessDateTimeOfFile(const win32::WIN32_FIND_DATAA& findData, bool toLocal);
rtl::TDateTime LastAccessDateTimeOfFile(const win32::WIN32_FIND_DATAW& findData, bool toLocal);
rtl::TDateTime LastWriteDateTimeOfFile(const rtl::TSearchRec& searchRec, bool toLocal);
rtl::TDateTime LastWriteDateTimeOfFile(const win32::WIN32_FIND_DATAA& findData, bool toLocal);
rtl::TDateTime LastWriteDateTimeOfFile(const win32::WIN32_FIND_DATAW& findData, bool toLocal);
// The value is a local time of the system's zone, converted with the zone's
// offset at that date.
void DateTimeToUTCFileTime(rtl::TDateTime localValue, win32::FILETIME* out);
rtl::TDateTime NowUTC();

// 0 = Sunday to 6 = Saturday. An object rather than two functions: an
// unqualified call in the framework finds it alone, where functions would
// meet rtl::DayOfWeek (1 = Sunday), which a TDateTime argument brings in.
struct TKRUDayOfWeek {
    std::uint16_t operator()(const win32::SYSTEMTIME& systemTime) const;
    std::uint16_t operator()(rtl::TDateTime value) const;
};
inline constexpr TKRUDayOfWeek DayOfWeek{};

double DateTimeToHours(rtl::TDateTime value);
double DateTimeToMins(rtl::TDateTime value);
double DateTimeToSecs(rtl::TDateTime value);
double DateTimeToMSecs(rtl::TDateTime value);
rtl::TDateTime DateTimeFromHours(double value);
rtl::TDateTime DateTimeFromMins(double value);
rtl::TDateTime DateTimeFromSecs(double value);
rtl::TDateTime DateTimeFromMSecs(double value);

bool IsNullDate(const rtl::TDateTime& value);
rtl::TDateTime GetDate(rtl::TDateTime value);
rtl::TDateTime GetTime(rtl::TDateTime value);
// EKRUInvalidParameter for a month outside 1..12.
std::uint16_t DaysInMonth(std::uint16_t month);
std::uint16_t DaysInMonth(std::uint16_t month, std::uint16_t year);
bool IsLeapYear(std::uint16_t year);
bool IsLeapYear(rtl::TDateTime value);
std::uint16_t DayOfDate(rtl::TDateTime value);
std::uint16_t MonthOfDate(rtl::TDateTime value);
std::uint16_t YearOfDate(rtl::TDateTime value);
std::uint16_t HourOfTime(rtl::TDateTime value);
std::uint16_t MinuteOfTime(rtl::TDateTime value);
std::uint16_t SecondOfTime(rtl::TDateTime value);
std::uint16_t MilliSecondOfTime(rtl::TDateTime value);
// 1 for the first of January.
int DayOfTheYear(rtl::TDateTime value);

} // namespace Nkruaf
