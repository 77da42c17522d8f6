/*
 * Checks the conversions between typed values and text in both directions. The helpers do the
 * repeated work: expectRoundTrip writes a value and reads it back, expectLimitsRoundTrip feeds it
 * the extremes of a type, and failure returns the message a rejected text raises. The tests then
 * pin the exact written forms, the treatment of empty, malformed and out-of-range text, and the
 * list, queue and variant conversions. One test changes the global format settings and has to put
 * them back, since the tests share one process.
 */
#include "foundation/Krutypeconversions.h"

#include "rtl/FormatSettings.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

template <typename T>
void expectRoundTrip(T value)
{
    const UnicodeString text = ConvertToString(value);
    T back{};
    ConvertFromString(text, &back);
    if constexpr (std::is_floating_point_v<T>) {
        // Floats keep the digits they are written with.
        const int digits = sizeof(T) == sizeof(float) ? 7 : sizeof(T) == sizeof(double) ? 15 : 18;
        // The tolerance is relative: a double gets 10 to the power -14 of its own size, so 1e20
        // may be off by 1e6. For zero the tolerance is zero and the match must be exact.
        EXPECT_LE(std::fabs(back - value), std::fabs(value) * std::pow(T(10), T(1 - digits))) << text.ToUtf8();
    } else {
        EXPECT_EQ(back, value) << text.ToUtf8();
    }
}

template <typename T>
void expectLimitsRoundTrip()
{
    // For floating types min() is the smallest positive normal value and lowest() the most
    // negative one; for integers the two are the same.
    expectRoundTrip(std::numeric_limits<T>::min());
    expectRoundTrip(std::numeric_limits<T>::max());
    expectRoundTrip(std::numeric_limits<T>::lowest());
    expectRoundTrip(T(0));
}

// The message of the EConvertError that reading text into T raises; the
// target keeps its value.
template <typename T>
UnicodeString failure(const UnicodeString& text)
{
    // A non-zero start value shows whether a failed read cleared or partly wrote the target. For
    // bool it becomes true.
    T value = T(7);
    try {
        ConvertFromString(text, &value);
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(value, T(7));
        return e.Message;
    }
    // Returned when nothing was raised, so the caller's comparison fails with a readable text.
    return u"no error";
}

} // namespace

TEST(Krutypeconversions, RoundTripsAtTheLimits)
{
    expectLimitsRoundTrip<std::int16_t>();
    expectLimitsRoundTrip<std::uint16_t>();
    expectLimitsRoundTrip<std::int32_t>();
    expectLimitsRoundTrip<std::uint32_t>();
    expectLimitsRoundTrip<std::int64_t>();
    expectLimitsRoundTrip<std::uint64_t>();
    expectLimitsRoundTrip<unsigned char>();
    expectLimitsRoundTrip<float>();
    expectLimitsRoundTrip<double>();
    expectLimitsRoundTrip<long double>();
    expectRoundTrip(1e20);
    expectRoundTrip(-1.25e-300);
    expectRoundTrip(0.1f);
    expectRoundTrip(rtl::Currency(1.5));
    // The lowest raw value is the far end of the scaled 64-bit integer that Currency holds.
    expectRoundTrip(rtl::Currency::FromRaw(std::numeric_limits<std::int64_t>::min()));
    expectRoundTrip(true);
    expectRoundTrip(false);
    expectRoundTrip(char('A'));
    expectRoundTrip(char('\x80'));
    expectRoundTrip(char16_t(0x20AC));
}

