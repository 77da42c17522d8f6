// Byte counts with a unit ("1.50KB"), milliseconds as clock texts and the
// estimate of the time a task still needs.
#pragma once

#include "foundation/Krudatetimeinfo.h"
#include "rtl/DateTime.h"
#include "rtl/UString.h"

#include <cstdint>

namespace Nkruaf {

enum TKRUUnitSize { usBytes, usKB, usMB, usGB, usTB };

// Bytes per unit step; the value is the divisor.
enum TKRUKiloDefinition { kdDecimal = 1000, kdBinary = 1024 };

enum TKRUFormattedTime {
    ftHours,
    ftHoursMinutes,
    ftHoursMinutesSeconds,
    ftHoursMinutesSecondsMSecs,
    ftMinutesSeconds,
    ftMinutesSecondsMSecs,
};

// "Bytes", "KB", "MB", "GB", "TB"; "" for any other value.
rtl::UnicodeString ByteUnitAsString(TKRUUnitSize unit);
// The unit in which count is below one divisor; -1 from divisor^5 upwards.
int ByteMagnitude(std::int64_t count, TKRUKiloDefinition kilo);
double BytesToUnits(std::int64_t count, TKRUUnitSize unit, TKRUKiloDefinition kilo);
// The count in its unit, fixed format, the unit name right behind it.
rtl::UnicodeString GetFormattedDiskSpace(std::int64_t count, int precision, int digits, TKRUKiloDefinition kilo);

// Two-digit fields joined by ':' (milliseconds three digits); hours are not
// limited to 23.
rtl::UnicodeString FormatTimeInfo(const TKRUTimeInfo& info, TKRUFormattedTime format);
rtl::UnicodeString FormatMilliSecs(std::uint32_t milliSecs, TKRUFormattedTime format);
// The time still needed when percentDone of the work took the time since
// start (a timeGetTime tick, or a local date-time). 0 without progress.
rtl::UnicodeString FormatRemainingMilliSecs(std::uint32_t startTick, double percentDone, TKRUFormattedTime format);
rtl::UnicodeString FormatRemainingMilliSecs(rtl::TDateTime start, double percentDone, TKRUFormattedTime format);

} // namespace Nkruaf
