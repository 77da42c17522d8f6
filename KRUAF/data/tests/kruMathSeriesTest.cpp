/*
 * Checks computed pi and e, the trigonometric functions, the roots, the angle conversions and the
 * precision guard against stored digits and written-out results. Results are compared as text, so
 * the number of decimals shown is tested along with the value. DefaultPrecision and the stored
 * constants are shared by the whole process. The tests that depend on the precision set it to 18
 * first, and those that replace a constant put its 18-decimal value back at the end.
 */
#include "data/kruMathSeries.h"

#include "MathText.h"
#include "foundation/kruCoreExceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Nkruaf;
using Nkruaf::test::N;

namespace {

using M = TKRUMathString;

// Returns every byte of the file, a closing newline included. A file that can't be opened gives an
// empty string and no error, so the size has to be checked by the caller.
std::string fixture(const char* name)
{
    std::ifstream file(std::string(RINGSIFT_TEST_DATA "/") + name);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The fixture's constant shown with `decimals` decimals.
rtl::AnsiString constantTo(const char* name, unsigned decimals)
{
    // The digits are rounded and not cut: pi goes on 3.14159265358979, so 10 decimals end in 6, as
    // 3.1415926536.
    return M::RoundExValue(N(fixture(name)), decimals);
}

} // namespace

TEST(MathSeries, Constants)
{
    test::SettingsGuard settings;
    M::DefaultPrecision = 18;
    EXPECT_EQ(CalculatePI(10).Text, N("3.1415926536"));
    EXPECT_EQ(CalculateE(10).Text, N("2.7182818285"));
    EXPECT_EQ(CalculatePI(0).Text, "3");
    // 1002 characters are the 3, the separator and 1000 decimals, with no newline after them. The
    // next decimal of pi is a 3, so rounding to 1000 places agrees with the digits as they stand
    // in the file.
    ASSERT_EQ(fixture("pi.txt").size(), 1002u);
    ASSERT_TRUE(fixture("pi.txt").ends_with("66111959092164201989"));
    EXPECT_EQ(CalculatePI(300).Text, constantTo("pi.txt", 300));
    EXPECT_EQ(CalculatePI(1000).Text, constantTo("pi.txt", 1000));
    EXPECT_EQ(CalculateE(100).Text, constantTo("e.txt", 100));
    // More decimals than the precision are still right, not padded.
    EXPECT_EQ(CalculatePI(40).Text, constantTo("pi.txt", 40));
}

TEST(MathSeries, ConstantsAreReplacedUnderTheirOwnPrecision)
{
    test::SettingsGuard settings;
    M::DefaultPrecision = 18;
    M::SetConstant_PI(30, 25);
    EXPECT_EQ(M::GetConstant_PI().Text, constantTo("pi.txt", 25));
    // The 30 used for the calculation must not leak into the shared setting.
    EXPECT_EQ(M::DefaultPrecision, 18u);
    M::SetConstant_E(30, 25);
    EXPECT_EQ(M::GetConstant_E().Text, N("2.7182818284590452353602875"));
    // Later code in the same process reads these constants, so the 18-decimal values go back.
    M::SetConstant_PI(18, 18);
    M::SetConstant_E(18, 18);
    EXPECT_EQ(M::GetConstant_PI().Text, N("3.141592653589793238"));
    EXPECT_EQ(M::GetConstant_E().Text, N("2.718281828459045235"));
}

// One thread switches pi between 18 and 20 decimals while the other reads it. Each read must give
// one of the two texts whole, not a mixture.
TEST(MathSeries, ConstantsAreSetAndReadOnTwoThreadsAtOnce)
{
    test::SettingsGuard settings;
    M::DefaultPrecision = 18;
    const rtl::AnsiString eighteen = N("3.141592653589793238");
    const rtl::AnsiString twenty = N("3.14159265358979323846");
    std::thread writer([] {
        for (int i = 0; i < 50; ++i)
            M::SetConstant_PI(30, i % 2 ? 20 : 18);
    });
    for (int i = 0; i < 2000; ++i) {
        // One read is kept and compared twice. Calling the getter for each comparison could
        // straddle a change made by the writer.
        const rtl::AnsiString pi = M::GetConstant_PI().Text;
        ASSERT_TRUE(pi == eighteen || pi == twenty) << pi;
    }
    // The writer ends with i = 49, which leaves 20 decimals. It has to finish before the next
    // line, or it could overwrite the value put back there.
    writer.join();
    M::SetConstant_PI(18, 18);
}

TEST(MathSeries, Trigonometry)
{
    test::SettingsGuard settings;
    M::DefaultPrecision = 18;
    // Arguments such as 1000, about 159 full turns, and results of 20 decimals, two more than
    // DefaultPrecision, show whether digits are lost on the way.
    const struct {
        M (*function)(const M&, unsigned);
        const char* x;
        unsigned decimals;
        const char* result;
    } cases[] = {
        {Sine, "0", 5, "0.00000"},
        {Cosine, "0", 3, "1.000"},
        {Sine, "0.5", 8, "0.47942554"},
        {Sine, "-0.5", 8, "-0.47942554"},
        {Cosine, "-0.5", 8, "0.87758256"},
        {Sine, "1000", 20, "0.82687954053200256026"},
        {Cosine, "1000", 20, "0.56237907629070299108"},
        {Sine, "100", 20, "-0.50636564110975879366"},
        {Cosine, "-50.5", 20, "0.97262656497449218381"},
        {Tangent, "0.5", 10, "0.5463024898"},
        {Cotangent, "0.5", 10, "1.8304877217"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function(M(N(c.x)), c.decimals).Text, N(c.result)) << c.x;

    // The cosine is rounded to 8 decimals first and the division then runs at DefaultPrecision.
    // The 18 decimals are exact for 1 / 0.87758256, not for the true secant.
    EXPECT_EQ(Secant(M(N("0.5")), 8).Text, N("1.139493929779096795"));   // 1 / 0.87758256
    EXPECT_EQ(Cosecant(M(N("0.5")), 8).Text, N("2.085829636860814716")); // 1 / 0.47942554
    // The sine of 0 is the divisor in both calls.
    EXPECT_THROW(Cotangent(M(0), 5), EKRUMathStringDivByZero);
    EXPECT_THROW(Cosecant(M(0), 5), EKRUMathStringDivByZero);
}

TEST(MathSeries, Roots)
{
    test::SettingsGuard settings;
    M::DefaultPrecision = 18;
    EXPECT_EQ(SquareRoot(M(2), 10).Text, N("1.4142135624"));
    EXPECT_EQ(SquareRoot(M(16), 2).Text, N("4.00"));
    EXPECT_EQ(SquareRoot(M(0), 4).Text, N("0.0000"));
    // The root is 0.01, which one decimal shows as 0.0.
    EXPECT_EQ(SquareRoot(M(N("0.0001")), 1).Text, N("0.0"));
    EXPECT_EQ(SquareRoot(M(3), 0).Text, "2");
    EXPECT_EQ(SquareRoot(M(2), 40).Text, N("1.4142135623730950488016887242096980785697"));
    EXPECT_THROW(SquareRoot(M(-1), 5), EKRUMathStringInvalidDomainRange);

    // Trailing zeros are dropped here, whereas SquareRoot above keeps them, as in 4.00.
    EXPECT_EQ(NthRoot(M(27), M(3), 5).Text, "3");
    EXPECT_EQ(NthRoot(M(2), M(2), 10).Text, N("1.4142135624"));
    EXPECT_EQ(NthRoot(M(-8), M(1), 5).Text, "-8");
    EXPECT_EQ(M(2).SquareRoot(10).Text, N("1.4142135624"));
    EXPECT_EQ(M(32).NthRoot(M(5), 3).Text, "2");
    EXPECT_THROW(NthRoot(M(27), M(0), 5), EKRUMathStringDivByZero);
    // A negative value passes with degree 1 above, but is refused here even though the degree is
    // odd.
    EXPECT_THROW(NthRoot(M(-27), M(3), 5), EKRUMathStringInvalidDomainRange);
}

TEST(MathSeries, DegreesAndRadians)
{
    EXPECT_EQ(AngleToRadian(M(180), 5).Text, N("3.14159"));
    EXPECT_EQ(RadianToAngle(M::GetConstant_PI(), 2).Text, N("180.00"));
    EXPECT_EQ(AngleToRadian(M(90), 3).Text, N("1.571"));
}

TEST(MathSeries, PrecisionGuardRestoresAlsoOnAnException)
{
    test::SettingsGuard settings;
    M::DefaultPrecision = 18;
    {
        TKRUMathPrecisionGuard guard(30);
        EXPECT_EQ(M::DefaultPrecision, 30u);
        // The zero, the separator and 30 threes make 32 characters.
        EXPECT_EQ((M(1) / M(3)).Text.Length(), 32);
    }
    EXPECT_EQ(M::DefaultPrecision, 18u);
    // Unwinding destroys the guard before the handler is entered, so the old precision must be
    // back by the check below.
    try {
        TKRUMathPrecisionGuard guard(30);
        throw std::runtime_error("scope left by an exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(M::DefaultPrecision, 18u);
}
