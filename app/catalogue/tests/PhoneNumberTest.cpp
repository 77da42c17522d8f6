/*
 * Formats phone numbers under different options and compares the text exactly. A table pins down
 * the UTF-16 form for prefixes, area codes, demo mode and input that is left alone. The 8-bit form
 * is then checked against the UTF-16 form instead of against a table of its own, so the first
 * table vouches for both. Options must be converted before the 8-bit form can be used, and the
 * last test shows when that conversion is refused.
 */
#include "catalogue/PhoneNumber.h"

#include <gtest/gtest.h>

using rtl::UnicodeString;

namespace {

struct Case {
    const char* name;
    TPhoneNumberOptions options;
    const char16_t* text;
    bool withAreaCode;
    bool unformatted;
    const char16_t* expected;
};

// Both prefixes can be removed from one number, the local one first: 992346780 with 9 and 9 leaves
// 2346780.
TPhoneNumberOptions prefixes(const char16_t* local, const char16_t* longDistance)
{
    TPhoneNumberOptions o;
    o.LocalOutsidePrefix = local;
    o.LongOutsidePrefix = longDistance;
    return o;
}

// The option alone adds nothing; the call must also pass withAreaCode. The code goes only in front
// of seven digits that do not already start with it: 876 and 2346780 give 8762346780, but code 234
// leaves 2346780 as it is.
TPhoneNumberOptions areaCode(const char16_t* code)
{
    TPhoneNumberOptions o;
    o.AreaCode = code;
    o.PrependAreaCode = true;
    return o;
}

// Demo mode replaces the three digits before the last four with 555, so 2346780234 shows as (234)
// 555-0234. Eight digits keep their own.
TPhoneNumberOptions demo()
{
    TPhoneNumberOptions o;
    o.Demo = true;
    return o;
}

TPhoneNumberOptions off()
{
    TPhoneNumberOptions o;
    o.FormatNumbers = false;
    return o;
}

} // namespace

// Digits beyond a full number follow after a blank: fourteen digits give ten formatted and then
// 6784, and eight give seven and then 2. A leading 1 is dropped before seven digits but kept
// before ten. Fewer than seven digits, or text with a letter, a bracket or a leading blank, comes
// back unchanged.
TEST(PhoneNumber, FormattingTable)
{
    const Case cases[] = {
        {"seven digits", {}, u"2346780", false, false, u"234-6780"},
        {"leading one, seven remain", {}, u"12346780", false, false, u"234-6780"},
        {"ten digits", {}, u"2346780234", false, false, u"(234) 678-0234"},
        {"eleven with leading one", {}, u"12346780234", false, false, u"1 (234) 678-0234"},
        {"fourteen digits", {}, u"23467802346784", false, false, u"(234) 678-0234 6784"},
        {"eight digits", {}, u"23467802", false, false, u"234-6780 2"},
        {"six digits unchanged", {}, u"234678", false, false, u"234678"},
        {"leading blank unchanged", {}, u" 2346780", false, false, u" 2346780"},
        {"OUT OF AREA unchanged", {}, u"0UT0F4REA", false, false, u"0UT0F4REA"},
        {"angle bracket unchanged", {}, u"234<6780", false, false, u"234<6780"},
        {"formatting off", off(), u"2346780234", false, false, u"2346780234"},
        {"local prefix", prefixes(u"9", u""), u"92346780", false, false, u"234-6780"},
        {"both prefixes", prefixes(u"9", u"9"), u"992346780", false, false, u"234-6780"},
        {"prefix leaves nothing", prefixes(u"2346780", u""), u"2346780", false, false, u""},
        {"area code unformatted", areaCode(u"876"), u"2346780", true, true, u"8762346780"},
        {"area code formatted", areaCode(u"876"), u"2346780", true, false, u"(876) 234-6780"},
        {"area code not without flag", areaCode(u"876"), u"2346780", false, false, u"234-6780"},
        {"area code ten digits", areaCode(u"876"), u"2346780234", true, true, u"2346780234"},
        {"area code leading one", areaCode(u"876"), u"12346780", true, true, u"12346780"},
        {"area code already there", areaCode(u"234"), u"2346780", true, true, u"2346780"},
        {"demo ten digits", demo(), u"2346780234", false, false, u"(234) 555-0234"},
        {"demo eleven digits", demo(), u"12346780234", false, false, u"1 (234) 555-0234"},
        {"demo seven digits", demo(), u"2346780", false, false, u"555-6780"},
        {"demo eight digits", demo(), u"23467802", false, false, u"234-6780 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPhoneNumber(c.options, c.text, c.withAreaCode, c.unformatted), UnicodeString(c.expected))
            << c.name;
}

// The 8-bit form must give what the UTF-16 form gives, converted, for any
// bytes of the code page and any options that convert both ways.
TEST(PhoneNumber, EightBitFormAgreesWithUtf16)
{
    // The last set uses prefixes outside ASCII, which take one byte in the 8-bit form and one unit
    // in UTF-16.
    const TPhoneNumberOptions optionSets[] = {
        {}, prefixes(u"9", u"1"), areaCode(u"876"), demo(), off(), prefixes(u"\u00e9", u"\u20ac"),
    };
    // Some literals are split because a hex escape takes every hex digit that follows it: the
    // 2346780 after xe9 would otherwise become part of the escape.
    const char* texts[] = {
        "2346780",         "12346780234",      "23467802346784",   "92346780",      "\xe9" "2346780",
        "234\xe9" "6780",  "2346780\xa0",      "2346780\x81\x8d",  "\x80" "2346780", "234678\x85" "9012",
        " 2346780 ",       "2346780\t",        "0UT0F4REA",        "",              "1",
    };
    // Six option sets, fifteen texts and four flag combinations make 360 comparisons.
    for (const TPhoneNumberOptions& options : optionSets) {
        TAnsiPhoneNumberOptions ansi;
        // Without converted options there is nothing to compare, so the test stops here.
        ASSERT_TRUE(ToAnsiOptions(options, ansi));
        for (const char* text : texts)
            for (const bool withAreaCode : {false, true})
                for (const bool unformatted : {false, true}) {
                    const rtl::AnsiString bytes(text);
                    const UnicodeString wide = bytes;
                    EXPECT_EQ(FormatPhoneNumber(ansi, bytes, withAreaCode, unformatted),
                              rtl::AnsiString(FormatPhoneNumber(options, wide, withAreaCode, unformatted)))
                        << text << " " << withAreaCode << unformatted;
                }
    }
}

// One character that does not convert is enough to refuse the whole set, even beside a good one,
// as with the 8 in the second area code. That code also holds a surrogate pair, two UTF-16 units
// for one character.
TEST(PhoneNumber, OptionsOutsideTheCodePageHaveNoEightBitForm)
{
    TAnsiPhoneNumberOptions ansi;
    EXPECT_FALSE(ToAnsiOptions(prefixes(u"\u03a9", u""), ansi));
    EXPECT_FALSE(ToAnsiOptions(areaCode(u"8\U0001F4DE"), ansi));
    EXPECT_TRUE(ToAnsiOptions(prefixes(u"\u00e9", u"9"), ansi));
}
