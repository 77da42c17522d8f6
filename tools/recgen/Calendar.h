#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace recgen {

// Days of the proleptic Gregorian calendar, counted from 1970-01-01.
int64_t daysFromCivil(int year, int month, int day);

// "yyyymmdd" of a day count.
std::string dayName(int64_t days);

// The day count of a valid "yyyymmdd", nothing for anything else.
std::optional<int64_t> parseDayName(const std::string& text);

// "hhnnss" of seconds after midnight.
std::string timeName(int seconds);

} // namespace recgen
