// The main window's call list: filter controls, sorting by title, cell
// colours, the list commands and check marks, on a searched recgen tree.
#include "shell/MainForm.h"

#include "AudioDeviceFixture.h"
#include "ShellFixture.h"

#include "packs/audio/AudioPlayer.h"

#include "vcl/Screenshot.h"
#include "vcl/testing/VclTesting.h"
#include "win32/Drives.h"

#include <gtest/gtest.h>

using namespace shelltest;
using rtl::UnicodeString;

namespace {

// Each test starts with a main window that already lists three calls on Line1: 5551234 incoming
// for 40 seconds, 4440000 outgoing for 10 and 5559999 outgoing for 20. The constructor writes the
// recordings, names them in a list file, passes that file on the command line and waits for
// startup to finish. The tests then call the window's handlers and actions directly and read the
// results from the table, the captions and the actions' state. The row counts, sort orders and
// captions they expect all follow from these three calls.
class MainWindowList : public ::testing::Test {
protected:
    MainWindowList() : tree(home.root() / "rec", false)
    {
        // These flags outlive a single window, so one left set by an earlier test would end the
        // wait below before this window has started.
        StartupDone = false;
        CloseStarted = false;
        vcl::Application->SetTitle(u"Ringsift");
        struct Call {
            const char* name;
            const char* number;
            const char* direction;
            // The length in seconds times 8000, so 8000 * 40 gives the call that the grid shows as
            // 0:00:40.
            uint32_t samples; // 8000 a second
        } calls[] = {
            {"090000.au", "5551234", "in", 8000 * 40},
            {"091000.au", "4440000", "out", 8000 * 10},
            {"092000.au", "5559999", "out", 8000 * 20},
        };
        std::vector<fs::path> paths;
        for (const Call& c : calls) {
            recgen::RecordingPlan plan = recgen::recording("Line1", "20261216", c.name);
            plan.number = c.number;
            plan.model = "KOV-N8"; // keeps its number beside empty digits and caller IDs
            plan.direction = c.direction;
            plan.audio = recgen::AudioPlan::silence(c.samples);
            paths.push_back(tree.addRecording(plan).path);
        }
        const fs::path list = WriteList(home.root() / "list.txt", paths);
        // Set before the window is built, because the tests run no search of their own and rely on
        // startup to fill the list.
        vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(list)});
        form = std::make_unique<TFrmMain>(nullptr);
        // ASSERT_TRUE can't be used in a constructor. If the wait runs out, the test is marked
        // failed but its body still runs.
        EXPECT_TRUE(WaitFor([] { return StartupDone; }, pump));
    }
    ~MainWindowList() override
    {
        // The window goes while the recordings' folder still exists, and the command line is
        // cleared so that the list file doesn't reach the next test.
        form.reset();
        vcl::SetCommandLine({});
    }

    static void pump() { vcl::test::ProcessPending(); }

    // What the idle action update does.
    void updateActions()
    {
        bool handled = false;
        form->ActionList1Update(nullptr, handled);
    }

    // Declaration order matters: the tree is built from this folder's path, so home must be
    // constructed before it and destroyed after it.
    TempHome home;
    recgen::TreeBuilder tree;
    std::unique_ptr<TFrmMain> form;
};

// The rows have numbers and directions but no caller IDs, names or digits.
TEST_F(MainWindowList, TheSearchShowsTheColumnsThatHoldData)
{
    memtable::TkbmMemTable& table = *form->MTblCall;
    EXPECT_TRUE(table.FieldByName(u"Number")->Visible());
    EXPECT_TRUE(table.FieldByName(u"Direction")->Visible());
    for (const char16_t* name : {u"CallerID", u"CIDName", u"DTMF"})
        EXPECT_FALSE(table.FieldByName(name)->Visible()) << UnicodeString(name);
    EXPECT_EQ(table.FieldByName(u"Number")->DisplayLabel(), u"DID / From") << "numbers dialled in to a KOV-N8";
    EXPECT_EQ(form->LblFilterRecordCount->Caption(), u"(3 records)");
}

