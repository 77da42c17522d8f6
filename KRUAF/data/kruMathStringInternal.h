// What the decimal number's source files share and nobody else needs: the
// way between number texts and the exact arithmetic.
#pragma once

#include "data/kruDecimal.h"
#include "data/kruMathString.h"

namespace Nkruaf::mathstring {

// The text as a number; EKRUMathStringInvalidValue when it is none.
decimal::Number Operand(const rtl::AnsiString& text);
// The normal-form text.
rtl::AnsiString Text(const decimal::Number& value);
// x to the integer power n: repeated products, each rounded to precision;
// a negative power is the reciprocal to precision.
decimal::Number Power(const decimal::Number& x, std::int64_t n, std::uint64_t precision);
// Replaces the class's pi (or e) under the constants' lock.
void ReplaceConstant(bool pi, const TKRUMathString& value);

} // namespace Nkruaf::mathstring
