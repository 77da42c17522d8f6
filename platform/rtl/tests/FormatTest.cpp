/*
 * Checks Format against tables of format strings, arguments and expected text. The successful
 * cases run as parameterised tests with explicit en-US settings, so the global locale cannot
 * change them. Separate tests cover the error messages and French separators.
 */
#include "rtl/Format.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace rtl;

namespace {

struct FormatCase {
    const char16_t* format;
    std::vector<TVarRec> args;
    const char* expected;
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, Writes)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(Format(c.format, c.args, TFormatSettings::Create(u"en-US")), UnicodeString(c.expected))
        << UnicodeString(c.format);
}

// A precision on %d pads the digits, not the sign: -5 becomes -005. With %u and %x a 32-bit -1 is
// read as unsigned. Halves round away from zero, so 0.125 gives 0.13, and a result of zero loses
// its minus. For %.3e the precision counts all digits, giving 1.23. Each star takes an argument
// before the value: 5, 2, 3 mean width 5, precision 2, value 3. After %0:s, a plain %s goes on
// with argument 1.
INSTANTIATE_TEST_SUITE_P(Specifiers, FormatTable, ::testing::Values(
    FormatCase{u"%d|%5d|%-5d|%.3d", {-42, 7, 7, -5}, "-42|    7|7    |-005"},
    FormatCase{u"%d", {std::int64_t(-9223372036854775807LL - 1)}, "-9223372036854775808"},
    FormatCase{u"%u %u", {-1, std::uint64_t(18446744073709551615ULL)}, "4294967295 18446744073709551615"},
    FormatCase{u"%x %.4X %x", {255, 10, -1}, "FF 000A FFFFFFFF"},
    FormatCase{u"%s|%6s|%-6s|%.2s", {u"abc", "é", u'x', u"abcdef"}, "abc|     é|x     |ab"},
    FormatCase{u"%f %.0f %.3f", {0.125, 2.5, -0.0004}, "0.13 3 0.000"},
    FormatCase{u"%n", {1234567.891}, "1,234,567.89"},
    FormatCase{u"%m %m", {1234.5, -2.0}, "$1,234.50 ($2.00)"},
    FormatCase{u"%e", {1234.5}, "1.23450000000000E+003"},
    FormatCase{u"%.3e", {-0.000123456}, "-1.23E-004"},
    FormatCase{u"%g %g %g %g", {0.5, 1e20, 0.00001, 1e-6}, "0.5 1E20 0.00001 1E-6"},
    FormatCase{u"%*d|%-*.*d", {4, 1, 5, 2, 3}, "   1|03   "},
    FormatCase{u"%1:s %0:s %s", {u"a", u"b"}, "b a b"},
    FormatCase{u"100%% %s", {u"done"}, "100% done"},
    FormatCase{u"%f", {Currency(1.5)}, "1.50"},
    FormatCase{u"%p", {reinterpret_cast<const void*>(std::uintptr_t(0xBEEF))}, "000000000000BEEF"}));

TEST(Format, WrongOrMissingArgumentsRaiseTheVclMessages)
{
    struct Bad {
        const char16_t* format;
        std::vector<TVarRec> args;
        const char* message;
    };
    // Arguments are not converted to fit: %f refuses an integer and %d a Boolean. The message
    // quotes the whole format string, not just the failing specifier.
    const Bad cases[] = {
        {u"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
        {u"%f", {1}, "Format '%f' invalid or incompatible with argument"},
        {u"%s", {42}, "Format '%s' invalid or incompatible with argument"},
        {u"%d", {true}, "Format '%d' invalid or incompatible with argument"},
        {u"%q", {1}, "Format '%q' invalid or incompatible with argument"},
        {u"abc %", {}, "Format 'abc %' invalid or incompatible with argument"},
        {u"%*d", {u"x", 1}, "Format '%*d' invalid or incompatible with argument"},
        {u"%d %d", {1}, "No argument for format '%d %d'"},
        {u"%5:d", {1}, "No argument for format '%5:d'"},
    };
    for (const Bad& c : cases) {
        try {
            Format(c.format, c.args);
            ADD_FAILURE() << "no exception for " << UnicodeString(c.format);
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Format, UsesTheGivenLocaleSeparators)
{
    const TFormatSettings fr = TFormatSettings::Create(u"fr-FR");
    // French groups digits with a no-break space, and 0.25 rounds to 0,3.
    EXPECT_EQ(Format(u"%n|%.1f|%m", {1234.5, 0.25, -3.0}, fr),
              UnicodeString(u"1\u00A0234,50|0,3|-3,00 \u20AC"));
}

} // namespace
