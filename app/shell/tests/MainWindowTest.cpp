// The main window's life: hand-over of file lists, close and clean-up, the
// search for a recordings folder over the drives, and the reachability wait.
#include "shell/Entry.h"
#include "shell/FileHelpers.h"
#include "shell/HandOverFile.h"
#include "shell/MainForm.h"
#include "shell/Preferences.h"
#include "shell/Status.h"

#include "AudioDeviceFixture.h"
#include "ShellFixture.h"

#include "rtl/Registry.h"
#include "testsupport/FileOwner.h"
#include "vcl/testing/VclTesting.h"
#include "win32/DebugOutput.h"
#include "win32/Drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelltest;
using rtl::UnicodeString;

namespace {

// A socket bound at the path, where a list file is looked for; -1 when none.
int bindSocket(const fs::path& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return socket;
    ::close(socket);
    return -1;
}

class MainWindow : public ::testing::Test {
protected:
    MainWindow() : recordings(home.root() / "rec")
    {
        StartupDone = false;
        CloseStarted = false;
        vcl::Application->SetTitle(u"Ringsift");
        previousSink = win32::SetDebugOutputSink([this](std::u16string_view text) {
            std::lock_guard lock(traceMutex);
            traces.push_back(UnicodeString(std::u16string(text)).ToUtf8());
        });
    }
    ~MainWindow() override
    {
        form.reset();
        win32::SetDebugOutputSink(previousSink);
        vcl::SetCommandLine({});
        win32::SetMountTableForTesting("", "");
    }

    void storeFolder(const fs::path& folder)
    {
        rtl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
        registry.WriteString(u"Path", u(folder));
    }

    // Makes the window; its deferred start-up waits in the queue.
    void make(std::vector<UnicodeString> args)
    {
        args.insert(args.begin(), u"ringsift");
        vcl::SetCommandLine(args);
        form = std::make_unique<TFrmMain>(nullptr);
    }

    // Makes the window and runs its deferred start-up.
    void start(std::vector<UnicodeString> args)
    {
        make(std::move(args));
        ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));
    }

    bool traced(const std::string& part)
    {
        std::lock_guard lock(traceMutex);
        for (const std::string& t : traces)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }

    static void pump() { vcl::test::ProcessPending(); }

    TempHome home;
    RecordingsFolder recordings;
    std::unique_ptr<TFrmMain> form;
    std::mutex traceMutex;
    std::vector<std::string> traces;
    win32::DebugOutputSink previousSink;
};

// Settings that cannot be saved at the close are told once, with the file
// and the reason, and the window closes all the same.
TEST_F(MainWindow, ACloseThatCannotSaveSaysWhyOnceAndCloses)
{
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    start({});
    form->TimeFormat = form->TimeFormat == u"hh:nn:ss" ? u"hh:nn:ss AM/PM" : u"hh:nn:ss";
    const fs::path hive = home.root() / "registry" / "HKEY_CURRENT_USER.reg";
    fs::permissions(hive, fs::perms::owner_read);
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"Failed to save the registry to " + hive.u16string()
                                           + u": Access is denied\n\nThe settings changed since they were last saved are lost.");
        bool canClose = false;
        form->FormCloseQuery(nullptr, canClose);
        EXPECT_TRUE(canClose);
        EXPECT_EQ(modal.Messages().size(), 1u);
    }
    fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MainWindow, AStartWithAListSearchesItAndDisablesStart)
{
    const auto calls = recordings.AddRecordings("Line1", 3);
    const fs::path list = WriteList(home.root() / "a.txt", calls);
    start({u"/filelist_nodelete", u(list)});
    EXPECT_EQ(form->FileListKind, flDeleteListOnly);
    EXPECT_EQ(form->ListFilePath, u(list));
    EXPECT_EQ(form->MTblCall->RecordCount(), 3);
    EXPECT_EQ(form->EdtPath->Text(), u"Provided File List");
    EXPECT_FALSE(form->BtnStart->Enabled());
    EXPECT_EQ(form->Caption(), u"Ringsift");
}

// A second start in this process finds the window, hands over its list and
// the window searches it; the earlier list goes as its kind says.
TEST_F(MainWindow, AHandOverReplacesTheListAndTheCloseCleansUp)
{
    const auto first = recordings.AddRecordings("Line1", 3);
    const auto second = recordings.AddRecordings("Line2", 2);
    const fs::path firstList = WriteList(home.root() / "first.txt", first);
    const fs::path secondList = WriteList(home.root() / "second.txt", second);
    start({u"/filelist_nodelete", u(firstList)});

    vcl::SetCommandLine({u"ringsift", u"/FILELIST", u(secondList)});
    ASSERT_EQ(HandOverToRunningInstance(TStartupSwitches::FromCommandLine()), THandOver::Done);
    vcl::Application->SetTitle(u"Ringsift");
    ASSERT_TRUE(WaitFor([&] { return form->ListFilePath == u(secondList) && form->MTblCall->RecordCount() == 2; },
                        pump));
    EXPECT_EQ(form->FileListKind, flDeleteRecordings);
    EXPECT_FALSE(fs::exists(handover::HandOverPath().ToUtf8()));
    // "filelist_nodelete": only the list went.
    EXPECT_FALSE(fs::exists(firstList));
    EXPECT_TRUE(AllExist(first));

    // "filelist": the close deletes the recordings and the list, once.
    form->Close();
    EXPECT_TRUE(NoneExist(second));
    EXPECT_FALSE(fs::exists(secondList));
    EXPECT_EQ(form->FileListKind, flNone);
    EXPECT_TRUE(form->ListFilePath.IsEmpty());

    const fs::path again = WriteList(home.root() / "again.txt", first);
    form->FileListKind = flDeleteRecordings;
    form->ListFilePath = u(again);
    bool canClose = false;
    form->FormCloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(AllExist(first));
    EXPECT_TRUE(fs::exists(again));
}

