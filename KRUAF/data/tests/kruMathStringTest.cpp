/*
 * Checks how a number held as text is built, validated, compared, trimmed and converted, apart
 * from the arithmetic itself. Construction keeps plain text as given and expands exponents. It
 * refuses malformed text only while the shared ValidateNumbers switch is on, whereas the
 * arithmetic routines refuse it regardless. Equality looks at the text but ordering looks at the
 * value, so many checks here use numbers written in more than one way.
 */
#include "data/kruMathString.h"

#include "MathText.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace Nkruaf;
using Nkruaf::test::N;
using rtl::AnsiString;

namespace {

// Runs f and returns the message of an exception of type E, so that a test can compare type and
// message at once. Another type passes through and fails the test. If nothing is thrown, the
// returned text matches no expected message and shows up in the failure output.
template <typename E, typename F>
std::string messageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message.ToUtf8();
    }
    return "no exception";
}

} // namespace

TEST(MathString, TheSeparatorIsTheLocales)
{
    // AnsiString counts its characters from 1, so [1] is the first one.
    EXPECT_EQ(MathStringSeparator(), rtl::AnsiString(rtl::UnicodeString(rtl::FormatSettings.DecimalSeparator))[1]);
}

TEST(MathString, ConstructionKeepsTheTextAsGiven)
{
    EXPECT_EQ(TKRUMathString().Text, "0");
    EXPECT_EQ(TKRUMathString(N("1.2500")).Text, N("1.2500"));
    EXPECT_EQ(TKRUMathString(42).Text, "42");
    // This value is too large for a signed 32-bit integer and would turn negative if it went
    // through one.
    EXPECT_EQ(TKRUMathString(4000000000u).Text, "4000000000");
    // The short decimal form is expected, not the long expansion of the binary value nearest to
    // 0.1. The next two lines show that large and small values are written without an exponent.
    EXPECT_EQ(TKRUMathString(0.1).Text, N("0.1"));
    EXPECT_EQ(TKRUMathString(1e20).Text, "100000000000000000000");
    EXPECT_EQ(TKRUMathString(2.5e-5).Text, N("0.000025"));
    EXPECT_EQ(TKRUMathString(1.0L / 3).Text, N("0.333333333333333333"));
    EXPECT_EQ(TKRUMathString(rtl::UnicodeString(N("-3.5"))).Text, N("-3.5"));
}

TEST(MathString, NonFiniteFloatsAreNoNumbers)
{
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        // The braces are needed: with round ones the statement would declare a new variable v and
        // convert nothing.
        EXPECT_THROW(TKRUMathString{v}, EKRUMathStringInvalidValue) << v;
        EXPECT_THROW(TKRUMathString{static_cast<long double>(v)}, EKRUMathStringInvalidValue) << v;
    }
}

TEST(MathString, ExponentNotationIsExpanded)
{
    // The separator is moved by the exponent and the result is trimmed, so 1.2500E0 gives 1.25
    // although plain 1.2500 keeps its zeros. In 123e-17 the last digit lands on the 17th decimal,
    // just inside the 18 that are kept.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"1.5E+3", "1500"}, {"1.5E3", "1500"},     {"2.5e-2", "0.025"},   {"7E0", "7"},
        {"-1.25E1", "-12.5"}, {"1.2500E0", "1.25"}, {"123e-17", "0.00000000000000123"},
        {"5e-19", "0.000000000000000001"}, // rounded to 18 decimals, half away from zero
        {"4e-19", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKRUMathString(N(c.text)).Text, N(c.value)) << c.text;

    const TKRUMathString big("1E100000");
    // A 1 followed by 100000 zeros. This is the largest exponent accepted, and one step further in
    // either direction is refused below.
    EXPECT_EQ(big.Text.Length(), 100001);
    EXPECT_EQ(big.Text.SubString(1, 2), "10");
    EXPECT_THROW(TKRUMathString("1E100001"), EKRUMathStringInvalidValue);
    EXPECT_THROW(TKRUMathString("1E-100001"), EKRUMathStringInvalidValue);
    EXPECT_THROW(TKRUMathString("1E999999999"), EKRUMathStringInvalidValue);
    EXPECT_THROW(TKRUMathString("1Ex"), rtl::EConvertError);
    // The exponent may have one sign, not two. What follows the E has to be an integer, so both of
    // these fail as conversions.
    EXPECT_THROW(TKRUMathString("1E+-3"), rtl::EConvertError);
}

