// Texts and dates a search derives from sizes, folder names and file names.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/UString.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

// "h:mm:ss", hours not padded.
rtl::UnicodeString FormatDuration(std::uint64_t seconds);
// The same in the code page, as the call table keeps it.
rtl::AnsiString AnsiFormatDuration(std::uint64_t seconds);

// The time of day from "hhnnss" (only the first six characters count),
// read as the locale writes times; false when that is no time.
bool TryTimeOfDay(const rtl::UnicodeString& hhnnss, rtl::TDateTime& time);
// The same for 8-bit text.
bool TryTimeOfDay(std::string_view hhnnss, rtl::TDateTime& time);

// The time of day as "hhnnss", as FormatDateTime writes it.
std::array<char16_t, 6> TimeOfDayText(rtl::TDateTime time);

// The date a day folder is named for ("yyyymmdd"). folder may end with the
// delimiter. False when the name is not eight digits or no real date.
bool DayFolderDate(const rtl::UnicodeString& folder, rtl::TDateTime& date);
// The same for a day name alone, in UTF-16 or 8-bit text.
bool DayNameDate(const rtl::UnicodeString& day, rtl::TDateTime& date);
bool DayNameDate(std::string_view day, rtl::TDateTime& date);

// The text is not empty and holds nothing but the digits 0 to 9.
bool AllDigits(std::string_view text);

// SameText for 8-bit text: only ASCII letters fold.
bool SameAsciiText(std::string_view a, std::string_view b);

// Trim(text) would be empty: nothing but control characters and blanks.
bool IsBlank(const rtl::AnsiString& text);
// Text without leading and trailing control characters and blanks, as Trim
// cuts them; a view into text. 8-bit text is cut where its UTF-16 form is.
template <typename Char>
std::basic_string_view<Char> TrimmedView(std::basic_string_view<Char> text)
{
    using Unit = std::make_unsigned_t<Char>;
    size_t begin = 0, end = text.size();
    while (begin < end && Unit(text[begin]) <= ' ')
        ++begin;
    while (end > begin && Unit(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}
inline std::string_view TrimBytes(std::string_view text)
{
    return TrimmedView(text);
}

// The 8-bit character is the locale's time separator.
bool IsTimeSeparator(char byte);

// The line folder's name from a day folder's path ending with the delimiter:
// the path less its last ten characters ("/yyyymmdd/"), then the last name.
rtl::UnicodeString LineFolderOf(const rtl::UnicodeString& dayFolder);
