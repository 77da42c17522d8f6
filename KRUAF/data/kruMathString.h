// TKRUMathString: a decimal number of any length held as ANSI text.
//
// Addition, subtraction and multiplication are exact; division and whatever
// is built on it stop at a number of decimals (DefaultPrecision when none is
// given) and round half away from zero. Results are in normal form: no
// leading zeros but the one before the separator, no trailing decimal zeros,
// no separator without decimals, "0" for zero (never "-0").
//
// The decimal separator is the locale's (FormatSettings.DecimalSeparator)
// at first use; it does not follow later changes of the locale. A text that
// starts with the separator reads as if a 0 stood before it.
//
// The arithmetic raises EKRUMathStringInvalidValue for an operand that is no
// number (an optional sign, digits with at most one separator, at least one
// digit), which can be held while ValidateNumbers is off.
#pragma once

#include "rtl/UString.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <deque>

namespace Nkruaf {

class TKRUMathString {
public:
    // Decimals kept by division and by every operation that divides or
    // rounds without an explicit precision. Process-wide.
    static std::atomic<unsigned> DefaultPrecision;
    // When set, the validating constructors refuse text that is no plain
    // number with EKRUMathStringInvalidValue.
    static std::atomic<bool> ValidateNumbers;

    // The value 0.
    TKRUMathString();
    // The text as it stands (not normalised), through ValidateConstructor.
    TKRUMathString(const rtl::AnsiString& text);
    TKRUMathString(const char* text);
    // The value's text ("%i", "%u", 15 and 18 significant digits, the text
    // narrowed to ANSI) with the point written as the separator, through
    // ValidateConstructor. A non-finite value raises
    // EKRUMathStringInvalidValue.
    TKRUMathString(int value);
    TKRUMathString(unsigned int value);
    TKRUMathString(double value);
    TKRUMathString(long double value);
    TKRUMathString(const rtl::UnicodeString& text);

    TKRUMathString(const TKRUMathString& other) = default;
    TKRUMathString(TKRUMathString&& other) noexcept = default;
    TKRUMathString& operator=(TKRUMathString other);
    ~TKRUMathString() = default;
    void Swap(TKRUMathString& other);

    // Expands exponent notation, then, with ValidateNumbers set, raises
    // EKRUMathStringInvalidValue for text that is no plain number.
    void ValidateConstructor();

    static TKRUMathString GetConstant_PI();
    static TKRUMathString GetConstant_E();
    // Replace the constant by CalculatePI / CalculateE(decimals), computed
    // with DefaultPrecision set to precision for the time.
    static void SetConstant_PI(unsigned int precision, unsigned int decimals);
    static void SetConstant_E(unsigned int precision, unsigned int decimals);

    // ------------------------------------------------ text routines

    // "1.5E3", "2.5e-2", "7E+0": mantissa times or divided by a power of ten
    // (divided to DefaultPrecision decimals). Text without E is returned as
    // it is. An exponent beyond ±100000 raises EKRUMathStringInvalidValue;
    // one that is no integer raises the integer conversion's error.
    static rtl::AnsiString ENotationToString(const rtl::AnsiString& text);
    // Digits, at most one separator and a sign ('-' or '+') in the first
    // place only, with at least one digit. Every routine takes a '+' as the
    // sign of a value that is not negative.
    static bool ValidNumber(const rtl::AnsiString& text);
    static rtl::AnsiString RemoveLeadingZeroes(const rtl::AnsiString& text);
    static rtl::AnsiString RemoveTrailingZeroes(const rtl::AnsiString& text);
    static rtl::AnsiString TrimZeroes(const rtl::AnsiString& text);
    // Both unsigned texts become digit strings of one length without the
    // separator; decimals gets their common number of decimals.
    static void AlignDecimalPoints(rtl::AnsiString* a, rtl::AnsiString* b, unsigned int* decimals);
    // Removes both separators; decimals gets the sum of the decimal counts.
    static void PrepareMultiply(rtl::AnsiString* a, rtl::AnsiString* b, int* decimals);
    static bool ValueIsNegative(const rtl::AnsiString& text);
    // The text without its sign.
    static rtl::AnsiString AbsoluteValue(const rtl::AnsiString& text);
    // A value equal to 0 comes back without a sign.
    static rtl::AnsiString NegateValue(const rtl::AnsiString& text);
    // -1, 0 or 1 by value.
    static int ValueCompare(const rtl::AnsiString& a, const rtl::AnsiString& b);

