// The search controls: pickers and their buttons, the line list, the full
// search, its failure and its stop, and the refresh.
#include "MainFormFixture.h"

#include "testsupport/FileOwner.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

using namespace shelltest;
using rtl::TDateTime;
using rtl::UnicodeString;

namespace {

// Dates and times are compared as formatted text, to the whole day or second, so that rounding in
// a time held as a fraction of a day cannot fail a check. The status is the text of the first
// panel of the status bar.
class SearchControls : public MainFormTest {
protected:
    TDateTime at(int hour, int minute) { return rtl::EncodeTime(hour, minute, 0, 0); }
    UnicodeString hms(TDateTime value) { return rtl::FormatDateTime(u"hh:nn:ss", value); }
    UnicodeString ymd(TDateTime value) { return rtl::FormatDateTime(u"yyyymmdd", value); }
    UnicodeString status() { return form->StatusBar->Panels()->Items(0)->Text(); }
};

// Each picker handler, from the dates and times before to those after.
TEST_F(SearchControls, PickerHandlersKeepTheRangeInOrder)
{
    recordings.AddRecordings("Line1", 1);
    start();
    const TDateTime d1 = rtl::EncodeDate(2026, 3, 10), d2 = rtl::EncodeDate(2026, 3, 12);
    using Handler = void (TFrmMain::*)(rtl::TObject*);
    // The start is given in whole hours, the end in hours and minutes. The wanted values cover all
    // four pickers, so a handler that moves one it should leave alone is noticed as well.
    struct Case {
        const char* name;
        Handler handler;
        TDateTime first, last;
        int startHour, endHour, endMinute;
        TDateTime wantFirst, wantLast;
        const char16_t* wantStart;
        const char16_t* wantEnd;
    };
    // The picker just left keeps its value and the other one gives way. A start of 14:00 with an
    // end of 13:00 moves the end to 15:00 when the start was left, and the start to 12:00 when the
    // end was left. The hour's distance stops at the day's edges: 23:00 gives 23:59:59, and 00:30
    // gives 00:00. Over two days the times are independent.
    const Case cases[] = {
        {"first closed up after last", &TFrmMain::DtpFirstDateCloseUp, d2, d1, 8, 9, 0, d2, d2, u"08:00:00", u"09:00:00"},
        {"first left after last", &TFrmMain::DtpFirstDateExit, d2, d1, 8, 9, 0, d2, d2, u"08:00:00", u"09:00:00"},
        {"last closed up before first", &TFrmMain::DtpLastDateCloseUp, d2, d1, 8, 9, 0, d1, d1, u"08:00:00", u"09:00:00"},
        {"last left before first", &TFrmMain::DtpLastDateExit, d2, d1, 8, 9, 0, d1, d1, u"08:00:00", u"09:00:00"},
        {"dates in order stay", &TFrmMain::DtpLastDateExit, d1, d2, 8, 9, 0, d1, d2, u"08:00:00", u"09:00:00"},
        {"one day, start after end", &TFrmMain::DtpStartTimeExit, d1, d1, 14, 13, 0, d1, d1, u"14:00:00", u"15:00:00"},
        {"one day, end before start", &TFrmMain::DtpEndTimeExit, d1, d1, 14, 13, 0, d1, d1, u"12:00:00", u"13:00:00"},
        {"end clamped to the day", &TFrmMain::DtpStartTimeExit, d1, d1, 23, 22, 30, d1, d1, u"23:00:00", u"23:59:59"},
        {"start clamped to the day", &TFrmMain::DtpEndTimeExit, d1, d1, 14, 0, 30, d1, d1, u"00:00:00", u"00:30:00"},
        {"two days, times free", &TFrmMain::DtpStartTimeExit, d1, d2, 14, 13, 0, d1, d2, u"14:00:00", u"13:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four pickers are set again for each case, because the handler of the case before may
        // have moved them.
        form->DtpFirstDate->SetDate(c.first);
        form->DtpLastDate->SetDate(c.last);
        form->DtpStartTime->SetTime(at(c.startHour, 0));
        form->DtpEndTime->SetTime(at(c.endHour, c.endMinute));
        (form.get()->*c.handler)(nullptr);
        EXPECT_EQ(ymd(form->DtpFirstDate->Date()), ymd(c.wantFirst));
        EXPECT_EQ(ymd(form->DtpLastDate->Date()), ymd(c.wantLast));
        EXPECT_EQ(hms(form->DtpStartTime->Time()), c.wantStart);
        EXPECT_EQ(hms(form->DtpEndTime->Time()), c.wantEnd);
    }
}

TEST_F(SearchControls, DayAndTimeButtonsFollowTheClock)
{
    recordings.AddRecordings("Line1", 1);
    start();
    const TDateTime now = rtl::EncodeDate(2026, 5, 4) + rtl::EncodeTime(10, 20, 0, 0);
    // Set after the start, so the buttons must read the clock when they are clicked and not keep a
    // day from loading.
    setNow(now);

    vcl::test::ClickOn(form->BtnThisHour);
    EXPECT_EQ(ymd(form->DtpFirstDate->Date()), u"20260504");
    EXPECT_EQ(ymd(form->DtpLastDate->Date()), u"20260504");
    // The range starts one hour before the clock, 10:20 less an hour, and runs to the end of the
    // day, so calls that arrive after the click still fall inside it.
    EXPECT_EQ(hms(form->DtpStartTime->Time()), u"09:20:00");
    EXPECT_EQ(hms(form->DtpEndTime->Time()), u"23:59:59");

    vcl::test::ClickOn(form->BtnYesterday);
    EXPECT_EQ(ymd(form->DtpFirstDate->Date()), u"20260503");
    EXPECT_EQ(ymd(form->DtpLastDate->Date()), u"20260503");
    vcl::test::ClickOn(form->BtnToday);
    EXPECT_EQ(ymd(form->DtpFirstDate->Date()), u"20260504");
    EXPECT_EQ(ymd(form->DtpLastDate->Date()), u"20260504");
    vcl::test::ClickOn(form->BtnAnyTime);
    EXPECT_EQ(hms(form->DtpStartTime->Time()), u"00:00:00");
    EXPECT_EQ(hms(form->DtpEndTime->Time()), u"23:59:59");

    // The label beside a time picker shows the other clock.
    form->TimeFormat = u"hh:nn:ss";
    // 13:30 is an afternoon time, so the two clocks write it differently and a label in the wrong
    // form would show.
    form->DtpStartTime->SetTime(at(13, 30));
    form->DtpStartTimeChange(nullptr);
    EXPECT_EQ(form->LblStartTime->Caption(), rtl::FormatDateTime(u"(hh:nn:ss ampm)", at(13, 30)));
    // With the picker on the am/pm clock the label has to change to the 24-hour one, and the
    // picker's time itself stays as it was.
    form->TimeFormat = u"hh:nn:ss ampm";
    form->DtpStartTimeChange(nullptr);
    EXPECT_EQ(form->LblStartTime->Caption(), u"(13:30:00)");
}

TEST_F(SearchControls, SelectedWithNoLinesCheckedSearchesNothing)
{
    recordings.AddRecordings("Line1", 2);
    start();
    searchDay(2026, 12, 16);
    // Index 1 limits the search to the checked lines, and none is checked.
    form->RgpSearchType->SetItemIndex(1);
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"No lines were selected.");
    vcl::test::ClickOn(form->BtnStart);
    // The refusal beeps once and leaves the window ready. No rows are listed although the day
    // holds two recordings, so the search did not fall back to all lines.
    EXPECT_EQ(modal.Beeps(), 1);
    EXPECT_EQ(form->MTblCall->RecordCount(), 0);
    EXPECT_FALSE(form->SearchInProgress);
    EXPECT_TRUE(form->BtnStart->Enabled());
}

// Begin Search does not paint the last search's rows again (under the
// columns it hides, at the pumps before the table empties): the grid paints
// only the new search's rows.
TEST_F(SearchControls, ASearchPaintsNoneOfTheLastSearchsRows)
{
    // The two searches are told apart by their days: two rows on 15 December, and three on 16
    // December, the day AddRecordings uses when none is given.
    recordings.AddRecordings("Line1", 2, "20261215");
    recordings.AddRecordings("Line1", 3);
    start();
    searchDay(2026, 12, 15);
    vcl::test::ClickOn(form->BtnStart);
    pump();
    ASSERT_EQ(form->MTblCall->RecordCount(), 2);

    // Notes the path of the current record whenever the grid asks for a cell's colours, which it
    // does as it paints. The path contains the day folder, and so tells which search the painted
    // row came from.
    struct PaintedRows {
        TFrmMain* form;
        std::vector<std::string> paths;
        void Colours(rtl::TObject*, memtable::TField*, grid::TGridDrawState, bool, vcl::TFont*, grid::TBrush*)
        {
            paths.push_back(form->MTblCall->FieldByName(u"FullPath")->AsString().ToUtf8());
        }
    } painted{form.get(), {}};
    // Connected after the first search has been painted, so the rows that search painted rightly
    // are not in the list.
    form->GrdCalls->OnCalcCellColors = rtl::MakeClosure<&PaintedRows::Colours>(&painted);
    searchDay(2026, 12, 16);
    vcl::test::ClickOn(form->BtnStart);
    pump();
    // Disconnected before the local object goes, since the window lives on into the fixture's
    // destructor and may paint again.
    form->GrdCalls->OnCalcCellColors = nullptr;

    EXPECT_EQ(form->MTblCall->RecordCount(), 3);
    // With nothing painted the loop below would pass without having checked anything.
    ASSERT_FALSE(painted.paths.empty());
    for (const std::string& path : painted.paths)
        EXPECT_EQ(path.find("20261215"), std::string::npos) << path;
}

// The message boxes of a search that does not run, or fails, show over a
// grid that paints.
TEST_F(SearchControls, TheGridPaintsWhileASearchsMessagesShow)
{
    recordings.AddRecordings("Line1", 2);
    start();
    // Looks at the grid at the moment a box opens, before the scripted answer closes it. Looking
    // after the click would be too late, as the hold could have been released by then.
    struct HeldAtMessages : vcl::test::ScriptedModal {
        TFrmMain* form = nullptr;
        std::vector<bool> held;
        int messageBox(const win32::MessageBoxRequest& request) override
        {
            held.push_back(form->GrdCalls->RepaintHeld());
            return ScriptedModal::messageBox(request);
        }
    } modal;
    modal.form = form.get();
    modal.AnswerMessage(vcl::mrOk, u"No lines were selected.");
    searchDay(2026, 12, 16);
    form->RgpSearchType->SetItemIndex(1);
    vcl::test::ClickOn(form->BtnStart);

    modal.AnswerMessage(vcl::mrOk);
    form->RgpSearchType->SetItemIndex(0);
    // The second box comes from a search that fails while it runs: it is told to use a list file,
    // and that file does not exist.
    form->FileListKind = flDeleteListOnly;
    form->ListFilePath = u(home.root() / "missing.txt");
    vcl::test::ClickOn(form->BtnStart);
    form->FileListKind = flNone;

    // Comparing the whole vector also checks the count: one box for the refused search and one for
    // the failed one.
    EXPECT_EQ(modal.held, (std::vector<bool>{false, false}));
    EXPECT_FALSE(form->GrdCalls->RepaintHeld());
}

// A folder the search may not list is said after the search; its name is in
// the trace.
TEST_F(SearchControls, FoldersThatCannotBeReadAreCountedInTheStatus)
{
    recordings.AddRecordings("Line1", 2);
    recordings.AddRecordings("Line2", 4);
    start();
    searchDay(2026, 12, 16);
    // The day folder itself is closed and not the line's folder, so Line2 is still found and only
    // the listing of its day fails.
    const fs::path closed = recordings.root() / "Line2" / "20261216";
    fs::permissions(closed, fs::perms::none, fs::perm_options::replace);
    {
        const testsupport::PermissionBitsHold hold;
        vcl::test::ClickOn(form->BtnStart);
    }
    // The rights are given back straight after the search, so that whatever deals with the folder
    // next can list and empty it again.
    fs::permissions(closed, fs::perms::owner_all, fs::perm_options::replace);
    // Line1's two recordings are listed in spite of the failure, and Line2's four are missing. The
    // status counts the folder, not the recordings in it.
    EXPECT_EQ(form->MTblCall->RecordCount(), 2);
    EXPECT_TRUE(std::regex_match(
        status().ToUtf8(),
        std::regex(R"(Done: 2 recordings found in \d\d:\d\d:\d\d\.\d\d\d; 1 folder could not be read)")))
        << status().ToUtf8();
}

// The pop-up's Uncheck All keeps the remembered lines: the next search
// checks them again and searches only them.
TEST_F(SearchControls, LineChecksChooseTheSearchedLines)
{
    recordings.AddRecordings("Line1", 2);
    recordings.AddRecordings("Line2", 3);
    start();
    ASSERT_EQ(form->CLBLines->Count(), 2);
    searchDay(2026, 12, 16);

    // Checking a line through the list's handler switches the search type to the selected lines
    // and remembers the line by its name.
    form->CLBLines->SetChecked(1, true);
    form->CLBLinesClickCheck(nullptr);
    EXPECT_EQ(form->RgpSearchType->ItemIndex(), 1);
    ASSERT_EQ(form->CheckedLines->Count(), 1);
    EXPECT_EQ(form->CheckedLines->Strings(0), u"Line2");

    // Takes away the visible check but leaves the search type on the selected lines, unlike Check
    // All further down, which sets it back to all.
    form->UnselectAll2->Click();
    EXPECT_FALSE(form->CLBLines->Checked(1));
    EXPECT_EQ(form->RgpSearchType->ItemIndex(), 1);
    vcl::test::ClickOn(form->BtnStart);
    EXPECT_TRUE(form->CLBLines->Checked(1));
    // Three rows are Line2's alone. Had the remembered lines been lost, the search would have been
    // refused for lack of lines, and had they been ignored it would have found five.
    EXPECT_EQ(form->MTblCall->RecordCount(), 3);

    // A probe while a search runs would be refused: the list stays.
    bool stop = false;
    // A pointer that is not null marks a search as running. It points to a local variable here, so
    // it has to be cleared again before the test goes on to a real search.
    form->RunningSearchStop = &stop;
    EXPECT_EQ(form->ValidLines(form->RecordingFolder(), true), 0);
    EXPECT_EQ(form->CLBLines->Count(), 2);
    form->RunningSearchStop = nullptr;

    // With all lines checked the type returns to index 0, and the search finds 2 + 3 = 5.
    form->CheckAll1->Click();
    EXPECT_TRUE(form->CLBLines->Checked(0));
    EXPECT_EQ(form->RgpSearchType->ItemIndex(), 0);
    vcl::test::ClickOn(form->BtnStart);
    EXPECT_EQ(form->MTblCall->RecordCount(), 5);
}

TEST_F(SearchControls, AFullSearchEndsReadyWithItsCountAndTime)
{
    // Two and four recordings lie on the searched day. The three of the day before must stay out,
    // which makes 6 and not 9.
    recordings.AddRecordings("Line1", 2);
    recordings.AddRecordings("Line2", 4);
    recordings.AddRecordings("Line2", 3, "20261215");
    start();
    searchDay(2026, 12, 16);
    vcl::test::ClickOn(form->BtnStart);

    EXPECT_EQ(form->MTblCall->RecordCount(), 6);
    EXPECT_EQ(form->ListedRows, 6);
    EXPECT_TRUE(std::regex_match(status().ToUtf8(),
                                 std::regex(R"(Done: 6 recordings found in \d\d:\d\d:\d\d\.\d\d\d)")))
        << status().ToUtf8();
    EXPECT_EQ(form->SearchFirstDay, u"20261216");
    EXPECT_EQ(form->SearchLastDay, u"20261216");
    // All that marks a running search has to be undone together: the flag, the stop pointer, the
    // progress timer, the buttons, the exit action and the cursor. One left behind would block the
    // next search or show the window as busy.
    EXPECT_FALSE(form->SearchInProgress);
    EXPECT_EQ(form->RunningSearchStop, nullptr);
    EXPECT_FALSE(form->TmrProgress->Enabled());
    EXPECT_TRUE(form->BtnStart->Enabled());
    EXPECT_FALSE(form->BtnStop->Enabled());
    EXPECT_TRUE(form->ActFileExit->Enabled());
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
    EXPECT_EQ(form->CLBLines->Count(), 2);
    // The grid paints again; the navigator and the notes show the first row.
    EXPECT_FALSE(form->GrdCalls->RepaintHeld());
    EXPECT_TRUE(form->GrdCalls->ShowHorzScrollBar());
    // The expected state is taken from the table's own position, so the check holds wherever the
    // search leaves the cursor, as long as the navigator agrees with it.
    EXPECT_EQ(form->wwDBNavigator3->ButtonEnabled(grid::nbPrior), !form->MTblCall->Bof());
    EXPECT_EQ(form->wwDBNavigator3->ButtonEnabled(grid::nbNext), !form->MTblCall->Eof());
    EXPECT_TRUE(form->wwDBNavigator3->ButtonEnabled(grid::nbLast));
    EXPECT_EQ(form->EdtNotes->Text(), form->MTblCall->FieldByName(u"Notes")->AsString());
}

// A search that raises puts the window back to ready and the error reaches
// the application's handler, which shows it.
TEST_F(SearchControls, AFailingSearchRestoresTheRunStateAndIsReported)
{
    recordings.AddRecordings("Line1", 2);
    start();
    // Kept for the end: a search that fails halfway must leave the list with the sort order it had
    // before.
    const UnicodeString indexName = form->MTblCall->IndexName();
    // This makes the search depend on a list file that does not exist, so it raises after it has
    // begun.
    form->FileListKind = flDeleteListOnly;
    form->ListFilePath = u(home.root() / "missing.txt");

    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk);
    vcl::test::ClickOn(form->BtnStart);
    // One box in all: the error must not be reported by the search and again by the application's
    // handler.
    EXPECT_EQ(modal.Messages().size(), 1u);
    EXPECT_FALSE(form->SearchInProgress);
    EXPECT_EQ(form->RunningSearchStop, nullptr);
    EXPECT_FALSE(form->TmrProgress->Enabled());
    EXPECT_TRUE(form->BtnStart->Enabled());
    EXPECT_FALSE(form->BtnStop->Enabled());
    EXPECT_TRUE(form->ActFileExit->Enabled());
    EXPECT_EQ(form->MTblCall->IndexName(), indexName);
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
    EXPECT_FALSE(form->GrdCalls->RepaintHeld());

