// The commands that hand recordings on, on a listed recgen tree: copy with
// its checked-or-selected choice, mail through a fake xdg-email, export,
// and the programs started for the current recording.
#include "shell/AppendTimestamp.h"
#include "shell/ExportForm.h"
#include "shell/MainForm.h"
#include "shell/Preferences.h"
#include "shell/UrlOpener.h"
#include "shell/WhichFiles.h"

#include "ShellFixture.h"

#include "packs/grid/wwDBGrid.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "testsupport/FakePrograms.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

using namespace shelltest;
using rtl::UnicodeString;
using testsupport::FakePrograms;

namespace {

// Reads through a temporary stream and returns the raw bytes. A file that cannot be opened gives
// an empty string and no error, so two unreadable files would compare equal; a test that compares
// contents also needs proof that the copy exists.
std::string readFile(const fs::path& path)
{
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// Holds one live main window over three known recordings. The tests drive it by moving the current
// row, checking or selecting rows, scripting the dialogs that will appear and then running an
// action; the results are read back from the target folder, the scripted messages or the fake
// programs' calls.
class MainWindowTools : public ::testing::Test {
protected:
    // ASSERT macros return from the function they stand in and cannot be used in a constructor, so
    // a start that does not finish is reported with EXPECT and the test body still runs.
    MainWindowTools() : tree(home.root() / "rec", false)
    {
        // These flags are globals that outlive a window. StartupDone has to be false before the
        // window is created, or the wait below could end on what an earlier test left there.
        StartupDone = false;
        CloseStarted = false;
        vcl::Application->SetTitle(u"Ringsift");
        // Two recordings of one name on different lines and days.
        const struct {
            const char* line;
            const char* day;
            const char* name;
        } calls[] = {
            {"Reception", "20111201", "093000.au"},
            {"Reception", "20111201", "094500.au"},
            {"Sales", "20111202", "093000.au"},
        };
        // The tests rely on this order: index 0 is Reception 093000 and 1 is Reception 094500,
        // both of 1 December, and 2 is Sales 093000 of 2 December. Indexes 0 and 2 share the file
        // name 093000.au, which is what makes name collisions possible.
        for (const auto& c : calls)
            recordings.push_back(tree.addRecording(recgen::recording(c.line, c.day, c.name)).path);
        const fs::path list = WriteList(home.root() / "list.txt", recordings);
        // The command line is in place before the window is constructed; relist keeps the same
        // order.
        vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(list)});
        form = std::make_unique<TFrmMain>(nullptr);
        EXPECT_TRUE(WaitFor([] { return StartupDone; }, pump));
        fs::create_directory(target);
    }
    ~MainWindowTools() override
    {
        // The window goes first, while the temporary home and the tree still exist. For a derived
        // fixture this runs after its own members are destroyed, so the window must not need them
        // by then.
        form.reset();
        vcl::SetCommandLine({});
    }

    static void pump() { vcl::test::ProcessPending(); }

    // Starts the window afresh on a list of these recordings.
    void relist(const std::vector<fs::path>& paths)
    {
        // The old window is destroyed before StartupDone is cleared, and the flag is cleared
        // before the new window exists, so the wait speaks for the new one. What a test set on the
        // old window, such as its options, selection or recording folder, has to be set again
        // afterwards. The ASSERT ends this helper only, not the test that called it.
        form.reset();
        StartupDone = false;
        vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(WriteList(home.root() / "l2.txt", paths))});
        form = std::make_unique<TFrmMain>(nullptr);
        ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));
    }
    // In the recordings folder: a link planted to point at the user's keys,
    // a link to another recording, and a recording reached through a line
    // folder that is a link to elsewhere.
    struct Links {
        // Paths as they appear inside the recordings tree, not what they resolve to.
        fs::path toKeys, toRecording, throughFolder;
    };
    Links plantLinks()
    {
        // The folder of recordings[0], so the two file links sit beside real Reception recordings.
        // Their names must not be taken in the tree, because create_symlink throws when the link
        // path already exists.
        const fs::path day = recordings[0].parent_path();
        std::ofstream(home.root() / "id_rsa") << "PRIVATE KEY";
        Links links{day / "081400.au", day / "081500.au", tree.root() / "Annex" / "20111201" / "100000.au"};
        fs::create_symlink(home.root() / "id_rsa", links.toKeys);
        fs::create_symlink(recordings[2], links.toRecording);
        recgen::TreeBuilder elsewhere(home.root() / "elsewhere", false);
        elsewhere.addRecording(recgen::recording("Annex", "20111201", "100000.au"));
        // Here the link is the folder Annex; 100000.au itself is a regular file. A check of the
        // last path component alone would see nothing unusual about it.
        fs::create_directory_symlink(home.root() / "elsewhere" / "Annex", tree.root() / "Annex");
        return links;
    }

    // Makes the row of that recording the current one.
    void goTo(const fs::path& recording)
    {
        // Walks the table from the top and leaves the cursor on the row whose FullPath equals the
        // path text exactly. With no match, FAIL marks the test as failed but returns from this
        // helper only, so the caller goes on with the cursor past the last row.
        memtable::TkbmMemTable& table = *form->MTblCall;
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(u"FullPath")->AsString() == u(recording))
                return;
        FAIL() << recording;
    }
    void select(const fs::path& recording)
    {
        // Selection adds up: selecting recordings 0 and then 2 leaves both rows selected. A test
        // that needs a fresh choice calls UnselectAll first.
        goTo(recording);
        form->GrdCalls->SelectRecord();
    }
    void check(const fs::path& recording)
    {
        goTo(recording);
        // A dataset field can be changed only in edit state, and Post writes the change to the
        // row. The grid's selection is left alone, so checked and selected rows can be made to
        // differ.
        form->MTblCall->Edit();
        form->MTblCall->FieldByName(u"Check")->SetAsBoolean(true);
        form->MTblCall->Post();
    }
    // Sets the naming rule for copies and the one for mail together. A call that names just the
    // first puts mail back to cnAppendDateAndLine, for example 093000_20111201_Reception.au.
    void setOptions(TCopyNaming copied, TCopyNaming mailed = cnAppendDateAndLine)
    {
        TCopyOptions options;
        options.CopiedFileNames = copied;
        options.EmailedFileNames = mailed;
        form->Preferences->SetCopyOptions(options);
    }
    std::vector<std::string> copied() const
    {
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared. The iterator throws if the target folder is missing, which is why a test that
        // removes the folder creates it again.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(target))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The folder dialog answers with the target folder.
    void acceptFolder(vcl::test::ScriptedModal& modal)
    {
        // Queues the answer, so it has to be called before the action that opens the dialog. The
        // cast is unchecked: the next common dialog must be the folder dialog.
        modal.AnswerDialog([this](vcl::TCommonDialog* dialog) {
            static_cast<vcl::TFolderDialog*>(dialog)->Folder = u(target);
            return true;
        });
    }

    // Declared before tree and target because both are built from its root, and members are
    // initialised in the order of declaration.
    TempHome home;
    recgen::TreeBuilder tree;
    std::vector<fs::path> recordings;
    // This sets the path only; the constructor makes the folder once the window has started.
    fs::path target = home.root() / "copies";
    // Owned here and replaced by relist, so a pointer to one of the window's components does not
    // survive that call.
    std::unique_ptr<TFrmMain> form;
};

