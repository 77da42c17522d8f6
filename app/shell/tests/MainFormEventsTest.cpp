// The main window's events: errors, idle-time refresh gating, hidden key
// words, help, the language menu and the layout arithmetic.
#include "MainFormFixture.h"

#include "catalogue/Prjconst.h"
#include "catalogue/PrjconstFrench.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/SysUtils.h"
#include "shell/UrlOpener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace shelltest;
using rtl::TDateTime;
using rtl::UnicodeString;

namespace {

class WindowEvents : public MainFormTest {
protected:
    // Calls the window's key handler directly, one call per character, with Ctrl and Alt held
    // unless the caller says otherwise. No key-down for Ctrl itself is sent, so the buffer of
    // typed letters carries over from one call to the next.
    void typeWord(const char* letters, vcl::TShiftState shift = vcl::TShiftState() << vcl::ssCtrl << vcl::ssAlt)
    {
        for (const char* c = letters; *c; ++c) {
            uint16_t key = uint16_t(*c);
            form->FormKeyDown(form.get(), key, shift);
        }
    }
};

TEST_F(WindowEvents, TheErrorHandlerResetsTheButtonsAndHidesListIndexErrors)
{
    recordings.AddRecordings("Line1", 1);
    start();
    // Puts the buttons as they stand during a search, so that the handler has something to undo.
    form->BtnStart->SetEnabled(false);
    form->BtnStop->SetEnabled(true);
    {
        vcl::test::ScriptedModal modal; // fails on any box
        // The error text carries an index number, so the handler has to recognise it by more than
        // one fixed full message. The buttons are reset for this silent error as well.
        rtl::Exception quiet{u"List index out of bounds (3)"};
        form->ApplicationEvents1Exception(nullptr, &quiet);
    }
    EXPECT_TRUE(form->BtnStart->Enabled());
    EXPECT_FALSE(form->BtnStop->Enabled());

    // The first modal has gone with its block. This one expects exactly one box with the error's
    // own text, which shows that other errors are not hidden.
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"Disk gone");
    rtl::Exception shown{u"Disk gone"};
    form->ApplicationEvents1Exception(nullptr, &shown);
    EXPECT_EQ(modal.Messages().size(), 1u);
}

