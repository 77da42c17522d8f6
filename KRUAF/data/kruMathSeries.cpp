/*
 * Computes constants, trigonometric values and roots to a chosen number of decimals by adding
 * series terms or iterating on exact decimal Numbers. Text operands are parsed on entry, the work
 * runs at a precision above the one asked, and a small result holder ends each loop once the
 * rounded value repeats. The sine and cosine workers hand back that holder, so the functions built
 * on them can go on dividing Numbers without a detour through text. The shared state is the
 * library-wide default precision, which the guard class swaps for a scope, and a mutex-protected
 * pi that angle reduction reuses.
 */
#include "data/kruMathSeries.h"

#include "data/kruDecimal.h"
#include "data/kruMathStringInternal.h"
#include "foundation/kruCoreExceptions.h"

#include <algorithm>
#include <mutex>

namespace Nkruaf {

using rtl::AnsiString;
using namespace decimal;
using mathstring::Operand;

namespace {

// Leaves at least ten spare decimals for the rounding errors that add up over the terms. With a
// default of 18, 5 decimals are computed with 18 and 30 decimals with 40. The cast comes before
// the addition, so a very large count cannot wrap around.
std::uint64_t internalPrecision(unsigned decimals)
{
    return std::max<std::uint64_t>(TKRUMathString::DefaultPrecision, std::uint64_t(decimals) + 10);
}

// The stopping rule of the series: the running result shown with the
// decimals asked, and whether it showed the same after the step before.
class ShownResult {
public:
    // Settled has to be called once after each step. The first call only records and returns
    // false, so at least two steps run. For pi with 2 decimals the sums show as 3.13, 3.14 and
    // 3.14, and the third call stops the series.
    explicit ShownResult(std::uint64_t decimals) : decimals_(decimals) {}