// A list that cannot be handed over is told by the second start, which
// then ends as having failed; the running window keeps what it shows.
TEST_F(MainWindow, AHandOverThatCannotBeWrittenIsToldByTheSecondStart)
{
    const auto shown = recordings.AddRecordings("Line1", 2);
    const fs::path shownList = WriteList(home.root() / "shown.txt", shown);
    const fs::path list = WriteList(home.root() / "new.txt", recordings.AddRecordings("Line2", 1));
    start({u"/filelist_nodelete", u(shownList)});
    // A folder others may write to holds no hand-over of ours.
    const fs::path folder = home.root() / "run" / "ringsift";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);

    vcl::SetCommandLine({u"ringsift", u"/filelist", u(list)});
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, (u"The file list " + u(list) + u" could not be handed over to the running "
                                            u"Ringsift (no folder of the user's own could be used for it). The "
                                            u"running window shows what it showed before.").str());
        EXPECT_EQ(HandOverToRunningInstance(TStartupSwitches::FromCommandLine()), THandOver::Failed);
        EXPECT_EQ(modal.Messages().size(), 1u);
    }
    vcl::Application->SetTitle(u"Ringsift");
    pump();
    EXPECT_EQ(form->ListFilePath, u(shownList));
    EXPECT_EQ(form->MTblCall->RecordCount(), 2);
    EXPECT_TRUE(fs::exists(list));
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// A hand-over runs the start-up again, settings load and all; the window
// keeps the size and place the user gave it since the last save.
TEST_F(MainWindow, AHandOverLeavesTheWindowAsTheUserSetIt)
{
    const auto first = recordings.AddRecordings("Line1", 1);
    const auto second = recordings.AddRecordings("Line2", 2);
    const fs::path firstList = WriteList(home.root() / "first.txt", first);
    const fs::path secondList = WriteList(home.root() / "second.txt", second);
    start({u"/filelist_nodelete", u(firstList)});
    {
        rtl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift\\MainForm", true));
        registry.WriteInteger(u"Width", vcl::Screen->Width());
        registry.WriteInteger(u"Height", vcl::Screen->Height());
    }
    const int width = (form->Constraints()->MinWidth() + vcl::Screen->Width()) / 2;
    const int height = (form->Constraints()->MinHeight() + vcl::Screen->Height()) / 2;
    // The least size may be the screen's in one direction.
    ASSERT_TRUE(width != vcl::Screen->Width() || height != vcl::Screen->Height()) << "no size but the stored one";
    form->SetBounds(10, 20, width, height);

    ASSERT_TRUE(handover::WriteHandOverFile({u"filelist_nodelete", u(secondList)}));
    win32::PostMessageW(form->Handle(), MsgLoadFileList, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return form->ListFilePath == u(secondList) && form->MTblCall->RecordCount() == 2; },
                        pump));
    EXPECT_EQ(form->Left(), 10);
    EXPECT_EQ(form->Top(), 20);
    EXPECT_EQ(form->Width(), width);
    EXPECT_EQ(form->Height(), height);
}

TEST_F(MainWindow, AHandOverWithOneLineIsDroppedAndTraced)
{
    const auto calls = recordings.AddRecordings("Line1", 2);
    const fs::path list = WriteList(home.root() / "a.txt", calls);
    start({u"/filelist_nodelete", u(list)});

    ASSERT_TRUE(handover::WriteHandOverFile({u"filelist"}));
    win32::PostMessageW(form->Handle(), MsgLoadFileList, 0, 0);
    pump();
    EXPECT_FALSE(fs::exists(handover::HandOverPath().ToUtf8()));
    EXPECT_EQ(form->FileListKind, flNone);
    EXPECT_TRUE(form->ListFilePath.IsEmpty());
    EXPECT_TRUE(traced("Hand-over file ignored"));
    // The list active before was still done with.
    EXPECT_FALSE(fs::exists(list));
    EXPECT_TRUE(AllExist(calls));
}

TEST_F(MainWindow, AHandOverDuringASearchStopsItAndWaitsForItsEnd)
{
    const auto first = recordings.AddRecordings("Line1", 2);
    const auto second = recordings.AddRecordings("Line2", 4);
    const fs::path firstList = WriteList(home.root() / "first.txt", first);
    const fs::path secondList = WriteList(home.root() / "second.txt", second);
    start({u"/filelist_nodelete", u(firstList)});

    bool stop = false;
    form->SearchInProgress = true;
    form->RunningSearchStop = &stop;
    ASSERT_TRUE(handover::WriteHandOverFile({u"filelist_nodelete", u(secondList)}));
    win32::PostMessageW(form->Handle(), MsgLoadFileList, 0, 0);
    pump();
    EXPECT_TRUE(stop);
    EXPECT_FALSE(fs::exists(handover::HandOverPath().ToUtf8()));
    EXPECT_EQ(form->ListFilePath, u(firstList));

    form->SearchInProgress = false;
    form->RunningSearchStop = nullptr;
    ASSERT_TRUE(WaitFor([&] { return form->ListFilePath == u(secondList) && form->MTblCall->RecordCount() == 4; },
                        pump));
    EXPECT_FALSE(fs::exists(handover::HandOverPath().ToUtf8()));
    EXPECT_FALSE(fs::exists(firstList));
}

// A "filelist" list is done with when a hand-over replaces it: its
// recordings and the list go. A message that finds no hand-over (taken in
// with an earlier one) leaves the list shown as it is.
TEST_F(MainWindow, AHandOverAfterADeletingListDeletesItsRecordings)
{
    for (const bool handedOver : {true, false}) {
        SCOPED_TRACE(handedOver ? "a new list handed over" : "no hand-over file");
        StartupDone = false;
        const std::string round = handedOver ? "1" : "2";
        const auto first = recordings.AddRecordings("First" + round, 3);
        const auto second = recordings.AddRecordings("Second" + round, 2);
        const fs::path firstList = WriteList(home.root() / ("first" + round + ".txt"), first);
        const fs::path secondList = WriteList(home.root() / ("second" + round + ".txt"), second);
        start({u"/filelist", u(firstList)});
        ASSERT_EQ(form->MTblCall->RecordCount(), 3);

        if (handedOver) {
            ASSERT_TRUE(handover::WriteHandOverFile({u"filelist_nodelete", u(secondList)}));
        }
        win32::PostMessageW(form->Handle(), MsgLoadFileList, 0, 0);
        if (handedOver) {
            ASSERT_TRUE(WaitFor(
                [&] { return form->ListFilePath == u(secondList) && form->MTblCall->RecordCount() == 2; }, pump));
            EXPECT_EQ(form->FileListKind, flDeleteListOnly);
            EXPECT_TRUE(NoneExist(first));
            EXPECT_FALSE(fs::exists(firstList));
        } else {
            pump();
            EXPECT_EQ(form->FileListKind, flDeleteRecordings);
            EXPECT_EQ(form->ListFilePath, u(firstList));
            EXPECT_EQ(form->MTblCall->RecordCount(), 3);
            EXPECT_TRUE(AllExist(first));
            EXPECT_TRUE(fs::exists(firstList));
        }
        EXPECT_TRUE(AllExist(second));
        EXPECT_TRUE(fs::exists(secondList));
        form.reset();
    }
}

