// The main window's layout facts (nothing under the status bar, the folder
// button in view, column titles and cells not cut), the time labels beside
// the pickers, the column layout kept between runs, and the About command.
#include "MainFormFixture.h"

#include "shell/About.h"
#include "shell/Preferences.h"

#include "catalogue/Prjconst.h"
#include "catalogue/PrjconstFrench.h"
#include "rtl/ResString.h"
#include "packs/grid/wwDBGrid.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "recgen/TreeBuilder.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace shelltest;
using rtl::UnicodeString;

namespace {

// The control's rectangle in the form's client coordinates.
struct Rect {
    int left, top, right, bottom;
};
Rect inForm(vcl::TControl* control, vcl::TControl* form)
{
    Rect r{0, 0, control->Width(), control->Height()};
    for (vcl::TControl* c = control; c && c != form; c = c->Parent()) {
        r.left += c->Left();
        r.right += c->Left();
        r.top += c->Top();
        r.bottom += c->Top();
    }
    return r;
}

// Each text-bearing control below the parent is as wide as its text needs,
// lies inside its parent, and covers no sibling; `gapped` may stand on its
// `host` (a spin edit in the blank stretch of a check box's caption).
void expectTextsWhole(vcl::TWinControl* parent, vcl::TControl* gapped, vcl::TControl* host)
{
    const int count = parent->ControlCount();
    for (int i = 0; i < count; ++i) {
        vcl::TControl* c = parent->Controls(i);
        if (!c->Visible())
            continue;
        SCOPED_TRACE(c->Name().ToUtf8());
        if (dynamic_cast<vcl::TLabel*>(c) || dynamic_cast<vcl::TCheckBox*>(c) || dynamic_cast<vcl::TGroupBox*>(c) ||
            dynamic_cast<vcl::TRadioGroup*>(c) || dynamic_cast<vcl::TButton*>(c)) {
            EXPECT_GE(c->Width(), c->PreferredWidth()) << c->Caption().ToUtf8();
        }
        EXPECT_GE(c->Left(), 0);
        EXPECT_GE(c->Top(), 0);
        EXPECT_LE(c->Left() + c->Width(), parent->ClientWidth());
        EXPECT_LE(c->Top() + c->Height(), parent->ClientHeight());
        for (int k = i + 1; k < count; ++k) {
            vcl::TControl* d = parent->Controls(k);
            if (!d->Visible() || (c == gapped && d == host) || (c == host && d == gapped))
                continue;
            const bool apart = c->Left() + c->Width() <= d->Left() || d->Left() + d->Width() <= c->Left() ||
                               c->Top() + c->Height() <= d->Top() || d->Top() + d->Height() <= c->Top();
            EXPECT_TRUE(apart) << "covers " << d->Name().ToUtf8();
        }
        if (auto* inner = dynamic_cast<vcl::TWinControl*>(c); inner && inner->ControlCount() > 0)
            expectTextsWhole(inner, gapped, host);
    }
}

// The spin edit stands in the blank stretch of the check box's caption:
// after the words before the blanks, before the words after them.
void expectInCaptionGap(vcl::TControl* spin, vcl::TControl* box)
{
    const UnicodeString caption = box->Caption();
    const int gap = caption.Pos(u"  ");
    ASSERT_GT(gap, 0) << caption.ToUtf8();
    int last = gap;
    while (caption[last + 1] == u' ')
        ++last;
    vcl::TCanvas canvas(box->Font());
    const int textLeft = box->Left() + box->PreferredWidth() - canvas.TextWidth(caption);
    EXPECT_GE(spin->Left(), textLeft + canvas.TextWidth(caption.SubString(1, gap - 1))) << caption.ToUtf8();
    EXPECT_LE(spin->Left() + spin->Width(), textLeft + canvas.TextWidth(caption.SubString(1, last)))
        << caption.ToUtf8();
}

// The program's French texts and the main window's, the program's
// localizer while this lives (the window goes first).
struct ProgramFrench {
    ProgramFrench()
    {
        localizer.AddResStrings(Prjconst::FrenchResStrings());
        localizer.AddFormTexts(u"TFrmMain", TFrmMain::FrenchTexts());
        Localizer = &localizer;
    }
    ~ProgramFrench() { Localizer = nullptr; }
    localizer::TKLocalizerOnFly localizer{nullptr};
};

class MainWindowLayout : public MainFormTest {
protected:
    // Calls with a number, caller ID and name, or long dialled digits, and
    // both directions, so every optional column holds data.
    void addCalls()
    {
        recgen::TreeBuilder tree(recordings.root(), false);
        for (int i = 0; i < 6; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "1%d0000.au", i);
            recgen::RecordingPlan plan = recgen::recording("Reception Desk", "20261216", name);
            plan.number = "2125550164";
            if (i % 2 == 0) {
                plan.ext.push_back(recgen::ExtEntry::cidName("MAXIMILIANA WOLFGANGSDOTTIR"));
                plan.ext.push_back(recgen::ExtEntry::incomingCid("2125550164"));
            } else {
                plan.direction = "out";
                plan.ext.push_back(recgen::ExtEntry::outgoingDtmf("9614755501255555"));
            }
            plan.ext.push_back(recgen::ExtEntry::end());
            tree.addRecording(plan);
        }
    }