// The refresh is offered while the end of the searched period (the last
// date picker's day at the end time) lies ahead and calls are listed.
TEST_F(WindowEvents, IdleOffersTheRefreshOnlyWhileThePeriodRuns)
{
    recordings.AddRecordings("Line1", 1);
    start();
    const TDateTime day = rtl::EncodeDate(2026, 6, 1);
    // The clock is given as a fraction of a day: 18.0 / 24 is 18:00, the very end of the period,
    // and still counts as running, while 19.0 / 24 is past it. The offset 1 + 1.0 / 24 is 01:00 on
    // the next day: its time of day is before 18:00, yet the refresh must be off, so date and time
    // have to be compared together.
    struct Case {
        const char* name;
        double nowOffset; // from the last date's midnight, in days
        int endHour;
        int listedRows;
        bool enabled;
    };
    const Case cases[] = {
        {"before the end", 10.0 / 24, 18, 5, true},
        {"at the end", 18.0 / 24, 18, 5, true},
        {"after the end", 19.0 / 24, 18, 5, false},
        {"on a later day", 1 + 1.0 / 24, 18, 5, false},
        {"nothing listed", 10.0 / 24, 18, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->DtpLastDate->SetDate(day);
        form->DtpEndTime->SetTime(rtl::EncodeTime(c.endHour, 0, 0, 0));
        // The row count is set by hand, so the gate is tested without running a search.
        form->ListedRows = c.listedRows;
        const TDateTime now = day + c.nowOffset;
        setNow(now);
        // Starts as false, so the check below shows that the handler itself sets it. In the VCL a
        // true value lets the application wait for the next message instead of calling idle again.
        bool done = false;
        form->ApplicationEvents1Idle(nullptr, done);
        EXPECT_TRUE(done);
        EXPECT_EQ(form->ActRefreshSearch->Enabled(), c.enabled);
        EXPECT_EQ(form->BtnRefreshSearch->Hint(),
                  c.enabled ? u"Rescan for additioanl recordings since the last search"
                            : u"Search End date and time must be later than now to enable this button.");
    }
}

// The auto-refresh button beside Stop shows what it does, not a blank square.
TEST_F(WindowEvents, TheRefreshButtonShowsItsGlyph)
{
    recordings.AddRecordings("Line1", 1);
    start();
    form->Show();
    form->BtnRefreshSearch->SetVisible(true); // as auto-refresh shows it
    vcl::test::ProcessPending();
    // The button is counted with its glyph and again after the glyph is cleared. Whatever else the
    // button paints is in both counts, so a difference of more than 20 pixels comes from the
    // glyph.
    const int inked = vcl::test::InkedPixels(form->BtnRefreshSearch);
    form->BtnRefreshSearch->SetGlyph({});
    EXPECT_GT(inked, vcl::test::InkedPixels(form->BtnRefreshSearch) + 20);
}

TEST_F(WindowEvents, HiddenWordsTypedWithCtrlAndAlt)
{
    recordings.AddRecordings("Line1", 1);
    start();
    memtable::TField* fullPath = form->MTblCall->FieldByName(u"FullPath");
    ASSERT_FALSE(fullPath->Visible());

    // The letters add up to the whole word, but one H arrives without Alt. That key spoils the
    // buffer, so the H typed correctly after it does not complete the word.
    typeWord("FULLPAT");
    typeWord("H", vcl::TShiftState() << vcl::ssCtrl); // Alt let go: spoilt
    typeWord("H");
    EXPECT_FALSE(fullPath->Visible());
    typeWord("FULXPATH"); // a wrong letter spoils the word until Ctrl and Alt are pressed again
    EXPECT_FALSE(fullPath->Visible());
    typeWord("FULLPATH");
    EXPECT_FALSE(fullPath->Visible());
    // 0x11 is the key code of Ctrl. The literal is written in two pieces because the F that
    // follows is a hexadecimal digit and would otherwise be read as part of the escape.
    typeWord("\x11" "FULLPATH"); // the Ctrl key itself empties the buffer
    EXPECT_TRUE(fullPath->Visible());
    // A recognised word empties the buffer, which is why DEBUG and SHOWALL below can follow
    // without another press of Ctrl.
    EXPECT_TRUE(form->HiddenWordBuffer.IsEmpty());

    form->DebugTrace = false;
    const UnicodeString caption = form->Caption();
    typeWord("DEBUG");
    EXPECT_TRUE(form->DebugTrace);
    EXPECT_EQ(form->Caption(), caption + u" DEBUGVIEW ENABLED");

    typeWord("SHOWALL");
    for (const char16_t* name : {u"FileName", u"Notes"})
        EXPECT_TRUE(form->MTblCall->FieldByName(name)->Visible()) << UnicodeString(name).ToUtf8();
}

// The same words typed on the keyboard into controls nested in panels of
// the window: each key reaches the window's preview once.
TEST_F(WindowEvents, HiddenWordsTypedOnTheKeyboardInNestedControls)
{
    recordings.AddRecordings("Line1", 1);
    start();
    // Presses the keys in the order a person does: Ctrl goes down first and empties the buffer,
    // then Alt, then the letters, and the two are let go in reverse. A letter that reached the
    // window twice, say through a panel and again through the form, would give "FFUU..." and the
    // word would not match.
    auto typeHoldingCtrlAndAlt = [](vcl::TWinControl* control, const char* letters) {
        const vcl::TShiftState ctrl = vcl::TShiftState() << vcl::ssCtrl;
        const vcl::TShiftState ctrlAlt = vcl::TShiftState() << vcl::ssCtrl << vcl::ssAlt;
        vcl::test::KeyDown(control, vcl::VK_CONTROL, ctrl);
        vcl::test::KeyDown(control, vcl::VK_MENU, ctrlAlt);
        for (const char* c = letters; *c; ++c) {
            vcl::test::KeyDown(control, uint16_t(*c), ctrlAlt);
            vcl::test::KeyUp(control, uint16_t(*c), ctrlAlt);
        }
        vcl::test::KeyUp(control, vcl::VK_MENU, ctrl);
        vcl::test::KeyUp(control, vcl::VK_CONTROL);
    };

    typeHoldingCtrlAndAlt(form->CLBLines, "FULLPATH");
    EXPECT_TRUE(form->MTblCall->FieldByName(u"FullPath")->Visible());

    // Switched off first, so that the flag can only be on afterwards because of the word typed
    // into the grid.
    form->DebugTrace = false;
    const UnicodeString caption = form->Caption();
    typeHoldingCtrlAndAlt(form->GrdCalls, "DEBUG");
    EXPECT_TRUE(form->DebugTrace);
    EXPECT_EQ(form->Caption(), caption + u" DEBUGVIEW ENABLED");
}

// A missing help file is said in a box with its path; one that is there
// goes to the desktop.
TEST_F(WindowEvents, HelpOpensTheFileBesideTheProgramOrSaysItIsMissing)
{
    recordings.AddRecordings("Line1", 1);
    start();
    std::vector<UnicodeString> opened;
    // Stands in for the desktop: it notes the address and reports success, so no browser opens.
    // The opener it replaces is kept and put back at the end.
    const TUrlOpener previous = SetUrlOpener([&](const UnicodeString& url) {
        opened.push_back(url);
        return true;
    });
    // The path is built from the running program's folder, so the test works on a real file beside
    // its own executable. That file must not exist beforehand, or the case of the missing help
    // could not be shown.
    const UnicodeString expected =
        rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(vcl::Application->ExeName())) + u"help/index.html";
    const std::filesystem::path file = expected.ToUtf8();
    ASSERT_FALSE(std::filesystem::exists(file));
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, expected.c_str());
        form->ActHelp->Execute();
        EXPECT_TRUE(opened.empty());
    }

    // The result is true only when the folder was made just now. A help folder that was already
    // there is therefore left in place at the end.
    const bool madeFolder = std::filesystem::create_directory(file.parent_path());
    std::ofstream(file) << "<html></html>";
    form->ActHelp->Execute();
    // Help is asked for a second time through the application's help event. It must open the same
    // file as the action does, hence the two equal entries expected below.
    bool callHelp = true;
    EXPECT_FALSE(form->ApplicationEvents1Help(0, 0, callHelp));
    EXPECT_TRUE(callHelp);
    // The file goes before the assertion on the count, because a failing ASSERT leaves the test at
    // once and the file would stay for the next run.
    std::filesystem::remove(file);
    if (madeFolder)
        std::filesystem::remove(file.parent_path());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], expected);
    EXPECT_EQ(opened[1], expected);
    SetUrlOpener(previous);
}

