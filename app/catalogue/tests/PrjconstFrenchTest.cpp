/*
 * Checks the French message table against the English one and then switches languages at run time.
 * Each text is reduced to its outer blanks, line breaks and format specifiers, and the two
 * reductions must be equal, since a translation may change the words but not those.
 */
#include "catalogue/PrjconstFrench.h"

#include "catalogue/Prjconst.h"
#include "rtl/Format.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Prjconst;
using rtl::UnicodeString;

namespace {

// What the program relies on when it joins or formats a text: the blanks
// at either end, the line breaks in order and the format specifiers.
std::u16string shape(const std::u16string& text)
{
    // Leading blanks become < and trailing ones >, so " Recordings Found" gives "<". A text of
    // blanks alone counts them once, as leading.
    std::u16string result;
    const size_t lead = text.find_first_not_of(u' ');
    result.append(lead == std::u16string::npos ? text.size() : lead, u'<');
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            result += text[i];
        } else if (text[i] == u'%') {
            // A specifier is copied up to its conversion letter, so %02d keeps its width and
            // differs from %d.
            const size_t end = text.find_first_of(u"dsfxugenmp%", i + 1);
            result += text.substr(i, end - i + 1);
            i = end;
        }
    }
    const size_t trail = text.find_last_not_of(u' ');
    if (trail != std::u16string::npos)
        result.append(text.size() - 1 - trail, u'>');
    return result;
}

} // namespace

TEST(PrjconstFrench, EveryEntryHasAFrenchTextOfTheSameShape)
{
    std::map<int, std::u16string> french;
    for (const localizer::TResStringText& text : FrenchResStrings())
        EXPECT_TRUE(french.emplace(text.Identifier, text.Text).second) << "twice: " << text.Identifier;

    // Equal sizes together with a match for every English entry also rule out French texts without
    // one.
    EXPECT_EQ(french.size(), AllResourceStrings().size());
    for (const rtl::TResStringRec* rec : AllResourceStrings()) {
        SCOPED_TRACE(rec->Identifier);
        const auto found = french.find(rec->Identifier);
        ASSERT_NE(found, french.end());
        EXPECT_FALSE(found->second.empty());
        EXPECT_EQ(shape(found->second), shape(rec->Text));
    }
}

TEST(PrjconstFrench, MessagesSwitchWithTheLocalizer)
{
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.AddResStrings(FrenchResStrings());
    localizer.SetLanguage(localizer::lgFrench);
    EXPECT_EQ(rtl::LoadResString(_SReady), u"Prêt");
    EXPECT_EQ(rtl::Format(rtl::LoadResString(_SDRecordingsFound), {3}), u"3 enregistrements trouvés");
    // Going back must restore the English text for the same constant.
    localizer.SetLanguage(localizer::lgEnglish);
    EXPECT_EQ(rtl::LoadResString(_SReady), u"Ready");
}