    // The next search runs.
    form->FileListKind = flNone;
    // Both settings are taken back, so what follows tests the window's state after the failure and
    // not the same failure again.
    form->ListFilePath = UnicodeString();
    searchDay(2026, 12, 16);
    vcl::test::ClickOn(form->BtnStart);
    EXPECT_EQ(form->MTblCall->RecordCount(), 2);
}

// Answers the search's "invalid date" box with Esc pressed on the window.
class EscOnMessage : public vcl::test::ScriptedModal {
public:
    explicit EscOnMessage(vcl::TWinControl* target) : target_(target) {}
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        // The key is pressed before the box is answered, that is, while the search is still
        // waiting inside the message. It is sent to a control and not to the window, and so
        // arrives the way a user's key does.
        vcl::test::PressKey(target_, 27);
        return ScriptedModal::messageBox(request);
    }

private:
    vcl::TWinControl* target_;
};

// Two lines hold a day folder that names no date; each would ask the user.
// Esc at the first box ends the search, so the second is never reached.
TEST_F(SearchControls, EscStopsARunningSearch)
{
    // Day 00 is no date, yet as text 20261200 lies between 20261130 and 20261216. The folder is
    // therefore not passed over as outside the range, and the search has to ask about it.
    recordings.AddRecordings("Line1", 1, "20261200");
    recordings.AddRecordings("Line2", 1, "20261200");
    start();
    form->DtpFirstDate->SetDate(rtl::EncodeDate(2026, 11, 30));
    form->DtpLastDate->SetDate(rtl::EncodeDate(2026, 12, 16));
    vcl::test::ClickOn(form->BtnAnyTime);
    form->ActToggleDecodeHeaders->SetChecked(true);

    EscOnMessage modal(form->CLBLines);
    modal.AnswerMessage(vcl::mrOk);
    vcl::test::ClickOn(form->BtnStart);
    // Without the stop, Line2's folder would have raised a second box.
    EXPECT_EQ(modal.Messages().size(), 1u);
    EXPECT_FALSE(form->SearchInProgress);
    EXPECT_TRUE(form->BtnStart->Enabled());
    // A stopped search also ends with its "Done:" text. Positions in a UnicodeString count from 1,
    // so this asks for the text at the very start.
    EXPECT_TRUE(status().Pos(u"Done:") == 1) << status().ToUtf8();
    // With no search running Esc asks the reachability wait to end.
    vcl::test::PressKey(form->CLBLines, 27);
    EXPECT_TRUE(form->AbortReachabilityCheck);
    // Another key clears the request again, so an earlier Esc does not linger and end a later
    // wait.
    vcl::test::PressKey(form->CLBLines, 'X');
    EXPECT_FALSE(form->AbortReachabilityCheck);
}

