// The main window's application events, keys, help, language switch and
// layout.
#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "shell/About.h"
#include "shell/CallColumns.h"
#include "shell/FileHelpers.h"
#include "shell/Preferences.h"
#include "shell/UrlOpener.h"

#include "catalogue/Prjconst.h"

#include "packs/localizer/LocalizerOnFly.h"

#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"

#include <algorithm>
#include <cmath>

using rtl::UnicodeString;
using namespace vcl;

namespace {

// The letters a hidden word is typed with, in the order they are tested.
constexpr char HiddenWordLetters[] = "ABDEFGHLOPTSUW";

// The left column's lines list: what its panel holds besides it (the count
// above it, the folder box below it), and the least height it keeps, three
// lines to tick.
constexpr int BesideLinesList = 104;
constexpr int LeastLinesListHeight = 3 * 20 + 4;

} // namespace

void TFrmMain::connectEvents()
{
    ApplicationEvents1->OnException = rtl::MakeClosure<&TFrmMain::ApplicationEvents1Exception>(this);
    ApplicationEvents1->OnIdle = rtl::MakeClosure<&TFrmMain::ApplicationEvents1Idle>(this);
    ApplicationEvents1->OnHint = rtl::MakeClosure<&TFrmMain::ApplicationEvents1Hint>(this);
    ApplicationEvents1->OnHelp = rtl::MakeClosure<&TFrmMain::ApplicationEvents1Help>(this);
    ActHelp->OnExecute = rtl::MakeClosure<&TFrmMain::ActHelpExecute>(this);
    ActAbout->OnExecute = rtl::MakeClosure<&TFrmMain::ActAboutExecute>(this);
    OnKeyDown = rtl::MakeClosure<&TFrmMain::FormKeyDown>(this);
    OnKeyUp = rtl::MakeClosure<&TFrmMain::FormKeyUp>(this);
    OnResize = rtl::MakeClosure<&TFrmMain::FormResize>(this);
    // The tool bar's rows change with the language and the width; the search
    // panel below it moves, and the grid with it.
    PnlSearch->OnResize = rtl::MakeClosure<&TFrmMain::FormResize>(this);
    Splitter1->OnMoved = rtl::MakeClosure<&TFrmMain::Splitter1Moved>(this);
    MainMenu1->OnChange = rtl::MakeClosure<&TFrmMain::MainMenu1Change>(this);
    CategoryPanelFilter->OnCollapse = rtl::MakeClosure<&TFrmMain::CategoryPanelFilterCollapse>(this);
    CategoryPanelFilter->OnExpand = rtl::MakeClosure<&TFrmMain::CategoryPanelFilterExpand>(this);
    fillLanguageMenu();
    FormResize(this);
}

// ---------------------------------------------------------------------------
// Application events

void TFrmMain::ApplicationEvents1Exception(rtl::TObject*, rtl::Exception* E)
{
    if (E->Message.Pos(u"index out of bounds") > 0)
        win32::OutputDebugStringW(E->Message.c_str());
    else
        Application->ShowException(E);
    BtnStart->SetEnabled(true);
    BtnStop->SetEnabled(false);
    ValidLines(RecordingFolder(), false);
}

// The refresh is offered while the searched period still runs: up to the
// end time on the last-date picker's day.
void TFrmMain::ApplicationEvents1Idle(rtl::TObject*, bool& Done)
{
    const double lastDay = std::floor(double(DtpLastDate->Date()));
    const double endTime = double(DtpEndTime->Time()) - std::floor(double(DtpEndTime->Time()));
    const bool open = double(rtl::Now()) <= lastDay + endTime && ListedRows > 0;
    ActRefreshSearch->SetEnabled(open);
    if (FrenchShown())
        BtnRefreshSearch->SetHint(open ? u"Chercher les nouveaux enregistrements depuis la dernière recherche"
                                       : u"La date et l'heure de fin de la recherche doivent être après "
                                         u"maintenant pour activer ce bouton.");
    else
        BtnRefreshSearch->SetHint(open ? u"Rescan for additioanl recordings since the last search"
                                       : u"Search End date and time must be later than now to enable this button.");
    Done = true;
}

// A window on no monitor has nowhere to show a hint, so no later events
// component is asked to.
void TFrmMain::ApplicationEvents1Hint(rtl::TObject*)
{
    if (!Monitor())
        ApplicationEvents1->CancelDispatch();
}

