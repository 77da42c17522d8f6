/*
 * Reads the time zones Windows keeps in the registry, holds them in a store that can be sorted,
 * searched, edited and streamed, and converts times between local and UTC. SystemTimeToDateTime
 * turns a zone's yearly change rules into dates, IsValidDateTime and IsInDST place a local time
 * against them, and the conversions build on those answers. LocalTimeZone looks up the system's
 * current zone in one shared store. Loading fills a temporary and swaps it in only when complete,
 * so a failure leaves the old contents.
 */
#include "foundation/Krutimezone.h"

#include "foundation/Kruconsts.h"
#include "foundation/Krudatetimeutils.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustreamutils.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Registry.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Nkruaf {

using rtl::TDateTime;
using rtl::UnicodeString;
using win32::SYSTEMTIME;

namespace {

constexpr double MinsPerDay = 1440.0;
// A record holds at least its index, three string counts and the TZI bytes.
constexpr std::int64_t SmallestRecord = 4 + 3 * 4 + sizeof(REG_TZI_FORMAT);
constexpr int NameChars = 32;

const UnicodeString TimeZonesKey = UnicodeString(std::u16string(win32::kTimeZonesKey));
const UnicodeString TimeZoneInformationKey = u"SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";
const UnicodeString DisableAutoDaylight = u"DisableAutoDaylightTimeSet";

// Copies at most 31 characters and a NUL, zero-filling the rest.
void copyName(const UnicodeString& name, char16_t (&field)[NameChars])
{
    std::fill(std::begin(field), std::end(field), u'\0');
    const int n = std::min(name.Length(), NameChars - 1);
    std::copy(name.data(), name.data() + n, field);
}

// The name in a field of 32 characters, up to its NUL.
std::u16string_view fieldName(const char16_t (&field)[NameChars])
{
    return std::u16string_view(field, std::find(field, field + NameChars, u'\0') - field);
}

} // namespace

// ------------------------------------------------------------ one zone

TKRUTimeZoneInfo::TKRUTimeZoneInfo(rtl::TRegistry* registry, const UnicodeString& keyPath)
{
    if (!registry || !registry->OpenKeyReadOnly(keyPath))
        return;
    TKRUTimeZoneInfo zone;
    try {
        // The index and the three names are optional: a missing value leaves its default and the
        // zone can still become Valid.
        if (registry->ValueExists(u"Index"))
            zone.ZoneIndex = static_cast<std::uint32_t>(registry->ReadInteger(u"Index"));
        if (registry->ValueExists(u"Display"))
            zone.Display = registry->ReadString(u"Display");
        if (registry->ValueExists(u"Dlt"))
            zone.DaylightName = registry->ReadString(u"Dlt");
        if (registry->ValueExists(u"Std"))
            zone.StandardName = registry->ReadString(u"Std");
        registry->ReadBinaryData(u"TZI", &zone.TZI, sizeof zone.TZI);
        zone.Valid = true;
    } catch (const rtl::Exception&) {
        // A zone whose values cannot be read stays not Valid.
        registry->CloseKey();
        return;
    }
    // The store hands the same registry object to one zone after another, so the key is closed on
    // both ways out.
    registry->CloseKey();
    Swap(zone);
}

void TKRUTimeZoneInfo::Swap(TKRUTimeZoneInfo& other) noexcept
{
    std::swap(Valid, other.Valid);
    std::swap(ZoneIndex, other.ZoneIndex);
    std::swap(Display, other.Display);
    std::swap(DaylightName, other.DaylightName);
    std::swap(StandardName, other.StandardName);
    std::swap(TZI, other.TZI);
}

bool TKRUTimeZoneInfo::AsTimeZoneInformation(win32::TIME_ZONE_INFORMATION* out) const
{
    if (!Valid)
        return false;
    if (!out)
        return true;
    out->Bias = TZI.Bias;
    copyName(StandardName, out->StandardName);
    out->StandardDate = TZI.StandardDate;
    out->StandardBias = TZI.StandardBias;
    copyName(DaylightName, out->DaylightName);
    out->DaylightDate = TZI.DaylightDate;
    out->DaylightBias = TZI.DaylightBias;
    return true;
}

