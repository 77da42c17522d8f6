/*
 * Turns byte counts and durations into display text. For sizes, ByteMagnitude picks the unit,
 * BytesToUnits scales the count by the same divisor, and the unit name is put behind the number.
 * Time texts all end in formatFields: durations are first split by formatMilliSecs, and the two
 * estimates turn their start point into elapsed milliseconds for formatRemaining. Nothing is kept
 * between calls.
 */
#include "foundation/Kruformat.h"

#include "foundation/Kruconsts.h"
#include "rtl/SysUtils.h"
#include "win32/Time.h"

#include <cmath>
#include <limits>

namespace Nkruaf {

using rtl::Format;
using rtl::UnicodeString;

UnicodeString ByteUnitAsString(TKRUUnitSize unit)
{
    switch (unit) {
    case usBytes: return u"Bytes";
    case usKB: return u"KB";
    case usMB: return u"MB";
    case usGB: return u"GB";
    case usTB: return u"TB";
    }
    return UnicodeString();
}

int ByteMagnitude(std::int64_t count, TKRUKiloDefinition kilo)
{
    const double divisor = kilo;
    double value = double(count);
    // With 1536 and kdBinary the first test fails, value becomes 1.5 and the second test returns
    // usKB. A count equal to the divisor moves up a unit; a negative count stays at usBytes.
    for (int unit = usBytes; unit <= usTB; ++unit) {
        if (divisor > value)
            return unit;
        value /= divisor;
    }
    return -1;
}

double BytesToUnits(std::int64_t count, TKRUUnitSize unit, TKRUKiloDefinition kilo)
{
    double value = double(count);
    // One division per step above bytes, so usMB divides twice. For usBytes, or the -1 of
    // ByteMagnitude, the count comes back unscaled.
    for (int i = 0; i < unit; ++i)
        value /= double(kilo);
    return value;
}

UnicodeString GetFormattedDiskSpace(std::int64_t count, int precision, int digits, TKRUKiloDefinition kilo)
{
    const int magnitude = ByteMagnitude(count, kilo);
    const auto unit = TKRUUnitSize(magnitude);
    return rtl::FloatToStrF(BytesToUnits(count, unit, kilo), rtl::ffFixed, precision, digits)
         + ByteUnitAsString(unit);
}

namespace {

// One layout for every time text; hours come as a 64-bit count so that long
// estimates are not cut.
UnicodeString formatFields(std::int64_t hour, int minute, int second, int milliSecond, TKRUFormattedTime format)
{
    switch (format) {
    case ftHours: return Format(u"%0.2d", {hour});
    case ftHoursMinutes: return Format(u"%0.2d:%0.2d", {hour, minute});
    case ftHoursMinutesSeconds: return Format(u"%0.2d:%0.2d:%0.2d", {hour, minute, second});
    case ftHoursMinutesSecondsMSecs:
        return Format(u"%0.2d:%0.2d:%0.2d:%0.3d", {hour, minute, second, milliSecond});
    case ftMinutesSeconds: return Format(u"%0.2d:%0.2d", {minute, second});
    case ftMinutesSecondsMSecs: return Format(u"%0.2d:%0.2d:%0.3d", {minute, second, milliSecond});
    }
    return UnicodeString();
}

UnicodeString formatMilliSecs(std::uint64_t milliSecs, TKRUFormattedTime format)
{
    // 3723004 ms gives 1 hour, 2 minutes, 3 seconds and 4 ms. The hours take no remainder, so
    // whole days stay in them.
    return formatFields(std::int64_t(milliSecs / 3600000), int(milliSecs / 60000 % 60), int(milliSecs / 1000 % 60),
                        int(milliSecs % 1000), format);
}

// Remaining = elapsed * 100 / percent - elapsed, never below 0.
UnicodeString formatRemaining(std::int64_t elapsed, double percentDone, TKRUFormattedTime format)
{
    double remaining = 0;
    // 30000 ms at 25 percent: 120000 in total, less the 30000 already spent, leaves 90000.
    if (percentDone > 0)
        remaining = std::trunc(double(elapsed) * 100.0 / percentDone) - double(elapsed);
    if (!(remaining > 0))
        remaining = 0;
    // A tiny percentage can push the estimate past 64 bits, and converting such a double to an
    // integer is undefined, so it is capped before the cast.
    constexpr double limit = double(std::numeric_limits<std::int64_t>::max() / 2);
    return formatMilliSecs(std::uint64_t(remaining < limit ? remaining : limit), format);
}

} // namespace

UnicodeString FormatTimeInfo(const TKRUTimeInfo& info, TKRUFormattedTime format)
{
    return formatFields(info.Hour, info.Minute, info.Second, info.MilliSecond, format);
}

UnicodeString FormatMilliSecs(std::uint32_t milliSecs, TKRUFormattedTime format)
{
    return formatMilliSecs(milliSecs, format);
}

UnicodeString FormatRemainingMilliSecs(std::uint32_t startTick, double percentDone, TKRUFormattedTime format)
{
    // Unsigned 32-bit difference: a wrap of the tick counter is harmless.
    const std::uint32_t elapsed = win32::timeGetTime() - startTick;
    return formatRemaining(elapsed, percentDone, format);
}

UnicodeString FormatRemainingMilliSecs(rtl::TDateTime start, double percentDone, TKRUFormattedTime format)
{
    const auto elapsed = std::int64_t(std::llround((rtl::Now() - start) * cMSecsPerDay));
    return formatRemaining(elapsed, percentDone, format);
}

} // namespace Nkruaf