TEST_F(MainWindowList, FilterTextModeAndDirection)
{
    ASSERT_EQ(form->ListedRows, 3);
    // 555 occurs in 5551234 and 5559999 but not in 4440000, which leaves two rows.
    form->EdtFilter->SetTextValue(u"555");
    EXPECT_TRUE(form->CbxFilterMode->Checked()) << "typing switches the filter on";
    EXPECT_EQ(form->ListedRows, 2);
    EXPECT_EQ(form->LblFilterRecordCount->Caption(), u"(2 records)");

    // The button steps from all calls to incoming, outgoing and back. The text filter stays on, so
    // OUT counts only 5559999 and not 4440000.
    const std::pair<const char16_t*, int> steps[] = {{u"IN", 1}, {u"OUT", 1}, {u"ALL", 2}};
    for (const auto& [caption, rows] : steps) {
        form->BtnFilterDirection->Click();
        EXPECT_EQ(form->BtnFilterDirection->Caption(), caption);
        EXPECT_EQ(form->ListedRows, rows) << UnicodeString(caption);
    }

    // Sorted by length descending, filtered by a number and a direction,
    // for a look by eye.
    form->Show();
    // The first click sorts ascending, the second descending.
    form->GrdCallsTitleButtonClick(nullptr, u"Length");
    form->GrdCallsTitleButtonClick(nullptr, u"Length");
    // Two clicks from ALL reach OUT, leaving 5559999 alone.
    form->BtnFilterDirection->Click();
    form->BtnFilterDirection->Click();
    EXPECT_EQ(form->ListedRows, 1);
    pump();
    EXPECT_TRUE(vcl::SaveControlImage(form.get(), u(fs::path(RINGSIFT_SCREENSHOT_DIR) / "main-window-filtered.png")));
    // Back to ALL, since the number typed next belongs to the incoming call and OUT would hide it.
    form->BtnFilterDirection->Click();
    form->EdtFilter->SetTextValue(u"(555) 12-34");
    EXPECT_EQ(form->EdtFilter->Text(), u"5551234");
    EXPECT_EQ(form->ListedRows, 1);

    // The one call left lasts 40 seconds, below this minimum.
    form->SedMinLength->SetValue(60);
    EXPECT_EQ(form->ListedRows, 0);
    EXPECT_EQ(form->LblFilterRecordCount->Caption(), u"(0 records)");

    // Switching the mode off brings back all three rows although the text and the minimum length
    // are still set.
    form->CbxFilterMode->SetChecked(false);
    EXPECT_EQ(form->ListedRows, 3);
    form->BtnFilterDirection->Click();
    EXPECT_EQ(form->ListedRows, 3) << "a direction waits for the filter mode";
}

TEST_F(MainWindowList, TitleClicksSortAndShowTheArrow)
{
    memtable::TField* length = form->MTblCall->FieldByName(u"Length");
    // Asks for the title image of Length whichever column is sorted: 0 for ascending, 1 for
    // descending, -1 when another column holds the sort.
    auto arrow = [&] {
        grid::TwwTitleImageAttributes attributes;
        form->GrdCallsCalcTitleImage(nullptr, length, attributes);
        return attributes.ImageIndex;
    };
    form->GrdCallsTitleButtonClick(nullptr, u"Length");
    EXPECT_EQ(form->MTblCall->IndexName(), u"Length");
    EXPECT_EQ(arrow(), 0);
    // The field reads the current record, so the cursor must be moved to the top before the
    // shortest call can be checked.
    form->MTblCall->First();
    EXPECT_EQ(length->AsString(), u"0:00:10");
    form->GrdCallsTitleButtonClick(nullptr, u"Length");
    EXPECT_EQ(form->MTblCall->IndexName(), u"dLength");
    EXPECT_EQ(arrow(), 1);
    form->MTblCall->First();
    EXPECT_EQ(length->AsString(), u"0:00:40");
    // The Check title doesn't sort, so the descending Length index stays in place.
    form->GrdCallsTitleButtonClick(nullptr, u"Check");
    EXPECT_EQ(form->MTblCall->IndexName(), u"dLength");
    form->GrdCallsTitleButtonClick(nullptr, u"Line");
    EXPECT_EQ(arrow(), -1);
}