// The refresh runs only on a listed, idle window, and appends what today's
// folder gained since the search.
TEST_F(SearchControls, RefreshIsGatedAndAppendsNewRecordings)
{
    // Takes today from the runtime's clock, which this test leaves unset, and names the
    // recordings' folder after it, because the refresh looks in today's folder.
    const TDateTime today = rtl::Date();
    const std::string day = rtl::FormatDateTime(u"yyyymmdd", today).ToUtf8();
    recordings.AddRecordings("Line1", 2, day);
    start();
    // Called for its other settings, File Mode and any time of day. Its date is replaced by today
    // in the next lines.
    searchDay(2000, 1, 1);
    form->DtpFirstDate->SetDate(today);
    form->DtpLastDate->SetDate(today);

    // A marker text: a refresh that is refused must leave it as it is, while one that runs writes
    // its own status.
    form->SetAppStatus(u"before");
    form->ActRefreshSearchExecute(nullptr); // nothing listed yet
    EXPECT_EQ(status(), u"before");

    vcl::test::ClickOn(form->BtnStart);
    ASSERT_EQ(form->MTblCall->RecordCount(), 2);
    recordings.AddRecordings("Line2", 1, day);

    form->SetAppStatus(u"before");
    // The two blocking flags are raised one at a time, so each has to stop the refresh by itself.
    // A new recording is already waiting, so a refresh that ran would not go unnoticed.
    form->SearchInProgress = true;
    form->ActRefreshSearchExecute(nullptr);
    form->SearchInProgress = false;
    RefreshRunning = true;
    form->ActRefreshSearchExecute(nullptr);
    RefreshRunning = false;
    EXPECT_EQ(status(), u"before");

    form->ActRefreshSearchExecute(nullptr);
    // Two rows from the search and one added by the refresh. The rows already listed are not
    // entered a second time.
    EXPECT_EQ(form->MTblCall->RecordCount(), 3);
    EXPECT_EQ(status(), u"3 recordings found");
    EXPECT_FALSE(RefreshRunning);
    EXPECT_TRUE(form->ActRefreshSearch->Enabled());
}

