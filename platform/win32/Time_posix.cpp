#include "win32/Time.h"

#include "win32/Errors.h"
#include "win32/ZoneStateLock.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sched.h>
#include <unistd.h>

namespace win32 {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86'400;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;
constexpr uint64_t kMaxFileTime = uint64_t{1} << 63;

uint64_t ToTicks(const FILETIME& ft)
{
    return uint64_t{ft.dwHighDateTime} << 32 | ft.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks)
{
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's algorithms).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

bool IsLeap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

SYSTEMTIME SystemTimeFromTicks(uint64_t ticks)
{
    const int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
    const uint64_t rest = ticks % kTicksPerDay;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + kDays1601, y, m, d);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    const uint64_t seconds = rest / kTicksPerSecond;
    st.wHour = static_cast<WORD>(seconds / 3600);
    st.wMinute = static_cast<WORD>(seconds / 60 % 60);
    st.wSecond = static_cast<WORD>(seconds % 60);
    st.wMilliseconds = static_cast<WORD>(rest % kTicksPerSecond / 10'000);
    return st;
}

// Splits a file time into whole seconds since the Unix epoch and the
// 100-nanosecond remainder (always non-negative).
void SplitUnix(uint64_t ticks, time_t& seconds, int64_t& fraction)
{
    seconds = static_cast<time_t>(ticks / kTicksPerSecond) - kUnixEpochSeconds;
    fraction = static_cast<int64_t>(ticks % kTicksPerSecond);
}

bool JoinUnix(int64_t seconds, int64_t fraction, FILETIME& out)
{
    const int64_t since1601 = seconds + kUnixEpochSeconds;
    if (since1601 < 0 || static_cast<uint64_t>(since1601) >= kMaxFileTime / kTicksPerSecond)
        return false;
    out = FromTicks(static_cast<uint64_t>(since1601) * kTicksPerSecond + fraction);
    return true;
}

uint64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000 + uint64_t(ts.tv_nsec);
}

std::atomic<TickSource> tickSource{&MonotonicNanoseconds};

uint64_t Now()
{
    return tickSource.load(std::memory_order_relaxed)();
}

FILETIME RealTimeNow()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    FILETIME ft;
    JoinUnix(ts.tv_sec, ts.tv_nsec / 100, ft);
    return ft;
}

// The offset of local time from UTC at an instant, remembered per hour.
//
// localtime_r sees a changed TZ only after tzset(), and tzset() looks at the
// zone file again on every call (a stat without TZ), which made each
// conversion cost a system call. Offsets are therefore kept per UTC hour,
// with the TZ value they were taken under: a different TZ value starts
// afresh, whatever other calls (mktime) have since done to the C library's
// zone state. Without TZ the zone is the system's file, which can be
// replaced at any time; its offsets are kept for a second at most.
// An hour is kept only when its first and last second have the same offset;
// no zone changes its offset twice within one hour.
class LocalOffsets {
public:
    bool Of(time_t seconds, long& offset)
    {
        refresh();
        const int64_t hour = seconds >= 0 ? seconds / 3600 : (seconds - 3599) / 3600;
        Slot& slot = slots_[size_t(uint64_t(hour) % kSlots)];
        if (slot.generation == generation_ && slot.hour == hour) {
            offset = slot.offset;
            return true;
        }
        const std::lock_guard zoneState(detail::ZoneStateLock());
        tzset();
        if (!offsetAt(seconds, offset))
            return false;
        long first, last;
        if (offsetAt(time_t(hour * 3600), first) && offsetAt(time_t(hour * 3600 + 3599), last) && first == last)
            slot = Slot{hour, offset, generation_};
        return true;
    }

private:
    static constexpr size_t kSlots = 256;
    static constexpr int64_t kSystemZoneLifetime = 1'000'000'000; // nanoseconds

    struct Slot {
        int64_t hour = 0;
        long offset = 0;
        uint64_t generation = 0; // 0: never filled
    };

