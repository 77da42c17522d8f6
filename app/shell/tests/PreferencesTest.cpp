// The preferences and recording-paths windows, with scripted dialogs.

#include "shell/MainForm.h"
#include "shell/Preferences.h"
#include "shell/RecordingPaths.h"
#include "shell/UrlOpener.h"

#include "FakeAudio.h"
#include "MainFormFixture.h"

#include "packs/editors/DBMemo.h"
#include "rtl/Registry.h"
#include "rtl/Variant.h"
#include "testsupport/FakePrograms.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace shelltest {
namespace {

using rtl::UnicodeString;
using vcl::test::ScriptedModal;

// Starts the main window over a folder holding one recording line, then swaps its audio output for
// a fake whose received values the tests read back.
class Preferences : public MainFormTest {
protected:
    Preferences()
    {
        // The recordings are laid down before start(), so the main window finds them as it comes
        // up. FrmPreferences is read after start() for the same reason of order.
        recordings.AddRecordings("Line1", 1);
        start();
        auto output = std::make_unique<FakeAudio>();
        // The plain pointer is taken before the move, which leaves output null. From then on the
        // form owns the fake, and audio stays good only while the form keeps it.
        audio = output.get();
        form->AudioOutput = std::move(output);
        p = FrmPreferences;
    }

    // What the edit does with a value the user typed.
    bool validate(const UnicodeString& typed, UnicodeString& errorText)
    {
        // The handler takes its value as a Variant and reports through references. The flag starts
        // false, so a true result here means the handler left it alone and took the folder.
        rtl::Variant value = typed;
        bool error = false;
        p->MruRecordingDirectoryPropertiesValidate(p->MruRecordingDirectory, value, errorText, error);
        return !error;
    }