// The hidden "All Grid" button: every field, none wider than 20 characters.
TEST_F(MainWindowList, AllGridShowsEveryFieldAtMostTwentyWide)
{
    memtable::TkbmMemTable& table = *form->MTblCall;
    ASSERT_FALSE(form->SpeedButton2->Visible());
    // Without a field wider than 20 beforehand, the test couldn't tell whether the button narrows
    // anything.
    ASSERT_GT(table.FieldByName(u"CIDName")->DisplayWidth(), 20);
    const int lengthWidth = table.FieldByName(u"Length")->DisplayWidth();
    form->SpeedButton2->Click();
    for (int i = 0; i < table.Fields()->Count(); ++i) {
        memtable::TField* field = (*table.Fields())[i];
        EXPECT_TRUE(field->Visible()) << field->FieldName().ToUtf8();
        EXPECT_LE(field->DisplayWidth(), 20) << field->FieldName().ToUtf8();
    }
    EXPECT_EQ(table.FieldByName(u"CIDName")->DisplayWidth(), 20);
    // The limit only narrows: a field already within 20 keeps its width.
    EXPECT_EQ(table.FieldByName(u"Length")->DisplayWidth(), lengthWidth);
}

TEST_F(MainWindowList, PlayingAndCurrentRowColours)
{
    form->MTblCall->First();
    MemoryOutput output;
    output.Install(*form->ALDSAudioOut);
    form->ALDSAudioOut->Open();
    // The player gets the path of the table's current record, which makes that row the one being
    // played.
    form->ALDSAudioPlayer1->SetFileName(form->MTblCall->FieldByName(u"FullPath")->AsString());
    form->ALDSAudioPlayer1->SetEnabled(true);
    // Starts from a white brush, so white coming back means the handler left the cell's colour
    // alone.
    auto paint = [&](int fieldIndex, grid::TGridDrawState state) {
        vcl::TFont font;
        grid::TBrush brush;
        brush.SetColor(vcl::clWhite);
        form->GrdCallsCalcCellColors(nullptr, (*form->MTblCall->Fields())[fieldIndex], state, false, &font, &brush);
        return brush.Color();
    };
    EXPECT_EQ(paint(2, {}), vcl::clRed);
    EXPECT_EQ(paint(1, grid::TGridDrawState() << grid::gdFocused), vcl::clYellow);
    // In this column the playing colour wins over the focus colour, while field 1 above turns
    // yellow on the same row.
    EXPECT_EQ(paint(2, grid::TGridDrawState() << grid::gdFocused), vcl::clRed);
    // The file name stays set, so the red depends on the player being enabled and not on the path
    // alone.
    form->ALDSAudioPlayer1->SetEnabled(false);
    EXPECT_EQ(paint(2, {}), vcl::clWhite);
}

TEST_F(MainWindowList, CommandsFollowSelectionAndCheckMarks)
{
    updateActions();
    EXPECT_TRUE(form->ActListSelectAll->Enabled());
    EXPECT_FALSE(form->ActListUnselectAll->Enabled());
    EXPECT_FALSE(form->ActListCopySelectedFiles->Enabled());

    form->ActListSelectAll->Execute();
    EXPECT_TRUE(form->ActListUnselectAll->Enabled());
    EXPECT_TRUE(form->ActListCopySelectedFiles->Enabled());
    EXPECT_FALSE(form->ActBurnCD->Enabled()) << "no CD recorder";
    form->ActListUnselectAll->Execute();
    EXPECT_FALSE(form->ActListCopySelectedFiles->Enabled());

    form->ActListCheckAll->Execute();
    EXPECT_EQ(form->MTblCallChecked->RecordCount(), 3);
    updateActions();
    EXPECT_FALSE(form->ActListUncheckAll->Enabled()) << "the count follows the next mouse release";
    // Check All fills the table of checked calls at once, but CheckedRowCount changes only in this
    // handler, and the action update that follows needs the new count.
    form->GrdCallsMouseUp(nullptr, vcl::mbLeft, {}, 0, 0);
    EXPECT_EQ(form->CheckedRowCount, 3);
    updateActions();
    EXPECT_TRUE(form->ActListUncheckAll->Enabled());
    // The selection was cleared earlier, so check marks alone are enough to enable copying.
    EXPECT_TRUE(form->ActListCopySelectedFiles->Enabled());

    form->ActListUncheckAll->Execute();
    EXPECT_EQ(form->MTblCallChecked->RecordCount(), 0);
    form->GrdCallsMouseUp(nullptr, vcl::mbLeft, {}, 0, 0);
    updateActions();
    EXPECT_FALSE(form->ActListUncheckAll->Enabled());
}

} // namespace
