#include "catalogue/CallText.h"

#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <algorithm>

using namespace rtl;

namespace {

// The value of the n decimal digits at text[at], or -1 when one is not a digit.
int digitsAt(const UnicodeString& text, int at, int n)
{
    int value = 0;
    for (int i = at; i < at + n; ++i) {
        if (i > text.Length() || text[i] < u'0' || text[i] > u'9')
            return -1;
        value = value * 10 + (text[i] - u'0');
    }
    return value;
}

} // namespace

UnicodeString FormatDuration(std::uint64_t seconds)
{
    const std::uint64_t minutes = seconds % 3600 / 60, rest = seconds % 60;
    std::u16string text;
    for (char c : std::to_string(seconds / 3600))
        text += char16_t(c);
    text += {u':', char16_t(u'0' + minutes / 10), char16_t(u'0' + minutes % 10), u':', char16_t(u'0' + rest / 10),
             char16_t(u'0' + rest % 10)};
    return text;
}

bool TryTimeOfDay(const UnicodeString& hhnnss, TDateTime& time)
{
    // Six digits read as the locale reads "hh:nn:ss"; anything else takes
    // the locale's way.
    const int hours = digitsAt(hhnnss, 1, 2), minutes = digitsAt(hhnnss, 3, 2), seconds = digitsAt(hhnnss, 5, 2);
    if (hours >= 0 && minutes >= 0 && seconds >= 0)
        return hours <= 23 && minutes <= 59 && seconds <= 59 &&
               TryEncodeTime(WORD(hours), WORD(minutes), WORD(seconds), 0, time);
    const char16_t sep = FormatSettings.TimeSeparator;
    return TryStrToTime(hhnnss.SubString(1, 2) + sep + hhnnss.SubString(3, 2) + sep + hhnnss.SubString(5, 2), time);
}

UnicodeString TimeOfDayText(TDateTime time)
{
    WORD hours, minutes, seconds, milliseconds;
    DecodeTime(time, hours, minutes, seconds, milliseconds);
    std::u16string text;
    for (WORD part : {hours, minutes, seconds})
        text += {char16_t(u'0' + part / 10 % 10), char16_t(u'0' + part % 10)};
    return text;
}

bool DayNameDate(const UnicodeString& day, TDateTime& date)
{
    const int year = digitsAt(day, 1, 4), month = digitsAt(day, 5, 2), dayOfMonth = digitsAt(day, 7, 2);
    return year >= 0 && month >= 0 && dayOfMonth >= 0 && TryEncodeDate(WORD(year), WORD(month), WORD(dayOfMonth), date);
}

bool DayFolderDate(const UnicodeString& folder, TDateTime& date)
{
    return DayNameDate(ExtractFileName(ExcludeTrailingPathDelimiter(folder)), date);
}

bool SameAsciiText(std::string_view a, std::string_view b)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

bool IsBlank(const AnsiString& text)
{
    return TrimBytes(text.view()).empty();
}

std::string TrimBytes(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::uint8_t(text[begin]) <= ' ')
        ++begin;
    while (end > begin && std::uint8_t(text[end - 1]) <= ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

UnicodeString LineFolderOf(const UnicodeString& dayFolder)
{
    return ExtractFileName(dayFolder.SubString(1, dayFolder.Length() - 10));
}