TEST(Krutypeconversions, WrittenForms)
{
    // Currency is written as its raw integer in ten-thousandths, so 1.5 gives 15000, and the read
    // below reverses this.
    EXPECT_EQ(ConvertToString(rtl::Currency(1.5)), u"15000");
    EXPECT_EQ(ConvertToString(1e20), u"1e+20");
    EXPECT_EQ(ConvertToString(2.5f), u"2.5");
    EXPECT_EQ(ConvertToString(1.0 / 3), u"0.333333333333333");
    // Fifteen digits would round this up to 1.79769313486232e+308, which is beyond the double
    // range and could not be read back, so the longer form is expected.
    EXPECT_EQ(ConvertToString(std::numeric_limits<double>::max()), u"1.7976931348623157e+308");
    // An unsigned char is treated as a number, a char as a character.
    EXPECT_EQ(ConvertToString((unsigned char)65), u"65");
    EXPECT_EQ(ConvertToString(char(65)), u"A");
    // The char is sign-extended: 0x80 is -128 as a signed char, which is 0xFF80 in 16 bits. The
    // same kind of high byte inside an AnsiString, below, becomes U+00E9 instead.
    EXPECT_EQ(ConvertToString(char('\x80')), UnicodeString(u"\xFF80"));
    EXPECT_EQ(ConvertToString(std::int16_t(-32768)), u"-32768");
    EXPECT_EQ(ConvertToString(rtl::AnsiString("caf\xE9")), u"caf\u00E9");

    rtl::Currency money;
    ConvertFromString(u"15000", &money);
    EXPECT_EQ(double(money), 1.5);
    unsigned char byte;
    ConvertFromString(u"65", &byte);
    EXPECT_EQ(byte, 65);
    char c;
    ConvertFromString(u"A", &c);
    EXPECT_EQ(c, 65);
}

TEST(Krutypeconversions, EmptyTextReadsAsZero)
{
    // The targets start non-zero, so a conversion that left them untouched would fail here.
    std::int32_t i = 5;
    ConvertFromString(u"", &i);
    EXPECT_EQ(i, 0);
    std::uint64_t u = 5;
    ConvertFromString(u"", &u);
    EXPECT_EQ(u, 0u);
    double d = 5;
    ConvertFromString(u"", &d);
    EXPECT_EQ(d, 0.0);
    char16_t w = u'x';
    ConvertFromString(u"", &w);
    EXPECT_EQ(w, 0);
    bool b = true;
    // Bool is the exception: empty text is an error, not false.
    EXPECT_THROW(ConvertFromString(u"", &b), rtl::EConvertError);
    rtl::TStringList list;
    list.Add(u"old");
    ConvertFromString(u"", &list);
    // Reading empty text also removes the items the list already had.
    EXPECT_EQ(list.Count(), 0);
}

TEST(Krutypeconversions, RejectedTexts)
{
    const UnicodeString signedMsg = u"Cannot convert a signed value";
    const UnicodeString decimalMsg = u"Cannot convert a decimal value";
    // The minus sign alone decides for unsigned types, even though the value of "-0" would fit.
    EXPECT_EQ(failure<std::uint32_t>(u"-0"), signedMsg);
    EXPECT_EQ(failure<std::uint64_t>(u"-1"), signedMsg);
    EXPECT_EQ(failure<unsigned char>(u"-1"), signedMsg);
    EXPECT_EQ(failure<bool>(u"-1"), signedMsg);
    EXPECT_EQ(failure<std::int32_t>(u"1.5"), decimalMsg);
    EXPECT_EQ(failure<rtl::Currency>(u"1.5"), decimalMsg);
    // Blanks are not trimmed and a leading plus is not accepted; the message quotes the text as
    // given, trailing space included.
    EXPECT_EQ(failure<std::int32_t>(u"12 "), u"Cannot convert value: '12 '");
    EXPECT_EQ(failure<double>(u"1.5 "), u"Cannot convert value: '1.5 '");
    EXPECT_EQ(failure<std::int32_t>(u"+1"), u"Cannot convert value: '+1'");
    EXPECT_EQ(failure<double>(u"x"), u"Cannot convert value: 'x'");

    // Out of range and partial texts raise instead of wrapping or stopping.
    const char16_t* cases[][2] = {
        {u"4294967296", u"uint32"}, {u"18446744073709551616", u"uint64"},
        {u"65536", u"uint16"},     {u"32768", u"int16"},
        {u"2147483648", u"int32"}, {u"9223372036854775808", u"int64"},
        {u"256", u"uchar"},        {u"1-2", u"int32"},
        {u"-", u"int32"},          {u"1e999", u"double"},
        {u"1..2", u"double"},
    };
    // The integer overflows are one past the maximum, such as 256 for unsigned char, which would
    // wrap to 0.
    for (const auto& c : cases) {
        const UnicodeString text = c[0];
        const UnicodeString type = c[1];
        UnicodeString message;
        // The target type is a template argument fixed at compile time, so the name in the table
        // has to select the call. Names not matched here are read as double.
        if (type == u"uint32") message = failure<std::uint32_t>(text);
        else if (type == u"uint64") message = failure<std::uint64_t>(text);
        else if (type == u"uint16") message = failure<std::uint16_t>(text);
        else if (type == u"int16") message = failure<std::int16_t>(text);
        else if (type == u"int32") message = failure<std::int32_t>(text);
        else if (type == u"int64") message = failure<std::int64_t>(text);
        else if (type == u"uchar") message = failure<unsigned char>(text);
        else message = failure<double>(text);
        EXPECT_EQ(message, u"Cannot convert value: '" + text + u"'") << text.ToUtf8();
    }
}