// Matches on the two biases and the standard name alone; the daylight rule plays no part, so zones
// alike in these three all match.
bool TKRUTimeZoneInfo::Compare(const win32::TIME_ZONE_INFORMATION& info) const
{
    if (!Valid || info.Bias != TZI.Bias || info.StandardBias != TZI.StandardBias)
        return false;
    const std::u16string_view ours(StandardName.data(), size_t(std::min(StandardName.Length(), NameChars)));
    return fieldName(info.StandardName) == ours;
}

TDateTime TKRUTimeZoneInfo::GetStandardDateStart(std::uint16_t year) const
{
    return SystemTimeToDateTime(TZI.StandardDate, year);
}

TDateTime TKRUTimeZoneInfo::GetDaylightDateStart(std::uint16_t year) const
{
    return SystemTimeToDateTime(TZI.DaylightDate, year);
}

// Tells whether a clock in this zone ever shows the time local, which it does not in the gap where
// daylight time begins. For a zone without a daylight rule the result is true and the two outputs
// stay untouched.
bool TKRUTimeZoneInfo::IsValidDateTime(TDateTime local, TDateTime* standardStart, TDateTime* daylightStart) const
{
    if (!Valid || TZI.DaylightDate.wMonth == 0)
        return true;
    const std::uint16_t year = YearOfDate(local);
    TDateTime standard = GetStandardDateStart(year);
    TDateTime daylight = GetDaylightDateStart(year);
    // Daylight time spanning the new year (southern hemisphere).
    if (daylight > standard) {
        // With daylight time from October to April, a time in November takes next year's April as
        // its end, and one in February takes last year's October as its start. Afterwards daylight
        // lies before standard again.
        if (local >= daylight)
            standard = GetStandardDateStart(static_cast<std::uint16_t>(year + 1));
        else
            daylight = GetDaylightDateStart(static_cast<std::uint16_t>(year - 1));
    }
    if (standardStart)
        *standardStart = standard;
    if (daylightStart)
        *daylightStart = daylight;
    // With a DaylightBias of -60 and a change at 02:00, the gap ends at 02:00 + 60 minutes: 02:00
    // and 02:59 give false, 03:00 gives true.
    return !(local >= daylight && local < daylight - DateTimeFromMins(TZI.DaylightBias));
}

bool TKRUTimeZoneInfo::IsInDST(TDateTime local) const
{
    if (!Valid || TZI.DaylightDate.wMonth == 0)
        return false;
    TDateTime standard;
    TDateTime daylight;
    // IsValidDateTime has to come first because it fills both dates; the check above rules out the
    // cases where it would not. The hour repeated at the change back lies before standard and so
    // counts as daylight time.
    return IsValidDateTime(local, &standard, &daylight) && daylight < local && local < standard;
}

// The order of the fields is the stream format and must match LoadFromStream. A zone that is not
// Valid writes nothing.
bool TKRUTimeZoneInfo::SaveToStream(rtl::TStream* stream) const
{
    if (!Valid)
        return false;
    WriteULong(stream, ZoneIndex);
    WriteString(stream, Display);
    WriteString(stream, DaylightName);
    WriteString(stream, StandardName);
    stream->WriteBuffer(&TZI, sizeof TZI);
    return true;
}

bool TKRUTimeZoneInfo::SaveToStream(TKRUStream* stream) const
{
    return SaveToStream(stream->AsTStream());
}

void TKRUTimeZoneInfo::LoadFromStream(rtl::TStream* stream)
{
    TKRUTimeZoneInfo zone;
    zone.ZoneIndex = ReadULong(stream);
    zone.Display = ReadString(stream);
    zone.DaylightName = ReadString(stream);
    zone.StandardName = ReadString(stream);
    stream->ReadBuffer(&zone.TZI, sizeof zone.TZI);
    zone.Valid = true;
    Swap(zone);
}

void TKRUTimeZoneInfo::LoadFromStream(TKRUStream* stream)
{
    LoadFromStream(stream->AsTStream());
}

// The operands are reversed for a descending order: UTC is local time plus bias, so 480 comes
// before -60 and the list runs from west to east.
bool TKRUTimeZoneSortBias(const TKRUTimeZoneInfo& a, const TKRUTimeZoneInfo& b)
{
    return b.GetBias() < a.GetBias();
}

bool TKRUTimeZoneSortZoneIndex(const TKRUTimeZoneInfo& a, const TKRUTimeZoneInfo& b)
{
    return a.ZoneIndex < b.ZoneIndex;
}

