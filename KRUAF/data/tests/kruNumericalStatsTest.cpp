/*
 * Checks running statistics over decimal strings by adding values and comparing the text of the
 * resulting figures. The helper fills a fresh object through Add, with KeepValues fixed
 * beforehand, because median, variance and deviation work only when the values were kept. The
 * remaining tests cover refusals, reset, copy, swap and an Add that fails.
 */
#include "data/kruNumericalStats.h"

#include "MathText.h"
#include "foundation/kruCoreExceptions.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace Nkruaf;
using Nkruaf::test::N;

namespace {

// KeepValues has to be set before the first Add: values counted earlier would be absent from
// Values, and GetMedian then throws, as the `keptLate` case shows.
TKRUNumericalStats statsOf(std::initializer_list<const char*> values, bool keep)
{
    TKRUNumericalStats stats;
    stats.KeepValues = keep;
    for (const char* v : values)
        stats.Add(TKRUMathString(N(v)));
    return stats;
}

} // namespace

TEST(NumericalStats, RunningFigures)
{
    const TKRUNumericalStats stats = statsOf({"3", "1", "2"}, false);
    EXPECT_EQ(stats.Count, 3u);
    EXPECT_EQ(stats.Sum.Text, "6");
    EXPECT_EQ(stats.Minimum.Text, "1");
    EXPECT_EQ(stats.Maximum.Text, "3");
    EXPECT_EQ(stats.GetAverage().Text, "2");
    EXPECT_TRUE(stats.Values.empty());

    // A lone negative value shows that the extremes come from the first value: a maximum that
    // started at 0 would stay 0 here.
    const TKRUNumericalStats negative = statsOf({"-5"}, false);
    EXPECT_EQ(negative.Minimum.Text, "-5");
    EXPECT_EQ(negative.Maximum.Text, "-5");

    EXPECT_EQ(statsOf({"1", "2"}, false).GetAverage().Text, N("1.5"));
    EXPECT_EQ(statsOf({"1", "1", "2"}, false).GetAverage().Text, N("1.333333333333333333"));
}

TEST(NumericalStats, KeptValuesGiveMedianVarianceAndDeviation)
{
    // An even count averages the two middle values: sorted 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    EXPECT_EQ(statsOf({"4", "1", "3", "2"}, true).GetMedian().Text, N("2.5"));
    EXPECT_EQ(statsOf({"5", "1", "3"}, true).GetMedian().Text, "3");
    EXPECT_EQ(statsOf({"-1.5", "10", "0.25"}, true).GetMedian().Text, N("0.25"));

    // The mean is 40 / 8 = 5 and the squared deviations add up to 32. Variance divides by the full
    // count, 32 / 8 = 4, not by the count less one.
    const TKRUNumericalStats stats = statsOf({"2", "4", "4", "4", "5", "5", "7", "9"}, true);
    EXPECT_EQ(stats.GetVariance().Text, "4");
    EXPECT_EQ(stats.GetStandardDeviation().Text, "2");
    EXPECT_EQ(statsOf({"1", "2"}, true).GetVariance().Text, N("0.25"));
}

TEST(NumericalStats, FiguresThatNeedValuesRefuseWithoutThem)
{
    const TKRUNumericalStats empty;
    EXPECT_THROW(empty.GetAverage(), EKRUMathStringDivByZero);
    EXPECT_THROW(empty.GetMedian(), EKRUMathStringDivByZero);
    EXPECT_THROW(empty.GetVariance(), EKRUMathStringDivByZero);
    EXPECT_THROW(empty.GetStandardDeviation(), EKRUMathStringDivByZero);

    const TKRUNumericalStats notKept = statsOf({"1", "2"}, false);
    EXPECT_THROW(notKept.GetMedian(), EKRUMathStringInvalidDomainRange);
    EXPECT_THROW(notKept.GetVariance(), EKRUMathStringInvalidDomainRange);
    EXPECT_THROW(notKept.GetStandardDeviation(), EKRUMathStringInvalidDomainRange);

    // Two values are counted but just the second was kept, so the median is refused instead of
    // being taken from part of the data.
    TKRUNumericalStats keptLate = statsOf({"1"}, false);
    keptLate.KeepValues = true;
    keptLate.Add(TKRUMathString(3));
    EXPECT_THROW(keptLate.GetMedian(), EKRUMathStringInvalidDomainRange);
}

TEST(NumericalStats, ResetCopyAndSwap)
{
    TKRUNumericalStats stats = statsOf({"5", "1", "3"}, true);
    const TKRUNumericalStats copy(stats);
    EXPECT_EQ(copy.Values.size(), 3u);
    EXPECT_EQ(copy.GetMedian().Text, "3");

    stats.Reset();
    EXPECT_TRUE(stats.KeepValues);
    EXPECT_EQ(stats.Count, 0u);
    EXPECT_TRUE(stats.Values.empty());
    EXPECT_EQ(stats.Sum.Text, "0");
    // One value after Reset must become both extremes; an old minimum of 1 would otherwise
    // survive.
    stats.Add(TKRUMathString(7));
    EXPECT_EQ(stats.Minimum.Text, "7");
    EXPECT_EQ(stats.Maximum.Text, "7");

    TKRUNumericalStats other;
    other = copy;
    other.Swap(stats);
    EXPECT_EQ(stats.Count, 3u);
    EXPECT_EQ(other.Count, 1u);
}

TEST(NumericalStats, AFailedAddAddsNothing)
{
    TKRUNumericalStats stats = statsOf({"1"}, true);
    EXPECT_THROW(stats.Add(TKRUMathString("12a")), EKRUMathStringInvalidValue);
    EXPECT_EQ(stats.Count, 1u);
    EXPECT_EQ(stats.Values.size(), 1u);
    EXPECT_EQ(stats.Sum.Text, "1");
}
