/*
 * Keeps the count, exact sum and extremes up to date as values arrive, and works out the average,
 * median, variance and deviation anew on each request. The average needs only the sum and the
 * count. The median and the variance go through the kept values, and the deviation is the root of
 * the variance.
 */
#include "data/kruNumericalStats.h"

#include "foundation/kruCoreExceptions.h"

#include <algorithm>
#include <utility>

namespace Nkruaf {

TKRUNumericalStats& TKRUNumericalStats::operator=(TKRUNumericalStats other)
{
    Swap(other);
    return *this;
}

void TKRUNumericalStats::Swap(TKRUNumericalStats& other)
{
    std::swap(KeepValues, other.KeepValues);
    Values.swap(other.Values);
    std::swap(Count, other.Count);
    Sum.Swap(other.Sum);
    Minimum.Swap(other.Minimum);
    Maximum.Swap(other.Maximum);
}

void TKRUNumericalStats::Add(const TKRUMathString& value)
{
    // Everything that can fail comes first, so a failure adds nothing.
    TKRUMathString sum = Sum + value;
    // Until the first value arrives the extremes hold only defaults, so that value becomes both
    // without being compared.
    const bool first = Count == 0;
    const bool below = !first && value < Minimum;
    const bool above = !first && value > Maximum;
    if (KeepValues)
        Values.push_back(value);
    ++Count;
    Sum.Swap(sum);
    if (first || below)
        Minimum = value;
    if (first || above)
        Maximum = value;
}

void TKRUNumericalStats::Reset()
{
    Values.clear();
    Count = 0;
    Sum = TKRUMathString();
    Minimum = TKRUMathString();
    Maximum = TKRUMathString();
}

TKRUMathString TKRUNumericalStats::GetAverage() const
{
    return Sum.DivideBy(TKRUMathString(unsigned(Count)), TKRUMathString::DefaultPrecision);
}

void TKRUNumericalStats::requireKeptValues() const
{
    if (Count == 0)
        throw EKRUMathStringDivByZero();
    // Fails when KeepValues was not set for the whole run: three values added without it and two
    // with it leave 2 kept against a Count of 5.
    if (Values.size() != Count)
        throw EKRUMathStringInvalidDomainRange();
}

TKRUMathString TKRUNumericalStats::GetMedian() const
{
    requireKeptValues();
    TKRUMathStringQ sorted = Values;
    std::sort(sorted.begin(), sorted.end(), [](const TKRUMathString& a, const TKRUMathString& b) { return a < b; });
    const std::size_t n = sorted.size();
    if (n % 2)
        return sorted[(n - 1) / 2];
    // For 1, 2, 3 and 10 the middle pair is sorted[1] and sorted[2], which gives 5 / 2 = 2.5.
    return (sorted[n / 2 - 1] + sorted[n / 2]).DivideBy(2, TKRUMathString::DefaultPrecision);
}

TKRUMathString TKRUNumericalStats::GetVariance() const
{
    requireKeptValues();
    const TKRUMathString average = GetAverage();
    TKRUMathString sum;
    for (const TKRUMathString& value : Values)
        sum += (value - average).PowerOf(2);
    return sum.DivideBy(TKRUMathString(unsigned(Count)), TKRUMathString::DefaultPrecision);
}

TKRUMathString TKRUNumericalStats::GetStandardDeviation() const
{
    return GetVariance().SquareRoot(TKRUMathString::DefaultPrecision);
}

} // namespace Nkruaf
