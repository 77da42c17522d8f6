// The framework's shared constants: time-unit factors, month lengths, the
// characters a file name may not hold, CR LF, the null date, and the user
// locale's separators and date-time format as they were at start-up.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/UString.h"

#include <array>
#include <cstdint>

namespace Nkruaf {

inline const rtl::TDateTime cNullDate = 0.0;
inline const rtl::UnicodeString cCRLF = u"\r\n";

inline constexpr double cHoursPerDay = 24;
inline constexpr double cMinsPerDay = cHoursPerDay * 60;
inline constexpr double cSecsPerDay = cMinsPerDay * 60;
inline constexpr double cMSecsPerDay = cSecsPerDay * 1000;
inline constexpr double cMinsPerHour = 60;
inline constexpr double cSecsPerHour = cMinsPerHour * 60;
inline constexpr double cMSecsPerHour = cSecsPerHour * 1000;
inline constexpr double cSecsPerMin = 60;
inline constexpr double cMSecsPerMin = cSecsPerMin * 1000;

// February is always 28 here; callers add the leap day.
inline constexpr std::array<std::uint16_t, 12> cDaysInMonths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

inline constexpr char16_t cInvalidFileNameChar[10] = {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|', 0};

// Captured once when the program starts; later locale changes do not show.
extern const rtl::UnicodeString cDateSeparator;
extern const rtl::UnicodeString cTimeSeparator;
// Short date format, "_", long time format.
extern const rtl::UnicodeString cDateTimeFormat;

} // namespace Nkruaf
