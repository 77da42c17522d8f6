/*
 * Converts between TDateTime values, calendar fields and Win32 system times, moves dates by
 * intervals and reads the clock. Most paths go through Stamp, a day number plus milliseconds
 * counted forward within that day, because the fraction of a negative TDateTime runs away from
 * zero and cannot simply be added to. Steps of fixed length go to a linear millisecond count and
 * back, while months and years work on the calendar fields. Now, Date and Time share one
 * replaceable clock, guarded by a flag and a mutex.
 */
#include "rtl/DateTime.h"

#include "rtl/SysUtils.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace rtl {

const std::array<std::array<WORD, 12>, 2> MonthDays = {{
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
}};

namespace {

// Day numbers: 0 is 1899-12-30, 25569 is 1970-01-01.
constexpr std::int64_t kUnixDay = 25569;
constexpr std::int64_t kFirstDay = -693593; // 0001-01-01
constexpr std::int64_t kLastDay = 2958465;  // 9999-12-31

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months of the year before, so a leap day is the last day of
    // its year and shifts no other month.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Months are numbered from March = 0. For 1970-01-01 the month is 10, giving (1530 + 2) / 5 =
    // 306 days since 1 March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// Inverse of daysFromCivil. Subtracting 146096 before dividing makes the era round down for
// negative day counts too.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

// A TDateTime split into its day number and the milliseconds of that day.
struct Stamp {
    std::int64_t day = 0;
    std::int64_t msec = 0;
};

Stamp toStamp(double value)
{
    Stamp s;
    // Also keeps NaN and huge values away from the integer cast, whose result would be undefined.
    if (!std::isfinite(value) || std::fabs(value) > double(kLastDay + 1)) {
        s.day = kFirstDay - 1; // out of range: decodes as zeros
        return s;
    }
    const double whole = std::trunc(value);
    s.day = std::int64_t(whole);
    s.msec = std::llround(std::fabs(value - whole) * MSecsPerDay);
    // Rounding can reach a full 24 hours. The carry goes forward for negative days too: just under
    // -2 is the last instant of day -1, and becomes day 0 at 00:00.
    if (s.msec >= MSecsPerDay) {
        s.msec -= MSecsPerDay;
        s.day += 1;
    }
    return s;
}

double fromStamp(Stamp s)
{
    const double time = double(s.msec) / MSecsPerDay;
    return s.day >= 0 ? double(s.day) + time : double(s.day) - time;
}

// Milliseconds on a continuous line, for adding hours and the like.
std::int64_t toLinear(double value)
{
    const Stamp s = toStamp(value);
    return s.day * MSecsPerDay + s.msec;
}

double fromLinear(std::int64_t ms)
{
    Stamp s;
    s.day = ms / MSecsPerDay;
    s.msec = ms % MSecsPerDay;
    // Division truncates towards zero, but a Stamp needs msec from 0 up. Six hours before day 0 is
    // -21600000, which becomes day -1 with 64800000, or -1.75.
    if (s.msec < 0) {
        s.msec += MSecsPerDay;
        s.day -= 1;
    }
    return fromStamp(s);
}

// Reached through a function so Now() works in other files' static objects.
struct ClockOverride {
    std::atomic<bool> set{false}; // read without the lock: most processes never set a clock
    std::mutex mutex;
    std::function<TDateTime()> clock;
};

ClockOverride& clockOverride()
{
    static ClockOverride instance;
    return instance;
}

// The local clock in whole milliseconds, straight from the file-time ticks:
// the same value as going through SYSTEMTIME, without splitting the date into
// its parts and joining them again.
TDateTime systemNow()
{
    constexpr std::int64_t kDaysFrom1601To1899 = 109205; // 1601-01-01 to 1899-12-30
    win32::FILETIME utc, local;
    win32::GetSystemTimeAsFileTime(&utc);
    // If the conversion fails, the UTC time is used.
    if (!win32::FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    // Ticks are 100 ns units since 1601, so 10000 make a millisecond.
    const std::int64_t ticks = std::int64_t(std::uint64_t(local.dwHighDateTime) << 32 | local.dwLowDateTime);
    return fromLinear(ticks / 10000 - kDaysFrom1601To1899 * MSecsPerDay);
}

} // namespace

bool IsLeapYear(WORD year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TryEncodeDate(WORD year, WORD month, WORD day, TDateTime& date)
{
    // The month is checked before it indexes MonthDays. On failure date is left untouched.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > MonthDays[IsLeapYear(year)][month - 1])
        return false;
    date = double(daysFromCivil(year, month, day) + kUnixDay);
    return true;
}

TDateTime EncodeDate(WORD year, WORD month, WORD day)
{
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError(msg::SDateEncodeError);
    return d;
}

bool TryEncodeTime(WORD hour, WORD min, WORD sec, WORD msec, TDateTime& time)
{
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000)
        return false;
    time = double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(WORD hour, WORD min, WORD sec, WORD msec)
{
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError(msg::STimeEncodeError);
    return t;
}

void DecodeDate(TDateTime value, WORD& year, WORD& month, WORD& day)
{
    const Stamp s = toStamp(value);
    // Catches the marker day from toStamp and real days outside years 1 to 9999.
    if (s.day < kFirstDay || s.day > kLastDay) {
        year = month = day = 0;
        return;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(s.day - kUnixDay, y, m, d);
    year = WORD(y);
    month = WORD(m);
    day = WORD(d);
}

void DecodeTime(TDateTime value, WORD& hour, WORD& min, WORD& sec, WORD& msec)
{
    std::int64_t ms = toStamp(value).msec;
    msec = WORD(ms % 1000);
    ms /= 1000;
    sec = WORD(ms % 60);
    ms /= 60;
    min = WORD(ms % 60);
    hour = WORD(ms / 60);
}

int DayOfWeek(TDateTime value)
{
    // Day 0 (1899-12-30) was a Saturday.
    const std::int64_t day = toStamp(value).day;
    // The second + 7 is for days before 1899-12-30, where % gives negative results: day -8 yields
    // -2, then 5, and returns 6, a Friday.
    return int(((day + 6) % 7 + 7) % 7) + 1;
}

TDateTime IncMonth(TDateTime value, int months)
{
    WORD year, month, day;
    DecodeDate(value, year, month, day);
    // Months counted from year 0. 2024-01-31 plus 1 gives 24289, which is year 2024, month index
    // 1, so February, and the day is clamped to 29.
    std::int64_t total = std::int64_t(year) * 12 + (month - 1) + months;
    const std::int64_t newYear = total / 12;
    const WORD newMonth = WORD(total % 12 + 1);
    if (newYear < 1 || newYear > 9999)
        throw EConvertError(msg::SDateEncodeError);
    const WORD lastDay = MonthDays[IsLeapYear(WORD(newYear))][newMonth - 1];
    const TDateTime date = EncodeDate(WORD(newYear), newMonth, day > lastDay ? lastDay : day);
    // Only the day is replaced, so the time survives even when the date crosses day 0 and the
    // fraction changes direction.
    Stamp s = toStamp(value);
    s.day = std::int64_t(date.Val);
    return fromStamp(s);
}

TDateTime IncYear(TDateTime value, int years)
{
    return IncMonth(value, years * 12);
}

TDateTime IncWeek(TDateTime value, int weeks)
{
    // Widened before multiplying, as four weeks in milliseconds already overflow an int.
    return IncMilliSecond(value, std::int64_t(weeks) * 7 * MSecsPerDay);
}

TDateTime IncDay(TDateTime value, int days)
{
    return IncMilliSecond(value, std::int64_t(days) * MSecsPerDay);
}

TDateTime IncHour(TDateTime value, std::int64_t hours)
{
    return IncMilliSecond(value, hours * 3600000);
}

TDateTime IncMinute(TDateTime value, std::int64_t minutes)
{
    return IncMilliSecond(value, minutes * 60000);
}

TDateTime IncSecond(TDateTime value, std::int64_t seconds)
{
    return IncMilliSecond(value, seconds * 1000);
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t milliseconds)
{
    return fromLinear(toLinear(value) + milliseconds);
}

TDateTime Now()
{
    ClockOverride& o = clockOverride();
    if (!o.set.load(std::memory_order_acquire))
        return systemNow();
    // Copied under the lock but called outside it, so a clock may itself call SetDateTimeClock
    // without deadlock. The copy can be empty if the clock was removed after the flag was read.
    std::function<TDateTime()> clock;
    {
        std::lock_guard lock(o.mutex);
        clock = o.clock;
    }
    return clock ? clock() : systemNow();
}

TDateTime Date()
{
    return std::trunc(Now().Val);
}

TDateTime Time()
{
    const double now = Now().Val;
    return std::fabs(now - std::trunc(now));
}

void SetDateTimeClock(std::function<TDateTime()> clock)
{
    ClockOverride& o = clockOverride();
    std::lock_guard lock(o.mutex);
    o.clock = std::move(clock);
    // Set after the clock is stored; an empty function clears the flag, and Now() takes the
    // lock-free path again.
    o.set.store(bool(o.clock), std::memory_order_release);
}

void DateTimeToSystemTime(TDateTime value, win32::SYSTEMTIME& st)
{
    DecodeDate(value, st.wYear, st.wMonth, st.wDay);
    DecodeTime(value, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    st.wDayOfWeek = WORD(DayOfWeek(value) - 1);
}

TDateTime SystemTimeToDateTime(const win32::SYSTEMTIME& st)
{
    // wDayOfWeek is ignored. The time is rounded back to whole milliseconds so that fromStamp can
    // apply the sign rule for early dates.
    const Stamp date{std::int64_t(EncodeDate(st.wYear, st.wMonth, st.wDay).Val),
                     std::int64_t(std::llround(EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds).Val
                                               * MSecsPerDay))};
    return fromStamp(date);
}

} // namespace rtl
