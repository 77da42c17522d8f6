/*
 * Holds two built-in tables of number, currency, date and time conventions and fills the global
 * FormatSettings from one of them. At start-up the environment variable picks the locale name,
 * Create turns that name into a table, and the result is copied into the global. SetFormatLocale
 * later takes the same path through Create, so a name gives the same settings either way.
 */
#include "rtl/FormatSettings.h"

#include <cstdlib>

namespace rtl {

namespace {

TFormatSettings englishUS()
{
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ListSeparator = u',';
    s.CurrencyString = u"$";
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyDecimals = 2;
    s.ShortDateFormat = u"M/d/yyyy";
    s.LongDateFormat = u"dddd, MMMM d, yyyy";
    s.ShortTimeFormat = u"h:mm AMPM";
    s.LongTimeFormat = u"h:mm:ss AMPM";
    s.TimeAMString = u"AM";
    s.TimePMString = u"PM";
    s.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    s.LongMonthNames = {u"January", u"February", u"March", u"April", u"May", u"June",
                        u"July", u"August", u"September", u"October", u"November", u"December"};
    s.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    s.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
    return s;
}

// TwoDigitYearCenturyWindow is not set in either table, so it keeps the default of 50 from the
// struct.
TFormatSettings frenchFR()
{
    TFormatSettings s;
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'\u00A0';
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ListSeparator = u';';
    s.CurrencyString = u"\u20AC";
    s.CurrencyFormat = 3;
    // Layout 8 puts the minus first and the symbol last after a space, as in "-1 €", which matches
    // the positive layout 3, "1 €".
    s.NegCurrFormat = 8;
    s.CurrencyDecimals = 2;
    s.ShortDateFormat = u"dd/MM/yyyy";
    s.LongDateFormat = u"dddd d MMMM yyyy";
    s.ShortTimeFormat = u"hh:mm";
    s.LongTimeFormat = u"hh:mm:ss";
    s.TimeAMString = u"";
    s.TimePMString = u"";
    s.ShortMonthNames = {u"janv.", u"f\u00E9vr.", u"mars", u"avr.", u"mai", u"juin",
                         u"juil.", u"ao\u00FBt", u"sept.", u"oct.", u"nov.", u"d\u00E9c."};
    s.LongMonthNames = {u"janvier", u"f\u00E9vrier", u"mars", u"avril", u"mai", u"juin",
                        u"juillet", u"ao\u00FBt", u"septembre", u"octobre", u"novembre", u"d\u00E9cembre"};
    s.ShortDayNames = {u"dim.", u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam."};
    s.LongDayNames = {u"dimanche", u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi"};
    return s;
}

TFormatSettings fromEnvironment()
{
    const char* name = std::getenv("RINGSIFT_LOCALE");
    // getenv gives null for an unset variable, so the default name is chosen before a string is
    // built from it.
    return TFormatSettings::Create(name ? UnicodeString(name) : UnicodeString(u"en-US"));
}

} // namespace

TFormatSettings TFormatSettings::Create(const UnicodeString& localeName)
{
    // Only these two spellings select French; "fr" alone falls through to en-US without an error.
    if (localeName == u"fr-FR" || localeName == u"fr_FR")
        return frenchFR();
    return englishUS();
}

// Built before the ordinary static objects of every other file, so that
// locale-derived constants made at start-up already see it.
[[gnu::init_priority(200)]] TFormatSettings FormatSettings = fromEnvironment();

void SetFormatLocale(const UnicodeString& localeName)
{
    // Replaces the whole struct, so fields changed one by one since the last call are lost.
    FormatSettings = TFormatSettings::Create(localeName);
}

} // namespace rtl