bool TKRUTimeZoneSortStandardName(const TKRUTimeZoneInfo& a, const TKRUTimeZoneInfo& b)
{
    return KRUStringCompare(a.StandardName, b.StandardName) < 0;
}

// ------------------------------------------------------------ store

TKRUTimeZoneStore::TKRUTimeZoneStore(TKRUTimeZoneSortMethod method)
{
    LoadFromRegistry(method);
}

bool TKRUTimeZoneStore::LoadFromRegistry(TKRUTimeZoneSortMethod method)
{
    rtl::TRegistry registry(win32::KEY_READ);
    registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(TimeZonesKey))
        return false;
    rtl::TStringList names;
    registry.GetKeyNames(&names);
    // Closed first because each zone below opens its own key, by the full path from the root,
    // through the same object.
    registry.CloseKey();

    TKRUTimeZoneInfoQ zones;
    // A zone that cannot be read still takes a place in the list, not Valid.
    for (int i = 0; i < names.Count(); ++i)
        zones.emplace_back(&registry, TimeZonesKey + u"\\" + names.Strings(i));
    Items.swap(zones);
    Sort(method);
    return true;
}

TKRUTimeZoneInfo& TKRUTimeZoneStore::GetItem(int index)
{
    if (index < 0 || index >= GetCount())
        throw EKRUInvalidParameter();
    return Items[static_cast<size_t>(index)];
}

void TKRUTimeZoneStore::Sort(TKRUTimeZoneSortMethod method)
{
    switch (method) {
    case tzsBias:
        std::stable_sort(Items.begin(), Items.end(), TKRUTimeZoneSortBias);
        break;
    case tzsZoneIndex:
        std::sort(Items.begin(), Items.end(), TKRUTimeZoneSortZoneIndex);
        break;
    case tzsStandardName:
        std::sort(Items.begin(), Items.end(), TKRUTimeZoneSortStandardName);
        break;
    }
}

// The first match wins, so the result can depend on the sort order; -1 means that no zone matches.
int TKRUTimeZoneStore::FindLocalTimeZoneIndex() const
{
    win32::TIME_ZONE_INFORMATION info{};
    win32::GetTimeZoneInformation(&info);
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Compare(info))
            return static_cast<int>(i);
    }
    return -1;
}

bool TKRUTimeZoneStore::GetLocalTimeZoneInformation(TKRUTimeZoneInfo* out) const
{
    const int index = FindLocalTimeZoneIndex();
    if (index == -1)
        return false;
    if (out)
        *out = Items[static_cast<size_t>(index)];
    return true;
}

TKRUTimeZoneInfoQ::iterator TKRUTimeZoneStore::GetItemByZoneIndex(std::uint32_t zoneIndex)
{
    return std::find_if(Items.begin(), Items.end(),
                        [zoneIndex](const TKRUTimeZoneInfo& zone) { return zone.ZoneIndex == zoneIndex; });
}

bool TKRUTimeZoneStore::GetItemByZoneIndex(std::uint32_t zoneIndex, TKRUTimeZoneInfo* out) const
{
    if (!out)
        return false;
    auto found = std::find_if(Items.begin(), Items.end(),
                              [zoneIndex](const TKRUTimeZoneInfo& zone) { return zone.ZoneIndex == zoneIndex; });
    if (found == Items.end())
        return false;
    *out = *found;
    return true;
}

// ZoneIndex is the key. A new zone goes to the end without a new sort; for a known one the result
// tells whether it was overwritten.
bool TKRUTimeZoneStore::AddTimeZoneInformation(const TKRUTimeZoneInfo& zone, bool replace)
{
    auto found = GetItemByZoneIndex(zone.ZoneIndex);
    if (found == Items.end()) {
        Items.push_back(zone);
        return true;
    }
    if (replace)
        *found = zone;
    return replace;
}

bool TKRUTimeZoneStore::DeleteItemByZoneIndex(int zoneIndex)
{
    auto found = GetItemByZoneIndex(static_cast<std::uint32_t>(zoneIndex));
    if (found == Items.end())
        return false;
    Items.erase(found);
    return true;
}

bool TKRUTimeZoneStore::DeleteItem(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    return DeleteItemByZoneIndex(static_cast<int>(Items[static_cast<size_t>(index)].ZoneIndex));
}