// A list named at the start that cannot be searched is told with the
// reason, and the window starts as without one.
TEST_F(MainWindow, AStartWithAListThatCannotBeReadSaysWhyAndSearchesNone)
{
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    const fs::path socketPath = home.root() / "socket";
    const int listening = bindSocket(socketPath);
    ASSERT_GE(listening, 0);
    const fs::path fifo = home.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        UnicodeString list;
        std::u16string told;
    } cases[] = {
        {u(socketPath), u"Unable to open the file list file\n\n" + u(socketPath).str() + u": it is not a file."},
        {u(fifo), u"Unable to open the file list file\n\n" + u(fifo).str() + u": it is not a file."},
        {u(home.root() / "missing.txt"),
         u"Unable to open the file list file\n\n" + u(home.root() / "missing.txt").str() + u": it does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.ToUtf8());
        StartupDone = false;
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, c.told);
        start({u"/filelist", c.list});
        EXPECT_EQ(modal.Messages().size(), 1u);
        EXPECT_EQ(form->FileListKind, flNone);
        EXPECT_TRUE(form->ListFilePath.IsEmpty());
        EXPECT_TRUE(form->BtnStart->Enabled());
        form.reset();
    }
    ::close(listening);
}

// A hand-over made while a window is open waits until it closes: what the
// user changed there is kept, and stored when confirmed, and the window is
// the same afterwards.
TEST_F(MainWindow, AHandOverWaitsForTheOpenWindowAndKeepsWhatTheUserChanged)
{
    const auto first = recordings.AddRecordings("Line1", 2);
    const auto second = recordings.AddRecordings("Line2", 3);
    start({u"/filelist_nodelete", u(WriteList(home.root() / "first.txt", first))});
    auto* preferences = dynamic_cast<TFrmPreferences*>(form->Preferences.get());
    ASSERT_TRUE(preferences);
    const bool fileNameShown = preferences->CbxHideFileName->Checked();

    const struct {
        const char* window;
        vcl::TAction* open;
        std::function<vcl::TModalResult()> user;
    } windows[] = {
        {"Preferences", form->ActEditPreferences,
         [&] {
             preferences->CbxHideFileName->SetChecked(!fileNameShown);
             return vcl::mrOk;
         }},
        {"the export window", form->ActListExport, [] { return vcl::mrCancel; }},
        {"Preferences again", form->ActEditPreferences, [] { return vcl::mrCancel; }},
    };
    int round = 0;
    for (const auto& window : windows) {
        SCOPED_TRACE(window.window);
        const UnicodeString shownList = form->ListFilePath;
        const fs::path list = WriteList(home.root() / ("list" + std::to_string(++round) + ".txt"), second);
        vcl::test::ScriptedModal modal;
        modal.AnswerModal([&](vcl::TCustomForm* shown) {
            EXPECT_TRUE(handover::WriteHandOverFile({u"filelist_nodelete", u(list)}));
            win32::PostMessageW(form->Handle(), MsgLoadFileList, 0, 0);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            WaitFor([&] { return std::chrono::steady_clock::now() > until; }, pump);
            EXPECT_EQ(form->ListFilePath, shownList);
            // Taken in at once: another start may hand over meanwhile.
            EXPECT_FALSE(fs::exists(handover::HandOverPath().ToUtf8()));
            EXPECT_TRUE(shown->Visible());
            return window.user();
        });
        window.open->Execute();
        ASSERT_TRUE(WaitFor([&] { return form->ListFilePath == u(list) && form->MTblCall->RecordCount() == 3; },
                            pump));
        EXPECT_EQ(preferences->CbxHideFileName->Checked(), !fileNameShown);
    }
    rtl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(u"Software\\Vornak, Inc.\\Ringsift"));
    EXPECT_EQ(registry.ReadBool(u"HideFileNameInGrid"), !fileNameShown);
}

// Two second starts hand their lists over at one moment. Each list is
// searched in its turn, in the order the lists arrived, before anything of
// it is deleted; each is cleaned up by its own kind once the next one
// replaced it. Nothing else of them goes.
TEST_F(MainWindow, TwoHandOversAtOneMomentAreEachShownBeforeTheirCleanUp)
{
    const auto shown = recordings.AddRecordings("Line1", 1);
    const auto first = recordings.AddRecordings("Line2", 3);
    const auto second = recordings.AddRecordings("Line3", 2);
    const fs::path shownList = WriteList(home.root() / "shown.txt", shown);
    const fs::path firstList = WriteList(home.root() / "first.txt", first);
    const fs::path secondList = WriteList(home.root() / "second.txt", second);
    start({u"/filelist_nodelete", u(shownList)});
    const win32::HWND window = form->Handle();

    // As two second starts do: each writes its hand-over, then posts. The
    // second comes before the window has handled the first; it is given
    // time to post too before the window runs its messages.
    std::atomic<int> posted = 0;
    const auto handOver = [&](const fs::path& list) {
        return std::thread([&, list] {
            if (handover::WriteHandOverFile({u"filelist", u(list)}))
                win32::PostMessageW(window, MsgLoadFileList, 0, 0);
            ++posted;
        });
    };
    std::thread firstStart = handOver(firstList);
    ASSERT_TRUE(WaitFor([&] { return posted == 1; }));
    std::thread secondStart = handOver(secondList);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    WaitFor([&] { return posted == 2 || std::chrono::steady_clock::now() > until; });
    std::vector<int> rowsShown; // of each list, in the order shown
    UnicodeString lastShown = u(shownList);
    const bool settled = WaitFor(
        [&] {
            if (form->ListFilePath != lastShown && !form->ListFilePath.IsEmpty() && !form->SearchInProgress
                && form->MTblCall->RecordCount() > 0) {
                lastShown = form->ListFilePath;
                rowsShown.push_back(form->MTblCall->RecordCount());
            }
            return rowsShown.size() == 2;
        },
        pump);
    firstStart.join();
    secondStart.join();
    ASSERT_TRUE(settled) << "lists shown: " << rowsShown.size();
    EXPECT_EQ(rowsShown, (std::vector<int>{3, 2}));
    EXPECT_EQ(form->ListFilePath, u(secondList));
    EXPECT_EQ(form->FileListKind, flDeleteRecordings);
    EXPECT_TRUE(NoneExist(first));
    EXPECT_FALSE(fs::exists(firstList));
    EXPECT_TRUE(AllExist(second));
    EXPECT_TRUE(fs::exists(secondList));
    EXPECT_TRUE(AllExist(shown));
    EXPECT_FALSE(fs::exists(shownList));
}

