/*
 * Checks the string types: 1-based editing with tolerant ranges, conversion between UTF-16, UTF-8
 * and ANSI text, ordinal order, hashing, trimming and case.
 */
#include "rtl/UString.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

using namespace rtl;

TEST(UString, OneBasedEditing)
{
    UnicodeString s = u"Ringsift";
    EXPECT_EQ(s.Length(), 8);
    EXPECT_EQ(s[1], u'R');
    EXPECT_EQ(s.SubString(5, 3), u"sif");
    // A start below 1 counts as 1, and a length past the end is cut off.
    EXPECT_EQ(s.SubString(0, 2), u"Ri");
    EXPECT_EQ(s.SubString(7, 100), u"ft");
    EXPECT_EQ(s.SubString(9, 1), u"");
    EXPECT_EQ(s.Pos(u"sift"), 5);
    EXPECT_EQ(s.Pos(u"x"), 0);
    EXPECT_EQ(s.Pos(u""), 0);
    s.Delete(1, 4).Insert(u"Re", 1);
    EXPECT_EQ(s, u"Resift");
    // Positions 0 and 7 lie outside the six characters, so neither call removes anything.
    s.Delete(0, 3).Delete(7, 1);
    EXPECT_EQ(s, u"Resift");
    EXPECT_EQ(UnicodeString::StringOfChar(u'-', 3), u"---");
}

TEST(UString, ConversionsBetweenTypes)
{
    UnicodeString u = "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"; // "café € 中" as UTF-8 source text
    EXPECT_EQ(u, u"café € 中");
    AnsiString a = u;
    // The euro sign has a single ANSI byte, 0x80, but the Chinese character has none and becomes a
    // question mark. That loss is permanent, as the UTF-8 text made from it shows.
    EXPECT_EQ(a.str(), "caf\xE9 \x80 ?");
    UTF8String utf8 = a;
    EXPECT_EQ(utf8.str(), "caf\xC3\xA9 \xE2\x82\xAC ?");
    AnsiString back = utf8;
    EXPECT_EQ(back, a);
    WideString w = u;
    EXPECT_EQ(w.str(), u.str());
    EXPECT_EQ(u.ToUtf8(), "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD");
    EXPECT_EQ(a.ToUtf8(), "caf\xC3\xA9 \xE2\x82\xAC ?");
}

TEST(UString, OrderingHashingAndPrinting)
{
    // Code units are compared: B is 66 and a is 97.
    EXPECT_LT(UnicodeString(u"B"), UnicodeString(u"a")); // ordinal
    std::unordered_set<UnicodeString> set{u"x", u"y", u"x"};
    EXPECT_EQ(set.size(), 2u);
    std::ostringstream os;
    os << UnicodeString(u"é");
    EXPECT_EQ(os.str(), "\xC3\xA9");
}

TEST(UString, TrimAndCaseMembers)
{
    const UnicodeString s = u" \t\u00E9t\u00E9 Caf\u00E9\r\n";
    EXPECT_EQ(s.Trim(), UnicodeString(u"\u00E9t\u00E9 Caf\u00E9"));
    EXPECT_EQ(s.TrimLeft(), UnicodeString(u"\u00E9t\u00E9 Caf\u00E9\r\n"));
    EXPECT_EQ(s.TrimRight(), UnicodeString(u" \t\u00E9t\u00E9 Caf\u00E9"));
    EXPECT_EQ(s.Trim().UpperCase(), UnicodeString(u"\u00C9T\u00C9 CAF\u00C9"));
    EXPECT_EQ(WideString(u"ABC").LowerCase(), WideString(u"abc"));
}