void TKRUTimeZoneStore::SaveToStream(rtl::TStream* stream) const
{
    // Zones that are not Valid write no record, so counting them would make the loader expect more
    // records than there are.
    const auto valid = std::count_if(Items.begin(), Items.end(), [](const TKRUTimeZoneInfo& z) { return z.Valid; });
    // A count that does not fit its 16 bits would make an unreadable stream.
    if (valid > 0xFFFF)
        throw EKRUInvalidParameter();
    TKRUTZIStreamHeader header;
    header.Count = static_cast<std::uint16_t>(valid);
    unsigned char bytes[8];
    std::memcpy(bytes, &header.HeaderSize, 2);
    std::memcpy(bytes + 2, header.Signature, 4);
    std::memcpy(bytes + 6, &header.Count, 2);
    stream->WriteBuffer(bytes, sizeof bytes);
    for (const TKRUTimeZoneInfo& zone : Items)
        zone.SaveToStream(stream);
}

void TKRUTimeZoneStore::SaveToStream(TKRUStream* stream) const
{
    SaveToStream(stream->AsTStream());
}

void TKRUTimeZoneStore::LoadFromStream(rtl::TStream* stream)
{
    unsigned char bytes[8];
    TKRUTZIStreamHeader header;
    if (stream->Read(bytes, sizeof bytes) != sizeof bytes)
        throw rtl::EStreamError(LoadResString(E_InvalidTZISize));
    std::memcpy(&header.HeaderSize, bytes, 2);
    std::memcpy(header.Signature, bytes + 2, 4);
    std::memcpy(&header.Count, bytes + 6, 2);
    if (header.HeaderSize != 8)
        throw rtl::EStreamError(LoadResString(E_InvalidTZISize));
    if (std::memcmp(header.Signature, "TTZI", 4) != 0)
        throw rtl::EStreamError(LoadResString(E_InvalidTZIHeader));
    // Checked before room for the zones is allocated. With a 44-byte TZI a record takes at least 4
    // + 12 + 44 = 60 bytes, so a count of 10 needs 600 bytes left. The stream must be able to tell
    // its size and position.
    if (std::int64_t(header.Count) * SmallestRecord > stream->Size() - stream->Position())
        throw rtl::EReadError(LoadResString(E_StreamReadException));

    TKRUTimeZoneInfoQ zones(header.Count);
    for (TKRUTimeZoneInfo& zone : zones)
        zone.LoadFromStream(stream);
    Items.swap(zones);
}

void TKRUTimeZoneStore::LoadFromStream(TKRUStream* stream)
{
    LoadFromStream(stream->AsTStream());
}

// ------------------------------------------------------------ free functions

namespace {

// Built on first use: reading the registry at program start could fail
// where nothing can report it.
const TKRUTimeZoneStore& globalTimeZoneStore()
{
    static const TKRUTimeZoneStore store(tzsBias);
    return store;
}

} // namespace

TKRUTimeZoneInfo LocalTimeZone()
{
    // Stays as constructed, not Valid, when no zone matches. The list of zones comes from the
    // one-time load, but the system's current zone is asked for at each call.
    TKRUTimeZoneInfo zone;
    globalTimeZoneStore().GetLocalTimeZoneInformation(&zone);
    return zone;
}

bool GetAutoAdjustForDaylightSavings()
{
    rtl::TRegistry registry(win32::KEY_READ);
    registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(TimeZoneInformationKey))
        return true;
    // The stored value disables the adjustment, hence the negation. A missing key or value counts
    // as enabled.
    const bool result = !registry.ValueExists(DisableAutoDaylight) || !registry.ReadBool(DisableAutoDaylight);
    registry.CloseKey();
    return result;
}

bool SetAutoAdjustForDaylightSavings(bool autoAdjust)
{
    rtl::TRegistry registry;
    registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(TimeZoneInformationKey, false))
        return false;
    registry.WriteBool(DisableAutoDaylight, !autoAdjust);
    registry.CloseKey();
    return true;
}

