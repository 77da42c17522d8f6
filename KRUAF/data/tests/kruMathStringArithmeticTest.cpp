/*
 * Checks decimal arithmetic on numbers held as text: the basic operations, rounding, remainders,
 * powers, factorials and the operators built on them. Most tests run a table of operands through a
 * static routine and compare the exact text, so a stray sign or trailing zero fails as a wrong
 * digit does. Long products are checked by slower or differently split calculations, and a data
 * file supplies a large set of further results. Failing input is tested by the type of exception,
 * since bad text, a zero divisor and a value outside the domain raise different ones.
 */
#include "data/kruMathString.h"

#include "MathText.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Nkruaf;
using Nkruaf::test::N;
using rtl::AnsiString;

namespace {

using M = TKRUMathString;

// One row of a table: two operands and the exact text expected. The text is kept as written, so
// rows can carry forms such as +12 or .5.
struct Binary {
    const char* a;
    const char* b;
    const char* result;
};

} // namespace

TEST(MathStringArithmetic, Sums)
{
    // Results come back without a plus sign or trailing zeros: +12 and 0.50 give 12.5. The rows of
    // nines push a carry through nine digits, and in the last row from the decimals into the
    // integer part.
    const Binary cases[] = {
        {"0.1", "0.2", "0.3"},   {"9.99", "0.01", "10"}, {"-5", "3", "-2"},   {"5", "-5", "0"},
        {"-0.5", "-0.25", "-0.75"}, {"+12", "0.50", "12.5"}, {".5", ".5", "1"}, {"999999999", "1", "1000000000"},
        {"0.000000001", "999999999.999999999", "1000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::AddValues(N(c.a), N(c.b)), N(c.result)) << c.a << " + " << c.b;
}

TEST(MathStringArithmetic, Differences)
{
    // The signs cover both a real subtraction and one that turns into a sum, as 2 - -3 = 5. The
    // last row borrows through nine zeros and across the separator.
    const Binary cases[] = {
        {"1", "1.5", "-0.5"}, {"-2", "-2", "0"},   {"-2", "3", "-5"}, {"2", "-3", "5"},
        {"-2", "-3", "1"},    {"1000000000", "0.000000001", "999999999.999999999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::SubtractValues(N(c.a), N(c.b)), N(c.result)) << c.a << " - " << c.b;
}

TEST(MathStringArithmetic, Products)
{
    // A zero product has no sign, even for -0.001 x 0. The last row is (10^18 - 1) squared, which
    // is 10^36 - 2 x 10^18 + 1.
    const Binary cases[] = {
        {"1.5", "-2", "-3"},  {"0.1", "0.1", "0.01"}, {"123", "0", "0"}, {"+12", "5", "60"},
        {"-1.5", "-1.5", "2.25"}, {"-0.001", "0", "0"},
        {"999999999999999999", "999999999999999999", "999999999999999998000000000000000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::MultiplyValues(N(c.a), N(c.b)), N(c.result)) << c.a << " * " << c.b;
}

namespace {

// The product of two digit strings, a digit at a time: slow and plain.
std::string digitProduct(const std::string& a, const std::string& b)
{
    // A product has at most as many digits as both operands together, so this array holds it
    // whole.
    std::vector<unsigned> sum(a.size() + b.size(), 0);
    // Digits i and j belong in column i + j + 1, and carries wait until later. For 12 x 34 the
    // columns become 0, 3, 10, 8. A column gathers at most 81 for each digit of the shorter
    // operand, far below the limit of unsigned for the lengths used here.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            sum[i + j + 1] += unsigned(a[i] - '0') * unsigned(b[j] - '0');
    // Carries move from right to left, so each column is complete before it is split. The columns
    // 0, 3, 10, 8 turn into 0, 4, 0, 8. Column 0 only receives a carry and stays a single digit.
    for (std::size_t k = sum.size() - 1; k > 0; --k) {
        sum[k - 1] += sum[k] / 10;
        sum[k] %= 10;
    }
    std::string digits;
    // Zeros are skipped until the first other digit, so 0408 becomes 408. A product of zero leaves
    // nothing, which the return turns into 0.
    for (unsigned d : sum)
        if (!digits.empty() || d)
            digits += char('0' + d);
    return digits.empty() ? "0" : digits;
}

} // namespace

// Long operands take the split products; lengths straddle the point where
// splitting starts, one operand much longer than the other, and runs of
// nines carry through every part.
TEST(MathStringArithmetic, LongProductsAreExact)
{
    // The seed is fixed, so every run multiplies the same operands and a failure can be repeated.
    std::mt19937 rng(45);
    auto digits = [&](std::size_t n, bool nines) {
        // The first digit is 1 to 9, so the number really has n significant digits.
        std::string text(1, char('1' + rng() % 9));
        // With nines set, about three digits in four are forced to 9 and the rest are random.
        // Without it, every digit is random.
        while (text.size() < n)
            text += nines && rng() % 4 ? '9' : char('0' + rng() % 10);
        return text;
    };
    const std::pair<std::size_t, std::size_t> sizes[] = {{350, 361}, {361, 361}, {400, 720}, {719, 720},
                                                         {1000, 5},  {2500, 700}, {3000, 3001}, {6000, 1999}};
    for (const auto& [an, bn] : sizes)
        for (bool nines : {false, true}) {
            const std::string a = digits(an, nines), b = digits(bn, nines);
            ASSERT_EQ(M::MultiplyValues(a.c_str(), b.c_str()).str(), digitProduct(a, b)) << an << " x " << bn;
        }
    // The largest number of 900 digits, with a minus on one side only, tests the sign together
    // with the carries.
    const std::string n(900, '9');
    EXPECT_EQ(M::MultiplyValues(("-" + n).c_str(), n.c_str()).str(), "-" + digitProduct(n, n));

    // Past the transforms' threshold: a x b against the sum of a times each
    // half of b, products of operands short enough for the split products,
    // and nines that load every sum of limb products to its limit.
    for (const auto& [an, bn] : {std::pair<std::size_t, std::size_t>{30000, 12000}, {60000, 16000}}) {
        for (bool nines : {false, true}) {
            const std::string a = nines ? std::string(an, '9') : digits(an, false);
            const std::string b = nines ? std::string(bn, '9') : digits(bn, false);
            // b is cut into two halves, as 1234 into 12 and 34, and a x b must equal a x 12 x 100
            // + a x 34. The low half may begin with zeros, which the multiplication has to accept.
            const std::string high = b.substr(0, bn / 2), lowHalf = b.substr(bn / 2);
            // Appending one zero for each digit of the low half multiplies by that power of ten.
            // For 12000 digits that is 6000 zeros.
            const AnsiString shifted(M::MultiplyValues(a.c_str(), high.c_str()).str() + std::string(bn - bn / 2, '0'));
            const AnsiString parts = M::AddValues(shifted, M::MultiplyValues(a.c_str(), lowHalf.c_str()));
            ASSERT_EQ(M::MultiplyValues(a.c_str(), b.c_str()), parts) << an << " x " << bn;
        }
    }
}

TEST(MathStringArithmetic, Quotients)
{
    // The precision is the largest number of decimals: 2 / 3 is rounded to 0.66667, while 1 / 8
    // stops at 0.125. With no decimals -1 / 3 gives 0 without a sign, and -2 / 3 rounds to -1.
    const struct {
        const char* a;
        const char* b;
        unsigned precision;
        const char* result;
    } cases[] = {
        {"1", "3", 5, "0.33333"}, {"2", "3", 5, "0.66667"}, {"1", "8", 18, "0.125"}, {"-7", "2", 18, "-3.5"},
        {"10", "0.25", 18, "40"}, {"-1", "3", 0, "0"},      {"-2", "3", 0, "-1"},    {"0.0001", "3", 2, "0"},
        {"1", "7", 30, "0.142857142857142857142857142857"}, {".5", "2", 2, "0.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::DivideValues(N(c.a), N(c.b), c.precision), N(c.result)) << c.a << " / " << c.b;

    // Zero has to be recognised by its value, with decimals or a sign as well. The exception is
    // caught by hand because its message is compared too.
    for (const char* zero : {"0", "0.000", "-0"}) {
        try {
            M::DivideValues("5", N(zero), 5);
            ADD_FAILURE() << zero;
        } catch (const EKRUMathStringDivByZero& e) {
            EXPECT_EQ(e.Message, "TKRUMathString divide by zero");
        }
    }
    EXPECT_THROW(M(0).Reciprocal(5), EKRUMathStringDivByZero);
    EXPECT_EQ(M(4).Reciprocal(5).Text, N("0.25"));
}

TEST(MathStringArithmetic, Rounding)
{
    // Both routines round halves away from zero, so -2.345 becomes -2.35. They differ in what they
    // show: round drops trailing zeros, and roundEx pads to the asked number of decimals. 99.97 to
    // one decimal is therefore 100 or 100.0.
    const struct {
        const char* value;
        unsigned decimals;
        const char* round;
        const char* roundEx;
    } cases[] = {
        {"2.345", 2, "2.35", "2.35"},  {"-2.345", 2, "-2.35", "-2.35"}, {"9.5", 0, "10", "10"},
        {"99.97", 1, "100", "100.0"},  {"1.2", 5, "1.2", "1.20000"},    {"1.2", 3, "1.2", "1.200"},
        {"5", 2, "5", "5.00"},         {"-0.004", 2, "0", "0.00"},      {"0.125", 2, "0.13", "0.13"},
        {"1.2500", 4, "1.25", "1.2500"}, {"-0.5", 0, "-1", "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(M::RoundValue(N(c.value), c.decimals), N(c.round)) << c.value;
        EXPECT_EQ(M::RoundExValue(N(c.value), c.decimals), N(c.roundEx)) << c.value;
    }
    EXPECT_EQ(M(N("1.2")).RoundEx(3).Text, N("1.200"));
    // A negative number of decimals gives what zero decimals would. It doesn't round to tens,
    // which would make 1.26 a 0.
    EXPECT_EQ(M(N("1.26")).Round(-1).Text, "1");
}

TEST(MathStringArithmetic, CeilingFloorAndRemainder)
{
    // Ceil goes towards plus infinity and floor towards minus infinity, so -2.1 gives -2 and -3.
    // The ceiling of -0.5 is 0 with no sign left.
    const struct {
        const char* value;
        const char* ceil;
        const char* floor;
    } cases[] = {
        {"2.1", "3", "2"}, {"-2.1", "-2", "-3"}, {"-0.5", "0", "-1"}, {"2.000", "2", "2"}, {"2.9", "3", "2"}, {"7", "7", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(M::CeilValue(N(c.value)), N(c.ceil)) << c.value;
        EXPECT_EQ(M::FloorValue(N(c.value)), N(c.floor)) << c.value;
    }

    // The remainder takes the sign of the first operand: -7 mod 3 is -1, and 7 mod -3 is 1. In the
    // row with the long run of nines, a quotient rounded up to 3 would leave a negative remainder,
    // so the quotient has to be cut.
    const Binary remainders[] = {
        {"7", "3", "1"}, {"-7", "3", "-1"}, {"7.5", "2", "1.5"}, {"7", "-3", "1"}, {"6", "3", "0"},
        {"2.9999999999999999999", "1", "0.9999999999999999999"}, {"-6", "3", "0"},
    };
    for (const auto& c : remainders)
        EXPECT_EQ(M::MODValue(N(c.a), N(c.b), 18), N(c.result)) << c.a << " mod " << c.b;
    EXPECT_THROW(M::MODValue("7", "0", 18), EKRUMathStringDivByZero);
}

TEST(MathStringArithmetic, Powers)
{
    // A negative exponent gives the reciprocal of the positive power, so 2 ^ -2 is 0.25. Exponent
    // 0 gives 1, and 0.5 gives the square root without trailing zeros.
    const struct {
        const char* x;
        const char* y;
        const char* result;
    } cases[] = {
        {"2", "10", "1024"}, {"2", "-2", "0.25"}, {"2", "-1", "0.5"}, {"5", "0", "1"},   {"4", "0.5", "2"},
        {"-2", "3", "-8"},   {"-2", "2", "4"},    {"-2", "-1", "-0.5"}, {"1.5", "1", "1.5"},
        {"0.1", "20", "0"},  // each product rounded to 18 decimals
        {"1.1", "3", "1.331"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::ValuePowerOf(N(c.x), N(c.y), 18), N(c.result)) << c.x << " ^ " << c.y;

    // Step by step: 2.5^2 = 6.25 is rounded to 6 before 6 x 2.5 = 15, where
    // one rounding of the exact cube 15.625 would give 16.
    EXPECT_EQ(M::PowerOfIntValue(N("2.5"), "3", 0), "15");
    EXPECT_EQ(M::PowerOfIntValue(N("-2.5"), "3", 0), "-15");
    // That is 0.064, shown with two decimals.
    EXPECT_EQ(M::PowerOfIntValue(N("2.5"), "-3", 2), N("0.06")); // 1 / 15.625
    // The first power is x as written.
    EXPECT_EQ(M::ValuePowerOf(N("1.50"), "1", 18), N("1.50"));
    // Even with no decimals asked for, the first power isn't rounded and keeps its trailing zero.
    EXPECT_EQ(M::PowerOfIntValue(N("-7.10"), "1", 0), N("-7.10"));

    EXPECT_THROW(M::ValuePowerOf(N("-4"), N("0.5"), 18), EKRUMathStringInvalidDomainRange);
    // A base of zero fails in two ways: a whole negative exponent ends in a division by zero,
    // while the fractional one below lies outside the domain.
    EXPECT_THROW(M::ValuePowerOf("0", "-1", 18), EKRUMathStringDivByZero);
    EXPECT_THROW(M::ValuePowerOf("10", N("100000.5"), 18), EKRUMathStringInvalidDomainRange);
    EXPECT_THROW(M::ValuePowerOf("0", N("-0.5"), 18), EKRUMathStringInvalidDomainRange);
    // 1.5 is a valid number but no integer, so the conversion fails. The x on the next line is no
    // number at all and raises the other type.
    EXPECT_THROW(M::PowerOfIntValue("2", N("1.5"), 18), rtl::EConvertError);
    EXPECT_THROW(M::PowerOfIntValue("2", "x", 18), EKRUMathStringInvalidValue);
}

TEST(MathStringArithmetic, RepeatedProducts)
{
    // The last argument counts the multiplications. With true the multiplier grows by one after
    // each, here 1 x 1 x 2 x 3 x 4 x 5 = 120. With false it stays the same, so the next line is 2
    // x 3 x 3 x 3 = 54.
    EXPECT_EQ(M::MultiplyValues("1", "1", 0, true, 5), "120");
    EXPECT_EQ(M::MultiplyValues("2", "3", 0, false, 3), "54");
    // Only the product between the steps is rounded to one decimal. The last one keeps both, as
    // 3.45.
    EXPECT_EQ(M::MultiplyValues(N("1.5"), N("1.5"), 1, false, 2), N("3.45")); // 2.25 -> 2.3, x 1.5
    EXPECT_EQ(M::MultiplyValues("-1", "2", 0, false, 2), "-4");
}

TEST(MathStringArithmetic, Factorials)
{
    EXPECT_EQ(M::ValueFactorial("5"), "120");
    EXPECT_EQ(M::ValueFactorial("0"), "1");
    EXPECT_EQ(M::ValueFactorial("1"), "1");
    EXPECT_EQ(M::ValueFactorial("25"), "15511210043330985984000000");
    // The halves of a long range are multiplied together: against one
    // factor at a time.
    AnsiString product = "1";
    // Starts at 2 because a factor of 1 changes nothing. This plain loop is the reference for the
    // result below.
    for (int k = 2; k <= 3000; ++k)
        product = M::MultiplyValues(product, AnsiString(std::to_string(k)));
    EXPECT_EQ(M::ValueFactorial("3000"), product);
    try {
        M::ValueFactorial("-1");
        ADD_FAILURE();
    } catch (const EKRUMathStringInvalidDomainRange& e) {
        EXPECT_EQ(e.Message, "TKRUMathString invalid domain range");
    }
    // A fraction fails as a conversion to an integer, not as a value outside the domain like -1.
    EXPECT_THROW(M::ValueFactorial(N("2.5")), rtl::EConvertError);
}

TEST(MathStringArithmetic, GetQuotientIsALongDivisionDigit)
{
    // The result is the largest digit whose product with the divisor still fits: 3 for 27, since 4
    // x 7 is 28. It stops at 9, so 700 over 7 doesn't give 100.
    EXPECT_EQ(M::GetQuotient("5", "7"), "0");
    EXPECT_EQ(M::GetQuotient("21", "7"), "3");
    EXPECT_EQ(M::GetQuotient("27", "7"), "3");
    EXPECT_EQ(M::GetQuotient("700", "7"), "9");
}

TEST(MathStringArithmetic, OperandsThatAreNoNumbersRaise)
{
    // An empty text, a leading space, a lone sign, a sign inside and a doubled sign are refused
    // like letters. Multiplication gets the bad text as its second operand, so that side is
    // checked too.
    for (const char* bad : {"12a", "", " 1", "-", "1-2", "++1"}) {
        EXPECT_THROW(M::AddValues(bad, "1"), EKRUMathStringInvalidValue) << bad;
        EXPECT_THROW(M::MultiplyValues("1", bad), EKRUMathStringInvalidValue) << bad;
        EXPECT_THROW(M::DivideValues(bad, "1", 5), EKRUMathStringInvalidValue) << bad;
        EXPECT_THROW(M::RoundValue(bad, 2), EKRUMathStringInvalidValue) << bad;
    }
}

TEST(MathStringArithmetic, MembersAndOperators)
{
    test::SettingsGuard settings;
    TKRUMathString::DefaultPrecision = 18;
    const M a(N("1.5")), b(N("-2"));
    EXPECT_EQ((a + b).Text, N("-0.5"));
    EXPECT_EQ((a - b).Text, N("3.5"));
    EXPECT_EQ((a * b).Text, "-3");
    EXPECT_EQ((a / b).Text, N("-0.75"));
    EXPECT_EQ((-a).Text, N("-1.5"));
    // The unary minus above returns a new value and leaves its operand alone.
    EXPECT_EQ(a.Text, N("1.5"));
    EXPECT_EQ((+a).Text, N("1.5"));
    EXPECT_EQ((3 * a).Text, N("4.5"));
    EXPECT_EQ((3 - a).Text, N("1.5"));
    EXPECT_EQ((a * 4).Text, "6");
    EXPECT_EQ((M(1) / 8u).Text, N("0.125"));
    EXPECT_EQ((M(2) ^ 10).Text, "1024");
    EXPECT_EQ((M(2) ^ -2).Text, N("0.25"));
    // The operands are reversed in these two: 1 - 1.5 here and 3 / 1.5 on the next line.
    EXPECT_EQ(a.SubtractFrom(M(1)).Text, N("-0.5"));
    EXPECT_EQ(a.DivideInto(M(3), 5).Text, "2");
    EXPECT_EQ(M(N("0.125")).AddBy(M(N("0.001")), 2).Text, N("0.13"));
    EXPECT_EQ(a.MultiplyBy(a, 1).Text, N("2.3"));
    EXPECT_EQ(M(N("-1.25")).Abs().Text, N("1.25"));
    EXPECT_EQ(M(3).Square().Text, "9");
    // 1.1025 becomes 1.10 with two decimals, and the trailing zero is dropped.
    EXPECT_EQ(M(N("1.05")).Square(2).Text, N("1.1"));
    EXPECT_EQ(M(5).Factorial().Text, "120");
    EXPECT_EQ(M(7).Mod(3).Text, "1");
    EXPECT_EQ(M(N("-2.1")).Ceil().Text, "-2");
    EXPECT_EQ(M(N("-2.1")).Floor().Text, "-3");

    M x(N("0.00"));
    x.Negate();
    EXPECT_EQ(x.Text, N("0.00"));

    // From here one object runs through the compound operators, each check depending on the step
    // before. It goes 1, 0.333, then is set to 7, and on through 1, 1, 1.5, 6, 1.5 and back to 1.
    M c(1);
    c /= M(3);
    EXPECT_EQ(c.Text, N("0.333333333333333333"));
    c = M(7);
    c %= M(3);
    EXPECT_EQ(c.Text, "1");
    c ^= M(3);
    EXPECT_EQ(c.Text, "1");
    c += M(N("0.5"));
    c *= 4u;
    EXPECT_EQ(c.Text, "6");
    c /= 4u;
    EXPECT_EQ(c.Text, N("1.5"));
    c -= M(N("0.5"));
    EXPECT_EQ(c.Text, "1");
    // The postfix forms return the value from before the change. c goes from 1 to 2, back to 1, to
    // 0 and to 1 again.
    EXPECT_EQ((c++).Text, "1");
    EXPECT_EQ(c.Text, "2");
    EXPECT_EQ((--c).Text, "1");
    EXPECT_EQ((c--).Text, "1");
    EXPECT_EQ((++c).Text, "1");
}

TEST(MathStringArithmetic, AFailedCompoundAssignmentLeavesItsTarget)
{
    // The trailing zero matters: a target that was rewritten with an equal value as -1.5 would
    // fail the last check.
    M x(N("-1.50"));
    EXPECT_THROW(x /= M(0), EKRUMathStringDivByZero);
    EXPECT_THROW(x %= M(0), EKRUMathStringDivByZero);
    EXPECT_THROW(x += M("12a"), EKRUMathStringInvalidValue);
    EXPECT_THROW(x ^= M(N("0.5")), EKRUMathStringInvalidDomainRange);
    EXPECT_EQ(x.Text, N("-1.50"));
}

TEST(MathStringArithmetic, AgreesWithPythonsDecimal)
{
    std::ifstream table(RINGSIFT_TEST_DATA "/arithmetic.txt");
    ASSERT_TRUE(table) << "arithmetic.txt";
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        // Blank lines and lines starting with # carry no case and aren't counted.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string op, a, b, precision, expected;
        // Fields are split at white space and read in order, so each row needs all five columns,
        // even where an operation ignores one. The precision is converted only for div and round.
        fields >> op >> a >> b >> precision >> expected;
        AnsiString result;
        if (op == "add")
            result = M::AddValues(N(a), N(b));
        else if (op == "sub")
            result = M::SubtractValues(N(a), N(b));
        else if (op == "mul")
            result = M::MultiplyValues(N(a), N(b));
        else if (op == "div")
            result = M::DivideValues(N(a), N(b), unsigned(std::stoul(precision)));
        else if (op == "round")
            result = M::RoundValue(N(a), unsigned(std::stoul(precision)));
        else
            FAIL() << line;
        ASSERT_EQ(result, N(expected)) << line;
        ++checked;
    }
    // A table cut short would otherwise pass, because the loop checks only the rows it finds.
    EXPECT_GT(checked, 2500);
}