// Row 0 is checked and row 1 is selected, so the two sets differ and the window has to ask.
// Declining must leave both the target folder and the remembered folder alone; choosing the
// selected rows then copies row 1 alone.
TEST_F(MainWindowTools, WhichOnesDecidesBetweenDifferingCheckedAndSelectedRows)
{
    check(recordings[0]);
    select(recordings[1]);
    form->CopyToFolder = u"/kept";
    setOptions(cnNoChange);
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerModal([](vcl::TCustomForm* dialog) {
            EXPECT_EQ(dialog->Caption(), u"Which Ones?");
            return vcl::TModalResult(UseNoRows);
        });
        form->ActListCopySelectedFiles->Execute();
    }
    EXPECT_EQ(form->WhichFilesChoice, UseNoRows);
    EXPECT_EQ(form->CopyToFolder, u"/kept") << "no folder dialog, nothing copied";
    EXPECT_TRUE(copied().empty());

    // The second run answers two dialogs in turn, the choice first and the folder next. Taking the
    // selected rows gives 094500.au; the checked row would have given 093000.au.
    vcl::test::ScriptedModal modal;
    modal.AnswerModal([](vcl::TCustomForm*) { return vcl::TModalResult(UseSelectedRows); });
    modal.AnswerDialog([this](vcl::TCommonDialog* dialog) {
        EXPECT_EQ(static_cast<vcl::TFolderDialog*>(dialog)->Folder, u"/kept") << "starts where the last copy went";
        EXPECT_EQ(dialog->Title, u"Copy Selected Files...") << "titled without the accelerator marker";
        static_cast<vcl::TFolderDialog*>(dialog)->Folder = u(target);
        return true;
    });
    form->ActListCopySelectedFiles->Execute();
    EXPECT_EQ(copied(), std::vector<std::string>{"094500.au"});
    EXPECT_EQ(form->CopyToFolder, u(target));
}

TEST_F(MainWindowTools, NothingCheckedOrSelectedIsSaidAndCopiesNothing)
{
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"Nothing selected or checked to copy");
    form->ActListCopySelectedFilesExecute(nullptr); // the action is disabled then
    EXPECT_TRUE(copied().empty());
}

// The variants of the choice: with nothing picked, CD burning and mail go
// on with no rows, copy and concatenation say so; rows both checked and
// selected ask only for mail.
TEST_F(MainWindowTools, TheChoiceByCommand)
{
    using Command = TFrmMain::TRowsCommand;
    {
        // One message is scripted for three calls: with nothing picked, Concatenate is the one
        // that speaks. The other two return UseSelectedRows although the selection is empty, which
        // is how they go on with no rows.
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"No recordings are selected or checked.");
        EXPECT_EQ(form->ChooseCheckedOrSelected(Command::Concatenate), UseNoRows);
        EXPECT_EQ(form->ChooseCheckedOrSelected(Command::BurnCD), UseSelectedRows);
        EXPECT_EQ(form->ChooseCheckedOrSelected(Command::Mail), UseSelectedRows);
    }
    check(recordings[0]);
    EXPECT_EQ(form->ChooseCheckedOrSelected(Command::Copy), UseCheckedRows);
    // Now the same single row is both checked and selected. Copy settles on the selected rows
    // without a dialog, while Mail, called below on the same state, does ask.
    select(recordings[0]);
    EXPECT_EQ(form->ChooseCheckedOrSelected(Command::Copy), UseSelectedRows) << "the same rows: no question";
    vcl::test::ScriptedModal modal;
    modal.AnswerModal([](vcl::TCustomForm*) { return vcl::TModalResult(UseCheckedRows); });
    EXPECT_EQ(form->ChooseCheckedOrSelected(Command::Mail), UseCheckedRows);
    EXPECT_EQ(form->WhichFilesChoice, UseCheckedRows);
}

