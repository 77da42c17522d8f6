// Time: file times, calendar times, the local time zone, tick counts and the
// performance counter.
//
// Local conversions use the time zone's rules in force at the instant being
// converted (tzdata through the C library), not today's offset: a summer date
// converts with the summer offset even in winter.
#pragma once

#include "win32/WinTypes.h"

#include <cstdint>

namespace win32 {

// 100-nanosecond intervals since 1601-01-01 00:00 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
};

// Only the system's own zone (a null pointer) is supported here.
struct TIME_ZONE_INFORMATION;

// Fail with ERROR_INVALID_PARAMETER for a file time of 2^63 or more and for a
// calendar time outside 1601..30827 or with a field out of range.
// wDayOfWeek is filled on output and ignored on input.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);

// UTC <-> local wall time of the process's zone (TZ). A local time that
// occurs twice (the hour the clocks go back) or never (the hour they skip)
// is resolved as the C library's mktime does. A change of TZ is seen by the
// next call; without TZ, a replaced system zone file within a second.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

// A non-null zone fails with ERROR_NOT_SUPPORTED.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local);

void GetSystemTime(SYSTEMTIME* systemTime);
void GetLocalTime(SYSTEMTIME* localTime);
void GetSystemTimeAsFileTime(FILETIME* fileTime);

// Milliseconds since an arbitrary start (the monotonic clock); the 32-bit
// forms wrap after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();

// The counter counts nanoseconds: its frequency is 1,000,000,000.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Replaces the monotonic clock behind the tick counts and the performance
// counter (nanoseconds), so tests can step time; null restores the real one.
using TickSource = uint64_t (*)();
void SetTickSource(TickSource source);

// Sleep(0) gives up the rest of the time slice; 0xFFFFFFFF (INFINITE) never
// returns.
void Sleep(DWORD milliseconds);

} // namespace win32
