/*
 * Pins the message table down entry by entry: numeric ids, order and exact English text. The ids
 * matter because translations are looked up by them, so a changed id would detach a text from its
 * translation. One test checks how the ids are spread, one compares the whole table, and the last
 * installs a translator and removes it again. The translator is global state, so the English
 * comparisons hold only while none is installed.
 */
#include "catalogue/Prjconst.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

using namespace Prjconst;
using rtl::LoadResString;
using rtl::UnicodeString;

TEST(Prjconst, IdsFillTheirStringTableBlocks)
{
    // 58 entries: ids 65472..65481 and 65488..65535, each used once, blocks of 16.
    std::set<int> ids;
    // A set drops repeated ids, so a duplicate would show as a size below 58.
    for (const auto* rec : AllResourceStrings())
        ids.insert(rec->Identifier);
    // The set must not be empty when its first and last elements are read below.
    ASSERT_EQ(ids.size(), 58u);
    EXPECT_EQ(*ids.begin(), 65472);
    EXPECT_EQ(*ids.rbegin(), 65535);
    // From 65472 to 65535 there are 64 ids. With these six unused, 58 remain, so a set of 58
    // within those bounds has no other gap.
    for (int id = 65482; id < 65488; ++id)
        EXPECT_EQ(ids.count(id), 0u) << id;
    // These four are the first ids of their blocks, each a multiple of 16: 65520 is 4095 times 16
    // and 65472 is 4092 times 16. Ids rise within a block, but each later block in the table lies
    // lower.
    EXPECT_EQ(_SUnableToCreatePreferencesFor.Identifier, 65520);
    EXPECT_EQ(_SAnUpdateIsDownloadingYouWi.Identifier, 65504);
    EXPECT_EQ(_SStatus1.Identifier, 65488);
    EXPECT_EQ(_SDIDFrom.Identifier, 65472);
}

