#include "catalogue/Prjconst.h"

#include <gtest/gtest.h>

#include <set>

using namespace Prjconst;
using rtl::LoadResString;
using rtl::UnicodeString;

TEST(Prjconst, IdsFillTheirStringTableBlocks)
{
    // 58 entries: ids 65472..65481 and 65488..65535, each used once, blocks of 16.
    std::set<int> ids;
    for (const auto* rec : AllResourceStrings())
        ids.insert(rec->Identifier);
    ASSERT_EQ(ids.size(), 58u);
    EXPECT_EQ(*ids.begin(), 65472);
    EXPECT_EQ(*ids.rbegin(), 65535);
    for (int id = 65482; id < 65488; ++id)
        EXPECT_EQ(ids.count(id), 0u) << id;
    EXPECT_EQ(_SUnableToCreatePreferencesFor.Identifier, 65520);
    EXPECT_EQ(_SAnUpdateIsDownloadingYouWi.Identifier, 65504);
    EXPECT_EQ(_SStatus1.Identifier, 65488);
    EXPECT_EQ(_SDIDFrom.Identifier, 65472);
}

TEST(Prjconst, TextsKeepTheirSpacesAndBreaks)
{
    struct Case { const rtl::TResStringRec& rec; const char16_t* text; };
    const Case cases[] = {
        {_SRecordingsFound, u" Recordings Found"},
        {_SIsNotAccessible, u"  is not accessible."},
        {_SLinesWithRecordingsFound, u" Lines (with recordings) found"},
        {_SFound, u"Found: "},
        {_SC, u"C:\""},
        {_SFolder, u"Folder \""},
        {_SForgetThisPath, u"\nForget this path?"},
        {_SPathIsInaccessibleOrDoesNot, u"Path is inaccessible or does not exist!\rClick OK, then press Escape to cancel changes."},
        {_SDoneDRecordingsFoundIn02, u"Done: %d recordings found in %02d:%02d:%02d.%02d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadResString(c.rec), UnicodeString(c.text));
}

TEST(Prjconst, TranslatorAppliesAtTheNextUseAndPerEntry)
{
    rtl::SetResStringTranslator([](int id) -> std::optional<UnicodeString> {
        if (id == _SNumber3.Identifier)
            return UnicodeString(u"Numéro");
        return std::nullopt;
    });
    EXPECT_EQ(LoadResString(_SNumber3), u"Numéro");
    EXPECT_EQ(LoadResString(_SNumber2), u"Number"); // same English text, separate entry
    rtl::SetResStringTranslator({});
    EXPECT_EQ(LoadResString(_SNumber3), u"Number");
}