// Rule 2 of the Reception recording of 1 December 2011; the copy of a
// read-only recording can be written to.
TEST_F(MainWindowTools, CopiesCarryDateAndLineAndAreNotReadOnly)
{
    // Leaves the source at mode 0440. The copy must gain owner write, so the source's mode cannot
    // simply be carried over; owner read stays so that the contents can still be compared.
    fs::permissions(recordings[0], fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    select(recordings[0]);
    setOptions(cnPrependDateAppendLine);
    vcl::test::ScriptedModal modal;
    acceptFolder(modal);
    form->ActListCopySelectedFiles->Execute();
    // The rule puts the day in front and the line behind: 20111201, then 093000, then Reception.
    ASSERT_EQ(copied(), std::vector<std::string>{"20111201_093000_Reception.au"});
    const fs::path copy = target / "20111201_093000_Reception.au";
    EXPECT_EQ(readFile(copy), readFile(recordings[0]));
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_write, fs::perms::none);
}

// The first row selected as a click selects it, then Down: the copy takes
// the rows the grid then holds selected (and highlights), with the standard
// selection (the row moved to) and without it (the first row still).
TEST_F(MainWindowTools, CopyAfterAKeyTakesTheSelectedRows)
{
    // Translates a row's path into the name its copy gets under the rule set below, so the grid's
    // selection can be compared directly with the target folder's listing. The lookup uses at,
    // which throws for a path outside the three recordings.
    const std::map<fs::path, std::string> copyNames = {{recordings[0], "20111201_093000_Reception.au"},
                                                       {recordings[1], "20111201_094500_Reception.au"},
                                                       {recordings[2], "20111202_093000_Sales.au"}};
    // The check box belongs to the real preferences form, not to the type through which the window
    // holds it, hence the checked cast.
    auto* preferences = dynamic_cast<TFrmPreferences*>(form->Preferences.get());
    ASSERT_NE(preferences, nullptr);
    setOptions(cnPrependDateAppendLine);
    auto pathOf = [&] { return fs::path(form->MTblCall->FieldByName(u"FullPath")->AsString().ToUtf8()); };
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard selection" : "clicks add");
        // Each pass starts with an empty folder; otherwise the first pass's copy would show up in
        // the second pass's listing.
        fs::remove_all(target);
        fs::create_directory(target);
        preferences->CbxUseStandardSelect->SetChecked(standard);
        form->GrdCallsMouseMove(nullptr, {}, 0, 0); // the pointer away from the Check column
        // Removes the selection left by the previous pass, which would otherwise be copied along
        // with the new one.
        form->GrdCalls->UnselectAll();
        form->MTblCall->First();
        pump();
        const fs::path first = pathOf();
        form->GrdCalls->SelectRecord();
        vcl::test::PressKey(form->GrdCalls, vcl::VK_DOWN);
        pump();
        // Read before the loop below, because GotoBookmark moves the current row and pathOf
        // reports whichever row is current.
        const fs::path second = pathOf();
        ASSERT_NE(first, second);
        std::vector<std::string> selected;
        for (const memtable::TBookmark& row : form->GrdCalls->SelectedList()) {
            form->MTblCall->GotoBookmark(row);
            selected.push_back(copyNames.at(pathOf()));
        }
        // With standard selection, Down carries the selection to the second row; without it, the
        // first row stays selected although the cursor has moved. The copy is then held to this
        // same list, not to the current row.
        EXPECT_EQ(selected, std::vector<std::string>{copyNames.at(standard ? second : first)});
        vcl::test::ScriptedModal modal;
        acceptFolder(modal);
        form->ActListCopySelectedFiles->Execute();
        EXPECT_EQ(copied(), selected);
    }
}

