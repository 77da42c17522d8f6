// The local time zone as Windows describes it, derived from tzdata.
//
// A zone's current rule comes from the POSIX TZ string at the end of its
// tzdata file (or from $TZ when that holds a rule itself), e.g.
// "CET-1CEST,M3.5.0,M10.5.0/3": standard offset, daylight offset and the two
// transitions as n-th weekday of a month, which is exactly what
// TIME_ZONE_INFORMATION holds. Zone files are read from $TZDIR, else
// /usr/share/zoneinfo; the local zone is $TZ, else /etc/localtime, else UTC.
//
// Zones of the documented set below carry their Windows names ("Romance
// Standard Time"); any other zone is named by its tzdata abbreviations.
// The registry key "Software\Microsoft\Windows NT\CurrentVersion\Time Zones"
// of HKEY_LOCAL_MACHINE is filled from the same source the first time a
// process opens it, so that a program looking the local zone up there by
// bias and standard name finds it.
#pragma once

#include "win32/Time.h"
#include "win32/WinTypes.h"

#include <string>
#include <string_view>

namespace win32 {

struct TIME_ZONE_INFORMATION {
    LONG Bias; // minutes, UTC = local + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate; // wMonth 0: no daylight saving
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0; // the zone has no daylight saving
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// The local zone; which of its periods is in force now.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);

// The same description for a tzdata zone by name ("Europe/Paris") or for a
// POSIX rule string. False (ERROR_FILE_NOT_FOUND / ERROR_INVALID_DATA) when
// the zone is unknown or its rule cannot be expressed as n-th weekday dates.
BOOL TimeZoneInformationFor(std::string_view zone, LPTIME_ZONE_INFORMATION info);

// The registry path of the zone keys, below HKEY_LOCAL_MACHINE.
inline constexpr std::u16string_view kTimeZonesKey =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";

// Writes the zone keys (documented set plus the local zone) where they are
// missing or differ from tzdata; runs once per process. The registry calls
// it when the key is opened.
void SeedTimeZoneKeys();

} // namespace win32