// Preferences open, a list handed over, and a second one a moment later:
// both wait until Preferences closes, then each is shown in turn; the first
// (filelist_nodelete) loses only its list file once the second replaced it.
TEST_F(MainWindow, TwoHandOversWhilePreferencesIsOpenAreBothShownInTurn)
{
    const auto first = recordings.AddRecordings("Line1", 3);
    const auto second = recordings.AddRecordings("Line2", 2);
    const fs::path firstList = WriteList(home.root() / "first.txt", first);
    const fs::path secondList = WriteList(home.root() / "second.txt", second);
    recordings.AddRecordings("Line3", 1);
    storeFolder(recordings.root());
    start({});

    std::vector<UnicodeString> listsSearched;
    vcl::test::ScriptedModal modal;
    modal.AnswerModal([&](vcl::TCustomForm*) {
        for (const fs::path& list : {firstList, secondList}) {
            EXPECT_TRUE(handover::WriteHandOverFile({u"filelist_nodelete", u(list)}));
            win32::PostMessageW(form->Handle(), MsgLoadFileList, 0, 0);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            WaitFor([&] { return std::chrono::steady_clock::now() > until; }, pump);
        }
        EXPECT_TRUE(form->ListFilePath.IsEmpty());
        return vcl::mrCancel;
    });
    form->ActEditPreferences->Execute();
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!form->SearchInProgress && !form->ListFilePath.IsEmpty()
                && (listsSearched.empty() || listsSearched.back() != form->ListFilePath)
                && form->MTblCall->RecordCount() > 0)
                listsSearched.push_back(form->ListFilePath);
            return listsSearched.size() == 2;
        },
        pump));
    EXPECT_EQ(listsSearched, (std::vector<UnicodeString>{u(firstList), u(secondList)}));
    EXPECT_EQ(form->MTblCall->RecordCount(), 2);
    EXPECT_FALSE(fs::exists(firstList));
    EXPECT_TRUE(AllExist(first));
    EXPECT_TRUE(fs::exists(secondList));
}

// A list that cannot be searched is told, and the window keeps the list it
// shows: nothing of it is deleted, emptied or replaced.
TEST_F(MainWindow, AHandedOverListThatCannotBeReadIsToldAndChangesNothing)
{
    const auto calls = recordings.AddRecordings("Line1", 2);
    const fs::path shownList = WriteList(home.root() / "shown.txt", calls);
    start({u"/filelist", u(shownList)});
    ASSERT_EQ(form->MTblCall->RecordCount(), 2);

    const fs::path folder = home.root() / "folder";
    fs::create_directories(folder);
    const fs::path fifo = home.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = home.root() / "socket";
    const int listening = bindSocket(socketPath);
    ASSERT_GE(listening, 0);
    const fs::path unreadable = WriteList(home.root() / "unreadable.txt", calls);
    fs::permissions(unreadable, fs::perms::none);

    struct Case {
        UnicodeString list;
        const char16_t* told;
    };
    const Case cases[] = {
        {u(home.root() / "missing.txt"), u"missing.txt cannot be read as a file list: it does not exist."},
        {u(folder), u"folder cannot be read as a file list: it is not a file."},
        {u(fifo), u"fifo cannot be read as a file list: it is not a file."},
        {u(socketPath), u"socket cannot be read as a file list: it is not a file."},
        {UnicodeString(), u"No file list was given: the list shown is left as it was."},
        {u(unreadable), u"unreadable.txt cannot be read as a file list: it cannot be opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.ToUtf8());
        // Root would read the unreadable list all the same.
        const testsupport::PermissionBitsHold bits;
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, c.told);
        ASSERT_TRUE(handover::WriteHandOverFile({u"filelist_nodelete", c.list}));
        win32::PostMessageW(form->Handle(), MsgLoadFileList, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return !modal.Messages().empty(); }, pump));
        pump();
        EXPECT_FALSE(fs::exists(handover::HandOverPath().ToUtf8()));
        EXPECT_EQ(form->FileListKind, flDeleteRecordings);
        EXPECT_EQ(form->ListFilePath, u(shownList));
        EXPECT_EQ(form->MTblCall->RecordCount(), 2);
        EXPECT_TRUE(AllExist(calls));
        EXPECT_TRUE(fs::exists(shownList));
    }
    ::close(listening);
}

// A "filelist" list deletes at the close only what its search read as
// recordings, and the list: not what the list names besides, nor what it
// names by the time of the close.
TEST_F(MainWindow, TheCloseDeletesOnlyTheRecordingsTheListLoaded)
{
    const auto calls = recordings.AddRecordings("Line1", 2);
    // Named as recordings are, so that the search lists a row for each.
    const fs::path text = home.root() / "120000.txt";
    std::ofstream(text) << "not a recording\n";
    const fs::path outside = home.root() / "outside" / "other.au";
    fs::create_directories(outside.parent_path());
    fs::copy_file(calls[1], outside);
    const fs::path link = home.root() / "121000.au";
    fs::create_symlink(outside, link);
    const fs::path folder = home.root() / "122000.au";
    fs::create_directories(folder);
    std::ofstream(folder / "inside.au") << "x";
    const fs::path list = WriteList(home.root() / "list.txt", {text, link, folder, calls[0]});
    start({u"/filelist", u(list)});
    ASSERT_EQ(form->FileListKind, flDeleteRecordings);
    ASSERT_EQ(form->MTblCall->RecordCount(), 4);

    // The list changed after it was loaded: what it names now is no matter.
    WriteList(list, {calls[1], text});
    bool canClose = false;
    form->FormCloseQuery(nullptr, canClose);
    EXPECT_FALSE(fs::exists(calls[0]));
    EXPECT_FALSE(fs::exists(list));
    EXPECT_TRUE(fs::exists(calls[1]));
    EXPECT_TRUE(fs::exists(text));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(folder / "inside.au"));
    EXPECT_TRUE(form->ListedRecordings.empty());
}