TEST(Krutypeconversions, FloatsReadTheLocaleSeparatorToo)
{
    // A copy of the global settings, restored at the end so that later tests don't run with the
    // French separator.
    const auto saved = rtl::FormatSettings;
    rtl::SetFormatLocale(u"fr-FR");
    double d = 0;
    ConvertFromString(u"1,5", &d);
    EXPECT_EQ(d, 1.5);
    ConvertFromString(ConvertToString(2.25), &d);
    EXPECT_EQ(d, 2.25);
    // With this locale the comma counts as a decimal separator for integers too, so the decimal
    // message is expected and not the general one.
    EXPECT_EQ(failure<std::int32_t>(u"1,5"), u"Cannot convert a decimal value");
    rtl::FormatSettings = saved;
}

TEST(Krutypeconversions, ListsAndQueues)
{
    TKRUStringList list;
    list->Add(u"a b");
    list->Add(u"c");
    const UnicodeString text = ConvertToString(list);
    // The quotes keep "a b" together as one item when the text is read back.
    EXPECT_EQ(text, u"\"a b\",c");
    TKRUStringList back;
    ConvertFromString(text, &back);
    EXPECT_TRUE(back == list);

    TKRUWStringQ queue = {rtl::WideString(u"stale")};
    // Filling from a list replaces the queue's content, so "stale" is gone; a null list below
    // leaves it empty.
    ConvertToWStringQ(list.Get(), &queue);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0], rtl::WideString(u"a b"));
    ConvertToWStringQ(nullptr, &queue);
    EXPECT_TRUE(queue.empty());
}

TEST(Krutypeconversions, VariantsAsWideStrings)
{
    // The flag selects the word form of a boolean. Without it the numeric form is used, where true
    // is -1 and false is 0.
    EXPECT_EQ(ConvertToWideString(rtl::Variant(true), true), rtl::WideString(u"True"));
    EXPECT_EQ(ConvertToWideString(rtl::Variant(false), false), rtl::WideString(u"0"));
    EXPECT_EQ(ConvertToWideString(rtl::Variant(true), false), rtl::WideString(u"-1"));
    EXPECT_EQ(ConvertToWideString(rtl::Variant(std::int32_t(42)), false), rtl::WideString(u"42"));
    EXPECT_EQ(ConvertToWideString(rtl::Null(), false), rtl::WideString());

    rtl::Variant array = rtl::VarArrayCreate({1, 3}, rtl::varVariant);
    array.PutElement(rtl::Variant(u"a"), {1});
    array.PutElement(rtl::Variant(std::int32_t(2)), {2});
    array.PutElement(rtl::Variant(true), {3});
    TKRUWStringQ queue = {rtl::WideString(u"kept")};
    // Filling from a variant array appends, unlike the list call: "kept" stays at index 0 and the
    // elements follow in order.
    ConvertToWStringQ(array, &queue, true);
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue[1], rtl::WideString(u"a"));
    EXPECT_EQ(queue[2], rtl::WideString(u"2"));
    EXPECT_EQ(queue[3], rtl::WideString(u"True"));
    ConvertToWStringQ(rtl::Variant(std::int32_t(1)), &queue, true);
    // A variant that is not an array adds nothing.
    EXPECT_EQ(queue.size(), 4u);
}