// Finds the wDay-th weekday wDayOfWeek of the month, where 5 means the last one. The month has to
// be a real one; zones without daylight time have 0 there, so IsValidDateTime and IsInDST test for
// that before they get here.
TDateTime SystemTimeToDateTime(const SYSTEMTIME& rule, const std::uint16_t& year)
{
    // DayOfWeek counts Sunday as 1, the rule counts it as 0. d becomes the first date with the
    // wanted weekday: if the month starts on a Friday (5) and Sunday (0) is wanted, d = 1 + 7 - 5
    // + 0 = 3.
    const int first = rtl::DayOfWeek(rtl::EncodeDate(year, rule.wMonth, 1)) - 1;
    int d = 1;
    if (rule.wDayOfWeek > first)
        d += rule.wDayOfWeek - first;
    else if (rule.wDayOfWeek < first)
        d += 7 - first + rule.wDayOfWeek;
    int day;
    if (rule.wDay < 5) {
        day = (rule.wDay - 1) * 7 + d;
    } else {
        day = d + 21;
        // d + 21 is the fourth such weekday; a fifth is taken if the month has one. With d = 3, 24
        // becomes 31 in a month of 31 days and stays 24 in one of 30.
        if (DaysInMonth(rule.wMonth, year) >= day + 7)
            day += 7;
    }
    // The rule's whole time of day counts.
    return double(rtl::EncodeDate(year, rule.wMonth, static_cast<std::uint16_t>(day))) +
           double(rtl::EncodeTime(rule.wHour, rule.wMinute, rule.wSecond, 0));
}

TDateTime SpecificLocalTimeToUTCTime(const TKRUTimeZoneInfo& zone, TDateTime local, TDateTime* otherReading)
{
    // Biases are minutes, a TDateTime counts days. With a bias of -60, a standard bias of 0 and a
    // daylight bias of -60, standard is -60 minutes and daylight -120, both to be added to local
    // time.
    const double standard = (zone.GetBias() + zone.GetStandardBias()) / MinsPerDay;
    const double daylight = (zone.GetBias() + zone.GetDaylightBias()) / MinsPerDay;
    const double daylightBias = zone.GetDaylightBias() / MinsPerDay;
    if (otherReading)
        *otherReading = cNullDate;
    if (!zone.IsInDST(local))
        return double(local) + standard;
    double result = double(local) + daylight;
    // With a daylight bias of -60 this lies 60 minutes after local on the clock. If local is in
    // daylight time and this is not, the clock shows local twice: for a change back at 03:00,
    // 02:30 is in DST and 03:30 is not.
    const TDateTime earlier = double(local) - daylightBias;
    if (zone.IsValidDateTime(earlier) && !zone.IsInDST(earlier)) {
        // The hour repeated at the change back: both readings exist.
        if (otherReading)
            *otherReading = result;
        // The standard reading is returned, the daylight one goes to otherReading: with the biases
        // above, 02:30 gives 01:30 UTC and 00:30 UTC.
        result -= daylightBias;
    }
    return result;
}

TDateTime LocalTimeToUTCTime(TDateTime local, TDateTime* otherReading)
{
    return SpecificLocalTimeToUTCTime(LocalTimeZone(), local, otherReading);
}

TDateTime SpecificUTCTimeToLocalTime(const TKRUTimeZoneInfo& zone, TDateTime utc, TDateTime* otherReading)
{
    const double standard = (zone.GetBias() + zone.GetStandardBias()) / MinsPerDay;
    const double daylight = (zone.GetBias() + zone.GetDaylightBias()) / MinsPerDay;
    const double daylightBias = zone.GetDaylightBias() / MinsPerDay;
    const TDateTime asDaylight = double(utc) - daylight;
    // The daylight reading falls into the gap just before daylight time begins. With the same
    // biases and a change at 02:00, 00:30 UTC would read 02:30, which no clock shows, so the
    // standard reading 01:30 holds.
    if (!zone.IsValidDateTime(asDaylight))
        return double(utc) - standard;
    if (zone.IsInDST(asDaylight))
        return asDaylight;
    const TDateTime asStandard = double(utc) - standard;
    // The clock has shown this time before, in daylight time: 01:30 UTC reads 02:30, as 00:30 UTC
    // did. otherReading receives that earlier UTC time, not a local one, and is written in this
    // case only.
    if (zone.IsInDST(asStandard) && otherReading)
        *otherReading = double(utc) + daylightBias;
    return asStandard;
}

TDateTime UTCTimeToLocalTime(TDateTime utc, TDateTime* otherReading)
{
    return SpecificUTCTimeToLocalTime(LocalTimeZone(), utc, otherReading);
}

} // namespace Nkruaf