    void search()
    {
        searchDay(2026, 12, 16);
        form->ActSearch->Execute();
        pump();
        ASSERT_GT(form->ListedRows, 0);
    }

    // Every shown column shows its title and its widest cell in full.
    void expectColumnsFit(bool cells)
    {
        grid::TwwDBGrid* grid = form->GrdCalls;
        int columns = 0;
        for (int c = grid->IndicatorOffset(); grid->ColumnField(c); ++c, ++columns) {
            SCOPED_TRACE(grid->ColumnField(c)->DisplayLabel().ToUtf8());
            EXPECT_GE(grid->ColWidths(c), grid->TitleWidth(c));
            if (cells)
                EXPECT_GE(grid->ColWidths(c), grid->ContentWidth(c));
        }
        EXPECT_GE(columns, 8);
    }
};

TEST_F(MainWindowLayout, NothingStandsUnderTheStatusBar)
{
    recordings.AddRecordings("Line1", 1);
    start();
    for (const auto& [width, height] : {std::pair{1217, 722}, std::pair{1000, 600}, std::pair{1400, 900}}) {
        SCOPED_TRACE(height);
        form->SetClientWidth(width);
        form->SetClientHeight(height);
        pump();
        const int statusTop = form->StatusBar->Top();
        EXPECT_EQ(statusTop + form->StatusBar->Height(), form->ClientHeight());
        for (int i = 0; i < form->ControlCount(); ++i) {
            vcl::TControl* child = form->Controls(i);
            if (child != form->StatusBar && child->Visible())
                EXPECT_LE(child->Top() + child->Height(), statusTop) << child->Name().ToUtf8();
        }
    }
}

// The folder button shows with more than one stored folder, all of it
// inside the left column.
TEST_F(MainWindowLayout, TheFolderButtonIsInViewWhateverTheFolderCount)
{
    recordings.AddRecordings("Line1", 1);
    start();
    for (int count : {1, 2, 8}) {
        SCOPED_TRACE(count);
        rtl::TStrings* stored = form->Preferences->FolderList();
        stored->Clear();
        for (int i = 0; i < count; ++i)
            stored->Add(u"/folder" + rtl::IntToStr(i));
        form->RecordingFolders->Clear();
        form->Preferences->ApplySettings(*form);
        form->FormResize(nullptr);
        EXPECT_EQ(form->BtnRecordingsFolder->Visible(), count > 1);
        const Rect button = inForm(form->BtnRecordingsFolder, form.get());
        const Rect column = inForm(form->Panel3, form.get());
        EXPECT_GE(button.top, inForm(form->EdtPath, form.get()).bottom);
        EXPECT_LE(button.bottom, column.bottom);
        EXPECT_LE(column.bottom, form->StatusBar->Top());
    }
}

