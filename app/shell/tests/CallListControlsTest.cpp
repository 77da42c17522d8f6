/*
 * Checks which commands of the call list are enabled for given counts of rows and devices.
 * CallListCommands turns one TCallListCounts into a set of flags and the record count text, with
 * no window involved. The table walks through the combinations, and each flag is compared
 * separately so that a failure names both the flag and the case.
 */
#include "shell/CallListControls.h"

#include <gtest/gtest.h>

namespace {

TEST(CallListControls, CommandsFollowTheCounts)
{
    struct Expected {
        bool OutputDeviceChoice, ListCommands, UnselectAll, UncheckAll, FileCommands, BurnCD, PlayerButtons, Play,
            EditFile;
    };
    struct Case {
        const char* what;
        TCallListCounts counts;
        Expected expected;
    };
    // Fields of TCallListCounts: listed, selected, checked, devices, CD recorder, editor.
    // Of TCallListCommands: device choice, list, unselect, uncheck, files, burn, player, play, edit.
    const Case cases[] = {
        {"empty list", {0, 0, 0, 0, false, false}, {false, false, false, false, false, false, false, false, false}},
        {"empty list, all there", {0, 0, 0, 2, true, true}, {true, false, false, false, false, false, false, false, false}},
        {"listed, no audio", {5, 0, 0, 0, false, true}, {false, true, false, false, false, false, true, false, true}},
        {"one device", {5, 0, 0, 1, false, false}, {false, true, false, false, false, false, true, true, false}},
        {"selected", {5, 2, 0, 1, false, false}, {false, true, true, false, true, false, true, true, false}},
        {"checked", {5, 0, 3, 1, false, false}, {false, true, false, true, true, false, true, true, false}},
        {"checked, recorder", {5, 0, 3, 1, true, false}, {false, true, false, true, true, true, true, true, false}},
        {"recorder, nothing picked", {5, 0, 0, 1, true, false}, {false, true, false, false, false, false, true, true, false}},
    };
    // The cases build on each other: an empty list enables no list command even with devices, a
    // recorder and an editor present.
    for (const Case& c : cases) {
        const TCallListCommands got = CallListCommands(c.counts);
        const Expected& want = c.expected;
        // Two devices offer a choice, even with an empty list; one or none does not.
        EXPECT_EQ(got.OutputDeviceChoice, want.OutputDeviceChoice) << c.what;
        EXPECT_EQ(got.ListCommands, want.ListCommands) << c.what;
        EXPECT_EQ(got.UnselectAll, want.UnselectAll) << c.what;
        EXPECT_EQ(got.UncheckAll, want.UncheckAll) << c.what;
        // Either selected or ticked rows are enough for the file commands.
        EXPECT_EQ(got.FileCommands, want.FileCommands) << c.what;
        // Burning needs both a recorder and a picked row; the last case has the recorder alone and
        // gets false.
        EXPECT_EQ(got.BurnCD, want.BurnCD) << c.what;
        EXPECT_EQ(got.PlayerButtons, want.PlayerButtons) << c.what;
        // The player buttons need only a listed row, while Play also needs a device, as the case
        // without audio shows.
        EXPECT_EQ(got.Play, want.Play) << c.what;
        EXPECT_EQ(got.EditFile, want.EditFile) << c.what;
    }
}

TEST(CallListControls, RecordCountText)
{
    // Empty braces give counts of zero, and the text still uses the plural form.
    EXPECT_EQ(CallListCommands({}).RecordCountText, u"(0 records)");
    TCallListCounts counts;
    counts.ListedRows = 1234;
    EXPECT_EQ(CallListCommands(counts).RecordCountText, u"(1234 records)");
}

} // namespace