// The window on a monitor lets hints go on to later events components;
// one that cancels the dispatch keeps them from the rest.
TEST_F(WindowEvents, HintsGoOnUntilADispatchIsCancelled)
{
    recordings.AddRecordings("Line1", 1);
    start();
    struct Handlers {
        vcl::TApplicationEvents* canceller;
        int hints = 0;
        void Cancel(rtl::TObject*) { canceller->CancelDispatch(); }
        void Count(rtl::TObject*) { ++hints; }
    };
    // The order of declaration matters: the canceller is made before the counter and so comes
    // before it in the dispatch. The other way round, the counter would have seen the hint before
    // it was cancelled.
    vcl::TApplicationEvents canceller(nullptr), counter(nullptr);
    Handlers handlers{&canceller};
    counter.OnHint = rtl::MakeClosure<&Handlers::Count>(&handlers);
    // The canceller has no handler yet, so this hint passes the window and reaches the counter.
    // The second one is stopped on the way and the count stays at 1.
    vcl::Application->SetHint(u"Search for recordings");
    EXPECT_EQ(handlers.hints, 1);
    canceller.OnHint = rtl::MakeClosure<&Handlers::Cancel>(&handlers);
    vcl::Application->SetHint(u"Stop Searching");
    EXPECT_EQ(handlers.hints, 1);
    // The hint belongs to the application object, which outlives this test, so it is cleared.
    vcl::Application->SetHint(u"");
}