    // True when the running result shows as it did last time.
    bool Settled(const Number& running)
    {
        Number shown = Round(running, decimals_);
        const bool same = hasShown_ && Compare(shown, shown_) == 0;
        shown_ = std::move(shown);
        hasShown_ = true;
        return same;
    }
    const Number& Shown() const { return shown_; }
    TKRUMathString Value() const
    {
        // FormatFixed accepts no more decimals than it is told to show. The rounding in Settled
        // ensures that, and missing decimals are padded with zeros.
        return TKRUMathString(AnsiString(FormatFixed(shown_, MathStringSeparator(), decimals_)));
    }

private:
    std::uint64_t decimals_;
    Number shown_;
    bool hasShown_ = false;
};

Number integer(std::uint64_t value) { return FromInteger(value); }

Number piSeries(unsigned decimals, std::uint64_t precision)
{
    ShownResult result(decimals);
    Number sum;
    Number power = integer(1); // 16^k, exact
    for (std::uint64_t k = 0;; ++k) {
        // The bracket for k = 0 is 4 - 2/4 - 1/5 - 1/6 = 3.1333; for k = 1 it is 0.1294, which
        // divided by 16 lifts the sum to 3.1414.
        const Number term = Subtract(Subtract(Subtract(Divide(integer(4), integer(8 * k + 1), precision),
                                                       Divide(integer(2), integer(8 * k + 4), precision)),
                                              Divide(integer(1), integer(8 * k + 5), precision)),
                                     Divide(integer(1), integer(8 * k + 6), precision));
        sum = Add(sum, Divide(term, power, precision));
        if (result.Settled(sum))
            return result.Shown();
        // Raised only after the term is used, so k = 0 divides by 1.
        power = MultipliedBySmall(power, 16);
    }
}

// pi with at least `decimals` decimals, kept for the next reduction.
Number piForReduction(std::uint64_t decimals)
{
    // The lock covers the computation too, so threads that need pi at the same time wait for one
    // result instead of each running the series. A cached value with more decimals also serves
    // smaller requests, hence callers may receive more than they asked for.
    static std::mutex lock;
    static Number cached;
    static std::uint64_t cachedDecimals = 0;
    std::lock_guard<std::mutex> hold(lock);
    if (cachedDecimals < decimals) {
        cached = piSeries(unsigned(decimals), decimals + 10);
        cachedDecimals = decimals;
    }
    return cached;
}

// An angle beyond pi brought back into [-pi, pi] modulo 2 pi, pi known to
// enough decimals that the reduction keeps `precision` of them.
Number reduced(const Number& x, std::uint64_t precision)
{
    Number belowPi;
    // Slightly below pi, so a magnitude up to this bound needs no reduction and pi is not computed
    // for it. The text is a literal with a point, whatever separator the settings use.
    Parse("3.14159", '.', belowPi);
    if (CompareMagnitudes(x, belowPi) <= 0)
        return x;
    // Removing many turns multiplies the error of pi by their number, so each integer digit of x
    // costs one more decimal of pi. An x of 1000000 holds about 159155 turns and asks for 7 extra
    // decimals.
    const Number pi = piForReduction(precision + IntegerDigits(x));
    const Number twoPi = MultipliedBySmall(pi, 2);
    // The remainder has the sign of x and lies within one turn of zero, so a single correction is
    // enough: 4 exceeds pi and becomes 4 - 6.2832 = -2.2832.
    Number r = Remainder(x, twoPi);
    if (Compare(r, pi) > 0)
        r = Subtract(r, twoPi);
    else if (Compare(r, Negated(pi)) < 0)
        r = Add(r, twoPi);
    return r;
}

ShownResult sine(const TKRUMathString& angle, unsigned decimals)
{
    const std::uint64_t precision = internalPrecision(decimals);
    const Number x = reduced(Operand(angle.Text), precision);
    ShownResult result(decimals);
    Number sum;
    Number power = x;                // x^k, each product rounded as the integer power rounds it
    Number factorial = integer(1);   // k!
    for (std::uint64_t n = 1;; ++n) {
        const std::uint64_t k = 2 * n - 1;
        if (n > 1) {
            // Moves from one odd power to the next by two multiplications. Rounding after each
            // keeps the digit count from growing with every term.
            power = Round(Multiply(Round(Multiply(power, x), precision), x), precision);
            // For n = 3, k is 5 and the factorial goes from 3! = 6 to 6 × 4 × 5 = 120.
            factorial = Multiply(factorial, integer((k - 1) * k));
        }
        const Number term = Divide(power, factorial, precision);
        sum = n % 2 ? Add(sum, term) : Subtract(sum, term);
        if (result.Settled(sum))
            return result;
    }
}

ShownResult cosine(const TKRUMathString& angle, unsigned decimals)
{
    const std::uint64_t precision = internalPrecision(decimals);
    const Number x = reduced(Operand(angle.Text), precision);
    ShownResult result(decimals);
    // Squaring once is enough, since the cosine series uses even powers only and the sign of the
    // reduced angle drops out.
    const Number square = mathstring::Power(x, 2, precision);
    Number power = square;          // x^2n, exact products of the rounded square
    Number factorial = integer(2);  // (2n)!
    Number sum = Subtract(integer(1), Divide(power, factorial, precision));
    // Records 1 - x²/2 as the first shown value, so the loop's first term already has something to
    // be compared with. The result is false here and can be ignored.
    result.Settled(sum);
    for (std::uint64_t n = 2;; ++n) {
        power = Multiply(power, square);
        // For n = 2 this multiplies 2! by 3 × 4, giving 4! = 24.
        factorial = Multiply(factorial, integer((2 * n - 1) * 2 * n));
        const Number term = Divide(power, factorial, precision);
        sum = n % 2 ? Subtract(sum, term) : Add(sum, term);
        if (result.Settled(sum))
            return result;
    }
}

// Shown with `decimals` decimals.
TKRUMathString shown(const Number& value, unsigned decimals)
{
    // Rounding first is required, because FormatFixed must not be given more decimals than it
    // shows.
    return TKRUMathString(AnsiString(FormatFixed(Round(value, decimals), MathStringSeparator(), decimals)));
}

TKRUMathString quotient(const Number& dividend, const Number& divisor, unsigned decimals)
{
    return shown(Divide(dividend, divisor, internalPrecision(decimals)), decimals);
}

TKRUMathString reciprocal(const Number& value, unsigned decimals)
{
    // The value arrives already rounded to the decimals asked: a cosine shown as 0.54 gives
    // 1.851851851851851852 at a precision of 18.
    const std::uint64_t precision = std::max<std::uint64_t>(TKRUMathString::DefaultPrecision, decimals);
    return TKRUMathString(mathstring::Text(Divide(integer(1), value, precision)));
}

// shown - half a unit of its last decimal is at most the root of x: the
// text is not above the root rounded half up.
bool notAboveRoot(const Number& shownRoot, const Number& x, unsigned decimals)
{
    // Builds 5 / 10^(decimals + 1), which is 0.005 for 2 decimals.
    Number half = integer(5);
    half.scale = std::uint64_t(decimals) + 1;
    const Number low = Subtract(shownRoot, half);
    // Comparing squares avoids needing the root itself. For x = 2, a shown 1.42 fails since 1.415²
    // = 2.002225, while 1.41 passes since 1.405² = 1.974025. A low bound of zero or less lies
    // below the root already and must not be squared, which would lose its sign.
    return low.negative || low.isZero() || Compare(Multiply(low, low), x) <= 0;
}

} // namespace

TKRUMathString CalculatePI(unsigned int decimals)
{
    const Number pi = piSeries(decimals, internalPrecision(decimals));
    return TKRUMathString(AnsiString(FormatFixed(pi, MathStringSeparator(), decimals)));
}

TKRUMathString CalculateE(unsigned int decimals)
{
    const std::uint64_t precision = internalPrecision(decimals);
    ShownResult result(decimals);
    // The 2 stands for 1/0! + 1/1!, so the loop begins at n = 2. With 2 decimals the sums show as
    // 2.50, 2.67, 2.71, 2.72 and 2.72, ending at n = 6.
    Number sum = integer(2);
    Number factorial = integer(1);
    for (std::uint64_t n = 2;; ++n) {
        factorial = Multiply(factorial, integer(n));
        sum = Add(sum, Divide(integer(1), factorial, precision));
        if (result.Settled(sum))
            return result.Value();
    }
}

TKRUMathString Sine(const TKRUMathString& x, unsigned int decimals) { return sine(x, decimals).Value(); }
TKRUMathString Cosine(const TKRUMathString& x, unsigned int decimals) { return cosine(x, decimals).Value(); }

TKRUMathString Tangent(const TKRUMathString& x, unsigned int decimals)
{
    // Both operands are computed with the spare decimals included, so the quotient is rounded to
    // the requested count only at the end. The cap keeps the sum within unsigned when decimals is
    // near its maximum.
    const unsigned inner = unsigned(std::min<std::uint64_t>(internalPrecision(decimals), ~0u));
    return quotient(sine(x, inner).Shown(), cosine(x, inner).Shown(), decimals);
}

TKRUMathString Cotangent(const TKRUMathString& x, unsigned int decimals)
{
    const unsigned inner = unsigned(std::min<std::uint64_t>(internalPrecision(decimals), ~0u));
    return quotient(cosine(x, inner).Shown(), sine(x, inner).Shown(), decimals);
}

TKRUMathString Secant(const TKRUMathString& x, unsigned int decimals)
{
    return reciprocal(cosine(x, decimals).Shown(), decimals);
}

TKRUMathString Cosecant(const TKRUMathString& x, unsigned int decimals)
{
    return reciprocal(sine(x, decimals).Shown(), decimals);
}

TKRUMathString SquareRoot(const TKRUMathString& x, unsigned int decimals)
{
    const Number value = Operand(x.Text);
    if (value.negative)
        throw EKRUMathStringInvalidDomainRange();
    // Newton's step on zero would merely halve the guess each time, so the padded zero is returned
    // directly.
    if (value.isZero())
        return shown(value, decimals);
    const std::uint64_t precision = internalPrecision(decimals);
    ShownResult result(decimals);
    Number guess = integer(1);
    for (;;) {
        guess = Divide(Add(guess, Divide(value, guess, precision)), integer(2), precision);
        // After the first step the guesses come down towards the root, so a repeated text can
        // still be too high. For 2.24 with 0 decimals, 1.62 and 1.5014 both show as 2; the check
        // refuses it because 1.5² = 2.25, and the loop goes on until 1 repeats.
        if (result.Settled(guess) && notAboveRoot(result.Shown(), value, decimals))
            return result.Value();
    }
}

TKRUMathString NthRoot(const TKRUMathString& x, const TKRUMathString& n, unsigned int decimals)
{
    const unsigned precision = TKRUMathString::DefaultPrecision;
    // For n = 3 the exponent is 0.333333333333333333 at a precision of 18, so the result is a
    // power very near the cube root.
    const AnsiString exponent = TKRUMathString::DivideValues("1", n.Text, precision);
    return TKRUMathString(TKRUMathString::RoundValue(TKRUMathString::ValuePowerOf(x.Text, exponent, precision), decimals));
}

TKRUMathString AngleToRadian(const TKRUMathString& x, unsigned int decimals)
{
    // The product is exact and the division comes last, so there is one rounding before the
    // display rounding. Decimals asked beyond DefaultPrecision come out as zeros.
    const Number product = Multiply(Operand(x.Text), Operand(TKRUMathString::GetConstant_PI().Text));
    return shown(Divide(product, integer(180), TKRUMathString::DefaultPrecision), decimals);
}

TKRUMathString RadianToAngle(const TKRUMathString& x, unsigned int decimals)
{
    const Number product = Multiply(Operand(x.Text), integer(180));
    return shown(Divide(product, Operand(TKRUMathString::GetConstant_PI().Text), TKRUMathString::DefaultPrecision),
                 decimals);
}

// ------------------------------------------------------------------ guard

TKRUMathPrecisionGuard::TKRUMathPrecisionGuard(int precision) : saved_(TKRUMathString::DefaultPrecision)
{
    TKRUMathString::DefaultPrecision = unsigned(precision);
}

// Restores the value read at construction, so nested guards must end in reverse order, as scopes
// do.
TKRUMathPrecisionGuard::~TKRUMathPrecisionGuard() { TKRUMathString::DefaultPrecision = saved_; }

// ------------------------------------------- members built on the series

void TKRUMathString::SetConstant_PI(unsigned int precision, unsigned int decimals)
{
    // Acts as a lower limit for the working precision: with 20 decimals, a precision of 50
    // computes with 50 and a precision of 5 with 30. The guard must outlive the calculation on the
    // next line.
    TKRUMathPrecisionGuard guard{int(precision)};
    mathstring::ReplaceConstant(true, CalculatePI(decimals));
}

void TKRUMathString::SetConstant_E(unsigned int precision, unsigned int decimals)
{
    TKRUMathPrecisionGuard guard{int(precision)};
    mathstring::ReplaceConstant(false, CalculateE(decimals));
}

// Takes the power 0.5 through NthRoot, not the Newton iteration of the free SquareRoot. The
// namespace prefix is needed because the plain name would find the member.
TKRUMathString TKRUMathString::SquareRoot(unsigned int decimals) const { return Nkruaf::NthRoot(*this, 2, decimals); }

TKRUMathString TKRUMathString::NthRoot(const TKRUMathString& n, unsigned int decimals) const
{
    return Nkruaf::NthRoot(*this, n, decimals);
}

} // namespace Nkruaf