// Only regular files are copied, and a copy is its user's: what a new file
// gets (the umask), at least read and write for the owner.
TEST_F(MainWindowTools, OnlyRegularFilesAreCopiedEachAsANewFileOfTheUser)
{
    fs::permissions(recordings[0], fs::perms::none, fs::perm_options::replace);
    // A FIFO takes the place of a listed recording. Opening one for reading normally blocks until
    // a writer appears, so a copy that just opened its source would hang here instead of reporting
    // a refusal.
    fs::remove(recordings[1]);
    ASSERT_EQ(::mkfifo(recordings[1].c_str(), 0600), 0);
    select(recordings[0]);
    select(recordings[1]);
    setOptions(cnPrependDateAppendLine);
    // The umask belongs to the whole process. It is fixed at 022 so that the expected mode is
    // known, 0666 less 022 being 0644, and is put back as soon as the copy is done.
    const mode_t saved = ::umask(022);
    vcl::test::ScriptedModal modal;
    acceptFolder(modal);
    modal.AnswerMessage(vcl::mrOk, u"not copied");
    form->ActListCopySelectedFiles->Execute();
    ::umask(saved);
    // Root can read a file of mode 000, so the first recording is copied then and its new mode can
    // be checked. An ordinary user cannot open it, so the copy is not asserted for them; the FIFO
    // is refused in both cases.
    if (::geteuid() == 0) {
        ASSERT_EQ(copied(), std::vector<std::string>{"20111201_093000_Reception.au"});
        struct stat st;
        ASSERT_EQ(::stat((target / "20111201_093000_Reception.au").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    ASSERT_EQ(modal.Messages().size(), 1u);
    const std::string text = modal.Messages()[0].ToUtf8();
    EXPECT_NE(text.find(recordings[1].string() + " -> "), std::string::npos) << text;
    EXPECT_NE(text.find("The request is not supported"), std::string::npos) << text;
}

// Under rule 0 the second recording of a name is not written over the
// first; a recording gone since the search is not copied either. One box
// lists both.
TEST_F(MainWindowTools, CollisionsAndFailedCopiesAreListedOnce)
{
    for (const fs::path& r : recordings)
        select(r);
    // Removed after the window has listed it and the row has been selected, so the row remains
    // while its source is gone.
    fs::remove(recordings[1]);
    setOptions(cnNoChange);
    vcl::test::ScriptedModal modal;
    acceptFolder(modal);
    modal.AnswerMessage(vcl::mrOk, u"not copied");
    form->ActListCopySelectedFiles->Execute();
    // Recordings 0 and 2 both want the name 093000.au. The first takes it, the third is refused
    // and the second no longer exists, so one copy is left and the single box names the other two.
    EXPECT_EQ(copied(), std::vector<std::string>{"093000.au"});
    EXPECT_EQ(readFile(target / "093000.au"), readFile(recordings[0])) << "the first stays";
    ASSERT_EQ(modal.Messages().size(), 1u);
    const std::string text = modal.Messages()[0].ToUtf8();
    EXPECT_NE(text.find(recordings[1].string()), std::string::npos) << text;
    EXPECT_NE(text.find(recordings[2].string()), std::string::npos) << text;
}

// A link is handed on only when what it points at lies in the recordings
// folder; each one left out is said.
TEST_F(MainWindowTools, LinksOutOfTheRecordingsFolderAreNotCopied)
{
    const Links links = plantLinks();
    const std::vector<fs::path> listed = {links.toKeys, links.toRecording, links.throughFolder, recordings[0]};
    relist(listed);
    // Set after relist, because the folder belongs to the window just created. It is the boundary
    // against which the links are judged.
    form->SetRecordingFolder(u(tree.root()));
    for (const fs::path& path : listed)
        select(path);
    setOptions(cnNoChange);
    vcl::test::ScriptedModal modal;
    acceptFolder(modal);
    modal.AnswerMessage(vcl::mrOk, u"not copied");
    form->ActListCopySelectedFiles->Execute();
    // The accepted link gives a regular name of its own, 081500.au, with the contents of the Sales
    // recording it points at. The key link and the recording behind the linked folder are missing
    // from the target and listed in the box.
    EXPECT_EQ(copied(), (std::vector<std::string>{"081500.au", "093000.au"}));
    EXPECT_EQ(readFile(target / "081500.au"), readFile(recordings[2]));
    ASSERT_EQ(modal.Messages().size(), 1u);
    const std::string text = modal.Messages()[0].ToUtf8();
    for (const fs::path& refused : {links.toKeys, links.throughFolder})
        EXPECT_NE(text.find(refused.string() + " is a link: not copied"), std::string::npos) << text;
}

// Adds fake mail programs and a temporary folder inside the test's home. The base class has
// already started its window by the time these members exist, so that first start did not see
// them; a test about what happens at a start has to call relist.
class MailFromMainWindow : public MainWindowTools {
protected:
    MailFromMainWindow() { temporary.Set(home.root().c_str()); }

    // The attachments of the one call to xdg-email.
    std::vector<std::string> attachments() const
    {
        // A value is returned, so ASSERT cannot be used; a wrong count is reported and an empty
        // list of calls is handled below.
        const auto calls = programs.Calls("xdg-email");
        EXPECT_EQ(calls.size(), 1u);
        std::vector<std::string> paths;
        if (calls.empty())
            return paths;
        // The arguments come in pairs: --attach a --attach b gives a and b. The bound stops before
        // a last argument that has no partner, so the index never runs past the end.
        for (size_t i = 0; i + 1 < calls[0].size(); i += 2) {
            EXPECT_EQ(calls[0][i], "--attach");
            paths.push_back(calls[0][i + 1]);
        }
        return paths;
    }

    FakePrograms programs;
    testsupport::ScopedEnv temporary{"TMPDIR", nullptr};
};

// The copies wait in a private folder until the window closes: the mail
// client reads them after xdg-email has returned.
TEST_F(MailFromMainWindow, AttachesCopiesKeptUntilTheWindowCloses)
{
    programs.Add("xdg-email");
    select(recordings[0]);
    select(recordings[2]);
    form->ActListEmailFiles->Execute();
    const std::vector<std::string> paths = attachments();
    ASSERT_EQ(paths.size(), 2u);
    // TMPDIR points at the home, so the copies' folder must lie directly in it, open to its owner
    // alone with mode 0700.
    const fs::path folder = fs::path(paths[0]).parent_path();
    EXPECT_EQ(folder.parent_path(), home.root());
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // No naming option was set here, so these are the names of the default mail rule. They also
    // keep the two recordings called 093000.au apart within one folder.
    EXPECT_EQ(fs::path(paths[0]).filename(), "093000_20111201_Reception.au");
    EXPECT_EQ(fs::path(paths[1]).filename(), "093000_20111202_Sales.au");
    EXPECT_TRUE(fs::exists(paths[0]) && fs::exists(paths[1]));

    // File > Exit and the session's end (SIGTERM, SIGHUP) close it so; the
    // window object lives on until the process ends.
    form->Close();
    // Checked while the window object still exists: closing must delete the folder without waiting
    // for the destructor. The recordings themselves have to survive.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(AllExist(recordings));
}

// What a killed session left goes at a later start, once a day old.
TEST_F(MailFromMainWindow, AStartRemovesWhatAKilledSessionLeft)
{
    const fs::path stale = home.root() / "ringsift-mail-a1B2c3";
    const fs::path recent = home.root() / "ringsift-mail-d4E5f6";
    for (const fs::path& folder : {stale, recent}) {
        fs::create_directory(folder);
        std::ofstream(folder / "093000_20111201_Reception.au") << "audio";
    }
    // The times are set after the files are written, since creating a file in a folder updates the
    // folder's own modification time. 25 and 23 hours lie on either side of the one-day limit.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(25));
    fs::last_write_time(recent, fs::file_time_type::clock::now() - std::chrono::hours(23));
    // The fixture's first window started before TMPDIR pointed here, so a second start is needed
    // for the folders to be found.
    relist(recordings);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(recent / "093000_20111201_Reception.au"));
}

// Runs three exit codes of xdg-email in two languages, six failures in all. Each must show exactly
// its own text and remove the copies at once, because no mail client is going to read them.
TEST_F(MailFromMainWindow, FailuresShowTheirTextAndDeleteTheCopiesAtOnce)
{
    const struct {
        int exitCode;
        const char16_t* english;
        const char16_t* french;
    } cases[] = {
        {1, u"One or more unspecified errors occurred. No message was sent.",
         u"Une ou plusieurs erreurs non précisées se sont produites. Aucun message n'a été envoyé."},
        {2, u"The specified attachment was not found. No message was sent.",
         u"La pièce jointe indiquée est introuvable. Aucun message n'a été envoyé."},
        {5, u"The specified attachment could not be opened. No message was sent.",
         u"La pièce jointe indiquée n'a pas pu être ouverte. Aucun message n'a été envoyé."},
    };
    localizer::TKLocalizerOnFly localizer(nullptr);
    // The global points at a local object, so it must be cleared before this test returns. The
    // checks in the loops are EXPECTs, which do not return early past that line.
    Localizer = &localizer;
    goTo(recordings[0]);
    for (const auto language : {localizer::lgEnglish, localizer::lgFrench}) {
        localizer.SetLanguage(language);
        for (const auto& c : cases) {
            programs.Add("xdg-email", c.exitCode);
            vcl::test::ScriptedModal modal;
            modal.AnswerMessage(vcl::mrOk);
            form->ActEmailCurrentFile->Execute();
            const UnicodeString told = language == localizer::lgFrench ? c.french : c.english;
            EXPECT_EQ(modal.Messages(), std::vector<UnicodeString>{told});
            const auto calls = programs.Calls("xdg-email");
            EXPECT_FALSE(calls.empty());
            // The last call is the one just made, and its argument 1 is the path after --attach.
            // The copy's parent folder has to be gone, not just the copy.
            if (!calls.empty())
                EXPECT_FALSE(fs::exists(fs::path(calls.back().at(1)).parent_path())) << c.exitCode;
        }
    }
    Localizer = nullptr;
    EXPECT_TRUE(AllExist(recordings));
}

// No fake xdg-email is added and PATH is cut down to the fakes' folder, so one installed on the
// machine cannot be found. The window reports this as a cancelled dialog and must leave no folder
// of copies behind.
TEST_F(MailFromMainWindow, WithoutAMailProgramTheUserCancelled)
{
    testsupport::ScopedEnv onlyFakes("PATH", programs.Folder().string());
    goTo(recordings[0]);
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"The user canceled one of the dialog boxes. No message was sent.");
    form->ActEmailCurrentFile->Execute();
    // With a start position of 0, rfind looks for the prefix at the very beginning of the name, so
    // npos means the name does not start with it.
    for (const auto& entry : fs::directory_iterator(home.root()))
        EXPECT_EQ(entry.path().filename().string().rfind("ringsift-mail-", 0), std::string::npos)
            << "copies left behind: " << entry.path();
}

// Rule 0 hands the recording itself over, unless its path holds what the
// hand-off cannot carry; then its copy, named without those characters.
TEST_F(MailFromMainWindow, RuleZeroAttachesTheRecordingItself)
{
    programs.Add("xdg-email");
    setOptions(cnAppendDateAndLine, cnNoChange);
    goTo(recordings[0]);
    form->ActEmailCurrentFile->Execute();
    EXPECT_EQ(attachments(), std::vector<std::string>{recordings[0].string()});
    EXPECT_TRUE(AllExist(recordings));
    // Nothing that is not attached is copied.
    for (const auto& entry : fs::directory_iterator(home.root())) {
        // The folder itself may have been made; what matters is that it holds no copy.
        if (entry.path().filename().string().starts_with("ringsift-mail-")) {
            EXPECT_TRUE(fs::is_empty(entry.path())) << entry.path();
        }
    }
}

// Rule 0 attaches a link itself only when it points inside the recordings
// folder; the others are neither copied nor attached.
TEST_F(MailFromMainWindow, LinksOutOfTheRecordingsFolderAreNotAttached)
{
    programs.Add("xdg-email");
    const Links links = plantLinks();
    relist({links.toKeys, links.toRecording, links.throughFolder});
    form->SetRecordingFolder(u(tree.root()));
    // Both ways of attaching are tried: cnNoChange hands over the link's own path and
    // cnAppendDateAndLine a copy. Reading either one gives the Sales recording's bytes, so one
    // check serves for both.
    for (const TCopyNaming naming : {cnNoChange, cnAppendDateAndLine}) {
        setOptions(cnAppendDateAndLine, naming);
        // The second pass would otherwise add to the first pass's selection.
        form->GrdCalls->UnselectAll();
        for (const fs::path& path : {links.toKeys, links.toRecording, links.throughFolder})
            select(path);
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"is a link: not copied");
        form->ActListEmailFiles->Execute();
        const auto calls = programs.Calls("xdg-email");
        ASSERT_FALSE(calls.empty());
        // Two arguments, --attach and one path, mean that the two refused links added nothing.
        ASSERT_EQ(calls.back().size(), 2u) << "one attachment";
        EXPECT_EQ(readFile(calls.back()[1]), readFile(recordings[2])) << int(naming);
        EXPECT_EQ(modal.Messages().size(), 1u);
    }
}