// "Today" is set once, on the runtime's clock: the pickers as loaded, the day
// buttons, the search, the idle handler's refresh gate and the refresh's
// day folder all take it from there.
TEST_F(SearchControls, OneClockGivesTodayToButtonsSearchAndRefresh)
{
    const TDateTime today = rtl::EncodeDate(2025, 3, 10);
    // Set before start(), since the pickers take their day while the window loads. The date lies
    // in the past, so any part that read the system's clock instead would miss the recordings.
    setNow(today + rtl::EncodeTime(10, 0, 0, 0));
    recordings.AddRecordings("Line1", 2, "20250310");
    // A recording of the day before, to show a wrong day: a search reaching over both days would
    // list 3 and not 2.
    recordings.AddRecordings("Line1", 1, "20250309");
    start();
    EXPECT_EQ(ymd(form->DtpFirstDate->Date()), u"20250310");
    form->ActToggleDecodeHeaders->SetChecked(true);
    // Going to yesterday first makes the Today button do real work, because the pickers were
    // already on today after loading.
    vcl::test::ClickOn(form->BtnYesterday);
    vcl::test::ClickOn(form->BtnToday);
    vcl::test::ClickOn(form->BtnAnyTime);
    vcl::test::ClickOn(form->BtnStart);
    ASSERT_EQ(form->MTblCall->RecordCount(), 2);

    // It is 10:00 by the set clock and the period ends at 23:59:59 the same day, so with rows
    // listed the idle handler must allow the refresh. On the system's clock the period would be
    // long over.
    bool done = false;
    form->ApplicationEvents1Idle(nullptr, done);
    ASSERT_TRUE(form->ActRefreshSearch->Enabled());
    recordings.AddRecordings("Line2", 1, "20250310");
    form->ActRefreshSearchExecute(nullptr);
    EXPECT_EQ(form->MTblCall->RecordCount(), 3);
}