TEST_F(MainWindowLayout, ColumnsShowTitlesAndCellsInBothClocksAndLanguages)
{
    addCalls();
    ProgramFrench french;
    localizer::TKLocalizerOnFly& localizer = french.localizer;
    start();
    localizer.RegisterForm(form.get());
    search();
    for (const char* name : {"Direction", "DTMF", "CallerID", "CIDName"})
        ASSERT_TRUE(form->MTblCall->FieldByName(UnicodeString(name))->Visible()) << name;
    {
        SCOPED_TRACE("as the search left them");
        expectColumnsFit(false);
    }
    form->ActToggleTimeFormat->Execute();
    pump();
    {
        SCOPED_TRACE("12-hour clock, before Auto-size");
        grid::TwwDBGrid* grid = form->GrdCalls;
        const int timeStamp = grid->IndicatorOffset() + form->MTblCall->FieldByName(u"TimeStamp")->Index();
        ASSERT_EQ(grid->ColumnField(timeStamp)->FieldName(), u"TimeStamp");
        EXPECT_GE(grid->ColWidths(timeStamp), grid->ContentWidth(timeStamp));
    }
    form->ActToggleTimeFormat->Execute();

    for (localizer::TLanguage language : {localizer::lgEnglish, localizer::lgFrench}) {
        form->Language1->Items(int(language))->Click();
        for (int clock = 0; clock < 2; ++clock) {
            SCOPED_TRACE(testing::Message() << "language " << int(language) << ", " << form->TimeFormat.ToUtf8());
            form->ActListAutoSizeColumns->Execute();
            pump();
            expectColumnsFit(true);
            form->ActToggleTimeFormat->Execute();
            pump();
        }
    }
    form.reset();
}

// The preferences show every text whole, in English and in French, at the
// platform's default font; the refresh minutes keep their places (170 and
// 217) where the caption's gap holds them there.
TEST_F(MainWindowLayout, ThePreferencesShowEveryTextWholeInBothLanguages)
{
    ProgramFrench french;
    localizer::TKLocalizerOnFly& localizer = french.localizer;
    localizer.AddFormTexts(u"TFrmPreferences", TFrmPreferences::FrenchTexts());
    recordings.AddRecordings("Line1", 1);
    start();
    localizer.RegisterForm(form.get());
    localizer.RegisterForm(FrmPreferences);
    for (localizer::TLanguage language : {localizer::lgFrench, localizer::lgEnglish}) {
        SCOPED_TRACE(int(language));
        form->Language1->Items(int(language))->Click();
        FrmPreferences->Show();
        pump();
        expectTextsWhole(FrmPreferences, FrmPreferences->SedAutoRefresh, FrmPreferences->CbxAutoRefresh);
        expectInCaptionGap(FrmPreferences->SedAutoRefresh, FrmPreferences->CbxAutoRefresh);
        FrmPreferences->Hide();
    }
    form.reset();
}

