// Running statistics over decimal numbers: count, exact sum, minimum and
// maximum always; median, variance and standard deviation over the values
// kept when KeepValues is set. Averages and variances are divided to
// TKRUMathString::DefaultPrecision decimals.
#pragma once

#include "data/kruMathString.h"

#include <cstdint>

namespace Nkruaf {

class TKRUNumericalStats {
public:
    TKRUNumericalStats() = default;
    TKRUNumericalStats(const TKRUNumericalStats& other) = default;
    TKRUNumericalStats& operator=(TKRUNumericalStats other);
    ~TKRUNumericalStats() = default;
    void Swap(TKRUNumericalStats& other);

    void Add(const TKRUMathString& value);
    // Forgets every value; KeepValues stays.
    void Reset();

    // The statistics raise EKRUMathStringDivByZero while Count is 0. The
    // median, variance and deviation need every value added kept: else they
    // raise EKRUMathStringInvalidDomainRange.
    TKRUMathString GetAverage() const;
    TKRUMathString GetMedian() const;
    // Population variance: the divisor is Count.
    TKRUMathString GetVariance() const;
    // The square root of the variance (through extended floating point).
    TKRUMathString GetStandardDeviation() const;

    bool KeepValues = false;
    TKRUMathStringQ Values;
    std::uint32_t Count = 0;
    TKRUMathString Sum;
    TKRUMathString Minimum;
    TKRUMathString Maximum;

private:
    void requireKeptValues() const;
};

} // namespace Nkruaf