TEST_F(WindowEvents, ResizeGivesTheGridAndTheLinesTheRest)
{
    recordings.AddRecordings("Line1", 1);
    start();
    // The window first grows and then shrinks below its first size, so a layout that only adds to
    // the previous one would be found out.
    for (const auto& [width, height] : {std::pair{1217, 722}, std::pair{1400, 900}, std::pair{1000, 700}}) {
        SCOPED_TRACE(width);
        form->SetClientWidth(width);
        form->SetClientHeight(height);
        form->FormResize(nullptr);
        // The expected sizes are worked out from the neighbours as they stand, so moving a panel
        // in the form does not break the test. The fixed numbers, such as 8 and 15 here and 104
        // for the line list, have to change together with the layout code.
        EXPECT_EQ(form->PnlGrid->Height(),
                  form->ClientHeight() - form->PnlGrid->Top() - form->StatusBar->Height() - 8);
        EXPECT_EQ(form->PnlGrid->Width(), form->ClientWidth() - form->Panel2->Width() - 15);
        EXPECT_EQ(form->Panel3->Top(), form->CategoryPanelGroup1->Top() + form->CategoryPanelFilter->Height());
        EXPECT_EQ(form->Panel3->Height(), form->PnlSearch->ClientHeight() - form->CategoryPanelGroup1->Top() -
                                              form->CategoryPanelFilter->Height() - 8);
        EXPECT_EQ(form->CLBLines->Height(), form->Panel3->Height() - 104);
    }

    // Folding the filter panel moves the lines up under it.
    form->CategoryPanelFilter->Expand();
    // Remembered while the panel is open, so that opening it again can be checked to bring the
    // lines back to exactly the same place.
    const int openTop = form->Panel3->Top();
    form->CategoryPanelFilter->Collapse();
    EXPECT_EQ(form->CategoryPanelFilter->Caption(), u"Click to expand filter panel");
    EXPECT_EQ(form->Panel3->Top(), form->CategoryPanelGroup1->Top() + form->CategoryPanelFilter->Height());
    EXPECT_LT(form->Panel3->Top(), openTop);
    form->CategoryPanelFilter->Expand();
    EXPECT_EQ(form->Panel3->Top(), openTop);
    EXPECT_EQ(form->CategoryPanelFilter->Caption(), u"Click to collapse filter panel");

    // Moving the splitter must store the new height of the notes in NotesHeight.
    form->EdtNotes->SetHeight(90);
    form->Splitter1Moved(nullptr);
    EXPECT_EQ(form->NotesHeight, 90);
}

// The language menu lists the localizer's languages; a switch rewrites the
// texts the program wrote itself.
TEST_F(WindowEvents, TheLanguageMenuSwitchesTheProgramsOwnTexts)
{
    recordings.AddRecordings("Line1", 1);
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.AddResStrings(Prjconst::FrenchResStrings());
    localizer.InitReg(u"Software\\Vornak, Inc.\\Ringsift");
    // Set before start(), so the window finds the localizer when it fills its language menu.
    Localizer = &localizer;
    start();
    ASSERT_EQ(form->Language1->Count(), localizer::TKLocalizerOnFly::LanguageCount());
    // The volume label shows its "no audio device" text only without a device, and that text is
    // the one followed through the switch.
    ASSERT_LT(form->AudioDeviceCount, 1);
    const UnicodeString english = form->LblVolume->Caption();

    form->Language1->Items(1)->Click();
    EXPECT_EQ(localizer.Language(), localizer::lgFrench);
    // The resource string is read in the language now in force, so this alone would also pass if
    // nothing had been translated. The comparison with the English caption rules that out.
    EXPECT_EQ(form->LblVolume->Caption(), rtl::LoadResString(Prjconst::_SVolumeDisabledNoAudioDev));
    EXPECT_NE(form->LblVolume->Caption(), english);
    form->Language1->Items(0)->Click();
    EXPECT_EQ(form->LblVolume->Caption(), english);
    // The window is destroyed here and not by the fixture, because the localizer is a local
    // variable and would be gone before the fixture's destructor runs.
    form.reset();
    Localizer = nullptr;
}

} // namespace
