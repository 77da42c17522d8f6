// Windows time zones: one zone per record, a store of all zones (from the
// registry, or from a "TTZI" stream), the daylight-saving switch, and the
// conversions between local time and UTC for a zone.
//
// The "TTZI" stream: an 8-byte header (unsigned 16-bit header size 8, the
// bytes "TTZI", unsigned 16-bit count) and count zone records, each the
// zone index (unsigned 32-bit), the display, daylight and standard names
// (typed-value strings in the ANSI code page) and the 44 bytes of the
// registry's TZI value. Streams are outside input: a damaged one raises and
// leaves the store as it was.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/UString.h"
#include "win32/Time.h"
#include "win32/TimeZone.h"

#include <cstdint>
#include <deque>

namespace rtl {
class TRegistry;
class TStream;
} // namespace rtl

namespace Nkruaf {

class TKRUStream;

// The registry's binary TZI value.
struct REG_TZI_FORMAT {
    std::int32_t Bias; // minutes, UTC = local + Bias
    std::int32_t StandardBias;
    std::int32_t DaylightBias;
    win32::SYSTEMTIME StandardDate; // wMonth 0: no such transition
    win32::SYSTEMTIME DaylightDate;
};
static_assert(sizeof(REG_TZI_FORMAT) == 44);

class TKRUTimeZoneInfo {
public:
    TKRUTimeZoneInfo() = default;
    // Reads the zone's key; a key that cannot be opened or read gives a zone
    // that is not Valid.
    TKRUTimeZoneInfo(rtl::TRegistry* registry, const rtl::UnicodeString& keyPath);
    TKRUTimeZoneInfo(const TKRUTimeZoneInfo&) = default;
    TKRUTimeZoneInfo& operator=(TKRUTimeZoneInfo other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUTimeZoneInfo& other) noexcept;

    std::int32_t GetBias() const { return TZI.Bias; }
    std::int32_t GetStandardBias() const { return TZI.StandardBias; }
    std::int32_t GetDaylightBias() const { return TZI.DaylightBias; }
    win32::SYSTEMTIME GetStandardDate() const { return TZI.StandardDate; }
    win32::SYSTEMTIME GetDaylightDate() const { return TZI.DaylightDate; }

    // False when not Valid; names are cut to 31 characters.
    bool AsTimeZoneInformation(win32::TIME_ZONE_INFORMATION* out) const;
    // Same biases and standard name (within the structure's 32 characters).
    bool Compare(const win32::TIME_ZONE_INFORMATION& info) const;

    // The transitions in year; EConvertError for a rule without a date.
    rtl::TDateTime GetStandardDateStart(std::uint16_t year) const;
    rtl::TDateTime GetDaylightDateStart(std::uint16_t year) const;

    // False for a local time in the hour skipped at the change to daylight
    // time; gives the transitions around local.
    bool IsValidDateTime(rtl::TDateTime local, rtl::TDateTime* standardStart = nullptr,
                         rtl::TDateTime* daylightStart = nullptr) const;
    bool IsInDST(rtl::TDateTime local) const;

    // Nothing is written for a zone that is not Valid (false).
    bool SaveToStream(rtl::TStream* stream) const;
    bool SaveToStream(TKRUStream* stream) const;
    void LoadFromStream(rtl::TStream* stream);
    void LoadFromStream(TKRUStream* stream);

    bool Valid = false;
    std::uint32_t ZoneIndex = 0;
    rtl::UnicodeString Display;
    rtl::UnicodeString DaylightName;
    rtl::UnicodeString StandardName;
    REG_TZI_FORMAT TZI{};
};

using TKRUTimeZoneInfoQ = std::deque<TKRUTimeZoneInfo>;

enum TKRUTimeZoneSortMethod { tzsBias = 0, tzsZoneIndex = 1, tzsStandardName = 2 };

bool TKRUTimeZoneSortBias(const TKRUTimeZoneInfo& a, const TKRUTimeZoneInfo& b);
bool TKRUTimeZoneSortZoneIndex(const TKRUTimeZoneInfo& a, const TKRUTimeZoneInfo& b);
bool TKRUTimeZoneSortStandardName(const TKRUTimeZoneInfo& a, const TKRUTimeZoneInfo& b);

struct TKRUTZIStreamHeader {
    std::uint16_t HeaderSize = 8;
    char Signature[4] = {'T', 'T', 'Z', 'I'};
    std::uint16_t Count = 0;
};

class TKRUTimeZoneStore {
public:
    TKRUTimeZoneStore() = default;
    explicit TKRUTimeZoneStore(TKRUTimeZoneSortMethod method);
    TKRUTimeZoneStore(const TKRUTimeZoneStore&) = delete;
    TKRUTimeZoneStore& operator=(const TKRUTimeZoneStore&) = delete;

    // False, and the store unchanged, when the zones key cannot be opened.
    bool LoadFromRegistry(TKRUTimeZoneSortMethod method);

    void Clear() { Items.clear(); }
    int GetCount() const { return static_cast<int>(Items.size()); }
    // An index outside the store raises EKRUInvalidParameter.
    TKRUTimeZoneInfo& GetItem(int index);
    // tzsBias keeps zones of equal bias in their order.
    void Sort(TKRUTimeZoneSortMethod method);

    int FindLocalTimeZoneIndex() const;
    bool GetLocalTimeZoneInformation(TKRUTimeZoneInfo* out) const;
    bool GetItemByZoneIndex(std::uint32_t zoneIndex, TKRUTimeZoneInfo* out) const;
    TKRUTimeZoneInfoQ::iterator GetItemByZoneIndex(std::uint32_t zoneIndex);
    // Appends a zone of a new index; overwrites the first of that index only
    // with replace (the result is then replace).
    bool AddTimeZoneInformation(const TKRUTimeZoneInfo& zone, bool replace);
    bool DeleteItemByZoneIndex(int zoneIndex);
    // Erases the first zone with the index of the zone at that position;
    // false for a position outside the store.
    bool DeleteItem(int index);

    // More than 65,535 valid zones raise EKRUInvalidParameter.
    void SaveToStream(rtl::TStream* stream) const;
    void SaveToStream(TKRUStream* stream) const;
    // EStreamError for a wrong header; the store changes only on success.
    void LoadFromStream(rtl::TStream* stream);
    void LoadFromStream(TKRUStream* stream);

private:
    TKRUTimeZoneInfoQ Items;
};

// The local zone of the system's store (built on first use); not Valid when
// none matches.
TKRUTimeZoneInfo LocalTimeZone();

bool GetAutoAdjustForDaylightSavings();
bool SetAutoAdjustForDaylightSavings(bool autoAdjust);

// The moment a rule (n-th weekday of a month, 5 = last; at its time of day)
// takes effect in year.
rtl::TDateTime SystemTimeToDateTime(const win32::SYSTEMTIME& rule, const std::uint16_t& year);

// otherReading gets the second reading of a local time in the hour repeated
// at the change back to standard time.
rtl::TDateTime SpecificLocalTimeToUTCTime(const TKRUTimeZoneInfo& zone, rtl::TDateTime local,
                                          rtl::TDateTime* otherReading);
rtl::TDateTime LocalTimeToUTCTime(rtl::TDateTime local, rtl::TDateTime* otherReading);
rtl::TDateTime SpecificUTCTimeToLocalTime(const TKRUTimeZoneInfo& zone, rtl::TDateTime utc,
                                          rtl::TDateTime* otherReading);
rtl::TDateTime UTCTimeToLocalTime(rtl::TDateTime utc, rtl::TDateTime* otherReading);

} // namespace Nkruaf
