// The exact decimal arithmetic behind TKRUMathString, inside the library.
//
// A Number is a signed magnitude of base-10^9 limbs with a count of decimals:
// value = magnitude / 10^scale. The text routines of TKRUMathString parse
// into Numbers, compute here and write the result back as text, so a chain of
// operations never works digit by digit on characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Nkruaf::decimal {

// A little vector of limbs, least significant first; short numbers (up to
// 54 digits) live inside it without touching the heap.
class Limbs {
public:
    Limbs() = default;
    Limbs(const Limbs& other);
    Limbs(Limbs&& other) noexcept;
    Limbs& operator=(const Limbs& other);
    Limbs& operator=(Limbs&& other) noexcept;
    ~Limbs();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint32_t* data() { return data_; }
    const std::uint32_t* data() const { return data_; }
    std::uint32_t& operator[](std::size_t i) { return data_[i]; }
    std::uint32_t operator[](std::size_t i) const { return data_[i]; }
    std::uint32_t back() const { return data_[size_ - 1]; }

    // New limbs are zero.
    void resize(std::size_t size);
    // The limbs' values are left to the caller to write, all of them.
    void resizeForOverwrite(std::size_t size);
    void push_back(std::uint32_t limb);
    // Drops high zero limbs, so that zero is empty.
    void trim();

private:
    static constexpr std::size_t InlineCapacity = 6;

    void reserve(std::size_t capacity);
    bool isInline() const { return data_ == inline_; }

    std::uint32_t* data_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = InlineCapacity;
    std::uint32_t inline_[InlineCapacity];
};

struct Number {
    Limbs magnitude;
    std::uint64_t scale = 0;
    // Never set for zero.
    bool negative = false;

    bool isZero() const { return magnitude.empty(); }
};

constexpr std::uint32_t Base = 1000000000;

// An optional '+' or '-', digits with at most one separator, at least one
// digit ("5." and ".5" are numbers). False for anything else.
bool Parse(std::string_view text, char separator, Number& out);
// Shortcuts for operands of at most 18 digits each, through 128-bit
// integers: the normal-form sum (or difference) or product of two number
// texts. False, and nothing done, when an operand is longer or no number.
bool AddShort(std::string_view a, std::string_view b, char separator, bool subtract, std::string& out);
bool MultiplyShort(std::string_view a, std::string_view b, char separator, std::string& out);
// Normal form: no leading zeros but the one before the separator, no
// trailing decimal zeros, no separator without decimals, "0" for zero.
std::string Format(const Number& value, char separator);
// Exactly `decimals` decimals; the value must have no more than that.
std::string FormatFixed(const Number& value, char separator, std::uint64_t decimals);

Number FromInteger(std::uint64_t value);
// The decimals of the value's normal form.
std::uint64_t SignificantDecimals(const Number& value);
// The number of digits before the separator, 0 when there are none but 0.
std::uint64_t IntegerDigits(const Number& value);

int CompareMagnitudes(const Number& a, const Number& b);
int Compare(const Number& a, const Number& b);

Number Negated(Number value);
Number Absolute(Number value);
Number Add(const Number& a, const Number& b);
Number Subtract(const Number& a, const Number& b);
Number Multiply(const Number& a, const Number& b);
// a × 10^exponent, exactly.
Number Shifted(Number value, std::int64_t exponent);
// The quotient cut (towards zero) after `decimals` decimals; raises
// EKRUMathStringDivByZero for a zero divisor.
Number DivideTruncated(const Number& a, const Number& b, std::uint64_t decimals);
// The quotient to `precision` decimals: cut after precision + 1 decimals,
// then rounded half away from zero.
Number Divide(const Number& a, const Number& b, std::uint64_t precision);
// Half away from zero, to at most `decimals` decimals.
Number Round(const Number& value, std::uint64_t decimals);
Number Ceiling(const Number& value);
Number Floor(const Number& value);
// |a| − trunc(|a| ÷ |b|) × |b|, with the sign of a.
Number Remainder(const Number& a, const Number& b);
// The magnitude times a small factor (below 10^9).
Number MultipliedBySmall(const Number& value, std::uint32_t factor);

} // namespace Nkruaf::decimal