// Rows selected last first go on as the list shows them: exported in each
// format, and mailed (the copy and the burn walk the same rows).
TEST_F(MailFromMainWindow, SelectedRowsGoOnInTheListsOrder)
{
    programs.Add("xdg-email");
    for (const size_t row : {2, 0, 1})
        select(recordings[row]);
    // The export's date text for recordings 0, 1 and 2, in the order of the list and not in the
    // order 2, 0, 1 in which they were selected.
    const char* const stamps[] = {"12/01/2011 09:30:00", "12/01/2011 09:45:00", "12/02/2011 09:30:00"};
    for (const int format : {TFrmExport::FormatSylk, TFrmExport::FormatHtml, TFrmExport::FormatText}) {
        const fs::path file = home.root() / ("list" + std::to_string(format));
        form->ExportCallList(u(file), format, true, true);
        const std::string text = readFile(file);
        size_t at = 0;
        for (int row = 0; row < 3 && at != std::string::npos; ++row) {
            // Each search starts where the previous stamp was found, so a stamp written earlier
            // than it should be is not found and gives npos. The loop then stops.
            at = text.find(stamps[row], at);
            EXPECT_NE(at, std::string::npos) << "format " << format << ", row " << row << ":\n" << text;
        }
    }
    form->ActListEmailFiles->Execute();
    std::vector<std::string> names;
    for (const std::string& path : attachments())
        names.push_back(fs::path(path).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"093000_20111201_Reception.au", "094500_20111201_Reception.au",
                                               "093000_20111202_Sales.au"}));
}