// The close of a "filelist" list deletes a listed file only when its header
// was read as a recording, and the list only when it was one.
TEST_F(MainWindow, TheCloseDeletesOnlyFilesReadAsRecordings)
{
    const auto calls = recordings.AddRecordings("Line1", 2);
    // Named as recordings are, so that the search lists a row for each.
    const fs::path text = home.root() / "130000.au";
    std::ofstream(text) << "root:x:0:0:root:/root:/bin/bash\n";
    const fs::path damaged = home.root() / "131000.au";
    {
        std::ofstream out(damaged, std::ios::binary);
        out << ".snd";
        out.put(char(0xFF)).put(char(0xFF)).put(char(0xFF)).put(char(0xFF)); // data offset past the end
        out << std::string(2000, 'x');
    }
    const fs::path link = home.root() / "132000.au";
    fs::create_symlink(calls[1], link);
    const fs::path folder = home.root() / "133000.au";
    fs::create_directories(folder);
    const fs::path fifo = home.root() / "134000.au";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        const char* kind;
        fs::path path;
        bool deleted;
    } listed[] = {
        {"recording", calls[0], true}, {"text named .au", text, false}, {"damaged header", damaged, false},
        {"link to a recording", link, false}, {"folder", folder, false}, {"FIFO", fifo, false},
    };
    std::vector<fs::path> paths;
    for (const auto& entry : listed)
        paths.push_back(entry.path);
    const fs::path list = WriteList(home.root() / "list.txt", paths);
    start({u"/filelist", u(list)});
    ASSERT_EQ(form->MTblCall->RecordCount(), 6);
    bool canClose = false;
    form->FormCloseQuery(nullptr, canClose);
    for (const auto& entry : listed) {
        SCOPED_TRACE(entry.kind);
        EXPECT_EQ(fs::exists(fs::symlink_status(entry.path)), !entry.deleted);
    }
    EXPECT_TRUE(fs::exists(calls[1]));
    EXPECT_FALSE(fs::exists(list));
}

// The list lies in a folder another account owns and may change. After
// the search that account swaps a folder on the list's paths (the line's,
// or the list's own) for a link to the user's folder, which holds files of
// the same names, read-only. The close deletes none of the user's files,
// nor those moved aside (no longer at the names shown), and traces what it
// left.
TEST_F(MainWindow, ALinkSwappedInByAnotherAccountAfterTheSearchDeletesNothingOfTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the attacker needs a second account: run as root to have one";
    constexpr uid_t Attacker = 65534; // nobody, as testsupport::GiveToAnotherUser
    fs::permissions(home.root(), fs::perms(0711)); // the attacker may reach the shared folder
    const fs::path shared = home.root() / "pub";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(0777));
    const std::vector<fs::path> own = recordings.AddRecordings("Line1", 2);
    const fs::path ownList = WriteList(recordings.root() / "list.txt", own);
    for (const fs::path& file : {own[0], own[1], ownList})
        fs::permissions(file, fs::perms(0444));

    for (const std::string swapped : {"Line1", ""}) {
        SCOPED_TRACE(swapped.empty() ? "the list's folder swapped" : "the line's folder swapped");
        StartupDone = false;
        CloseStarted = false;
        const fs::path drop = shared / (swapped.empty() ? "drop2" : "drop1");
        const std::vector<fs::path> listed = RecordingsFolder(drop).AddRecordings("Line1", 2);
        const fs::path list = WriteList(drop / "list.txt", listed);
        ASSERT_TRUE(testsupport::GiveToAnotherUser(drop));
        for (const auto& entry : fs::recursive_directory_iterator(drop))
            ASSERT_TRUE(testsupport::GiveToAnotherUser(entry.path()));
        start({u"/filelist", u(list)});
        ASSERT_EQ(form->MTblCall->RecordCount(), 2);

        const fs::path moved = swapped.empty() ? drop : drop / swapped;
        const fs::path aside = moved.string() + ".old";
        const fs::path linkTarget = swapped.empty() ? recordings.root() : recordings.root() / swapped;
        const pid_t attacker = ::fork();
        if (attacker == 0) {
            const bool done = ::setgid(Attacker) == 0 && ::setuid(Attacker) == 0
                           && ::rename(moved.c_str(), aside.c_str()) == 0
                           && ::symlink(linkTarget.c_str(), moved.c_str()) == 0;
            ::_exit(done ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(attacker, &status, 0), attacker);
        ASSERT_EQ(status, 0) << "the attacker swapped the folder";

        bool canClose = false;
        form->FormCloseQuery(nullptr, canClose);
        EXPECT_TRUE(canClose);
        EXPECT_TRUE(AllExist(own));
        EXPECT_TRUE(fs::exists(ownList));
        for (const fs::path& file : listed)
            EXPECT_TRUE(fs::exists(aside / fs::relative(file, moved))) << file;
        EXPECT_TRUE(traced("File list clean-up left " + listed[0].string()));
        form.reset();
    }
}

