// Date and time split into their fields. Records compare through the
// TDateTime they encode to, so an invalid record raises EConvertError.
#pragma once

#include <cstdint>

namespace Nkruaf {

struct TKRUDateInfo {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
};

struct TKRUTimeInfo {
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t MilliSecond = 0;
};

bool operator<(const TKRUDateInfo& a, const TKRUDateInfo& b);
bool operator>(const TKRUDateInfo& a, const TKRUDateInfo& b);
bool operator==(const TKRUDateInfo& a, const TKRUDateInfo& b);
bool operator!=(const TKRUDateInfo& a, const TKRUDateInfo& b);
bool operator<=(const TKRUDateInfo& a, const TKRUDateInfo& b);
bool operator>=(const TKRUDateInfo& a, const TKRUDateInfo& b);

bool operator<(const TKRUTimeInfo& a, const TKRUTimeInfo& b);
bool operator>(const TKRUTimeInfo& a, const TKRUTimeInfo& b);
bool operator==(const TKRUTimeInfo& a, const TKRUTimeInfo& b);
bool operator!=(const TKRUTimeInfo& a, const TKRUTimeInfo& b);
bool operator<=(const TKRUTimeInfo& a, const TKRUTimeInfo& b);
bool operator>=(const TKRUTimeInfo& a, const TKRUTimeInfo& b);

} // namespace Nkruaf
