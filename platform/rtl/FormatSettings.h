// Locale settings for number, currency, date and time texts.
//
// The global FormatSettings is filled once, at first use, from the locale
// named by the environment variable RINGSIFT_LOCALE ("en-US" or "fr-FR";
// anything else, or unset, gives en-US), as the VCL captures the user's
// locale once at start. Tests switch it with SetFormatLocale.
#pragma once

#include "rtl/UString.h"

#include <array>

namespace rtl {

struct TFormatSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    char16_t DateSeparator = u'/';
    char16_t TimeSeparator = u':';
    char16_t ListSeparator = u',';
    UnicodeString CurrencyString;
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    unsigned char CurrencyFormat = 0;
    // 0..15, the Windows negative currency layouts ("($1)", "-$1", ... "(1 $)")
    unsigned char NegCurrFormat = 0;
    unsigned char CurrencyDecimals = 2;
    UnicodeString ShortDateFormat;
    UnicodeString LongDateFormat;
    UnicodeString ShortTimeFormat;
    UnicodeString LongTimeFormat;
    UnicodeString TimeAMString;
    UnicodeString TimePMString;
    std::array<UnicodeString, 12> ShortMonthNames;
    std::array<UnicodeString, 12> LongMonthNames;
    // Sunday first, as the VCL's.
    std::array<UnicodeString, 7> ShortDayNames;
    std::array<UnicodeString, 7> LongDayNames;
    // A two-digit year read from text lands within 100 years from
    // (current year - this window).
    int TwoDigitYearCenturyWindow = 50;

    // The built-in table of a locale name; en-US for names we do not carry.
    static TFormatSettings Create(const UnicodeString& localeName);
};

// The settings the conversion functions use when not given their own.
extern TFormatSettings FormatSettings;

// Replaces the global settings by a built-in table (for tests and start-up).
void SetFormatLocale(const UnicodeString& localeName);

} // namespace rtl