TEST_F(MainWindow, AListFileIsDeletedOnlyWhenItWasReadAsAList)
{
    const auto calls = recordings.AddRecordings("Line1", 1);
    const fs::path passwd = home.root() / "passwd.txt";
    std::ofstream(passwd) << "root:x:0:0:root:/root:/bin/bash\n" << calls[0].string() << "\n";
    const fs::path empty = home.root() / "empty.txt";
    std::ofstream{empty};
    const fs::path textOnly = home.root() / "notes.txt";
    std::ofstream(textOnly) << "call the bank back\n";
    const struct {
        const char* kind;
        fs::path list;
        bool isList;
    } cases[] = {
        {"a list of recordings", WriteList(home.root() / "list.txt", calls), true},
        {"a text naming a recording among other lines", passwd, false},
        {"a text naming nothing", textOnly, false},
        {"an empty file", empty, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        StartupDone = false;
        CloseStarted = false;
        vcl::test::ScriptedModal modal;
        if (!c.isList)
            modal.AnswerMessage(vcl::mrOk, u(c.list).str() + u" holds no recordings");
        start({u"/filelist_nodelete", u(c.list)});
        EXPECT_EQ(modal.Messages().size(), c.isList ? 0u : 1u);
        bool canClose = false;
        form->FormCloseQuery(nullptr, canClose);
        EXPECT_EQ(fs::exists(c.list), !c.isList);
        EXPECT_TRUE(fs::exists(calls[0]));
        form.reset();
    }
}

// The close deletes what the list's search read one entry at a time: a
// folder stays, and a file the system refuses to delete (even to root)
// keeps neither the later entries nor the close from going on.
TEST_F(MainWindow, TheCloseDeletesOnlyListedFilesAndGoesOnPastFailures)
{
    const fs::path undeletable = "/proc/self/status";
    if (!IsRegularFile(u(undeletable)))
        GTEST_SKIP() << "no file here whose deletion fails";
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    start({});

    const auto calls = recordings.AddRecordings("Line2", 2);
    const fs::path folder = home.root() / "listed folder";
    fs::create_directories(folder);
    std::ofstream(folder / "inside.au") << "x";
    const fs::path list = WriteList(home.root() / "list.txt", {calls[0], calls[1]});
    form->FileListKind = flDeleteRecordings;
    form->ListFilePath = u(list);
    for (const fs::path& loaded : {calls[0], folder, fs::path(), undeletable, calls[1]})
        form->ListedRecordings.push_back({u(loaded), FileIdentity(u(loaded)).value_or(TFileIdentity{})});
    form->ListHeldOnlyPaths = true;
    form->ListFileIdentity = FileIdentity(u(list));
    const fs::path saved = home.root() / "saved";
    form->SetRecordingFolder(u(saved));
    form->TmrProgress->SetEnabled(true);

    bool canClose = false;
    form->FormCloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(NoneExist(calls));
    EXPECT_TRUE(fs::exists(folder / "inside.au"));
    EXPECT_FALSE(fs::exists(list));
    EXPECT_EQ(form->FileListKind, flNone);
    EXPECT_TRUE(form->ListFilePath.IsEmpty());
    // The close went on to its end.
    rtl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", false));
    EXPECT_EQ(registry.ReadString(u"Path"), u(saved));
    EXPECT_FALSE(form->TmrProgress->Enabled());

    // A list gone before the close: nothing to delete, the close completes.
    CloseStarted = false;
    form->FileListKind = flDeleteRecordings;
    form->ListFilePath = u(home.root() / "gone.txt");
    canClose = false;
    form->FormCloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(form->FileListKind, flNone);
}

// --- Recordings folder on the drives ----------------------------------------

struct MountTable {
    explicit MountTable(const fs::path& dir) : dir_(dir)
    {
        fs::create_directories(dir / "sys");
        out_.open(dir / "mountinfo");
        out_ << "21 0 0:30 / / rw shared:1 - overlay overlay rw\n";
    }
    // A mount of the file-system type at dir/name; returns its folder.
    fs::path Add(const std::string& name, const std::string& type, const std::string& device, bool removable = false)
    {
        const fs::path at = dir_ / name;
        fs::create_directories(at);
        out_ << ++id_ << " 21 " << device << " / " << at.string() << " rw - " << type << " "
             << (type == "cifs" ? "//server/share" : "/dev/sdx1") << " rw\n";
        if (removable) {
            fs::create_directories(dir_ / "sys" / "dev" / "block" / device);
            std::ofstream(dir_ / "sys" / "dev" / "block" / device / "removable") << "1\n";
        }
        return at;
    }
    void Install()
    {
        out_.close();
        win32::SetMountTableForTesting((dir_ / "mountinfo").string(), (dir_ / "sys").string());
    }

private:
    fs::path dir_;
    std::ofstream out_;
    int id_ = 30;
};

TEST_F(MainWindow, TheFolderSearchTakesTheFirstDriveWithLines)
{
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    start({});

    enum Kind { Fixed, Removable, Remote, CD };
    struct Drive {
        Kind kind;
        bool rootLines;
        bool loggerAudioLines;
        bool reachable;
    };
    struct Case {
        const char* what;
        std::vector<Drive> drives;
        int chosen;       // index into drives, -1 for none
        bool loggerAudio; // the chosen one's "Logger Audio" folder
        std::set<int> tested; // drives whose root had the reachability test
    } cases[] = {
        {"fixed with lines wins over a later share", {{Fixed, true, false, true}, {Remote, true, false, true}}, 0,
         false, {}},
        {"Logger Audio of a fixed drive", {{Fixed, false, false, true}, {Fixed, false, true, true}}, 1, true, {}},
        {"CD-ROM never probed", {{CD, true, false, true}, {Remote, true, false, true}}, 1, false, {1}},
        {"unreachable share skipped", {{Remote, true, false, false}, {Removable, false, true, true}}, 1, true,
         {0, 1}},
        {"none holds lines", {{Fixed, false, false, true}, {CD, true, true, true}}, -1, false, {}},
    };
    int caseNo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = home.root() / ("mnt" + std::to_string(++caseNo));
        MountTable table(dir);
        std::vector<fs::path> roots;
        std::set<std::string> unreachable;
        for (size_t i = 0; i < c.drives.size(); ++i) {
            const Drive& d = c.drives[i];
            const char* types[] = {"ext4", "vfat", "cifs", "iso9660"};
            const std::string device = "8:" + std::to_string(caseNo * 10 + int(i));
            roots.push_back(table.Add("d" + std::to_string(i), types[d.kind], device, d.kind == Removable));
            RecordingsFolder onDrive(roots.back());
            if (d.rootLines)
                onDrive.AddRecordings("Line" + std::to_string(i), 1);
            if (d.loggerAudioLines)
                RecordingsFolder(roots.back() / "Logger Audio").AddRecordings("LineLA", 1);
            if (!d.reachable)
                unreachable.insert(roots.back().string() + "/");
        }
        table.Install();

        std::mutex mutex;
        std::set<std::string> asked;
        form->FolderTest = [&](const UnicodeString& path) {
            std::lock_guard lock(mutex);
            asked.insert(path.ToUtf8());
            return unreachable.count(path.ToUtf8()) == 0 && fs::is_directory(path.ToUtf8());
        };
        form->FindFolderOnDrives();

        UnicodeString expected;
        if (c.chosen >= 0)
            expected = u(roots[size_t(c.chosen)]) + u"/" + (c.loggerAudio ? u"Logger Audio" : u"");
        EXPECT_EQ(form->RecordingFolder(), expected);
        std::set<std::string> expectedAsked;
        for (int i : c.tested)
            expectedAsked.insert(roots[size_t(i)].string() + "/");
        std::lock_guard lock(mutex);
        EXPECT_EQ(asked, expectedAsked);
    }
}

// --- Deferred start-up ----------------------------------------------------------

class RecorderPresent : public TCDRecorderProbe {
public:
    bool RecordableDrivePresent() override { return true; }
    UnicodeString StagingFolder() override { return u"/staging"; }
};