    static rtl::AnsiString AddValues(const rtl::AnsiString& a, const rtl::AnsiString& b);
    static rtl::AnsiString SubtractValues(const rtl::AnsiString& a, const rtl::AnsiString& b);
    static rtl::AnsiString MultiplyValues(const rtl::AnsiString& a, const rtl::AnsiString& b);
    // a × b × ... : `steps` products (at least one); each but the last is
    // rounded to roundDecimals before it is multiplied again, by b, or with
    // stepFactor by b + 1, b + 2, ... in turn.
    static rtl::AnsiString MultiplyValues(const rtl::AnsiString& a, const rtl::AnsiString& b,
                                          unsigned int roundDecimals, bool stepFactor, std::uint32_t steps);
    // The long division's quotient digit: 0 when a < b, else the largest
    // digit d with d × b <= a.
    static rtl::AnsiString GetQuotient(const rtl::AnsiString& a, const rtl::AnsiString& b);
    static rtl::AnsiString DivideValues(const rtl::AnsiString& a, const rtl::AnsiString& b, unsigned int precision);
    static rtl::AnsiString RoundValue(const rtl::AnsiString& value, unsigned int decimals);
    // Rounded, then padded to exactly `decimals` decimals.
    static rtl::AnsiString RoundExValue(const rtl::AnsiString& value, unsigned int decimals);
    static rtl::AnsiString CeilValue(const rtl::AnsiString& value);
    static rtl::AnsiString FloorValue(const rtl::AnsiString& value);
    // a − trunc(a ÷ b) × b, exact, with the sign of a.
    static rtl::AnsiString MODValue(const rtl::AnsiString& a, const rtl::AnsiString& b, unsigned int precision);
    // Repeated products, each rounded to precision; a negative power is the
    // reciprocal to precision. The sign is the mathematical one.
    static rtl::AnsiString PowerOfIntValue(const rtl::AnsiString& x, const rtl::AnsiString& n, unsigned int precision);
    // Through extended floating point (about 18 significant digits).
    static rtl::AnsiString ValuePowerOfExt(const rtl::AnsiString& x, const rtl::AnsiString& y, unsigned int precision);
    // ValuePowerOfExt when y holds the separator, else PowerOfIntValue.
    static rtl::AnsiString ValuePowerOf(const rtl::AnsiString& x, const rtl::AnsiString& y, unsigned int precision);
    static rtl::AnsiString ValueFactorial(const rtl::AnsiString& n);

    // ------------------------------------------------ queries

    // ValueCompare of the texts.
    int Compare(const TKRUMathString& other) const;
    bool IsNegative() const;
    int DecimalCount() const;
    bool IsInteger() const;
    bool IsDecimal() const { return !IsInteger(); }
    bool IsValid() const { return ValidNumber(Text); }
    // The integer digits of the magnitude (a copy of an integer value).
    TKRUMathString IntPortion() const;
    // 0, the separator and the decimals of the magnitude; 0 for an integer.
    TKRUMathString DecPortion() const;

    // By value.
    friend bool operator<(const TKRUMathString& a, const TKRUMathString& b) { return a.Compare(b) < 0; }
    friend bool operator>(const TKRUMathString& a, const TKRUMathString& b) { return a.Compare(b) > 0; }
    friend bool operator<=(const TKRUMathString& a, const TKRUMathString& b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const TKRUMathString& a, const TKRUMathString& b) { return a.Compare(b) >= 0; }
    // By text: 1.50 and 1.5 differ.
    friend bool operator==(const TKRUMathString& a, const TKRUMathString& b) { return a.Text == b.Text; }
    friend bool operator!=(const TKRUMathString& a, const TKRUMathString& b) { return !(a == b); }

    // ------------------------------------------------ conversions

    rtl::AnsiString AsString() const { return Text; }
    rtl::UnicodeString AsUnicodeString() const { return rtl::UnicodeString(Text); }
    // The text through the framework's conversions: integers refuse a
    // separator ("Cannot convert a decimal value"), unsigned types a '-'.
    // Long is the 32-bit long of the Windows model.
    int AsInt() const;
    unsigned int AsUInt() const;
    std::int32_t AsLong() const;
    std::uint32_t AsULong() const;
    short AsShort() const;
    unsigned short AsUShort() const;
    std::int64_t AsInt64() const;
    std::uint64_t AsUInt64() const;
    float AsFloat() const;
    double AsDouble() const;
    long double AsExtended() const;

    explicit operator int() const { return AsInt(); }
    explicit operator unsigned int() const { return AsUInt(); }
    explicit operator short() const { return AsShort(); }
    explicit operator unsigned short() const { return AsUShort(); }
    explicit operator std::int64_t() const { return AsInt64(); }
    explicit operator std::uint64_t() const { return AsUInt64(); }
    explicit operator float() const { return AsFloat(); }
    explicit operator double() const { return AsDouble(); }
    explicit operator long double() const { return AsExtended(); }
    explicit operator rtl::AnsiString() const { return AsString(); }
    explicit operator rtl::UnicodeString() const { return AsUnicodeString(); }

    // ------------------------------------------------ arithmetic members