// The line name puts an apostrophe, a comma and a space into the folder part of the path, while
// the file name stays plain. Rule 0 would attach the recording itself, but here a copy has to go
// instead.
TEST_F(MainWindowTools, RuleZeroMailOfAnAwkwardPathAttachesASafeCopy)
{
    FakePrograms programs;
    programs.Add("xdg-email");
    testsupport::ScopedEnv temporary{"TMPDIR", home.root().string()};
    const fs::path awkward = tree.addRecording(recgen::recording("O'Brien, desk", "20111201", "093000.au")).path;
    // The recording was added after the window had started, so the window is started again on a
    // list holding just this one; First then makes it current.
    relist({awkward});
    setOptions(cnAppendDateAndLine, cnNoChange);
    form->MTblCall->First();
    form->ActEmailCurrentFile->Execute();
    const auto calls = programs.Calls("xdg-email");
    ASSERT_EQ(calls.size(), 1u);
    // Two levels up from the attachment is TMPDIR, which shows that it is a copy in its own folder
    // and not the recording inside the tree.
    EXPECT_EQ(fs::path(calls[0].at(1)).parent_path().parent_path(), home.root());
    EXPECT_EQ(fs::path(calls[0].at(1)).filename(), "093000.au");
    EXPECT_EQ(readFile(calls[0].at(1)), readFile(awkward));
}

// "Text (csv)", "Selected Only", no record numbers; Yes opens the file.
TEST_F(MainWindowTools, ExportWritesTheSelectedRowsWithoutTheCheckColumn)
{
    select(recordings[2]);
    const fs::path file = home.root() / "list.csv";
    std::vector<UnicodeString> opened;
    // The opener is global and this lambda refers to a local vector, so the previous opener is
    // restored before the test ends.
    const TUrlOpener previous = SetUrlOpener([&](const UnicodeString& url) {
        opened.push_back(url);
        return true;
    });
    vcl::test::ScriptedModal modal;
    // The dialogs follow one another: the export form, the save dialog, then the question. The
    // handler presses OK and returns mrNone, adding no result of its own.
    modal.AnswerModal([&](vcl::TCustomForm* dialog) {
        auto* exportForm = static_cast<TFrmExport*>(dialog);
        exportForm->RgpExportFormat->SetItemIndex(TFrmExport::FormatText);
        exportForm->RgpExportWhat->SetItemIndex(TFrmExport::ExportSelectedOnly);
        exportForm->BtnOk->Click();
        return vcl::mrNone;
    });
    modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
        auto* save = static_cast<vcl::TSaveDialog*>(dialog);
        EXPECT_EQ(save->Filter, u"Text|.csv");
        save->FileName = u(file);
        return true;
    });
    modal.AnswerMessage(vcl::mrYes, u"Show the exported file?");
    form->ActListExport->Execute();
    SetUrlOpener(previous);

    const std::string text = readFile(file);
    // Found at position 0, so the file begins with the title.
    EXPECT_EQ(text.rfind("\"QEL Recordings\"", 0), 0u) << text;
    EXPECT_NE(text.find("Sales"), std::string::npos) << text;
    EXPECT_EQ(text.find("Reception"), std::string::npos) << "only the selected row";
    EXPECT_EQ(text.find("Check"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"#\""), std::string::npos) << "no record numbers";
    // The Check column is missing from the file, yet its field must still be visible in the window
    // once the export is over.
    EXPECT_TRUE(form->MTblCall->FieldByName(u"Check")->Visible());
    EXPECT_EQ(opened, std::vector<UnicodeString>{u(file)});
}

// OK is pressed in the export form but the save dialog is declined. The form then ends as
// cancelled, and no question about showing a file is scripted.
TEST_F(MainWindowTools, ExportCancelledWritesNothing)
{
    vcl::test::ScriptedModal modal;
    modal.AnswerModal([](vcl::TCustomForm* dialog) {
        static_cast<TFrmExport*>(dialog)->BtnOk->Click();
        return vcl::mrNone;
    });
    modal.AnswerDialog([](vcl::TCommonDialog*) { return false; });
    form->ActListExport->Execute();
    EXPECT_EQ(form->FrmExport->ModalResult(), vcl::mrCancel);
}

