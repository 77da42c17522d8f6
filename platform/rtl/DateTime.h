// TDateTime and the date and time functions.
//
// A TDateTime is the number of days since 1899-12-30 00:00, the time of day
// being the fraction. Before that day the value is negative while the time
// fraction still counts forward: -1.25 is 1899-12-29 06:00.
#pragma once

#include "rtl/FormatSettings.h"
#include "rtl/UString.h"
#include "win32/Time.h"

#include <array>
#include <cstdint>
#include <functional>

namespace rtl {

using WORD = std::uint16_t;

// A distinct type, so overloads can tell a date from a plain double.
class TDateTime {
public:
    TDateTime() = default;
    TDateTime(double value) : Val(value) {}
    operator double() const { return Val; }

    double Val = 0;
};

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = HoursPerDay * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;

// MonthDays[IsLeapYear(year)][month - 1]
extern const std::array<std::array<WORD, 12>, 2> MonthDays;
bool IsLeapYear(WORD year);

// Years 1..9999; invalid fields raise EConvertError (the Try forms return false).
TDateTime EncodeDate(WORD year, WORD month, WORD day);
bool TryEncodeDate(WORD year, WORD month, WORD day, TDateTime& date);
TDateTime EncodeTime(WORD hour, WORD min, WORD sec, WORD msec);
bool TryEncodeTime(WORD hour, WORD min, WORD sec, WORD msec, TDateTime& time);
// Times are rounded to the nearest millisecond.
void DecodeDate(TDateTime value, WORD& year, WORD& month, WORD& day);
void DecodeTime(TDateTime value, WORD& hour, WORD& min, WORD& sec, WORD& msec);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// Calendar months and years keep the day where the target month has it, and
// clamp it to the month's last day otherwise; the time of day is kept.
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncYear(TDateTime value, int years = 1);
TDateTime IncWeek(TDateTime value, int weeks = 1);
TDateTime IncDay(TDateTime value, int days = 1);
TDateTime IncHour(TDateTime value, std::int64_t hours = 1);
TDateTime IncMinute(TDateTime value, std::int64_t minutes = 1);
TDateTime IncSecond(TDateTime value, std::int64_t seconds = 1);
TDateTime IncMilliSecond(TDateTime value, std::int64_t milliseconds = 1);

// The local date and time, read from the clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Replaces the clock behind Now/Date/Time (for tests); empty restores the
// system's local time.
void SetDateTimeClock(std::function<TDateTime()> clock);

// wDayOfWeek is 0 = Sunday as in Win32. SystemTimeToDateTime raises
// EConvertError for invalid fields.
void DateTimeToSystemTime(TDateTime value, win32::SYSTEMTIME& systemTime);
TDateTime SystemTimeToDateTime(const win32::SYSTEMTIME& systemTime);

// Format letters (case-insensitive):
//   c             ShortDateFormat, then LongTimeFormat unless the time is 00:00:00
//   d dd          day; ddd dddd short/long day name; ddddd ShortDateFormat; dddddd LongDateFormat
//   e ee          year in era (the year); g gg era name (none for these calendars)
//   m mm          month, or minutes right after an hour; mmm mmmm short/long month name
//   yy yyyy       two/four-digit year
//   h hh          hour (12-hour clock when an am/pm specifier follows before the next h)
//   n nn s ss     minutes, seconds; z zzz milliseconds
//   t tt          ShortTimeFormat / LongTimeFormat
//   am/pm a/p     "am"/"pm" or "a"/"p" in the case written; ampm TimeAMString/TimePMString
//   /  :          DateSeparator / TimeSeparator
//   '...' "..."   literal text
UnicodeString FormatDateTime(const UnicodeString& format, TDateTime value);
UnicodeString FormatDateTime(const UnicodeString& format, TDateTime value, const TFormatSettings& settings);

UnicodeString DateTimeToStr(TDateTime value);
UnicodeString DateTimeToStr(TDateTime value, const TFormatSettings& settings);
UnicodeString DateToStr(TDateTime value);
UnicodeString DateToStr(TDateTime value, const TFormatSettings& settings);
UnicodeString TimeToStr(TDateTime value);
UnicodeString TimeToStr(TDateTime value, const TFormatSettings& settings);

// Dates are read as numbers in ShortDateFormat's order, separated by
// DateSeparator (a missing year is this year; a two-digit year is placed by
// TwoDigitYearCenturyWindow); times as h[:m[:s[.ms]]] with an optional
// AM/PM before or after. Failures raise EConvertError.
TDateTime StrToDateTime(const UnicodeString& s);
TDateTime StrToDateTime(const UnicodeString& s, const TFormatSettings& settings);
TDateTime StrToDate(const UnicodeString& s);
TDateTime StrToDate(const UnicodeString& s, const TFormatSettings& settings);
TDateTime StrToTime(const UnicodeString& s);
TDateTime StrToTime(const UnicodeString& s, const TFormatSettings& settings);
bool TryStrToDateTime(const UnicodeString& s, TDateTime& value);
bool TryStrToDateTime(const UnicodeString& s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDate(const UnicodeString& s, TDateTime& value);
bool TryStrToDate(const UnicodeString& s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const UnicodeString& s, TDateTime& value);
bool TryStrToTime(const UnicodeString& s, TDateTime& value, const TFormatSettings& settings);

} // namespace rtl