    TKRUMathString AddBy(const TKRUMathString& x) const;
    TKRUMathString AddBy(const TKRUMathString& x, unsigned int decimals) const;
    // this − x
    TKRUMathString SubtractBy(const TKRUMathString& x) const;
    TKRUMathString SubtractBy(const TKRUMathString& x, unsigned int decimals) const;
    // x − this
    TKRUMathString SubtractFrom(const TKRUMathString& x) const;
    TKRUMathString SubtractFrom(const TKRUMathString& x, unsigned int decimals) const;
    TKRUMathString MultiplyBy(const TKRUMathString& x) const;
    TKRUMathString MultiplyBy(const TKRUMathString& x, unsigned int decimals) const;
    // this ÷ x
    TKRUMathString DivideBy(const TKRUMathString& x, unsigned int precision) const;
    // x ÷ this
    TKRUMathString DivideInto(const TKRUMathString& x, unsigned int precision) const;
    TKRUMathString Reciprocal(unsigned int precision) const;
    TKRUMathString PowerOf(const TKRUMathString& x) const;
    TKRUMathString PowerOf(const TKRUMathString& x, unsigned int precision) const;
    TKRUMathString Mod(const TKRUMathString& x) const;
    TKRUMathString Mod(const TKRUMathString& x, unsigned int precision) const;
    // A negative count of decimals counts as 0.
    TKRUMathString Round(int decimals) const;
    TKRUMathString RoundEx(int decimals) const;
    TKRUMathString Ceil() const;
    TKRUMathString Floor() const;
    TKRUMathString Abs() const;
    // Negates this value in place (0 stays unsigned).
    TKRUMathString& Negate();
    TKRUMathString Factorial() const;
    TKRUMathString Square() const;
    TKRUMathString Square(unsigned int decimals) const;
    // NthRoot of this value by 2 / by n (through extended floating point).
    TKRUMathString SquareRoot(unsigned int decimals) const;
    TKRUMathString NthRoot(const TKRUMathString& n, unsigned int decimals) const;

    // ------------------------------------------------ operators

    TKRUMathString operator-() const;
    TKRUMathString operator+() const { return *this; }

    // Exact for +, − and *; DefaultPrecision for /, % and ^ (power). None
    // validates; a failure leaves the target unchanged.
    TKRUMathString& operator+=(const TKRUMathString& x);
    TKRUMathString& operator-=(const TKRUMathString& x);
    TKRUMathString& operator*=(const TKRUMathString& x);
    TKRUMathString& operator/=(const TKRUMathString& x);
    TKRUMathString& operator%=(const TKRUMathString& x);
    TKRUMathString& operator^=(const TKRUMathString& x);

    TKRUMathString& operator++();
    TKRUMathString& operator--();
    TKRUMathString operator++(int);
    TKRUMathString operator--(int);

    // A built-in integer as right operand, written as decimal text.
    template <std::integral T>
    TKRUMathString operator/(T x) const { return DivideBy(IntegerText(x), DefaultPrecision); }
    template <std::integral T>
    TKRUMathString operator*(T x) const { return MultiplyBy(IntegerText(x)); }
    template <std::integral T>
    TKRUMathString operator^(T x) const { return PowerOf(IntegerText(x)); }
    template <std::integral T>
    TKRUMathString& operator/=(T x) { return *this /= TKRUMathString(IntegerText(x)); }
    template <std::integral T>
    TKRUMathString& operator*=(T x) { return *this *= TKRUMathString(IntegerText(x)); }

    friend TKRUMathString operator+(const TKRUMathString& a, const TKRUMathString& b) { return a.AddBy(b); }
    friend TKRUMathString operator-(const TKRUMathString& a, const TKRUMathString& b) { return a.SubtractBy(b); }
    friend TKRUMathString operator*(const TKRUMathString& a, const TKRUMathString& b) { return a.MultiplyBy(b); }
    friend TKRUMathString operator/(const TKRUMathString& a, const TKRUMathString& b)
    {
        return a.DivideBy(b, DefaultPrecision);
    }
    friend TKRUMathString operator*(int a, const TKRUMathString& b) { return b.MultiplyBy(IntegerText(a)); }
    friend TKRUMathString operator-(int a, const TKRUMathString& b) { return b.SubtractFrom(IntegerText(a)); }

    // The number's text, as constructed or as an operation left it.
    rtl::AnsiString Text;

private:
    struct Trusted {};
    // A result of the arithmetic, a number in normal form already.
    TKRUMathString(rtl::AnsiString text, Trusted) : Text(std::move(text)) {}

    static rtl::AnsiString IntegerText(std::int64_t value);
    static rtl::AnsiString IntegerText(std::uint64_t value);
    template <std::integral T>
    static rtl::AnsiString IntegerText(T value)
    {
        if constexpr (std::is_signed_v<T>)
            return IntegerText(std::int64_t(value));
        else
            return IntegerText(std::uint64_t(value));
    }
    // The text after the separator, as '.', for the framework's conversions.
    rtl::UnicodeString conversionText() const;
};

using TKRUMathStringQ = std::deque<TKRUMathString>;

// The separator every number text uses: the locale's at first use.
char MathStringSeparator();

} // namespace Nkruaf