TEST(MathString, ValidationRefusesWhatIsNoPlainNumber)
{
    test::SettingsGuard settings;
    TKRUMathString::ValidateNumbers = true;
    EXPECT_EQ(TKRUMathString(N("-12.5")).Text, N("-12.5"));
    EXPECT_EQ(TKRUMathString(N("0.5")).Text, N("0.5"));
    EXPECT_EQ(TKRUMathString("+1").Text, "+1");
    for (const char* text : {"1.2.3", "12a", "1-2", "", "-", "+", "-+1"}) {
        // The exception comes from the constructor, before any arithmetic is asked for.
        EXPECT_EQ(messageOf<EKRUMathStringInvalidValue>([&] { TKRUMathString{N(text)}; }),
                  "TKRUMathString invalid value")
            << text;
    }
    // With the switch off the same text is stored unchanged.
    TKRUMathString::ValidateNumbers = false;
    EXPECT_EQ(TKRUMathString("12a").Text, "12a");
}

TEST(MathString, ValidNumber)
{
    // One digit on either side of the separator is enough, so .5 and 5. are valid. A separator or
    // a sign without digits is not.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"12", true}, {"-0.5", true}, {".5", true},  {"5.", true},   {"-", false},   {".", false},
        {"-.", false}, {"+1", true},  {"", false},   {"1-", false}, {"1..2", false}, {" 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKRUMathString::ValidNumber(N(c.text)), c.valid) << '"' << c.text << '"';
}

// A leading '+' is a sign as '-' is: every routine takes it, gives what the
// same value without it gives, and gives back numbers they all take.
TEST(MathString, LeadingPlusIsTakenEverywhere)
{
    test::SettingsGuard settings;
    TKRUMathString::ValidateNumbers = true;
    using M = TKRUMathString;
    // Each entry turns one operand into a result, with the other operand fixed inside. This lets
    // the loop below treat them all alike. The two power routines also get an exponent with a
    // plus, and the long addition has a 30-digit partner that no 64-bit integer could hold.
    const struct {
        const char* name;
        std::function<AnsiString(const AnsiString&)> routine;
    } routines[] = {
        {"NegateValue", [](const AnsiString& x) { return M::NegateValue(x); }},
        {"AbsoluteValue", [](const AnsiString& x) { return M::AbsoluteValue(x); }},
        {"TrimZeroes", [](const AnsiString& x) { return M::TrimZeroes(x); }},
        {"AddValues", [](const AnsiString& x) { return M::AddValues(x, "2"); }},
        {"AddValues long", [](const AnsiString& x) { return M::AddValues("123456789012345678901234567890", x); }},
        {"SubtractValues", [](const AnsiString& x) { return M::SubtractValues("2", x); }},
        {"MultiplyValues", [](const AnsiString& x) { return M::MultiplyValues(x, "-3"); }},
        {"DivideValues", [](const AnsiString& x) { return M::DivideValues(x, "4", 5); }},
        {"RoundValue", [](const AnsiString& x) { return M::RoundValue(x, 0); }},
        {"RoundExValue", [](const AnsiString& x) { return M::RoundExValue(x, 2); }},
        {"CeilValue", [](const AnsiString& x) { return M::CeilValue(x); }},
        {"FloorValue", [](const AnsiString& x) { return M::FloorValue(x); }},
        {"MODValue", [](const AnsiString& x) { return M::MODValue(x, "3", 5); }},
        {"PowerOfIntValue", [](const AnsiString& x) { return M::PowerOfIntValue(x, "+1", 5); }},
        {"ValuePowerOf", [](const AnsiString& x) { return M::ValuePowerOf(x, "+3", 5); }},
        {"IntPortion", [](const AnsiString& x) { return M(x).IntPortion().Text; }},
        {"DecPortion", [](const AnsiString& x) { return M(x).DecPortion().Text; }},
        {"Abs", [](const AnsiString& x) { return M(x).Abs().Text; }},
        {"unary minus", [](const AnsiString& x) { return (-M(x)).Text; }},
        {"++", [](const AnsiString& x) { return (++M(x)).Text; }},
    };
    // Each value stands beside its twin without the plus, which supplies the expected result.
    // Zero, leading zeros, trailing zeros and a missing integer part are all covered.
    const struct {
        const char* withPlus;
        const char* without;
    } values[] = {{"+1", "1"}, {"+0", "0"}, {"+2.50", "2.50"}, {"+007.5", "007.5"}, {"+.5", ".5"}};
    for (const auto& v : values) {
        const AnsiString plus = N(v.withPlus), bare = N(v.without);
        EXPECT_TRUE(M::ValidNumber(plus)) << v.withPlus;
        EXPECT_FALSE(M::ValueIsNegative(plus)) << v.withPlus;
        // The constructor keeps the plus even with validation on.
        EXPECT_EQ(M(plus).Text, plus);
        for (const auto& r : routines) {
            const AnsiString result = r.routine(plus);
            EXPECT_TRUE(M::ValidNumber(result)) << r.name << '(' << v.withPlus << ") = " << result.str();
            // ValueCompare raises on text that is no number, which would end the test before the
            // remaining routines are tried.
            if (M::ValidNumber(result)) {
                // Compared by value because the texts may differ: a first power gives back x as it
                // was written, plus included.
                EXPECT_EQ(M::ValueCompare(result, r.routine(bare)), 0) << r.name << '(' << v.withPlus << ')';
            }
        }
    }
    EXPECT_EQ(M::NegateValue("+1"), "-1");
    EXPECT_EQ(M::AbsoluteValue("+1"), "1");
    for (const char* bad : {"+", "+-1", "-+1", "++1", "1+"}) {
        EXPECT_FALSE(M::ValidNumber(bad)) << bad;
        EXPECT_THROW(M::AddValues(bad, "1"), EKRUMathStringInvalidValue) << bad;
    }
}

TEST(MathString, ValueCompareAndEquality)
{
    // Comparison goes by value and not by length or text: 05 is below 7, 2.50 equals 2.5 and 0
    // equals -0. The 30-digit pair differs only in the last digit, which a double couldn't tell
    // apart.
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"-5", "3", -1},   {"-5", "-3", -1},     {"2.50", "2.5", 0},    {"10", "9.99", 1},
        {"05", "7", -1},   {"3", "-5", 1},       {"-0.001", "0", -1},   {"0", "-0", 0},
        {".5", "0.5", 0},  {"+2", "2", 0},       {"123456789012345678901234567890", "123456789012345678901234567891", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKRUMathString::ValueCompare(N(c.a), N(c.b)), c.result) << c.a << " vs " << c.b;

    const TKRUMathString a(N("2.50")), b(N("2.5"));
    EXPECT_EQ(a.Compare(b), 0);
    // The two operators look at the text, so 2.50 and 2.5 are unequal here while <= and >= both
    // hold. Use Compare to ask whether two values are the same number.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a <= b && a >= b && !(a < b) && !(a > b));
    EXPECT_TRUE(TKRUMathString(N("1.5")) < TKRUMathString(2));
    EXPECT_THROW(TKRUMathString::ValueCompare("12a", "1"), EKRUMathStringInvalidValue);
}