// Unsaved, the window opens at the size its controls were laid out for,
// as far as the screen holds it, and there the player and the lines' panel
// show every text whole in both languages, ten lines counted.
TEST_F(MainWindowLayout, TheFirstRunShowsEveryTextWhole)
{
    ProgramFrench french;
    localizer::TKLocalizerOnFly& localizer = french.localizer;
    vcl::Screen->SetMonitors({vcl::TRect(0, 0, 1280, 800)});
    for (int line = 1; line <= 10; ++line)
        recordings.AddRecordings("Line" + std::to_string(line), 1);
    start();
    localizer.RegisterForm(form.get());
    search();
    EXPECT_GE(form->ClientWidth(), 1217);
    EXPECT_GE(form->ClientHeight(), 722);
    // The display's fonts may be wider than this platform's: a label holds
    // its text whatever its font.
    form->LblVolume->Font()->SetSize(form->LblVolume->Font()->Size() + 1);
    for (localizer::TLanguage language : {localizer::lgFrench, localizer::lgEnglish}) {
        SCOPED_TRACE(int(language));
        form->Language1->Items(int(language))->Click();
        pump();
        ASSERT_EQ(form->LblLinesFound->Caption().SubString(1, 3), u"10 ");
        expectTextsWhole(form->PnlPlayer, nullptr, nullptr);
        expectTextsWhole(form->Panel3, nullptr, nullptr);
        // Without an audio device the volume's label says so.
        const UnicodeString volume = form->LblVolume->Caption();
        form->LblVolume->SetCaption(rtl::LoadResString(Prjconst::_SVolumeDisabledNoAudioDev));
        expectTextsWhole(form->PnlPlayer, nullptr, nullptr);
        form->LblVolume->SetCaption(volume);
    }
    form.reset();
    vcl::Screen->SetMonitors({});
}

// The window goes no smaller than the size at which every control stays
// usable: the player's controls side by side, the filter open above a few
// lines to tick and the folder box, the calls beside them; in both
// languages, whose tool bars take more or fewer rows. Where the screen's
// work area (the screen less its panels) cannot hold that size, the
// window's least size is the work area, and its client area keeps that
// size and scrolls over it: every control lies in it.
TEST_F(MainWindowLayout, AtItsLeastSizeEveryControlStaysUsable)
{
    struct Screen {
        vcl::TRect bounds, workarea;
    };
    ProgramFrench french;
    for (int line = 1; line <= 6; ++line)
        recordings.AddRecordings("Line" + std::to_string(line), 1);
    for (const auto& [bounds, workarea] : {Screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                                           Screen{{0, 0, 1024, 600}, {0, 0, 1024, 568}},
                                           Screen{{0, 0, 800, 600}, {0, 32, 800, 600}}}) {
        SCOPED_TRACE(bounds.Width());
        const bool small = bounds.Width() < 1200;
        vcl::Screen->SetMonitors({bounds}, {workarea});
        StartupDone = false;
        CloseStarted = false;
        start();
        // A first run's window lies in the work area, as large as it holds
        // with the window's frame.
        constexpr int frame = 5;
        EXPECT_GE(form->Left(), workarea.Left);
        EXPECT_GE(form->Top(), workarea.Top);
        EXPECT_LE(form->Left() + form->Width(), workarea.Right);
        EXPECT_LE(form->Top() + form->Height(), workarea.Bottom);
        if (small) {
            EXPECT_NEAR(form->Height(), workarea.Height(), frame);
        }
        french.localizer.RegisterForm(form.get());
        search();
        form->CategoryPanelFilter->Expand();
        for (localizer::TLanguage language : {localizer::lgFrench, localizer::lgEnglish}) {
            SCOPED_TRACE(int(language));
            form->Language1->Items(int(language))->Click();
            form->SetClientWidth(640);
            form->SetClientHeight(400);
            pump();
            EXPECT_LE(form->Width(), workarea.Width());
            EXPECT_LE(form->Height(), workarea.Height());
            EXPECT_EQ(form->HorzScrollBar()->IsScrollBarVisible(), small);
            EXPECT_EQ(form->VertScrollBar()->IsScrollBarVisible(), small);
            EXPECT_GT(form->ClientWidth(), 640);
            EXPECT_GT(form->ClientHeight(), 400);
            expectTextsWhole(form->PnlPlayer, nullptr, nullptr);
            EXPECT_GE(form->CLBLines->Height(), 3 * vcl::TCanvas(form->CLBLines->Font()).TextHeight(u"Line1"));
            const Rect column = inForm(form->Panel3, form.get());
            EXPECT_LE(inForm(form->EdtPath, form.get()).bottom, column.bottom);
            EXPECT_LE(column.bottom, form->StatusBar->Top());
            EXPECT_GE(form->GrdCalls->Height(), 100);
            EXPECT_EQ(form->StatusBar->Top() + form->StatusBar->Height(), form->ClientHeight());
            // The right-hand controls and the status bar lie in the client
            // area, so the scroll bars reach them.
            for (vcl::TControl* control : std::initializer_list<vcl::TControl*>{
                     form->TkbVolume, form->TkbAmplifier, form->VrLevelBar, form->wwDBNavigator3, form->StatusBar}) {
                SCOPED_TRACE(control->Name().ToUtf8());
                const Rect r = inForm(control, form.get());
                EXPECT_GE(r.left, 0);
                EXPECT_LE(r.right, form->ClientWidth());
                EXPECT_LE(r.bottom, form->ClientHeight());
            }
        }
        form.reset();
    }
    vcl::Screen->SetMonitors({});
}

