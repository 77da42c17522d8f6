/*
 * Turns durations, times of day and day-folder names into text or back, and answers small
 * questions about 8-bit text. The UTF-16 and 8-bit variants share their templates, so both accept
 * the same digits. Reading takes digits from fixed columns; a time without them goes to the
 * locale's parser instead. FormatSettings is read during the call, so the time separator set at
 * that moment decides.
 */
#include "catalogue/CallText.h"

#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <optional>

using namespace rtl;

namespace {

// The value of the n decimal digits at text[at] (0-based), or -1 when one is
// missing or not a digit. 8-bit text has the digits where UTF-16 has them.
template <typename Char>
int digitsAt(std::basic_string_view<Char> text, size_t at, size_t n)
{
    int value = 0;
    for (size_t i = at; i < at + n; ++i) {
        // The bounds test comes first, so text that is too short gives -1 instead of a read past
        // its end.
        if (i >= text.size() || text[i] < Char('0') || text[i] > Char('9'))
            return -1;
        value = value * 10 + (text[i] - Char('0'));
    }
    return value;
}

template <typename Char>
std::basic_string<Char> durationText(std::uint64_t seconds)
{
    // 3725 seconds leave 125 past the hour, thus 2 minutes and 5 seconds: "1:02:05".
    const std::uint64_t minutes = seconds % 3600 / 60, rest = seconds % 60;
    std::basic_string<Char> text;
    for (char c : std::to_string(seconds / 3600))
        text += Char(c);
    text += {Char(':'), Char('0' + minutes / 10), Char('0' + minutes % 10), Char(':'), Char('0' + rest / 10),
             Char('0' + rest % 10)};
    return text;
}

// Six leading digits read as the locale reads "hh:nn:ss"; empty when the
// text does not start with six digits.
template <typename Char>
std::optional<bool> tryDigitTime(std::basic_string_view<Char> hhnnss, TDateTime& time)
{
    const int hours = digitsAt(hhnnss, 0, 2), minutes = digitsAt(hhnnss, 2, 2), seconds = digitsAt(hhnnss, 4, 2);
    if (hours < 0 || minutes < 0 || seconds < 0)
        return std::nullopt;
    // Six digits that are no time, such as "246000", give false rather than empty, which keeps
    // callers from going on to the locale's parser.
    return hours <= 23 && minutes <= 59 && seconds <= 59 &&
           TryEncodeTime(WORD(hours), WORD(minutes), WORD(seconds), 0, time);
}

template <typename Char>
bool dayDate(std::basic_string_view<Char> day, TDateTime& date)
{
    const int year = digitsAt(day, 0, 4), month = digitsAt(day, 4, 2), dayOfMonth = digitsAt(day, 6, 2);
    // A -1 must be caught before the casts, as WORD(-1) would be 65535.
    return year >= 0 && month >= 0 && dayOfMonth >= 0 && TryEncodeDate(WORD(year), WORD(month), WORD(dayOfMonth), date);
}

} // namespace

UnicodeString FormatDuration(std::uint64_t seconds)
{
    return durationText<char16_t>(seconds);
}

AnsiString AnsiFormatDuration(std::uint64_t seconds)
{
    return durationText<char>(seconds);
}

bool TryTimeOfDay(const UnicodeString& hhnnss, TDateTime& time)
{
    if (const std::optional<bool> digits = tryDigitTime(hhnnss.view(), time))
        return *digits;
    const char16_t sep = FormatSettings.TimeSeparator;
    // With ':' as separator, " 93015" is handed over as " 9:30:15".
    return TryStrToTime(hhnnss.SubString(1, 2) + sep + hhnnss.SubString(3, 2) + sep + hhnnss.SubString(5, 2), time);
}

bool TryTimeOfDay(std::string_view hhnnss, TDateTime& time)
{
    if (const std::optional<bool> digits = tryDigitTime(hhnnss, time))
        return *digits;
    return TryTimeOfDay(UnicodeString(AnsiString(hhnnss)), time);
}

std::array<char16_t, 6> TimeOfDayText(TDateTime time)
{
    WORD hours, minutes, seconds, milliseconds;
    DecodeTime(time, hours, minutes, seconds, milliseconds);
    std::array<char16_t, 6> text;
    char16_t* digit = text.data();
    // Two digits per part give a fixed width, so comparing such texts as strings orders them by
    // time, as the catalogue's window test does. Milliseconds are dropped.
    for (WORD part : {hours, minutes, seconds}) {
        *digit++ = char16_t(u'0' + part / 10 % 10);
        *digit++ = char16_t(u'0' + part % 10);
    }
    return text;
}

bool DayNameDate(const UnicodeString& day, TDateTime& date)
{
    return dayDate(day.view(), date);
}

bool DayNameDate(std::string_view day, TDateTime& date)
{
    return dayDate(day, date);
}

bool DayFolderDate(const UnicodeString& folder, TDateTime& date)
{
    // The trailing delimiter goes first, since the name after it would be empty.
    return DayNameDate(ExtractFileName(ExcludeTrailingPathDelimiter(folder)), date);
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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

bool IsTimeSeparator(char byte)
{
    const char16_t separator = FormatSettings.TimeSeparator;
    if (std::uint8_t(byte) < 0x80)
        return char16_t(byte) == separator;
    // A byte from 0x80 up has its meaning only in the code page, so it is converted before
    // comparing.
    return UnicodeString(AnsiString(std::string(1, byte)))[1] == separator;
}

UnicodeString LineFolderOf(const UnicodeString& dayFolder)
{
    // "/a/Line1/20240315/" is cut to "/a/Line1", which gives "Line1". Without the final delimiter
    // the cut would take a letter of the line's name.
    return ExtractFileName(dayFolder.SubString(1, dayFolder.Length() - 10));
}