TEST(MathString, ZeroTrimming)
{
    // One zero stays in front of the separator, and 0000 keeps a single zero, so the result is
    // still a number.
    EXPECT_EQ(TKRUMathString::RemoveLeadingZeroes(N("000.5")), N("0.5"));
    EXPECT_EQ(TKRUMathString::RemoveLeadingZeroes("0000"), "0");
    EXPECT_EQ(TKRUMathString::RemoveLeadingZeroes("0070"), "70");
    EXPECT_EQ(TKRUMathString::RemoveTrailingZeroes(N("2.500")), N("2.5"));
    // When no decimals are left the separator goes too. The zeros of 100 belong to the integer
    // part and stay.
    EXPECT_EQ(TKRUMathString::RemoveTrailingZeroes(N("3.000")), "3");
    EXPECT_EQ(TKRUMathString::RemoveTrailingZeroes("100"), "100");
    EXPECT_EQ(TKRUMathString::TrimZeroes(N("007.2500")), N("7.25"));
}

TEST(MathString, AlignmentAndPreparation)
{
    AnsiString a = N("12.5"), b = N("0.125");
    unsigned decimals = 0;
    // Both texts are padded to the same number of digits on each side before the separators are
    // removed. 12.5 becomes 12.500 and 0.125 becomes 00.125, so the digits line up and 3 decimals
    // have to be put back.
    TKRUMathString::AlignDecimalPoints(&a, &b, &decimals);
    EXPECT_EQ(a, "12500");
    EXPECT_EQ(b, "00125");
    EXPECT_EQ(decimals, 3u);

    AnsiString c = N("1.25"), d = N("0.5");
    int sum = 0;
    // Multiplication needs no padding. The separators are dropped and the decimals added, 2 + 1 =
    // 3: 125 x 5 = 625 then stands for 0.625.
    TKRUMathString::PrepareMultiply(&c, &d, &sum);
    EXPECT_EQ(c, "125");
    EXPECT_EQ(d, "05");
    EXPECT_EQ(sum, 3);
}