// The number options the settings hold and the "demo" switch reach the full
// search and the refresh alike: the outside-line digit leaves the dialled
// number, the exchange digits are masked, and a row the refresh decodes
// again keeps its form.
TEST_F(SearchControls, NumberOptionsAndTheDemoSwitchReachBothRuns)
{
    setNow(rtl::EncodeDate(2025, 3, 10) + rtl::EncodeTime(10, 0, 0, 0));
    recgen::TreeBuilder tree(recordings.root(), false);
    // Writes one recording with a dialled number, a caller's number or both; an empty string
    // leaves that entry out. The end entry has to come last.
    auto call = [&](const char* name, const char* dialled, const char* callerId) {
        recgen::RecordingPlan plan = recgen::recording("Line1", "20250310", name);
        if (*dialled)
            plan.ext.push_back(recgen::ExtEntry::outgoingDtmf(dialled));
        if (*callerId)
            plan.ext.push_back(recgen::ExtEntry::incomingCid(callerId));
        plan.ext.push_back(recgen::ExtEntry::end());
        tree.addRecording(plan);
    };
    // The dialled 95550189 loses its leading 9 and shows as 555-0189. The caller's 6174561234
    // shows as (617) 555-1234, with the exchange 456 masked by 555.
    call("090000.au", "95550189", "");
    call("091000.au", "", "6174561234");
    {
        // Written before start(), so the window finds the digit when it loads its settings. The
        // block closes the key before that.
        rtl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
        registry.WriteString(u"LocalOutsideLine", u"9");
    }
    start();
    // Comes after start(), because start() sets a command line of its own and would drop the
    // switch.
    vcl::SetCommandLine({u"ringsift", u"-demo"});
    searchDay(2025, 3, 10);
    auto numbers = [&] {
        // Keyed by file name, so the comparison does not depend on the order of the rows, which a
        // refresh may change. The bar keeps the two numbers apart and shows which one is empty.
        std::map<std::string, std::string> byFile;
        for (form->MTblCall->First(); !form->MTblCall->Eof(); form->MTblCall->Next())
            byFile[form->MTblCall->FieldByName(u"FileName")->AsString().ToUtf8()] =
                (form->MTblCall->FieldByName(u"DTMF")->AsString() + u"|" +
                 form->MTblCall->FieldByName(u"CallerID")->AsString()).ToUtf8();
        return byFile;
    };
    const std::map<std::string, std::string> expected = {
        {"090000.au", "555-0189|"},
        {"091000.au", "|(617) 555-1234"},
    };
    vcl::test::ClickOn(form->BtnStart);
    EXPECT_EQ(numbers(), expected);

    form->ActRefreshSearchExecute(nullptr); // File Mode: today's rows are decoded again
    // If the refresh decoded without the same options, the 9 or the real exchange would come back
    // here, although the search had shown the numbers correctly.
    EXPECT_EQ(numbers(), expected);
}

TEST_F(SearchControls, StatusKeepsTheCatalogueLoadText)
{
    recordings.AddRecordings("Line1", 1);
    start();
    // While this text stands, SetAppStatus must not replace it. After any other text, such as
    // "Ready", the same call goes through.
    form->StatusBar->Panels()->Items(0)->SetText(u"Loading XML into memory");
    form->SetAppStatus(u"Searching...");
    EXPECT_EQ(status(), u"Loading XML into memory");
    form->StatusBar->Panels()->Items(0)->SetText(u"Ready");
    form->SetAppStatus(u"Searching...");
    EXPECT_EQ(status(), u"Searching...");
}

} // namespace