// Both ways of starting something write to one list, which therefore checks their order as well.
// The editor's path contains a space, which must not split it, and the recording must arrive as a
// single separate argument.
TEST_F(MainWindowTools, ProgramsForTheCurrentRecordingGetItAsOneArgument)
{
    std::vector<std::vector<UnicodeString>> started;
    const TProgramStarter previous = SetProgramStarter([&](const std::vector<UnicodeString>& arguments) {
        started.push_back(arguments);
        // Reports failure for /no/editor alone, so the third start leads to the message while the
        // first two pass silently.
        return arguments[0] != u"/no/editor";
    });
    const TUrlOpener previousOpener = SetUrlOpener([&](const UnicodeString& url) {
        started.push_back({u"(opened)", url});
        return true;
    });
    goTo(recordings[1]);
    form->Preferences->SetAudioEditor(u"/opt/audio editor/edit");
    // Called directly: without a sound card the play commands are disabled.
    form->ActEditEditFileExecute(nullptr);
    form->ActPlayWithMediaPlayerExecute(nullptr);
    form->Preferences->SetAudioEditor(u"/no/editor");
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"/no/editor");
        form->ActEditEditFileExecute(nullptr);
    }
    // Both globals are restored before the vector that their lambdas refer to goes out of scope.
    SetProgramStarter(previous);
    SetUrlOpener(previousOpener);
    const std::vector<std::vector<UnicodeString>> expected = {
        {u"/opt/audio editor/edit", u(recordings[1])},
        {u"(opened)", u(recordings[1])},
        {u"/no/editor", u(recordings[1])},
    };
    EXPECT_EQ(started, expected);
}

// The recording is passed to dbus-send as a file URL in the last argument but one. Once the file
// is deleted the window must say so before starting anything, so the number of calls stays at one.
TEST_F(MainWindowTools, ExploreShowsTheRecordingOrSaysItIsGone)
{
    FakePrograms programs;
    programs.Add("dbus-send");
    goTo(recordings[1]);
    form->ActEditExplore->Execute();
    const auto calls = programs.Calls("dbus-send");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at(calls[0].size() - 2), "array:string:file://" + recordings[1].string());

    fs::remove(recordings[1]);
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"Cannot find the file!");
    form->ActEditExplore->Execute();
    EXPECT_EQ(programs.Calls("dbus-send").size(), 1u);
}

// On a desktop where nothing opens a file (no player, file manager or
// browser) the opener fails after the command has returned, saying why on
// its error output only: one message names what was not opened, in the
// language shown.
TEST_F(MainWindowTools, WhatNothingCouldOpenIsSaidOnce)
{
    FakePrograms programs;
    programs.Add("xdg-open", 3, "echo 'xdg-open: no method available for opening' >&2");
    // With this failing as well, Explore falls back to opening the folder, which is why its case
    // expects the parent folder and not the recording in the message.
    programs.Add("dbus-send", 1); // no file manager to show the recording
    goTo(recordings[1]);
    const fs::path listFile = home.root() / "list.html";
    struct Case {
        const char* command;
        std::function<void(vcl::test::ScriptedModal&)> run;
        // The path the message must contain.
        fs::path shown;
        bool french;
    };
    const Case cases[] = {
        {"Play With Default Player", [&](auto&) { form->ActPlayWithMediaPlayerExecute(nullptr); }, recordings[1], false},
        {"Explore", [&](auto&) { form->ActEditExplore->Execute(); }, recordings[1].parent_path(), false},
        {"Export, then Yes",
         [&](vcl::test::ScriptedModal& modal) {
             modal.AnswerModal([](vcl::TCustomForm* dialog) {
                 static_cast<TFrmExport*>(dialog)->BtnOk->Click();
                 return vcl::mrNone;
             });
             modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
                 static_cast<vcl::TSaveDialog*>(dialog)->FileName = u(listFile);
                 return true;
             });
             modal.AnswerMessage(vcl::mrYes, u"Show the exported file?");
             form->ActListExport->Execute();
         },
         listFile, false},
        {"Play With Default Player, in French", [&](auto&) { form->ActPlayWithMediaPlayerExecute(nullptr); },
         recordings[1], true},
    };
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.InitReg(u"Software\\Vornak, Inc.\\Ringsift");
    // Counts the xdg-open calls over all the cases, since the fake's record of calls goes on from
    // one case to the next.
    size_t opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Localizer = c.french ? &localizer : nullptr;
        localizer.SetLanguage(c.french ? localizer::lgFrench : localizer::lgEnglish);
        vcl::test::ScriptedModal modal;
        c.run(modal);
        // The export case has already shown its question by now, so the message awaited is the one
        // after however many came before. For that case it is the second, for the others the
        // first.
        const size_t before = modal.Messages().size();
        modal.AnswerMessage(vcl::mrOk, u(c.shown).c_str());
        // Waits first for the opener to have been called, then pumps events until its failure has
        // come back as a message.
        programs.WaitForCalls("xdg-open", ++opened);
        ASSERT_TRUE(WaitFor([&] { return modal.Messages().size() > before; }, pump));
        for (int i = 0; i < 20; ++i) // a second message would come as soon
            pump();
        ASSERT_EQ(modal.Messages().size(), before + 1);
        // Pos counts from 1, so 1 means that the message begins with this text.
        EXPECT_EQ(modal.Messages().back().Pos(c.french ? u"Aucun programme n'a pu ouvrir" : u"No program could open"), 1)
            << modal.Messages().back().ToUtf8();
    }
    Localizer = nullptr;
}

} // namespace

// The rows are selected in the order 2, 0, 1 but must reach the dialog by time. The dialog starts
// from the last copy folder, and a folder changed in it is remembered even though it is cancelled.
TEST_F(MainWindowTools, ConcatenationTakesTheChosenRowsInTimeOrder)
{
    for (size_t i : {2, 0, 1})
        select(recordings[i]);
    form->CopyToFolder = u"/kept";
    vcl::test::ScriptedModal modal;
    // The parameter hides the fixture's form: inside this handler the name means the dialog.
    modal.AnswerModal([this](vcl::TCustomForm* form) {
        auto* dialog = dynamic_cast<TFrmAppendTimestamp*>(form);
        EXPECT_NE(dialog, nullptr);
        // The lambda returns a value, so a failed check cannot end it through ASSERT; it leaves by
        // hand before using the null pointer.
        if (!dialog)
            return vcl::mrCancel;
        std::vector<UnicodeString> paths;
        for (const recordingStruct& r : dialog->Recordings)
            paths.push_back(r.path);
        EXPECT_EQ(paths, (std::vector<UnicodeString>{u(recordings[0]), u(recordings[1]), u(recordings[2])}));
        EXPECT_EQ(dialog->OutputFolder, u"/kept");
        dialog->OutputFolder = u"/written/";
        return vcl::mrCancel;
    });
    form->ActTimestampAppend->Execute();
    EXPECT_EQ(form->CopyToFolder, u"/written/");
}

