/*
 * Carries out the decimal arithmetic on number texts. The static routines read their operands into
 * Number values through Operand, compute with the decimal functions and write the result back as
 * text; plain sums, differences and products first try a short routine that works on the
 * characters directly. Members and compound operators pass their Text to these routines, or go to
 * the decimal functions themselves when a sum, difference or product is to be rounded. A result
 * wrapped with Trusted skips validation, so it must already be a plain number. DefaultPrecision is
 * process-wide and is read at the time of the call when no precision is given.
 */
#include "data/kruMathString.h"

#include "data/kruDecimal.h"
#include "data/kruMathStringInternal.h"
#include "foundation/Krutypeconversions.h"
#include "foundation/kruCoreExceptions.h"

#include <algorithm>
#include <cmath>

namespace Nkruaf {

using rtl::AnsiString;
using rtl::UnicodeString;
using namespace decimal;
using mathstring::Operand;

namespace mathstring {

// Works on the magnitude and settles sign and reciprocal at the end. A power of 0 gives 1 for any
// x, 0 included, and a power of 1 gives x back unrounded, whatever the precision.
Number Power(const Number& x, std::int64_t n, std::uint64_t precision)
{
    if (n == 0)
        return FromInteger(1);
    if (n == 1)
        return x;
    // Negating in unsigned arithmetic stays defined even for the smallest int64, whose magnitude
    // does not fit the signed type.
    const std::uint64_t count = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    const Number base = Absolute(x);
    Number power;
    // Comparing with precision / count avoids a product that could overflow. With precision 10 and
    // count 3 the limit is 3 decimals: 1.125 cubed has at most 9 and is computed exactly, while
    // 1.0625 could need 12 and takes the rounding loop.
    const std::uint64_t decimals = SignificantDecimals(base);
    // Only n = -1 gets here with a count of 1. The rounding loop could not serve it: it stops at
    // step count - 1, which would be 0, while its steps start at 1.
    if (count == 1) {
        power = base;
    } else if (decimals == 0 || decimals <= precision / count) {
        // No intermediate product has more decimals than the precision, so
        // rounding each one changes nothing: square and multiply exactly.
        power = FromInteger(1);
        Number square = base;
        // Walks the bits of count from the lowest. For 5, binary 101, power takes x, square moves
        // on to x² and x⁴, and power becomes x⁵.
        for (std::uint64_t rest = count;;) {
            if (rest & 1)
                power = Multiply(power, square);
            // Leaving before the next squaring saves a long product that no remaining bit would
            // use.
            rest >>= 1;
            if (!rest)
                break;
            square = Multiply(square, square);
        }
    } else {
        Number left = base;
        // Makes count - 1 products: for count 3, base × base is rounded and then multiplied by
        // base once more. The last product leaves the loop unrounded, so that the final rounding
        // or division sees all its decimals.
        for (std::uint64_t step = 1;; ++step) {
            power = Multiply(left, base);
            if (step == count - 1)
                break;
            left = decimal::Round(power, precision);
        }
    }
    // An odd number of negative factors gives a negative result. This must come before the
    // division so that the reciprocal carries the sign too.
    if (x.negative && (count & 1))
        power = Negated(std::move(power));
    return n < 0 ? Divide(FromInteger(1), power, precision) : decimal::Round(power, precision);
}

} // namespace mathstring

namespace {

AnsiString textOf(const Number& value) { return mathstring::Text(value); }

// An integer text for an exponent or a factorial: a number, else
// EKRUMathStringInvalidValue; an integer, else the conversion's error.
template <typename T>
T integerOf(const AnsiString& text)
{
    // Called for its exception alone; the Number it returns is dropped.
    Operand(text);
    // The leading '+' is cut off before the conversion. AnsiString counts characters from 1, the
    // view from 0.
    std::string ascii(text.view().substr(!text.IsEmpty() && text[1] == '+' ? 1 : 0));
    for (char& c : ascii) {
        if (c == MathStringSeparator())
            c = '.';
    }
    T value{};
    ConvertFromString(UnicodeString(AnsiString(std::move(ascii))), &value);
    return value;
}

// The product of the integers in [first, end): halves multiplied together,
// so the long products meet operands of like length.
Number rangeProduct(std::uint64_t first, std::uint64_t end)
{
    if (end - first <= 16) {
        Number product = FromInteger(1);
        // A factor below Base can use the cheaper multiplication by a small number; a larger one
        // has to become a Number first.
        for (std::uint64_t factor = first; factor < end; ++factor)
            product = factor < Base ? MultipliedBySmall(product, std::uint32_t(factor))
                                    : Multiply(product, FromInteger(factor));
        return product;
    }
    const std::uint64_t middle = first + (end - first) / 2;
    return Multiply(rangeProduct(first, middle), rangeProduct(middle, end));
}

} // namespace

// ------------------------------------------------------- working routines

AnsiString TKRUMathString::AddValues(const AnsiString& a, const AnsiString& b)
{
    // AddShort reports by its return value whether it produced the sum. If not, the operands take
    // the general way through Number. The flag false asks for a sum, true for a difference.
    std::string sum;
    if (AddShort(a.view(), b.view(), MathStringSeparator(), false, sum))
        return AnsiString(std::move(sum));
    return textOf(Add(Operand(a), Operand(b)));
}

AnsiString TKRUMathString::SubtractValues(const AnsiString& a, const AnsiString& b)
{
    std::string difference;
    if (AddShort(a.view(), b.view(), MathStringSeparator(), true, difference))
        return AnsiString(std::move(difference));
    return textOf(Subtract(Operand(a), Operand(b)));
}

AnsiString TKRUMathString::MultiplyValues(const AnsiString& a, const AnsiString& b)
{
    std::string product;
    if (MultiplyShort(a.view(), b.view(), MathStringSeparator(), product))
        return AnsiString(std::move(product));
    return textOf(Multiply(Operand(a), Operand(b)));
}

AnsiString TKRUMathString::MultiplyValues(const AnsiString& a, const AnsiString& b, unsigned int roundDecimals,
                                          bool stepFactor, std::uint32_t steps)
{
    // With a = 2, b = 3, stepFactor and 3 steps the products are 2 × 3 = 6, 6 × 4 = 24 and 24 × 5
    // = 120.
    Number left = Operand(a);
    const Number base = Operand(b);
    Number factor = base;
    Number product;
    for (std::uint32_t step = 1;; ++step) {
        product = Multiply(left, factor);
        // The test follows the product, so steps = 0 still yields one product, and the last
        // product is returned unrounded.
        if (step >= steps)
            break;
        left = decimal::Round(product, roundDecimals);
        // The factor is built from base and the step number, not from the previous factor, so it
        // grows by 1 a step.
        if (stepFactor)
            factor = Add(base, FromInteger(step));
    }
    return textOf(product);
}

AnsiString TKRUMathString::GetQuotient(const AnsiString& a, const AnsiString& b)
{
    const Number dividend = Operand(a);
    const Number divisor = Operand(b);
    if (decimal::Compare(dividend, divisor) < 0)
        return "0";
    // Trying digits from 9 down makes the first fit the largest: for 17 and 5, 4 × 5 = 20 is too
    // much and 3 × 5 = 15 gives "3". A quotient of 10 or more yields "9".
    for (std::uint32_t digit = 9; digit > 0; --digit) {
        if (decimal::Compare(MultipliedBySmall(divisor, digit), dividend) <= 0)
            return AnsiString(char('0' + digit));
    }
    return "0";
}

AnsiString TKRUMathString::DivideValues(const AnsiString& a, const AnsiString& b, unsigned int precision)
{
    return textOf(Divide(Operand(a), Operand(b), precision));
}

AnsiString TKRUMathString::RoundValue(const AnsiString& value, unsigned int decimals)
{
    return textOf(decimal::Round(Operand(value), decimals));
}

AnsiString TKRUMathString::RoundExValue(const AnsiString& value, unsigned int decimals)
{
    // FormatFixed writes the padding zeroes that textOf would leave out: 1.5 to 3 decimals becomes
    // 1.500.
    return AnsiString(FormatFixed(decimal::Round(Operand(value), decimals), MathStringSeparator(), decimals));
}

AnsiString TKRUMathString::CeilValue(const AnsiString& value) { return textOf(decimal::Ceiling(Operand(value))); }
AnsiString TKRUMathString::FloorValue(const AnsiString& value) { return textOf(decimal::Floor(Operand(value))); }

AnsiString TKRUMathString::MODValue(const AnsiString& a, const AnsiString& b, unsigned int)
{
    // The quotient's integer part is exact, so no precision is needed.
    return textOf(Remainder(Operand(a), Operand(b)));
}

AnsiString TKRUMathString::PowerOfIntValue(const AnsiString& x, const AnsiString& n, unsigned int precision)
{
    // Both operands are read before the shortcut for 1, so an invalid x raises even when it would
    // be returned as it stands.
    const Number base = Operand(x);
    const std::int32_t exponent = integerOf<std::int32_t>(n);
    // The first power is x as written, trailing zeroes and all.
    if (exponent == 1)
        return x;
    return textOf(mathstring::Power(base, exponent, precision));
}

AnsiString TKRUMathString::ValuePowerOfExt(const AnsiString& x, const AnsiString& y, unsigned int precision)
{
    const Number base = Operand(x);
    const Number exponent = Operand(y);
    // A negative base is refused whatever the exponent, even one such as 2.0 that is a whole
    // number by value.
    if (base.negative)
        throw EKRUMathStringInvalidDomainRange();
    const long double power = std::pow(TKRUMathString(textOf(base), Trusted{}).AsExtended(),
                                       TKRUMathString(textOf(exponent), Trusted{}).AsExtended());
    // Catches overflow as well as 0 raised to a negative power, for which pow gives infinity.
    if (!std::isfinite(power))
        throw EKRUMathStringInvalidDomainRange();
    // The constructor writes the floating result as text and expands exponent notation, so Operand
    // receives plain digits.
    return textOf(decimal::Round(Operand(TKRUMathString(power).Text), precision));
}

AnsiString TKRUMathString::ValuePowerOf(const AnsiString& x, const AnsiString& y, unsigned int precision)
{
    // The text decides, not the value: -3 to the power "2" gives 9, while "2.0" goes through
    // floating point and raises EKRUMathStringInvalidDomainRange.
    if (y.view().find(MathStringSeparator()) != std::string_view::npos)
        return ValuePowerOfExt(x, y, precision);
    return PowerOfIntValue(x, y, precision);
}

AnsiString TKRUMathString::ValueFactorial(const AnsiString& n)
{
    const Number value = Operand(n);
    if (value.negative)
        throw EKRUMathStringInvalidDomainRange();
    // Compared by value, so "1.0" passes here, whereas "2.0" reaches the integer conversion below
    // and is refused there.
    if (value.isZero() || decimal::Compare(value, FromInteger(1)) == 0)
        return "1";
    const std::uint32_t count = integerOf<std::uint32_t>(n);
    // The end is exclusive, hence count + 1, formed in 64 bits so that the largest 32-bit count
    // does not wrap to 0.
    return textOf(rangeProduct(2, std::uint64_t(count) + 1));
}

// ---------------------------------------------------------------- members

TKRUMathString TKRUMathString::AddBy(const TKRUMathString& x) const { return {AddValues(Text, x.Text), Trusted{}}; }

TKRUMathString TKRUMathString::AddBy(const TKRUMathString& x, unsigned int decimals) const
{
    // The exact sum is rounded once, without a detour through text.
    return {mathstring::Text(decimal::Round(Add(Operand(Text), Operand(x.Text)), decimals)), Trusted{}};
}

TKRUMathString TKRUMathString::SubtractBy(const TKRUMathString& x) const { return {SubtractValues(Text, x.Text), Trusted{}}; }

TKRUMathString TKRUMathString::SubtractBy(const TKRUMathString& x, unsigned int decimals) const
{
    return {mathstring::Text(decimal::Round(Subtract(Operand(Text), Operand(x.Text)), decimals)), Trusted{}};
}

TKRUMathString TKRUMathString::SubtractFrom(const TKRUMathString& x) const { return x.SubtractBy(*this); }

TKRUMathString TKRUMathString::SubtractFrom(const TKRUMathString& x, unsigned int decimals) const
{
    return x.SubtractBy(*this, decimals);
}

TKRUMathString TKRUMathString::MultiplyBy(const TKRUMathString& x) const { return {MultiplyValues(Text, x.Text), Trusted{}}; }

TKRUMathString TKRUMathString::MultiplyBy(const TKRUMathString& x, unsigned int decimals) const
{
    return {mathstring::Text(decimal::Round(Multiply(Operand(Text), Operand(x.Text)), decimals)), Trusted{}};
}

TKRUMathString TKRUMathString::DivideBy(const TKRUMathString& x, unsigned int precision) const
{
    return {DivideValues(Text, x.Text, precision), Trusted{}};
}

TKRUMathString TKRUMathString::DivideInto(const TKRUMathString& x, unsigned int precision) const
{
    return x.DivideBy(*this, precision);
}

TKRUMathString TKRUMathString::Reciprocal(unsigned int precision) const { return {DivideValues("1", Text, precision), Trusted{}}; }

TKRUMathString TKRUMathString::PowerOf(const TKRUMathString& x) const { return PowerOf(x, DefaultPrecision); }

TKRUMathString TKRUMathString::PowerOf(const TKRUMathString& x, unsigned int precision) const
{
    return {ValuePowerOf(Text, x.Text, precision), Trusted{}};
}

TKRUMathString TKRUMathString::Mod(const TKRUMathString& x) const { return Mod(x, DefaultPrecision); }

TKRUMathString TKRUMathString::Mod(const TKRUMathString& x, unsigned int precision) const
{
    return {MODValue(Text, x.Text, precision), Trusted{}};
}

TKRUMathString TKRUMathString::Round(int decimals) const
{
    // Clamping comes before the cast, which would turn -1 into 4294967295 decimals.
    return {RoundValue(Text, unsigned(std::max(decimals, 0))), Trusted{}};
}

TKRUMathString TKRUMathString::RoundEx(int decimals) const
{
    return {RoundExValue(Text, unsigned(std::max(decimals, 0))), Trusted{}};
}

TKRUMathString TKRUMathString::Ceil() const { return {CeilValue(Text), Trusted{}}; }
TKRUMathString TKRUMathString::Floor() const { return {FloorValue(Text), Trusted{}}; }
// Only the sign is dropped, so zeroes stay as written; the public constructor applies its
// validation here.
TKRUMathString TKRUMathString::Abs() const { return TKRUMathString(AbsoluteValue(Text)); }

TKRUMathString& TKRUMathString::Negate()
{
    Text = NegateValue(Text);
    return *this;
}

TKRUMathString TKRUMathString::Factorial() const { return {ValueFactorial(Text), Trusted{}}; }
TKRUMathString TKRUMathString::Square() const { return MultiplyBy(*this); }
TKRUMathString TKRUMathString::Square(unsigned int decimals) const { return MultiplyBy(*this, decimals); }

// -------------------------------------------------------------- operators

TKRUMathString TKRUMathString::operator-() const
{
    TKRUMathString negated(*this);
    return negated.Negate();
}

TKRUMathString& TKRUMathString::operator+=(const TKRUMathString& x)
{
    // The result is complete before Text is assigned, so an exception leaves the target as it was
    // and x may be this same object.
    Text = AddValues(Text, x.Text);
    return *this;
}

TKRUMathString& TKRUMathString::operator-=(const TKRUMathString& x)
{
    Text = SubtractValues(Text, x.Text);
    return *this;
}

TKRUMathString& TKRUMathString::operator*=(const TKRUMathString& x)
{
    Text = MultiplyValues(Text, x.Text);
    return *this;
}

TKRUMathString& TKRUMathString::operator/=(const TKRUMathString& x)
{
    Text = DivideValues(Text, x.Text, DefaultPrecision);
    return *this;
}

TKRUMathString& TKRUMathString::operator%=(const TKRUMathString& x)
{
    // The precision passed has no effect, as MODValue ignores it.
    Text = MODValue(Text, x.Text, DefaultPrecision);
    return *this;
}

TKRUMathString& TKRUMathString::operator^=(const TKRUMathString& x)
{
    Text = ValuePowerOf(Text, x.Text, DefaultPrecision);
    return *this;
}

TKRUMathString& TKRUMathString::operator++()
{
    Text = AddValues(Text, "1");
    return *this;
}

TKRUMathString& TKRUMathString::operator--()
{
    Text = SubtractValues(Text, "1");
    return *this;
}

TKRUMathString TKRUMathString::operator++(int)
{
    TKRUMathString previous(*this);
    ++*this;
    return previous;
}

TKRUMathString TKRUMathString::operator--(int)
{
    TKRUMathString previous(*this);
    --*this;
    return previous;
}

} // namespace Nkruaf