    static bool offsetAt(time_t seconds, long& offset)
    {
        tm parts;
        if (!localtime_r(&seconds, &parts))
            return false;
        offset = parts.tm_gmtoff;
        return true;
    }

    static uint64_t coarseNanoseconds()
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return uint64_t(ts.tv_sec) * 1'000'000'000 + uint64_t(ts.tv_nsec);
    }

    // Starts a new generation when TZ changed, or when the system zone's
    // offsets have had their second.
    void refresh()
    {
        const char* tz = std::getenv("TZ");
        const bool zoneChanged = (tz != nullptr) != haveTz_ || (tz && tz_ != tz);
        const bool systemZoneOld = !tz && coarseNanoseconds() - since_ > uint64_t(kSystemZoneLifetime);
        if (!zoneChanged && !systemZoneOld && generation_ != 0)
            return;
        haveTz_ = tz != nullptr;
        tz_ = tz ? tz : "";
        since_ = coarseNanoseconds();
        ++generation_;
    }

    std::array<Slot, kSlots> slots_{};
    uint64_t generation_ = 0;
    bool haveTz_ = false;
    std::string tz_;
    uint64_t since_ = 0;
};

// Per thread: no lock on the way, and each thread sees TZ as it reads it.
thread_local LocalOffsets localOffsets;

} // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime || ToTicks(*fileTime) >= kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *systemTime = SystemTimeFromTicks(ToTicks(*fileTime));
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* fileTime)
{
    if (!st || !fileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12
        || st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23
        || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kDays1601;
    const int64_t seconds = days * 86'400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
    *fileTime = FromTicks(static_cast<uint64_t>(seconds) * kTicksPerSecond + st->wMilliseconds * 10'000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local)
{
    if (!utc || !local || ToTicks(*utc) >= kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    time_t seconds;
    int64_t fraction;
    SplitUnix(ToTicks(*utc), seconds, fraction);
    long offset;
    if (!localOffsets.Of(seconds, offset) || !JoinUnix(seconds + offset, fraction, *local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc)
{
    if (!local || !utc || ToTicks(*local) >= kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME st = SystemTimeFromTicks(ToTicks(*local));
    tm parts{};
    parts.tm_year = st.wYear - 1900;
    parts.tm_mon = st.wMonth - 1;
    parts.tm_mday = st.wDay;
    parts.tm_hour = st.wHour;
    parts.tm_min = st.wMinute;
    parts.tm_sec = st.wSecond;
    parts.tm_isdst = -1; // let the zone's rules for that date decide
    parts.tm_wday = -1;  // mktime's -1 is also a valid time; this tells failure apart
    time_t seconds;
    {
        const std::lock_guard zoneState(detail::ZoneStateLock());
        seconds = mktime(&parts);
    }
    if (parts.tm_wday == -1 || !JoinUnix(seconds, static_cast<int64_t>(ToTicks(*local) % kTicksPerSecond), *utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local)
{
    if (zone) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    FILETIME utcTime, localTime;
    if (!SystemTimeToFileTime(utc, &utcTime) || !FileTimeToLocalFileTime(&utcTime, &localTime))
        return FALSE;
    return FileTimeToSystemTime(&localTime, local);
}

void GetSystemTime(SYSTEMTIME* systemTime)
{
    *systemTime = SystemTimeFromTicks(ToTicks(RealTimeNow()));
}

void GetLocalTime(SYSTEMTIME* localTime)
{
    FILETIME utc = RealTimeNow(), local;
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    *localTime = SystemTimeFromTicks(ToTicks(local));
}

void GetSystemTimeAsFileTime(FILETIME* fileTime)
{
    *fileTime = RealTimeNow();
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

ULONGLONG GetTickCount64()
{
    return Now() / 1'000'000;
}

DWORD timeGetTime()
{
    return GetTickCount();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    count->QuadPart = static_cast<LONGLONG>(Now());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

void SetTickSource(TickSource source)
{
    tickSource.store(source ? source : &MonotonicNanoseconds, std::memory_order_relaxed);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == 0xFFFFFFFF) {
        for (;;)
            pause();
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace win32