    FakeAudio* audio = nullptr;
    TFrmPreferences* p = nullptr;
};

// The same handler is called in both states of the window: with a cancel pending it must accept
// the text and put the earlier folder back, otherwise it must refuse a folder that is missing or
// has no lines.
TEST_F(Preferences, ATypedFolderIsCheckedUnlessTheWindowIsBeingCancelled)
{
    const fs::path empty = home.root() / "empty";
    fs::create_directories(empty);
    // Read before anything is typed, as this is the folder the cancelled check has to bring back.
    const UnicodeString shown = p->RecordingFolder();
    p->Show();
    p->SetRecordingFolder(u"/typed");
    p->SetModalResult(vcl::mrCancel);
    UnicodeString errorText;
    EXPECT_TRUE(validate(u"/typed", errorText));
    EXPECT_EQ(p->RecordingFolder(), shown);
    // Without this the checks below would still count as part of a cancel and would accept both
    // bad folders.
    p->SetModalResult(vcl::mrNone);

    struct Case {
        fs::path folder;
        const char16_t* error;
    };
    // The two refusals have different texts: the first path was not created, the second exists but
    // holds no lines.
    const Case cases[] = {
        {home.root() / "missing", u"Path is inaccessible or does not exist!\rClick OK, then press Escape to cancel changes."},
        {empty, u"No valid recording lines were found.\rClick OK, then press Escape to cancel changes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        // The folder is put into the list first, so that finding -1 afterwards shows the refusal
        // took it out rather than that it had not been there.
        p->FolderList()->Insert(0, u(c.folder));
        // Cleared so that the text left by the previous case cannot pass for this one's.
        errorText = UnicodeString();
        EXPECT_FALSE(validate(u(c.folder), errorText));
        EXPECT_EQ(errorText, c.error);
        EXPECT_EQ(p->FolderList()->IndexOf(u(c.folder)), -1);
    }
    EXPECT_TRUE(validate(u(recordings.root()), errorText));
    p->Hide();
}

// Enter in the folder box presses OK, which must not take a folder the box
// would refuse: the close with OK checks it, says why once, and the window
// stays open with the folder left for correction, as after a click on OK.
// Each OK pressed again checks once more and says it again.
TEST_F(Preferences, AMissingFolderIsToldWhicheverWayOkIsPressed)
{
    const UnicodeString missing = u(home.root() / "missing");
    // Both ways run the same steps below, so Enter and the button are held to the same result.
    const struct {
        const char* way;
        std::function<void()> press;
    } ways[] = {
        {"Enter", [&] { vcl::test::PressKey(p->MruRecordingDirectory, vcl::VK_RETURN); }},
        {"a click on OK", [&] { vcl::test::ClickOn(p->BtnOk); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        p->SetModalResult(vcl::mrNone);
        // The box is emptied so that the typed text is the whole path and not an addition to what
        // stood there.
        p->MruRecordingDirectory->SetTextValue(UnicodeString());
        p->Show();
        p->MruRecordingDirectory->SetFocus();
        vcl::test::ProcessPending();
        vcl::test::TypeText(p->MruRecordingDirectory, missing);
        {
            ScriptedModal modal;
            for (size_t press = 1; press <= 2; ++press) {
                SCOPED_TRACE(press);
                // One answer is queued for each press, since each press is expected to bring one
                // message.
                modal.AnswerMessage(vcl::mrOk, u"Path is inaccessible or does not exist!");
                // The window is opened with Show, so there is no modal loop to clear the result
                // after a refused close. The test clears it, and calls CloseQuery itself for the
                // same reason.
                p->SetModalResult(vcl::mrNone);
                way.press();
                vcl::test::ProcessPending();
                EXPECT_EQ(p->ModalResult(), vcl::mrOk);
                EXPECT_FALSE(p->CloseQuery());
                vcl::test::ProcessPending();
                // The count runs over both presses: 1 after the first and 2 after the second. If
                // the box and the close each gave the message, the first press would already make
                // it 2.
                EXPECT_EQ(modal.Messages().size(), press);
            }
        }
        EXPECT_EQ(p->RecordingFolder(), missing);
        p->Hide();
    }

    // A folder with lines is taken by Enter and the window closes.
    p->SetModalResult(vcl::mrNone);
    // The loop leaves the missing path in the box, so it is cleared before the good one is typed.
    p->MruRecordingDirectory->SetTextValue(UnicodeString());
    p->Show();
    p->MruRecordingDirectory->SetFocus();
    vcl::test::TypeText(p->MruRecordingDirectory, u(recordings.root()));
    vcl::test::PressKey(p->MruRecordingDirectory, vcl::VK_RETURN);
    EXPECT_EQ(p->ModalResult(), vcl::mrOk);
    EXPECT_TRUE(p->CloseQuery());
    EXPECT_EQ(p->RecordingFolder(), u(recordings.root()));
    p->Hide();
}

// Each opening is centred on the main window, wherever that stands now
// (to within the window frame, which places count and sizes do not).
TEST_F(Preferences, OpensCentredOnTheMainWindowEachTime)
{
    constexpr int frame = 5;
    // A screen that holds both windows: one that did not would take the
    // dialog in.
    vcl::Screen->SetMonitors({vcl::TRect{0, 0, 1920, 1080}});
    form->Show();
    // Two places, so that a position kept from the first opening would fail at the second. The
    // centres are 40 + 608 = 648 by 30 + 380 = 410, then 808 by 500.
    for (const auto& [left, top] : {std::pair{40, 30}, std::pair{200, 120}}) {
        SCOPED_TRACE(left);
        form->SetBounds(left, top, 1217, 760);
        p->Show();
        vcl::test::ProcessPending();
        EXPECT_NEAR(p->Left() + p->Width() / 2, left + 1217 / 2, frame);
        EXPECT_NEAR(p->Top() + p->Height() / 2, top + 760 / 2, frame);
        p->Hide();
    }
    // The screen object is shared by the whole process, so the monitors set here are taken away
    // again.
    vcl::Screen->SetMonitors({});
}

// On a screen lower than the dialog, it lies in the work area and scrolls
// to its lowest controls.
TEST_F(Preferences, OnASmallScreenItFitsTheWorkAreaAndScrollsToOk)
{
    // The first list is the whole screen and the second its work area, which ends 32 pixels
    // higher. The height is checked against 568, not 600.
    vcl::Screen->SetMonitors({vcl::TRect{0, 0, 800, 600}}, {vcl::TRect{0, 0, 800, 568}});
    form->Show();
    p->Show();
    vcl::test::ProcessPending();
    EXPECT_GE(p->Top(), 0);
    EXPECT_LE(p->Top() + p->Height(), 568);
    EXPECT_LE(p->Left() + p->Width(), 800);
    EXPECT_TRUE(p->VertScrollBar()->IsScrollBarVisible());
    EXPECT_FALSE(p->HorzScrollBar()->IsScrollBarVisible()) << "the screen is wide enough";
    // Only the focus moves here. Nothing sets the scroll position, so the window has to bring the
    // button into view itself.
    p->BtnOk->SetFocus();
    vcl::test::ProcessPending();
    EXPECT_GT(p->VertScrollBar()->Position(), 0) << "Ok is scrolled into view";
    p->Hide();
    vcl::Screen->SetMonitors({});
}

// SelectRecordingFolder opens the window and then the folder browser. Cancelling the browser must
// still end the window with OK, so that a setting changed meanwhile is stored.
TEST_F(Preferences, FirstRunModeClosesWithOkWhenTheBrowserIsCancelled)
{
    ScriptedModal modal;
    // The callback stands in for the user while the window is open. It ticks a box, then pumps
    // messages until the code under test sets a result, and returns mrNone because it has no
    // answer of its own to give.
    modal.AnswerModal([&](vcl::TCustomForm* shown) {
        p->CbxShowNotes->SetChecked(true);
        EXPECT_TRUE(WaitFor([&] { return shown->ModalResult() != vcl::mrNone; }, pump));
        return vcl::mrNone;
    });
    // False is what a common dialog's Execute gives on cancel.
    modal.AnswerDialog([](vcl::TCommonDialog*) { return false; });
    p->SelectRecordingFolder(*form);

    EXPECT_FALSE(p->FirstRunMode);
    EXPECT_EQ(p->ModalResult(), vcl::mrOk);
    EXPECT_TRUE(p->CbxShowNotes->Checked());
    // The stored value is read back, not just the check box. OpenKey is told not to create the
    // key, so the test stops here if nothing was written.
    rtl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", false));
    EXPECT_TRUE(registry.ReadBool(u"ShowNotes"));
}

// Here the changed controls must go back to what is stored, in contrast to the first-run case,
// where the same tick is kept.
TEST_F(Preferences, ACancelledDialogPutsTheStoredStateBack)
{
    ScriptedModal modal;
    modal.AnswerModal([&](vcl::TCustomForm*) {
        p->CbxShowNotes->SetChecked(true);
        p->EdtAreaCode->SetTextValue(u"514");
        return vcl::mrCancel;
    });
    form->ActEditPreferences->Execute();
    EXPECT_FALSE(p->CbxShowNotes->Checked());
    EXPECT_EQ(p->EdtAreaCode->Text(), u"");
}

TEST_F(Preferences, TheFolderListKeepsTheEightLatest)
{
    // Nine different folders are one more than the list holds. The newest goes to the front, so
    // folder9 is at index 0 and folder1 has dropped out.
    for (int i = 1; i <= 9; ++i)
        p->SetRecordingFolder(u"/folder" + rtl::IntToStr(i));
    ASSERT_EQ(p->FolderList()->Count(), 8);
    EXPECT_EQ(p->FolderList()->Strings(0), u"/folder9");
    EXPECT_EQ(p->FolderList()->IndexOf(u"/folder1"), -1);
}

TEST_F(Preferences, NumberControlsFollowTheFormatBox)
{
    // The labels are listed with their edits, as they are to be greyed together.
    vcl::TControl* const controls[] = {p->EdtAreaCode,       p->CbxPrependAreaCode, p->EdtLocalOutside,
                                       p->EdtLongOutside,    p->LblAreaCode,        p->LblNumbersCaption,
                                       p->LblLocalOutside,   p->LblLongOutside};
    for (const bool on : {false, true}) {
        // Ticking the box is the only step, so the controls have to follow its change without a
        // call to apply the settings.
        p->CbxFormatPhoneNumbers->SetChecked(on);
        for (vcl::TControl* control : controls)
            EXPECT_EQ(control->Enabled(), on) << control->Name().ToUtf8();
    }
}

TEST_F(Preferences, ApplyingRaisesALowNotesMemoAndDefaultsTheNotch)
{
    p->CbxShowNotes->SetChecked(true);
    // A height of 30 is raised to 40, while 55 is above that and stays as it is.
    for (const auto& [height, after] : {std::pair{30, 40}, std::pair{55, 55}}) {
        form->EdtNotes->SetHeight(height);
        p->ApplySettings(*form);
        EXPECT_EQ(form->EdtNotes->Height(), after);
        EXPECT_TRUE(form->EdtNotes->Visible());
    }
    p->EdtFreqLow->SetTextValue(u"1700");
    p->EdtFreqHigh->SetTextValue(u"2700");
    p->ApplySettings(*form);
    EXPECT_EQ(audio->low, 1700);
    EXPECT_EQ(audio->high, 2700);
    // One empty box is enough to drop the pair: the high box still says 2700, yet the output gets
    // 1900 and 2500.
    p->EdtFreqLow->SetTextValue(u"");
    p->ApplySettings(*form);
    EXPECT_EQ(audio->low, 1900);
    EXPECT_EQ(audio->high, 2500);
}

TEST_F(Preferences, TheShowAllAudioSwitchOnlyWidensTheCount)
{
    // The switch must be on the command line before ApplySettings runs, where the devices are
    // counted.
    vcl::SetCommandLine({u"ringsift", u"-showallaudio"});
    p->CbxShowAllAudioDevices->SetChecked(false);
    p->ApplySettings(*form);
    EXPECT_TRUE(audio->countedWithAll);
    EXPECT_EQ(form->AudioDeviceCount, audio->devices + 1);
    // The switch affects the count alone. The form's own setting and the check box still show the
    // user's choice, which is off.
    EXPECT_FALSE(form->ShowAllAudio);
    EXPECT_FALSE(p->CbxShowAllAudioDevices->Checked());
}

TEST_F(Preferences, TheEditorMustBeAProgramTheUserCanRun)
{
    const fs::path text = home.root() / "notes.txt";
    const fs::path program = home.root() / "editor";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the permissions change. The text file gets no execute permission, and that
    // is the difference under test.
    std::ofstream(text) << "x";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    auto choose = [](const fs::path& file) {
        // The path is copied into the inner lambda, because that lambda runs after choose has
        // returned.
        return [file](vcl::TCommonDialog* dialog) {
            static_cast<vcl::TOpenDialog*>(dialog)->FileName = u(file);
            return true;
        };
    };
    // A known earlier value, so that a refused choice can be seen to leave the edit untouched.
    p->EdtAudioEditor->SetTextValue(u"/usr/bin/before");
    {
        ScriptedModal modal;
        // The dialog hands over the text file, and the message that follows is expected to name
        // that file.
        modal.AnswerDialog(choose(text)).AnswerMessage(vcl::mrOk, u(text).c_str());
        vcl::test::ClickOn(p->BtnSelectFile);
        EXPECT_EQ(p->EdtAudioEditor->Text(), u"/usr/bin/before");
    }
    // A new script with an answer for the file dialog only, as a program that can be run should
    // bring no message.
    ScriptedModal modal;
    modal.AnswerDialog(choose(program));
    vcl::test::ClickOn(p->BtnSelectFile);
    EXPECT_EQ(p->EdtAudioEditor->Text(), u(program));
}

TEST_F(Preferences, TheRecordingPathsWindowListsTheFolders)
{
    // The button's handler works on this global window, so it has to exist before the click.
    FrmRecordingPaths = new TFrmRecordingPaths(nullptr);
    p->FolderList()->Clear();
    p->FolderList()->Add(u"/a");
    p->FolderList()->Add(u"/b");
    ScriptedModal modal;
    modal.AnswerModal([](vcl::TCustomForm*) { return vcl::mrOk; });
    p->SpeedButton1Click(nullptr);
    vcl::TStringGrid* grid = FrmRecordingPaths->SGrdRecordingPaths;
    // A heading row and one row for each of the two folders. Cells takes the column first, then
    // the row, and the folders are numbered from 1.
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(1, 0), u"Path");
    EXPECT_EQ(grid->Cells(0, 1), u"1");
    EXPECT_EQ(grid->Cells(1, 1), u"/a");
    EXPECT_EQ(grid->Cells(0, 2), u"2");
    EXPECT_EQ(grid->Cells(1, 2), u"/b");
    delete FrmRecordingPaths;
    // Cleared after the delete so that the global does not point at a destroyed window.
    FrmRecordingPaths = nullptr;
}

// F1 in a window opens the help at the window's place; the main window's
// help file names none.
TEST_F(Preferences, F1OpensTheHelpAtTheWindowsPlace)
{
    std::vector<UnicodeString> opened;
    // Links are collected instead of opened, and true tells the caller that the opening worked.
    const TUrlOpener previous = SetUrlOpener([&](const UnicodeString& url) {
        opened.push_back(url);
        return true;
    });
    const UnicodeString path = form->HelpFilePath();
    const std::filesystem::path file = path.ToUtf8();
    // True only if the folder was made just now, so the clean-up below removes it only in that
    // case.
    const bool madeFolder = std::filesystem::create_directory(file.parent_path());
    std::ofstream(file) << "<html></html>";

    vcl::test::KeyDown(p->EdtFreqLow, vcl::VK_F1);
    vcl::test::KeyDown(form->GrdCalls, vcl::VK_F1);
    // Three keys but two openings are expected: F1 with Shift held must open nothing.
    vcl::test::KeyDown(form->GrdCalls, vcl::VK_F1, vcl::TShiftState() << vcl::ssShift);

    std::filesystem::remove(file);
    if (madeFolder)
        std::filesystem::remove(file.parent_path());
    // Put back before the ASSERT, which leaves the test when it fails. The opener refers to the
    // local list and must not outlive it.
    SetUrlOpener(previous);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], FileUrl(path) + u"#Preferences");
    EXPECT_EQ(opened[1], path);
}

// The page beside the built program is there and holds every place a
// window's F1 opens.
TEST_F(Preferences, TheHelpPageBesideTheProgramHoldsEveryPlaceF1Opens)
{
    const std::string page = HelpFileOf(UnicodeString(RINGSIFT_PROGRAM)).ToUtf8();
    std::ifstream in(page);
    ASSERT_TRUE(in) << page;
    const std::string html{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    std::vector<std::string> places;
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
        const UnicodeString file = vcl::Screen->Forms(i)->HelpFile();
        // SubString counts from 1, and the text up to and including the # is 16 characters long. A
        // window may also name no help file, or the page without a place.
        EXPECT_TRUE(file.IsEmpty() || file.SubString(1, 16) == u"help/index.html#" || file == u"help/index.html")
            << file.ToUtf8();
        // Pos gives 0 when there is no #. For "help/index.html#Preferences" it gives 16, and the
        // 27 - 16 = 11 characters from position 17 are the place.
        if (const int hash = file.Pos(u"#"))
            places.push_back(file.SubString(hash + 1, file.Length() - hash).ToUtf8());
    }
    // Makes sure at least one known place was collected, since the loop below would pass on an
    // empty list.
    EXPECT_NE(std::find(places.begin(), places.end(), "Preferences"), places.end());
    // The closing quote is part of the search, so a longer id that merely begins with the place
    // does not count.
    for (const std::string& place : places)
        EXPECT_NE(html.find("id=\"" + place + "\""), std::string::npos) << place;
}

// Links carry the path's bytes, with those a link cannot hold encoded.
TEST(FileUrl, EncodesWhatALinkCannotHold)
{
    EXPECT_EQ(FileUrl(u"/opt/ringsift/help/index.html"), u"file:///opt/ringsift/help/index.html");
    // The slashes stay as they are, while the space, %, # and ? become %20, %25, %23 and %3F. The
    // accented letter is two bytes in UTF-8, so it gives two codes, C3 and A9.
    EXPECT_EQ(FileUrl(u"/a b/%#?/\u00e9"), u"file:///a%20b/%25%23%3F/%C3%A9");
    // The length is given because the text holds a zero character, at which a plain pointer would
    // end it.
    EXPECT_EQ(FileUrl(std::u16string(u"/a\0b", 4)), u"file:///a%00b");
}

// What the desktop's opener could not open is named as the user knows it:
// a file link as its path, decoded and without its place; any other name
// as it was handed over.
TEST(OpenFailed, TheHandlerHearsAFileLinkAsItsPath)
{
    testsupport::FakePrograms programs;
    programs.Add("xdg-open", 3);
    std::vector<UnicodeString> heard;
    const TOpenFailedHandler previous =
        SetOpenFailedHandler([&](const UnicodeString& name) { heard.push_back(name); });
    // In the first case the path's own # was encoded as %23 and comes back on decoding, while the
    // bare # before Preferences starts the place and is dropped. The web link keeps both its %20
    // and its #top.
    const struct {
        UnicodeString url, shown;
    } cases[] = {
        {FileUrl(u"/a b/%#?/\u00e9.html") + u"#Preferences", u"/a b/%#?/\u00e9.html"},
        {FileUrl(u"/help/index.html"), u"/help/index.html"},
        {u"https://example.org/a%20b#top", u"https://example.org/a%20b#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.ToUtf8());
        // The wait below ends as soon as the list holds something, so a name from the previous
        // case must be gone.
        heard.clear();
        // The call returns true even though the opener fails. The failure is heard of later,
        // through the handler, so messages are pumped until it arrives.
        ASSERT_TRUE(OpenUrlWithShell(c.url));
        ASSERT_TRUE(WaitFor([&] { return !heard.empty(); }, [] { vcl::test::ProcessPending(); }));
        EXPECT_EQ(heard, std::vector<UnicodeString>{c.shown});
    }
    // The handler refers to the local list, so the previous one is put back before that list goes.
    SetOpenFailedHandler(previous);
}

} // namespace
} // namespace shelltest