// "C:\" or nothing stored stands for no folder: the start-up looks through
// the drives.
TEST_F(MainWindow, NoFolderStoredMakesTheStartUpLookThroughTheDrives)
{
    MountTable table(home.root() / "mnt");
    const fs::path drive = table.Add("d0", "ext4", "8:1");
    RecordingsFolder(drive).AddRecordings("Line0", 1);
    table.Install();

    for (const char16_t* stored : {u"C:\\", u"c:\\", u""}) {
        SCOPED_TRACE(UnicodeString(stored).ToUtf8());
        {
            rtl::TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
            if (*stored)
                registry.WriteString(u"Path", stored);
            else
                registry.DeleteValue(u"Path");
        }
        StartupDone = false;
        start({});
        EXPECT_EQ(form->RecordingFolder(), u(drive) + u"/");
        EXPECT_EQ(form->EdtPath->Text(), u(drive) + u"/");
        ASSERT_EQ(form->CLBLines->Count(), 1);
        EXPECT_EQ(form->CLBLines->Items()->Strings(0), u"Line0");
        form.reset();
    }
}

// A failing folder search still lets the start-up finish (the window would
// otherwise never serve), and the failure reaches the user.
TEST_F(MainWindow, TheStartUpFinishesWhenTheFolderSearchFails)
{
    storeFolder(home.root() / "missing");
    vcl::test::ScriptedModal modal;
    // No lines there: the preferences window opens its folder browser, which
    // fails; the user then closes the window.
    modal.AnswerModal([&](vcl::TCustomForm*) {
        EXPECT_TRUE(WaitFor([&] { return modal.Messages().size() == 1; }, pump));
        return vcl::mrOk;
    });
    modal.AnswerDialog([](vcl::TCommonDialog*) -> bool { throw rtl::Exception(u"Folder browser failed"); });
    modal.AnswerMessage(vcl::mrOk, u"Folder browser failed");
    ScopedAudioDevice device("null");
    make({});
    form->CDRecorder = std::make_unique<RecorderPresent>();
    ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));

    EXPECT_TRUE(form->BtnStart->Enabled());
    EXPECT_TRUE(form->CDRecorderPresent);
    EXPECT_EQ(form->CDStagingFolder, u"/staging");
    EXPECT_EQ(form->AudioDeviceCount, 1);
    EXPECT_EQ(form->LblVolume->Hint(), u"null");
    ASSERT_EQ(modal.Messages().size(), 1u);
}

// A later deferred start-up (after a hand-over) runs the steps again but
// makes the preferences window and opens the audio output only once.
TEST_F(MainWindow, TheDeferredStartUpDoesItsOneTimeStepsOnce)
{
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    ScopedAudioDevice device("null");
    MemoryOutput audio;
    int preferencesMade = 0;
    make({});
    audio.Install(*form->ALDSAudioOut);
    form->CreatePreferences = [&] {
        ++preferencesMade;
        return MakePreferencesWindow(form.get());
    };
    ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));
    const TPreferencesWindow* preferences = form->Preferences.get();

    StartupDone = false;
    win32::PostMessageW(form->Handle(), MsgDeferredInit, 0, 0);
    ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));
    EXPECT_EQ(form->AudioDeviceCount, 1);
    EXPECT_EQ(preferencesMade, 1);
    EXPECT_EQ(form->Preferences.get(), preferences);
    EXPECT_EQ(audio.opened, 1);
    EXPECT_EQ(form->RecordingFolder(), u(recordings.root()));
}

// The window answers the user while its start-up still runs; a search asked
// for then would be undone by the start-up's column set-up, so the search
// command waits for the start-up, as Begin Search does.
TEST_F(MainWindow, TheSearchWaitsForTheStartUp)
{
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    struct EarlySearch {
        TFrmMain* form = nullptr;
        int asked = 0;
        int ran = 0;
        void Ask(rtl::TObject*)
        {
            if (StartupDone)
                return;
            ++asked;
            ran += form->ActSearch->Execute();
        }
    } early;
    make({});
    early.form = form.get();
    vcl::TTimer timer(nullptr);
    timer.SetInterval(1);
    timer.SetOnTimer(rtl::MakeClosure<&EarlySearch::Ask>(&early));
    ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));
    timer.SetEnabled(false);
    EXPECT_GT(early.asked, 0);
    EXPECT_EQ(early.ran, 0);
    EXPECT_TRUE(form->ActSearch->Execute());
}

// --- Reachability wait -------------------------------------------------------

// Time moves only when the wait sleeps.
class FakeClock : public TReachabilityClock {
public:
    double Seconds() override { return now; }
    void Sleep(unsigned milliseconds) override
    {
        if (onSleep)
            onSleep();
        now += milliseconds / 1000.0;
    }
    double now = 0;
    std::function<void()> onSleep;
};

// A folder test that answers only when released.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void Open()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// A folder test that gives found once the gate is open.
TCheckDriveThread::TFolderTest answerOnceOpen(std::shared_ptr<Gate> gate, bool found)
{
    return [gate, found](const UnicodeString&) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return found;
    };
}

TEST_F(MainWindow, TheReachabilityWaitShowsItsStatusFromTheSecondSecond)
{
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    start({});
    auto status = std::make_unique<TFrmStatus>(nullptr);
    FrmStatus = status.get();

    TReachabilityClock* systemClock = form->ReachabilityClock;
    FakeClock clock;
    form->ReachabilityClock = &clock;
    auto gate = std::make_shared<Gate>();
    form->FolderTest = answerOnceOpen(gate, true);
    double shownAt = -1;
    clock.onSleep = [&] {
        if (shownAt < 0 && FrmStatus->Visible())
            shownAt = clock.now;
    };
    EXPECT_FALSE(form->PathIsReachable(u"/mnt/share", 6));
    EXPECT_GE(shownAt, 2.0);
    EXPECT_LT(shownAt, 2.1);
    EXPECT_GE(clock.now, 6.0);
    EXPECT_LT(clock.now, 6.1);
    EXPECT_EQ(FrmStatus->MmoStatus->Text(), u"Checking /mnt/share");
    EXPECT_FALSE(FrmStatus->Visible());
    EXPECT_EQ(FrmStatus->Caption(), u"Status");

    // Esc ends the wait at once; nothing was shown before.
    clock.now = 0;
    shownAt = -1;
    clock.onSleep = [&] {
        if (clock.now >= 1.0)
            form->AbortReachabilityCheck = true;
    };
    EXPECT_FALSE(form->PathIsReachable(u"/mnt/share", 6));
    EXPECT_LT(clock.now, 1.1);
    EXPECT_FALSE(FrmStatus->Visible());

    // An answer: true for a folder, false for anything else.
    gate->Open();
    form->FolderTest = {};
    form->ReachabilityClock = systemClock;
    EXPECT_TRUE(form->PathIsReachable(u(recordings.root()), 60));
    EXPECT_FALSE(form->PathIsReachable(u(home.root() / "missing"), 60));
    // One character: unreachable without asking.
    EXPECT_FALSE(form->PathIsReachable(u"/", 60));
    FrmStatus = nullptr;
}