UnicodeString HelpFileOf(const UnicodeString& ProgramFile)
{
    return rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(ProgramFile)) + u"help" + rtl::PathDelim +
           u"index.html";
}

UnicodeString TFrmMain::HelpFilePath() const
{
    return HelpFileOf(Application->ExeName());
}

// The desktop reports a missing file only on its own error output, which
// the user never sees; so the window says it.
void TFrmMain::openHelp(const UnicodeString& place)
{
    const UnicodeString path = HelpFilePath();
    if (IsRegularFile(path) && OpenUrl(place.IsEmpty() ? path : FileUrl(path) + u"#" + place))
        return;
    const UnicodeString text = FrenchShown() ? u"Impossible d'ouvrir le fichier d'aide :\n" + path
                                             : u"Cannot open the help file:\n" + path;
    Application->MessageBox(text, Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
}

// F1 hands the form's help file; what follows its '#' is the place to open.
bool TFrmMain::ApplicationEvents1Help(uint16_t Command, intptr_t Data, bool&)
{
    UnicodeString place;
    if (Command == vcl::HELP_COMMAND && Data) {
        const UnicodeString file(reinterpret_cast<const char16_t*>(Data));
        if (const int hash = file.Pos(u"#"))
            place = file.SubString(hash + 1, file.Length() - hash);
    }
    openHelp(place);
    return false;
}

void TFrmMain::ActHelpExecute(rtl::TObject*)
{
    openHelp();
}

void TFrmMain::ActAboutExecute(rtl::TObject*)
{
    if (FrmAbout)
        FrmAbout->ShowModal();
}

// ---------------------------------------------------------------------------
// Keys

// Hidden words are typed with Ctrl and Alt held; any other key spoils them.
void TFrmMain::FormKeyDown(rtl::TObject*, uint16_t& Key, TShiftState Shift)
{
    if (!(Shift.Contains(ssCtrl) && Shift.Contains(ssAlt))) {
        HiddenWordBuffer = rtl::AnsiString();
        return;
    }
    const char* letter = nullptr;
    for (const char* c = HiddenWordLetters; *c && !letter; ++c)
        if (Key == uint16_t(*c))
            letter = c;
    if (!letter) {
        HiddenWordBuffer = rtl::AnsiString();
        return;
    }
    HiddenWordBuffer += *letter;

    if (HiddenWordBuffer == "FULLPATH") {
        MTblCall->FieldByName(u"FullPath")->SetVisible(true);
        HiddenWordBuffer = rtl::AnsiString();
    } else if (HiddenWordBuffer == "SHOWALL") {
        ShowEveryField(*MTblCall);
        HiddenWordBuffer = rtl::AnsiString();
    } else if (HiddenWordBuffer == "DEBUG") {
        DebugTrace = true;
        SetCaption(Caption() + u" DEBUGVIEW ENABLED");
        HiddenWordBuffer = rtl::AnsiString();
    }
}

void TFrmMain::FormKeyUp(rtl::TObject*, uint16_t& Key, TShiftState)
{
    if (Key != VK_ESCAPE) {
        AbortReachabilityCheck = false;
        return;
    }
    if (RunningSearchStop)
        *RunningSearchStop = true;
    else
        AbortReachabilityCheck = true;
}

// ---------------------------------------------------------------------------
// Language

void TFrmMain::fillLanguageMenu()
{
    if (!Localizer)
        return;
    for (int i = 0; i < localizer::TKLocalizerOnFly::LanguageCount(); ++i) {
        TMenuItem* item = new TMenuItem(this);
        // Its initial as its letter: the names differ in it.
        item->SetCaption(u"&" + localizer::TKLocalizerOnFly::LanguageName(i));
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
        item->SetTag(i);
        item->SetChecked(int(Localizer->Language()) == i);
        item->OnClick = rtl::MakeClosure<&TFrmMain::LanguageClick>(this);
        Language1->Add(item);
    }
    Language1->SetEnabled(true);
    Language1->SetVisible(true);
}

void TFrmMain::LanguageClick(rtl::TObject* Sender)
{
    auto* item = static_cast<TMenuItem*>(Sender);
    item->SetChecked(true);
    Localizer->SetLanguage(int(item->Tag()));
    MainMenu1Change(MainMenu1, item, true);
}

// Texts the program writes itself follow the new language.
void TFrmMain::MainMenu1Change(rtl::TObject*, TMenuItem*, bool)
{
    for (TControl* control : {static_cast<TControl*>(Panel2), static_cast<TControl*>(EdtFilter),
                              static_cast<TControl*>(CbxFilterMode), static_cast<TControl*>(LblFilterRecordCount),
                              static_cast<TControl*>(SedMinLength), static_cast<TControl*>(LblMinLength),
                              static_cast<TControl*>(LblSeconds)})
        control->Repaint();
    applyLanguageTexts();
    if (!StartupDone || !Localizer || !Localizer->Initialized())
        return;
    // The preferences' texts changed widths; the spin edit follows the blank
    // stretch of its box's caption, which is longer in French.
    if (FrmPreferences)
        FrmPreferences->LayOutTexts();
    if (AudioDeviceCount < 1) {
        LblVolume->SetCaption(rtl::LoadResString(Prjconst::_SVolumeDisabledNoAudioDev));
        LblPlayControl->SetCaption(rtl::LoadResString(Prjconst::_SPlayControlDisabled));
    }
    UpdateNumberColumnLabel();
}

// ---------------------------------------------------------------------------
// Layout

// The grid takes what the left column and the status bar leave.
void TFrmMain::FormResize(rtl::TObject*)
{
    PnlGrid->SetLeft(PnlSearch->Left() + PnlSearch->Width());
    PnlGrid->SetTop(PnlSearch->Top());
    PnlGrid->SetHeight(ClientHeight() - PnlGrid->Top() - StatusBar->Height() - 8);
    PnlGrid->SetWidth(ClientWidth() - Panel2->Width() - 15);
    ArrangeSearchPanels();
    updateMinimumSize();
}

void TFrmMain::updateMinimumSize()
{
    // The client area is laid out only once the window shows.
    if (!Visible())
        return;
    int playerRight = 0;
    for (int i = 0; i < PnlPlayer->ControlCount(); ++i)
        playerRight = std::max(playerRight, PnlPlayer->Controls(i)->Left() + PnlPlayer->Controls(i)->Width());
    const int above = ActionToolBar1->Height() + PnlPlayer->Height() +
                      (PnlBigDisplay->Visible() ? PnlBigDisplay->Height() : 0);
    const int column = CategoryPanelGroup1->Top() + CategoryPanelFilter->ExpandedHeight() + 8 + BesideLinesList +
                       LeastLinesListHeight;
    // The window goes no smaller than shows this whole, as far as the work
    // area holds it; in a smaller window the client area scrolls.
    HorzScrollBar()->SetRange(playerRight + 8);
    VertScrollBar()->SetRange(above + column + StatusBar->Height());
}

// Heights are measured in the left column, which runs from below the player
// panel down to the status bar.
void TFrmMain::ArrangeSearchPanels()
{
    CategoryPanelFilter->SetCaption(rtl::LoadResString(CategoryPanelFilter->Collapsed()
                                                           ? Prjconst::_SClickToExpandFilterPanel
                                                           : Prjconst::_SClickToCollapseFilterPanel));
    CategoryPanelGroup1->SetHeight(CategoryPanelFilter->Height());
    Panel3->SetTop(CategoryPanelGroup1->Top() + CategoryPanelFilter->Height());
    Panel3->SetHeight(PnlSearch->ClientHeight() - CategoryPanelGroup1->Top() - CategoryPanelFilter->Height() - 8);
    CLBLines->SetHeight(Panel3->Height() - BesideLinesList);
    // The folder box sits under the lines.
    const int below = CLBLines->Top() + CLBLines->Height();
    LblRecordingsFolder->SetTop(below + 6);
    EdtPath->SetTop(below + 24);
    BtnRecordingsFolder->SetTop(below + 52);
}

void TFrmMain::CategoryPanelFilterCollapse(rtl::TObject*)
{
    ArrangeSearchPanels();
}

void TFrmMain::CategoryPanelFilterExpand(rtl::TObject*)
{
    ArrangeSearchPanels();
}

void TFrmMain::Splitter1Moved(rtl::TObject*)
{
    if (NotesHeight > 5)
        NotesHeight = EdtNotes->Height();
}
