/*
 * Converts between day counts, eight-digit day names and six-digit time names in integer
 * arithmetic, free of time zones, with parseDayName going to a count and back to refuse days that
 * do not exist.
 */
#include "recgen/Calendar.h"

#include <cstdio>

namespace recgen {

// Howard Hinnant's days_from_civil / civil_from_days.
int64_t daysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Division cuts towards zero, so negative years are shifted first: y = -1 gives -400 / 400 =
    // -1, and yoe becomes 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string dayName(int64_t days)
{
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

std::optional<int64_t> parseDayName(const std::string& text)
{
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(4, 2));
    const int day = std::stoi(text.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const int64_t days = daysFromCivil(year, month, day);
    // 20090230 counts as two days after 28 February, comes back as 20090302 and is refused.
    if (dayName(days) != text)
        return std::nullopt; // e.g. 30 February
    return days;
}

std::string timeName(int seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
    return text;
}

} // namespace recgen