TEST(MathString, SignsAndQueries)
{
    EXPECT_EQ(TKRUMathString::NegateValue("0"), "0");
    EXPECT_EQ(TKRUMathString::NegateValue(N("0.00")), N("0.00"));
    // Negating a zero doesn't add a minus, but it does remove one. The decimals stay as they were.
    EXPECT_EQ(TKRUMathString::NegateValue("-0"), "0");
    EXPECT_EQ(TKRUMathString::NegateValue(N("-0.00")), N("0.00"));
    EXPECT_EQ(TKRUMathString::NegateValue("5"), "-5");
    EXPECT_EQ(TKRUMathString::NegateValue("-5"), "5");
    EXPECT_EQ(TKRUMathString::AbsoluteValue("-5"), "5");

    const TKRUMathString x(N("-3.75"));
    EXPECT_TRUE(x.IsNegative());
    EXPECT_EQ(x.DecimalCount(), 2);
    EXPECT_TRUE(x.IsDecimal());
    EXPECT_TRUE(TKRUMathString(12).IsInteger());
    // An empty text has no separator, yet it doesn't count as an integer.
    EXPECT_FALSE(TKRUMathString("").IsInteger());
    EXPECT_TRUE(x.IsValid());
    EXPECT_FALSE(TKRUMathString("12a").IsValid());
}

TEST(MathString, Portions)
{
    // Both portions lose the sign, so adding 3 and 0.75 gives the absolute value and not -3.75.
    EXPECT_EQ(TKRUMathString(N("-3.75")).IntPortion().Text, "3");
    EXPECT_EQ(TKRUMathString(N("-3.75")).DecPortion().Text, N("0.75"));
    EXPECT_EQ(TKRUMathString(12).IntPortion().Text, "12");
    EXPECT_EQ(TKRUMathString(12).DecPortion().Text, "0");
    EXPECT_EQ(TKRUMathString(N(".25")).IntPortion().Text, "0");
}

TEST(MathString, Conversions)
{
    const TKRUMathString x(N("2.5"));
    // 2.5 has an exact binary form, so these comparisons need no tolerance.
    EXPECT_EQ(x.AsDouble(), 2.5);
    EXPECT_EQ(x.AsFloat(), 2.5f);
    EXPECT_EQ(x.AsExtended(), 2.5L);
    EXPECT_EQ(double(x), 2.5);
    EXPECT_EQ(x.AsString(), N("2.5"));
    EXPECT_EQ(x.AsUnicodeString(), rtl::UnicodeString(N("2.5")));
    // A value with decimals is refused, not cut to 2.
    EXPECT_EQ(messageOf<rtl::EConvertError>([&] { x.AsInt(); }), "Cannot convert a decimal value");

    const TKRUMathString n("-1234");
    EXPECT_EQ(n.AsInt(), -1234);
    EXPECT_EQ(n.AsLong(), -1234);
    EXPECT_EQ(n.AsShort(), -1234);
    EXPECT_EQ(int(n), -1234);
    EXPECT_EQ(messageOf<rtl::EConvertError>([&] { n.AsUInt(); }), "Cannot convert a signed value");
    // The largest unsigned 64-bit value, followed by the smallest signed one, whose digits without
    // the minus would not fit in a signed 64-bit integer.
    EXPECT_EQ(TKRUMathString("18446744073709551615").AsUInt64(), 18446744073709551615ull);
    EXPECT_EQ(TKRUMathString("-9223372036854775808").AsInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TKRUMathString("65535").AsUShort(), 65535);
    EXPECT_THROW(TKRUMathString("65536").AsUShort(), rtl::EConvertError);
    // 2^32 is refused on every platform, even where unsigned long has 64 bits.
    EXPECT_THROW(TKRUMathString("4294967296").AsULong(), rtl::EConvertError);
}

TEST(MathString, ConstantsStartWithEighteenDecimals)
{
    // Nothing is set up here, so this reads whatever the process holds. Tests that replace the
    // constants have to put 18 decimals back.
    EXPECT_EQ(TKRUMathString::GetConstant_PI().Text, N("3.141592653589793238"));
    EXPECT_EQ(TKRUMathString::GetConstant_E().Text, N("2.718281828459045235"));
}

TEST(MathString, CopyAssignAndSwap)
{
    TKRUMathString a(N("1.50")), b(7);
    TKRUMathString c(a);
    EXPECT_EQ(c.Text, N("1.50"));
    c = b;
    EXPECT_EQ(c.Text, "7");
    // The texts change places as written, so 1.50 keeps its zero.
    a.Swap(b);
    EXPECT_EQ(a.Text, "7");
    EXPECT_EQ(b.Text, N("1.50"));
}