// The whole table, in declaration order: each entry's id and its English text
// exactly, blanks at either end and line breaks included.
TEST(Prjconst, EveryEntryHasItsIdAndText)
{
    // The entry is held by reference, so that its address can be compared with the one in the
    // list.
    struct Entry {
        const rtl::TResStringRec& rec;
        int id;
        const char16_t* text;
    };
    // Blanks at the ends belong to the text, since many entries are fragments to be joined: " is
    // locked. Please try again later." needs something in front, and "Copying " something behind.
    // Equal texts such as the several "Number" entries keep separate ids, so each can be
    // translated differently. A new entry has to be added here at the same position as in the
    // list.
    const Entry table[] = {
        {_SUnableToCreatePreferencesFor, 65520, u"Unable to create preferences form"},
        {_SC, 65521, u"C:\""},
        {_SVolumeDisabledNoAudioDev, 65522, u"&Volume (disabled - no audio device)"},
        {_SPlayControlDisabled, 65523, u"Play Control (disabled)"},
        {_SRecordingsFound, 65524, u" Recordings Found"},
        {_SUnableToCreateExportForm, 65525, u"Unable to create export form"},
        {_SShowTheExportedFile, 65526, u"Show the exported file?"},
        {_SCopying, 65527, u"Copying "},
        {_SCopying1, 65528, u"Copying "},
        {_SNothingSelectedOrCheckedToC, 65529, u"Nothing selected or checked to copy"},
        {_SIsLockedPleaseTryAgainLat, 65530, u" is locked. Please try again later."},
        {_SAppearsToBeCorrupted, 65531, u" appears to be corrupted."},
        {_SDRecordingsFound, 65532, u"%d recordings found"},
        {_SAnUpdateIsReadyInstallThe, 65533, u"An update is ready. Install the update?"},
        {_SUpdateInformation, 65534, u"Update information"},
        {_SNoRecordingsAreSelectedOrCh, 65535, u"No recordings are selected or checked."},
        {_SAnUpdateIsDownloadingYouWi, 65504, u"An update is downloading.\nYou will be notified when it's ready."},
        {_SCheckingForUpdatesYouWillB, 65505, u"Checking for updates.\nYou will be notified when it's ready."},
        {_SCouldNotConnectToUpdateServ, 65506, u"Could not connect to update server."},
        {_SErrorDownloadingUpdate, 65507, u"Error downloading update."},
        {_SNoUpdateAvailable, 65508, u"No update available."},
        {_SCannotFindTheFile, 65509, u"Cannot find the file!"},
        {_SNoLinesWereSelected, 65510, u"No lines were selected."},
        {_SSearching, 65511, u"Searching..."},
        {_SBuildingIndexes, 65512, u"Building Indexes"},
        {_SRecordingsFound1, 65513, u" Recordings Found"},
        {_SDoneDRecordingsFoundIn02, 65514, u"Done: %d recordings found in %02d:%02d:%02d.%02d"},
        {_SClickToExpandFilterPanel, 65515, u"Click to expand filter panel"},
        {_SClickToCollapseFilterPanel, 65516, u"Click to collapse filter panel"},
        {_SLookingForRecordings, 65517, u"Looking for recordings"},
        {_SChecking1, 65518, u"Checking "},
        {_SStatus, 65519, u"Status"},
        {_SStatus1, 65488, u"Status"},
        {_SCannotRead, 65489, u"Cannot read "},
        {_SCorruptedFile, 65490, u"Corrupted File."},
        {_SReadError, 65491, u"Read Error"},
        {_SFolder, 65492, u"Folder \""},
        {_SIsNotAccessible, 65493, u"  is not accessible."},
        {_SForgetThisPath, 65494, u"\nForget this path?"},
        {_SCheckTrue, 65495, u"Check = true"},
        {_SSelectARecordingStoragePath, 65496, u"Select a recording storage path"},
        {_SNoValidRecordingLinesWereFo, 65497, u"No valid recording lines were found."},
        {_SPathIsInaccessibleOrDoesNot, 65498, u"Path is inaccessible or does not exist!\rClick OK, then press Escape to cancel changes."},
        {_SNoValidRecordingLinesWereFo1, 65499, u"No valid recording lines were found.\rClick OK, then press Escape to cancel changes."},
        {_SReady, 65500, u"Ready"},
        {_SNumber, 65501, u"Number"},
        {_SNumber2, 65502, u"Number"},
        {_SNumber3, 65503, u"Number"},
        {_SDIDFrom, 65472, u"DID / From"},
        {_SNumber5, 65473, u"Number"},
        {_SNumber6, 65474, u"Number"},
        {_SDIDFrom1, 65475, u"DID / From"},
        {_SNumber7, 65476, u"Number"},
        {_SProblemCreatingPath, 65477, u"Problem creating path"},
        {_SLinesWithRecordingsFound, 65478, u" Lines (with recordings) found"},
        {_SInvalidDateEncoding, 65479, u"Invalid date encoding"},
        {_SInvalidDateEncoding1, 65480, u"Invalid date encoding"},
        {_SFound, 65481, u"Found: "},
    };
    const auto all = AllResourceStrings();
    // The loop indexes both lists by the size of this table, so a difference in length must stop
    // the test first.
    ASSERT_EQ(all.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const Entry& e = table[i];
        SCOPED_TRACE(e.id);
        // Comparing addresses proves that the list holds this very object at this position; equal
        // text alone would not tell _SCopying from _SCopying1.
        EXPECT_EQ(all[i], &e.rec);
        EXPECT_EQ(e.rec.Identifier, e.id);
        // Loading goes through the translator hook, so this also shows that an entry is returned
        // unchanged when no translator is set.
        EXPECT_EQ(LoadResString(e.rec), UnicodeString(e.text));
    }
}

TEST(Prjconst, TranslatorAppliesAtTheNextUseAndPerEntry)
{
    // Returning no value makes the loader fall back to the English text, so a translator needs to
    // know only the ids it changes.
    rtl::SetResStringTranslator([](int id) -> std::optional<UnicodeString> {
        if (id == _SNumber3.Identifier)
            return UnicodeString(u"Numéro");
        return std::nullopt;
    });
    // The constant was defined long before the translator was set, so the text must be looked up
    // at each load.
    EXPECT_EQ(LoadResString(_SNumber3), u"Numéro");
    EXPECT_EQ(LoadResString(_SNumber2), u"Number"); // same English text, separate entry
    // An empty function removes the translator; left in place, it would reach the tests that run
    // afterwards.
    rtl::SetResStringTranslator({});
    EXPECT_EQ(LoadResString(_SNumber3), u"Number");
}
