/*
 * Checks picture masks through a table of mask and text pairs, asking Matches about the whole text
 * and IsPrefix about a beginning, which a complete text also counts as; malformed masks must throw
 * from the constructor.
 */
#include "packs/editors/PictureMask.h"

#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace editors {
namespace {

// One required character and five optional ones, each a digit, '*' or '#'; the ';' makes the mask
// symbol after it literal. So "123456" fits, and a seventh character fails even as a beginning.
const char16_t* const outsideLine = u"{#,;*,;#}[{#,;*,;#}][{#,;*,;#}][{#,;*,;#}][{#,;*,;#}][{#,;*,;#}]";

TEST(PictureMask, MatchesWholeTextsAndBeginnings)
{
    struct Case {
        const char16_t* mask;
        const char16_t* text;
        bool matches;
        bool prefix;
    };
    const Case cases[] = {
        {u"###", u"555", true, true},
        {u"###", u"55", false, true},
        {u"###", u"", false, true},
        {u"###", u"5555", false, false},
        {u"###", u"5a5", false, false},
        {outsideLine, u"9", true, true},
        {outsideLine, u"*9#", true, true},
        {outsideLine, u"9*", true, true},
        {outsideLine, u"9*#1", true, true},
        {outsideLine, u"123456", true, true},
        {outsideLine, u"1234567", false, false},
        {outsideLine, u"", false, true},
        {outsideLine, u"9-", false, false},
        {u"*#", u"", true, true},
        {u"*#", u"1900", true, true},
        {u"*#", u"19x", false, false},
        {u"*3#-?", u"123-a", true, true},
        {u"*3#-?", u"12-", false, false},
        {u"(###)@", u"(555)x", true, true},
        {u";#[;*]", u"#*", true, true},
        {u";#[;*]", u"*", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::UnicodeString(c.mask).ToUtf8() + " / " + rtl::UnicodeString(c.text).ToUtf8());
        TPictureMask mask(c.mask);
        EXPECT_EQ(mask.Matches(c.text), c.matches);
        EXPECT_EQ(mask.IsPrefix(c.text), c.prefix);
    }
}

TEST(PictureMask, UnbalancedMasksAreRefused)
{
    // An unclosed bracket or brace, a closer without its opener, and a ';' or '*' with nothing
    // after it to act on.
    for (const char16_t* bad : {u"[#", u"{#,#", u"#]", u"#}", u";", u"*"})
        EXPECT_THROW(TPictureMask{bad}, rtl::Exception) << rtl::UnicodeString(bad).ToUtf8();
}

} // namespace
} // namespace editors
