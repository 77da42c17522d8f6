// Constants and functions of decimal numbers to a requested number of
// decimals: pi, e, the trigonometric functions, roots, degrees and radians.
//
// The series run until the result, shown with the decimals asked, stops
// changing; their divisions keep max(DefaultPrecision, decimals + 10)
// decimals, so a result asked with more decimals than the precision is
// still right. Sine and Cosine first bring an angle beyond pi back into
// [-pi, pi]. NthRoot and the root members of TKRUMathString go through
// extended floating point (about 18 significant digits); AngleToRadian and
// RadianToAngle are as exact as TKRUMathString::GetConstant_PI().
#pragma once

#include "data/kruMathString.h"

namespace Nkruaf {

// By the Bailey-Borwein-Plouffe series.
TKRUMathString CalculatePI(unsigned int decimals);
// By the series of reciprocal factorials.
TKRUMathString CalculateE(unsigned int decimals);
// x in radians, by the Taylor series.
TKRUMathString Sine(const TKRUMathString& x, unsigned int decimals);
TKRUMathString Cosine(const TKRUMathString& x, unsigned int decimals);
// The quotient of Sine and Cosine (and back). EKRUMathStringDivByZero
// where the divisor computes to 0.
TKRUMathString Tangent(const TKRUMathString& x, unsigned int decimals);
TKRUMathString Cotangent(const TKRUMathString& x, unsigned int decimals);
// The reciprocal, to max(DefaultPrecision, decimals) decimals, of Cosine or
// Sine shown with `decimals` decimals; not padded.
TKRUMathString Secant(const TKRUMathString& x, unsigned int decimals);
TKRUMathString Cosecant(const TKRUMathString& x, unsigned int decimals);
// By Newton's iteration from 1; never settles on a text above the root
// rounded half up. A negative x raises EKRUMathStringInvalidDomainRange.
TKRUMathString SquareRoot(const TKRUMathString& x, unsigned int decimals);
// x to the power 1 ÷ n (that quotient to DefaultPrecision), rounded to
// `decimals`. EKRUMathStringDivByZero for n = 0,
// EKRUMathStringInvalidDomainRange for a negative x with a fractional 1 ÷ n.
TKRUMathString NthRoot(const TKRUMathString& x, const TKRUMathString& n, unsigned int decimals);
// x × pi ÷ 180 and x × 180 ÷ pi, shown with `decimals` decimals.
TKRUMathString AngleToRadian(const TKRUMathString& x, unsigned int decimals);
TKRUMathString RadianToAngle(const TKRUMathString& x, unsigned int decimals);

// Sets TKRUMathString::DefaultPrecision for the scope, for every thread,
// and puts the previous value back when the scope ends, by an exception too.
class TKRUMathPrecisionGuard {
public:
    explicit TKRUMathPrecisionGuard(int precision);
    ~TKRUMathPrecisionGuard();
    TKRUMathPrecisionGuard(const TKRUMathPrecisionGuard&) = delete;
    TKRUMathPrecisionGuard& operator=(const TKRUMathPrecisionGuard&) = delete;

private:
    unsigned saved_;
};

} // namespace Nkruaf