// Each label shows its picker's time in the clock format the pickers do
// not use, from the start and after every 12/24 toggle.
TEST_F(MainWindowLayout, TimeLabelsShowTheOtherClockFormat)
{
    recordings.AddRecordings("Line1", 1);
    start();
    ASSERT_EQ(form->TimeFormat, u"hh:nn:ss");
    EXPECT_EQ(form->LblStartTime->Caption(), rtl::FormatDateTime(u"(hh:nn:ss ampm)", form->DtpStartTime->Time()));
    EXPECT_EQ(form->LblEndTime->Caption(), rtl::FormatDateTime(u"(hh:nn:ss ampm)", form->DtpEndTime->Time()));
    form->DtpStartTime->SetTime(rtl::EncodeTime(13, 30, 0, 0));
    form->DtpEndTime->SetTime(rtl::EncodeTime(23, 59, 59, 0));
    auto expectOther = [&] {
        const bool twentyFour = rtl::SameText(form->TimeFormat, u"hh:nn:ss");
        const UnicodeString format = twentyFour ? u"(hh:nn:ss ampm)" : u"(hh:nn:ss)";
        EXPECT_EQ(form->LblStartTime->Caption(), rtl::FormatDateTime(format, form->DtpStartTime->Time()));
        EXPECT_EQ(form->LblEndTime->Caption(), rtl::FormatDateTime(format, form->DtpEndTime->Time()));
    };
    expectOther();
    EXPECT_EQ(form->LblStartTime->Caption().SubString(1, 9), u"(01:30:00");
    form->ActToggleTimeFormat->Execute();
    expectOther();
    EXPECT_EQ(form->LblStartTime->Caption(), u"(13:30:00)");
    form->ActToggleTimeFormat->Execute();
    expectOther();
}

// Widths, order and visibility the user gave the columns come back in the
// next run.
TEST_F(MainWindowLayout, TheColumnLayoutIsKeptForTheNextRun)
{
    recordings.AddRecordings("Line1", 2);
    start();
    search();
    form->MTblCall->FieldByName(u"Line")->SetDisplayWidth(27);
    form->MTblCall->FieldByName(u"Length")->SetDisplayWidth(13);
    form->Close();
    pump();
    form.reset();

    StartupDone = false;
    CloseStarted = false;
    start();
    EXPECT_EQ(form->MTblCall->FieldByName(u"Line")->DisplayWidth(), 27);
    EXPECT_EQ(form->MTblCall->FieldByName(u"Length")->DisplayWidth(), 13);
}

TEST_F(MainWindowLayout, AboutShowsTheAboutWindowModally)
{
    recordings.AddRecordings("Line1", 1);
    FrmAbout = new TFrmAbout(nullptr);
    start();
    vcl::TCustomForm* shownForm = nullptr;
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerModal([&](vcl::TCustomForm* f) {
            shownForm = f;
            return vcl::mrOk;
        });
        form->ActAbout->Execute();
    }
    EXPECT_EQ(shownForm, FrmAbout);
    EXPECT_FALSE(FrmAbout->TxtAppVersion->Caption().IsEmpty());
    delete FrmAbout;
    FrmAbout = nullptr;
}

} // namespace