namespace {

// A recorder whose writer fails, with or without having started.
class FailingRecorder : public TCDRecorderProbe {
public:
    // The failure given here is what LastBurnFailure reports after Burn returns false, so its
    // fields select the message: {true, true, text} shows the text, {true, false, empty} says
    // xorriso could not be started, and the default value says no recorder was found.
    explicit FailingRecorder(cdburn::BurnFailure failure) : failure_(std::move(failure)) {}
    bool RecordableDrivePresent() override { return true; }
    UnicodeString StagingFolder() override { return {}; }
    bool Burn() override { return false; }
    cdburn::BurnFailure LastBurnFailure() override { return failure_; }

private:
    cdburn::BurnFailure failure_;
};

} // namespace

// The copy, program and CD messages the window words itself follow the
// language shown.
TEST_F(MainWindowTools, ToolMessagesInFrench)
{
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.InitReg(u"Software\\Vornak, Inc.\\Ringsift");
    Localizer = &localizer;
    localizer.SetLanguage(localizer::lgFrench);

    for (const fs::path& r : recordings)
        select(r);
    setOptions(cnNoChange);
    const TProgramStarter previous = SetProgramStarter([](const std::vector<UnicodeString>&) { return false; });
    form->Preferences->SetAudioEditor(u"/no/editor");
    const fs::path staging = home.root() / "staging";
    fs::create_directory(staging);
    {
        vcl::test::ScriptedModal modal;
        acceptFolder(modal);
        // Seven boxes from six commands. The copy, the editor and the burn without a staging
        // folder give one each; the burn with a leftover file gives two, the removal and the
        // failure; the last two burns give one each.
        for (int box = 0; box < 7; ++box)
            modal.AnswerMessage(vcl::mrOk);
        form->ActListCopySelectedFiles->Execute();
        form->ActEditEditFileExecute(nullptr);
        // The burns that follow run with no rows, so none of their messages comes from copying
        // recordings.
        form->GrdCalls->UnselectAll();
        form->CDRecorder = std::make_unique<FailingRecorder>(cdburn::BurnFailure{true, true, u"xorriso : FAILURE"});
        form->CDStagingFolder = u"";
        form->ActBurnCDExecute(nullptr);
        form->CDStagingFolder = u(staging);
        // A file left in the staging folder makes the next burn report its removal before it
        // reports the failure.
        std::ofstream(staging / "left.au") << "left";
        form->ActBurnCDExecute(nullptr);
        form->CDRecorder = std::make_unique<FailingRecorder>(cdburn::BurnFailure{true, false, u""});
        form->ActBurnCDExecute(nullptr);
        form->CDRecorder = std::make_unique<FailingRecorder>(cdburn::BurnFailure{});
        form->ActBurnCDExecute(nullptr);

        const std::vector<UnicodeString> expected = {
            u"Ces enregistrements n'ont pas été copiés :",
            u"Impossible de lancer /no/editor",
            u"Il n'y a pas de dossier de gravure où copier les enregistrements.",
            u"Ces fichiers laissés par une gravure précédente ont été retirés du dossier de gravure :",
            u"Le CD n'a pas été gravé.\n\nxorriso : FAILURE",
            u"Le CD n'a pas été gravé.\n\nxorriso n'a pas pu être lancé.",
            u"Aucun graveur de CD n'a été trouvé : rien n'a été copié.",
        };
        EXPECT_EQ(modal.Messages().size(), expected.size());
        // Goes up to the shorter list, so a missing box is reported by the count above and does
        // not cause a read past the end.
        for (size_t i = 0; i < std::min(expected.size(), modal.Messages().size()); ++i)
            EXPECT_EQ(modal.Messages()[i].Pos(expected[i]), 1) << modal.Messages()[i].ToUtf8();
    }
    SetProgramStarter(previous);
    Localizer = nullptr;
}

// The "Burn to CD" menu items call the handler themselves: a disabled
// action leaves them enabled and working. Without a recorder they say so
// and copy nothing.
TEST_F(MainWindowTools, BurnMenuItemsRunWithTheActionDisabled)
{
    // The preconditions of the test: the action is disabled and a staging folder is set, so the
    // answer below cannot come from a missing folder.
    ASSERT_FALSE(form->ActBurnCD->Enabled()) << "no recorder in the test";
    ASSERT_FALSE(form->CDStagingFolder.IsEmpty());
    // With every row selected there would be something to copy, which gives the check for an empty
    // staging folder its meaning.
    form->GrdCalls->SelectAll();
    vcl::test::ScriptedModal modal;
    for (const char16_t* name : {u"MnuBurnToCD", u"PopBurnToCD"}) {
        auto* item = dynamic_cast<vcl::TMenuItem*>(form->FindComponent(name));
        ASSERT_NE(item, nullptr) << u(name);
        EXPECT_TRUE(item->Enabled());
        modal.AnswerMessage(vcl::mrOk, u"No CD recorder was found: nothing was copied.");
        item->Click();
        // The folder may not have been created at all, and is_empty would throw on a missing path,
        // hence the test for existence first.
        const fs::path staging = form->CDStagingFolder.ToUtf8();
        EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging)) << "copies in " << staging;
    }
    EXPECT_EQ(modal.Messages().size(), 2u);
}