// The window answers while it waits for a folder's answer (a folder chosen
// in the preferences, the next stored folder): a search the user runs then
// keeps its rows counted, so they can be played.
TEST_F(MainWindow, ASearchRunDuringTheReachabilityWaitKeepsItsRowsPlayable)
{
    recordings.AddRecordings("Line1", 2);
    storeFolder(recordings.root());
    ScopedAudioDevice device("null");
    start({});
    ASSERT_EQ(form->AudioDeviceCount, 1);
    form->ActToggleDecodeHeaders->SetChecked(true); // no catalogues: File Mode
    form->DtpFirstDate->SetDate(rtl::EncodeDate(2026, 12, 16));
    form->DtpLastDate->SetDate(rtl::EncodeDate(2026, 12, 16));

    TReachabilityClock* systemClock = form->ReachabilityClock;
    FakeClock clock;
    form->ReachabilityClock = &clock;
    // The folder answers only once the search has run, so that the wait
    // does not end before it.
    auto gate = std::make_shared<Gate>();
    form->FolderTest = answerOnceOpen(gate, false);
    clock.onSleep = [&] {
        if (form->ListedRows == 0)
            form->ActSearch->Execute();
        gate->Open();
    };
    form->PathIsReachable(u"/mnt/share", 1);
    form->ReachabilityClock = systemClock;

    EXPECT_EQ(form->ListedRows, 2);
    form->ActPlaySelectedFile->Update(); // as the idle action update does
    EXPECT_TRUE(form->ActPlaySelectedFile->Enabled());
    EXPECT_TRUE(form->VrNavigator->Enabled());
}

TEST_F(MainWindow, NextFolderPassesAnUnreachableOneAndMayForgetIt)
{
    RecordingsFolder a(home.root() / "a");
    RecordingsFolder c(home.root() / "c");
    a.AddRecordings("LineA", 1);
    c.AddRecordings("LineC", 1);
    const fs::path b = home.root() / "b";
    storeFolder(a.root());
    start({});

    for (const fs::path& folder : {a.root(), b, c.root()}) {
        form->RecordingFolders->Add(u(folder));
        form->Preferences->FolderList()->Add(u(folder));
    }
    form->FolderTest = [&](const UnicodeString& path) { return path != u(b) && fs::is_directory(path.ToUtf8()); };
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrYes, u"Forget this path?");
    form->NextRecordingFolder();

    EXPECT_EQ(form->RecordingFolder(), u(c.root()));
    EXPECT_EQ(form->EdtPath->Text(), u(c.root()));
    ASSERT_EQ(form->CLBLines->Count(), 1);
    EXPECT_EQ(form->CLBLines->Items()->Strings(0), u"LineC");
    EXPECT_EQ(form->Preferences->FolderList()->IndexOf(u(b)), -1);
    ASSERT_EQ(modal.Messages().size(), 1u);
    EXPECT_NE(modal.Messages()[0].ToUtf8().find(b.string()), std::string::npos);
}

// A list shown, the user picks a recordings folder, by the folder button or
// by File > Select Recording Folder: Begin Search searches that folder, and
// the folder box and the lines label follow it. The list's recordings go at
// the close, not before.
TEST_F(MainWindow, AFolderChosenAfterAHandedOverListIsWhatBeginSearchSearches)
{
    RecordingsFolder chosen(home.root() / "a");
    RecordingsFolder other(home.root() / "b");
    chosen.AddRecordings("LineA1", 3);
    chosen.AddRecordings("LineA2", 1);
    other.AddRecordings("LineB", 1);
    storeFolder(other.root());
    const struct {
        const char* way;
        std::function<void()> choose;
    } ways[] = {
        {"the folder button", [&] { form->BtnRecordingsFolder->Click(); }},
        {"File > Select Recording Folder",
         [&] {
             vcl::test::ScriptedModal modal;
             modal.AnswerModal([&](vcl::TCustomForm*) {
                 form->Preferences->SetRecordingFolder(u(chosen.root()));
                 return vcl::mrOk;
             });
             form->ActBrowseForRecordings->Execute();
         }},
    };
    int round = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        StartupDone = false;
        CloseStarted = false;
        const auto listed = recordings.AddRecordings("Line" + std::to_string(++round), 2);
        const fs::path list = WriteList(home.root() / ("list" + std::to_string(round) + ".txt"), listed);
        start({u"/filelist", u(list)});
        ASSERT_EQ(form->MTblCall->RecordCount(), 2);
        ASSERT_FALSE(form->BtnStart->Enabled());
        for (const fs::path& folder : {chosen.root(), other.root()}) {
            form->RecordingFolders->Add(u(folder));
            form->Preferences->FolderList()->Add(u(folder));
        }
        const rtl::TDateTime day = rtl::EncodeDate(2026, 12, 16);
        form->DtpFirstDate->SetDate(day);
        form->DtpLastDate->SetDate(day);
        form->BtnAnyTime->Click();
        form->ActToggleDecodeHeaders->SetChecked(true); // no catalogues: File Mode

        way.choose();
        EXPECT_EQ(form->RecordingFolder(), u(chosen.root()));
        EXPECT_EQ(form->EdtPath->Text(), u(chosen.root()));
        EXPECT_EQ(form->LblLinesFound->Caption(), u"2 Lines (with recordings) found");
        EXPECT_TRUE(form->BtnStart->Enabled());
        form->BtnStart->Click();
        EXPECT_EQ(form->MTblCall->RecordCount(), 4);
        EXPECT_EQ(form->EdtPath->Text(), u(chosen.root()));
        EXPECT_EQ(form->LblLinesFound->Caption(), u"2 Lines (with recordings) found");
        EXPECT_TRUE(form->BtnStart->Enabled());
        EXPECT_TRUE(AllExist(listed));
        EXPECT_TRUE(fs::exists(list));

        bool canClose = false;
        form->FormCloseQuery(nullptr, canClose);
        EXPECT_TRUE(NoneExist(listed));
        EXPECT_FALSE(fs::exists(list));
        form.reset();
    }
}

TEST_F(MainWindow, NextFolderWithNoFoldersStoredKeepsTheCurrentOne)
{
    recordings.AddRecordings("Line1", 1);
    storeFolder(recordings.root());
    start({});
    form->RecordingFolders->Clear();
    form->NextRecordingFolder();
    EXPECT_EQ(form->RecordingFolder(), u(recordings.root()));
    EXPECT_EQ(form->EdtPath->Text(), u(recordings.root()));
}

} // namespace
