// The main window's player: play lists over searched recordings, the
// navigator and its states, seeks, errors, volume, level and the output
// devices, with the real audio chain playing into a memory sink.
#include "shell/MainForm.h"
#include "shell/RecordingStruct.h"
#include "shell/SelectDevice.h"

#include "AudioDeviceFixture.h"
#include "ShellFixture.h"

#include "packs/audio/Amplifier.h"
#include "packs/audio/AudioPlayer.h"
#include "packs/audio/BandStop.h"
#include "packs/audio/SunAudio.h"
#include "packs/audio/SystemMixer.h"
#include "recgen/MuLaw.h"
#include "rtl/DateTime.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <complex>
#include <fstream>
#include <numbers>
#include <set>
#include <span>

using namespace shelltest;
using namespace playerctl;
using rtl::UnicodeString;

namespace {

// Drives the main window's player by action, navigator button and timer handler, and checks what
// the window shows, which play list it keeps and which samples reach the output. The fixture
// writes recordings, lists them in a file, starts a window on that list and swaps its output for a
// memory sink, so playing time advances only as a test takes frames from the sink. Window state
// changes while messages are pumped, so tests poll for a result with a time limit. Some start-up
// and seek state is global and outlives a window; it must be reset before the next start. The ALSA
// tests use the file plugin instead of the sink and examine the raw samples it wrote.
constexpr int64_t Second = audio::TimeUnitsPerSecond;

// One recording to create. Playability depends on file size, so samples matters twice: 16000
// samples last 2 seconds and make 17024 bytes, just above the 17,000 the player asks for.
struct Call {
    const char* line;
    const char* name; // "hhnnss.au"
    uint32_t samples; // 8000 a second; the file is 1024 bytes more
    uint32_t encoding = 1;
};

// The three button sets tell the navigator's states apart: a playing call offers no btPlay, a
// paused one offers btPlay and btStop only, and an idle window offers btPlay alone.
TVrButtonSet playingSet() { return TVrButtonSet() << btPause << btStop << btPrev << btBack << btStep << btNext; }
TVrButtonSet pausedSet() { return TVrButtonSet() << btPlay << btStop; }
TVrButtonSet playOnly() { return TVrButtonSet() << btPlay; }

class MainWindowPlayer : public ::testing::Test {
protected:
    MainWindowPlayer() : tree(home.root() / "rec", false)
    {
        // start() waits for StartupDone, so a true left over from an earlier test would end that
        // wait before this window had started.
        StartupDone = false;
        CloseStarted = false;
        vcl::Application->SetTitle(u"Ringsift");
    }
    ~MainWindowPlayer() override
    {
        // The window goes while the sink, the files and the device setting it works with still
        // exist.
        form.reset();
        vcl::SetCommandLine({});
    }

    // Writes the calls, lists them and starts the window on the list;
    // changed may change the files first.
    void start(const std::vector<Call>& calls, const std::function<void()>& changed = {})
    {
        // Every call gets the same date, so the name alone decides the time order. paths keeps the
        // order of calls, and that index is how select() and playing() name a recording.
        for (const Call& c : calls) {
            recgen::RecordingPlan plan = recgen::recording(c.line, "20261216", c.name);
            plan.audio = recgen::AudioPlan::silence(c.samples);
            plan.encoding = c.encoding;
            paths.push_back(tree.addRecording(plan).path);
        }
        // Runs when the files exist but before the window reads them, so a changed size is the one
        // that ends up in the table.
        if (changed)
            changed();
        const fs::path list = WriteList(home.root() / "list.txt", paths);
        vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(list)});
        form = std::make_unique<TFrmMain>(nullptr);
        // Must come between making the window and the first pump: the deferred start-up opens the
        // audio output, and by then the sink has to be in place.
        output.Install(*form->ALDSAudioOut);
        // A failed ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));
        ASSERT_EQ(form->MTblCall->RecordCount(), int(calls.size()));
    }

    static void pump() { vcl::test::ProcessPending(); }

    // Selects the rows of these calls (none: the selection is cleared) and
    // makes the first of them the current row.
    void select(std::initializer_list<int> calls, bool asSelection = true)
    {
        // Walks the table twice: first to mark the wanted rows in the grid, then to place the
        // cursor. With asSelection false the grid selection stays empty and only the current row
        // is set, which is how the tests play a single row.
        form->GrdCalls->UnselectAll();
        std::set<UnicodeString> wanted;
        for (int c : calls)
            wanted.insert(u(paths[size_t(c)]));
        bool current = false;
        for (form->MTblCall->First(); !form->MTblCall->Eof(); form->MTblCall->Next())
            if (wanted.count(form->MTblCall->FieldByName(u"FullPath")->AsString()) && asSelection)
                form->GrdCalls->SelectRecord();
        for (form->MTblCall->First(); !form->MTblCall->Eof() && !current; form->MTblCall->Next())
            current = form->MTblCall->FieldByName(u"FullPath")->AsString() == u(paths[size_t(*calls.begin())]);
        // The loop's Next has already run once more when current ends it, so one step back returns
        // to the matching row.
        if (current)
            form->MTblCall->Prior();
    }

    void play() { form->ActPlaySelectedFile->Execute(); }
    void press(TVrButtonType button) { form->VrNavigator->ButtonClick(button); }
    int64_t now() const { return form->ALDSAudioPlayer1->CurrentTime(); }

    // The device plays that long; the window hears of it.
    void hear(double seconds)
    {
        // Seconds become frames at 8000 a second: hear(0.5) takes 4000. Getting fewer means the
        // chain ran dry before the test expected it to.
        const size_t frames = size_t(seconds * 8000);
        ASSERT_EQ(output.sink->Play(frames), frames);
        pump();
    }
    // Needs both conditions, because a file name alone does not show that the player is running.
    // The index refers to paths, not to a row of the grid.
    bool playing(int call)
    {
        return WaitFor(
            [&] { return form->PlayerEnabled() && form->PlayerFileName() == u(paths[size_t(call)]); }, pump,
            std::chrono::seconds(10));
    }
    // Waits for the exact position, not for one at or past it, so a position that overshoots fails
    // after ten seconds.
    bool at(int64_t time)
    {
        return WaitFor([&] { return now() == time; }, pump, std::chrono::seconds(10));
    }
    // An ended list differs from a stopped one: ActStopPlaying turns the player off but keeps
    // PlayList, so both must be gone here.
    bool idle()
    {
        return WaitFor([&] { return !form->PlayList && !form->PlayerEnabled(); }, pump, std::chrono::seconds(10));
    }
    // The entry being played still counts and leaves the list when the next one takes over. Of
    // three entries, two are left while the second plays. No list at all counts as 0.
    size_t listed() const { return form->PlayList ? form->PlayList->size() : 0; }

    ScopedAudioDevice device{"null"};
    TempHome home;
    recgen::TreeBuilder tree;
    MemoryOutput output;
    std::vector<fs::path> paths;
    std::unique_ptr<TFrmMain> form;
};

} // namespace

TEST(PlayList, SameSecondOrdersByLineAndThePathPlaysNoPart)
{
    const rtl::TDateTime nine = rtl::EncodeDate(2026, 12, 16) + rtl::EncodeTime(9, 0, 0, 0);
    // A TDateTime counts days, so 0.4 / 86400 is 0.4 seconds. The cases show that fractions of a
    // second are ignored, that lines compare without regard to case, and that a full second
    // outweighs the line: Line9 at 9:00:00 comes before Line1 at 9:00:01.
    const rtl::TDateTime nineAndAHalf = nine + 0.4 / 86400; // the same second
    const struct {
        recordingStruct a, b;
        int sign;
    } cases[] = {
        {{u"/z", u"Line1", nine, 0}, {u"/a", u"Line2", nine, 0}, -1},
        {{u"/a", u"line2", nineAndAHalf, 0}, {u"/z", u"LINE1", nine, 0}, 1},
        {{u"/a", u"Line1", nine, 0}, {u"/z", u"LINE1", nineAndAHalf, 0}, 0},
        {{u"/a", u"Line9", nine, 0}, {u"/a", u"Line1", nine + 1.0 / 86400, 0}, -1},
    };
    for (const auto& c : cases) {
        const int result = CompareRecordingTimes(&c.a, &c.b);
        // Only the sign of the comparison is promised, so any positive result is reduced to 1 and
        // any negative one to -1 before it is checked.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a.line << " " << c.b.line;
    }
}

// The first of three is a header with a blip: it is skipped, the others
// play in turn, and the end of the last leaves the window idle.
TEST_F(MainWindowPlayer, ASmallHeadIsSkippedAndTheListPlaysToItsEnd)
{
    // 8976 samples and 1024 header bytes make 10000 bytes, under the 17,000 needed. The other two
    // files have 17024 bytes and play for 2 seconds each.
    start({{"Line1", "090000.au", 8976}, {"Line2", "091000.au", 16000}, {"Line3", "092000.au", 16000}});
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), playOnly());
    // Selected out of order, with the last call as the current row: the list must still play by
    // time.
    select({2, 0, 1});
    play();
    ASSERT_TRUE(playing(1));
    // The skipped entry has left the list; the playing one and the one after it remain.
    EXPECT_EQ(listed(), 2u);
    EXPECT_EQ(form->LblChannel->Caption(), u"Line2");
    EXPECT_EQ(form->LblTimeStamp->Caption(), u"12/16/26 @ 09:10:00");
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), playingSet());
    EXPECT_TRUE(form->TkbRecordingPosition->Enabled());
    // The bar counts whole seconds: 16000 samples at 8000 a second give 2.
    EXPECT_EQ(form->TkbRecordingPosition->MaxValue(), 2);
    bool handled = false;
    form->ActionList1Update(nullptr, handled); // the idle update
    EXPECT_TRUE(form->ActStopPlaying->Enabled());

    hear(1);
    ASSERT_TRUE(at(Second));
    // The label follows at the next progress event.
    EXPECT_TRUE(WaitFor([&] { return form->LblTimeStatus->Caption() == u"0:00:01 / 0:00:02  (09:10:01)"; },
                        pump, std::chrono::seconds(10)))
        << form->LblTimeStatus->Caption();
    hear(1);
    ASSERT_TRUE(playing(2));
    EXPECT_EQ(form->LblChannel->Caption(), u"Line3");
    hear(2);
    ASSERT_TRUE(idle());
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), playOnly());
    EXPECT_EQ(form->LblChannel->Caption(), u"-");
    EXPECT_EQ(form->TkbRecordingPosition->Position(), 0);
}

TEST_F(MainWindowPlayer, ALoneSmallRecordingPlaysNothing)
{
    // The first file has 16024 bytes and is too short. The second would be long enough, so the
    // sink's zero frames also show that the player does not move on to a row nobody chose.
    start({{"Line1", "090000.au", 15000}, {"Line1", "091000.au", 16000}});
    select({0}, false);
    play();
    EXPECT_TRUE(idle());
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), playOnly());
    EXPECT_EQ(output.sink->FramesWritten(), 0u);
}

// Its size does not fit 32 bits: taken as one, it would look negative.
// 17,000 bytes is the least a recording needs to be played.
TEST_F(MainWindowPlayer, SeventeenThousandBytesPlay)
{
    // 1024 bytes of header, then a sample a byte; the earliest call is
    // there only so that neither of the others is the last row.
    start({{"Line1", "090000.au", 17000 - 1024 - 1}, {"Line1", "091000.au", 17000 - 1024}, {"Line1", "080000.au", 24000}});
    // Confirms that the two files lie on either side of the limit, one byte apart; otherwise the
    // plays below would not test the boundary.
    ASSERT_EQ(fs::file_size(paths[0]), 16999u);
    ASSERT_EQ(fs::file_size(paths[1]), 17000u);
    select({0}, false);
    play();
    EXPECT_TRUE(idle());
    select({1}, false);
    play();
    EXPECT_TRUE(playing(1));
}

TEST_F(MainWindowPlayer, ARecordingOver2GiBIsNoShortOne)
{
    // Makes the file 3,221,225,489 bytes long, which a signed 32-bit number would hold as
    // -1,073,741,807 and so count as shorter than 17,000. The header and the first 3 seconds of
    // sound stay as written.
    start({{"Line1", "090000.au", 24000}}, [&] { fs::resize_file(paths[0], (uint64_t(3) << 30) + 17); });
    select({0}, false);
    ASSERT_GT(form->MTblCall->FieldByName(u"FS_Size")->AsLargeInt(), int64_t(1) << 31);
    play();
    EXPECT_TRUE(playing(0));
    EXPECT_EQ(listed(), 1u);
}

TEST_F(MainWindowPlayer, PauseThenPlayResumesWhereItPaused)
{
    start({{"Line1", "090000.au", 24000}});
    select({0}, false);
    play();
    ASSERT_TRUE(playing(0));
    hear(1);
    ASSERT_TRUE(at(Second));
    press(btPause);
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), pausedSet());
    EXPECT_TRUE(form->ALDSAudioPlayer1->Paused());
    press(btPlay);
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), playingSet());
    EXPECT_FALSE(form->ALDSAudioPlayer1->Paused());
    // Pausing and resuming must not move the position; the half second heard next then ends at
    // exactly 1.5 seconds.
    EXPECT_EQ(now(), Second);
    hear(0.5);
    EXPECT_TRUE(at(Second * 3 / 2));
}

// The clock texts of a playing call stand whole beside "Now Playing:" and
// below it, in either clock format, clear of the volume controls.
TEST_F(MainWindowPlayer, TheClockTextsStandWhole)
{
    start({{"Line1", "205800.au", 8000 * 11}});
    select({0}, false);
    play();
    ASSERT_TRUE(playing(0));
    hear(5);
    ASSERT_TRUE(at(5 * Second));
    for (int format = 0; format < 2; ++format) {
        form->UpdateTimeDisplay();
        for (vcl::TLabel* clock : {form->LblTimeProgress, form->LblTimeStatus}) {
            SCOPED_TRACE(clock->Caption().ToUtf8());
            // The first 19 characters are the position, the length and two spaces. What follows is
            // the time of day, which changes with the format, so it is left out of the comparison.
            EXPECT_EQ(clock->Caption().SubString(1, 19), u"0:00:05 / 0:00:11  ");
            // A label narrower than its preferred width would cut its text off.
            EXPECT_GE(clock->Width(), clock->PreferredWidth());
            EXPECT_LE(clock->Left() + clock->Width(), form->LblVolume->Left());
            EXPECT_LE(clock->Left() + clock->Width(), form->TkbVolume->Left());
        }
        form->ActToggleTimeFormat->Execute();
    }
}

TEST_F(MainWindowPlayer, StopPlayingKeepsTheListButTheStopButtonDropsIt)
{
    start({{"Line1", "090000.au", 24000}, {"Line1", "091000.au", 24000}});
    select({0, 1});
    play();
    ASSERT_TRUE(playing(0));
    hear(1);
    ASSERT_TRUE(at(Second));

    form->ActStopPlaying->Execute();
    EXPECT_FALSE(form->PlayerEnabled());
    // The stopped entry is still in the list, so the next play takes up the same recording, from
    // its start and not from the second reached before.
    EXPECT_EQ(listed(), 2u);
    play();
    ASSERT_TRUE(playing(0));
    EXPECT_EQ(now(), 0) << "the same recording starts again";

    press(btStop);
    EXPECT_EQ(form->PlayList, nullptr);
    EXPECT_FALSE(form->PlayerEnabled());
    // With the list dropped, btPlay has to build a new one from the selection, which now holds
    // only the second call.
    select({1});
    press(btPlay);
    EXPECT_TRUE(playing(1)) << "the current selection plays anew";
}

TEST_F(MainWindowPlayer, StepsSkipsAndOneEndPerFile)
{
    // The first call lasts 12 seconds, the others 3. Back and step move by 7 seconds and stop at
    // the ends: 5 goes back to 0, 10 back to 3, and 3 forward to 10. Another step would reach 17,
    // past the end of the call.
    start({{"Line1", "090000.au", 96000}, {"Line1", "091000.au", 24000}, {"Line1", "092000.au", 24000}});
    select({0, 1, 2});
    play();
    ASSERT_TRUE(playing(0));
    hear(5);
    ASSERT_TRUE(at(5 * Second));
    press(btBack);
    EXPECT_EQ(now(), 0);
    hear(10);
    ASSERT_TRUE(at(10 * Second));
    press(btBack);
    EXPECT_EQ(now(), 3 * Second);
    press(btStep);
    EXPECT_EQ(now(), 10 * Second);
    // The flag must be down again once the button's handler has returned.
    EXPECT_FALSE(SeekInProgress);

    // Past the end: the file ends once, and only the next entry follows.
    press(btStep);
    ASSERT_TRUE(playing(1));
    // The condition never holds, so this pumps messages for the full second and gives a doubled
    // end event the chance to skip an entry.
    WaitFor([] { return false; }, pump, std::chrono::seconds(1)); // a second end would arrive meanwhile
    EXPECT_TRUE(playing(1));
    EXPECT_EQ(listed(), 2u);

    // btNext does not change the file at once: it jumps to half a second before the end, here 2.5
    // of 3 seconds, and the next entry follows when that rest has been heard.
    press(btNext);
    EXPECT_EQ(now(), 5 * Second / 2);
    hear(0.5);
    EXPECT_TRUE(playing(2));

    press(btPrev);
    EXPECT_EQ(now(), 0);
}

TEST_F(MainWindowPlayer, AFileThatCannotBeOpenedSaysSoAndKeepsTheList)
{
    start({{"Line1", "090000.au", 24000}, {"Line1", "091000.au", 24000}});
    // Removed only after the window has listed it, so the row is still there and the failure comes
    // when the player opens the file.
    fs::remove(paths[0]);
    vcl::test::ScriptedModal modal;
    // The answer has to be scripted before play(), because the message appears during that call.
    modal.AnswerMessage(vcl::mrOk, u"Cannot read ");
    select({0}, false);
    play();
    ASSERT_EQ(modal.Messages().size(), 1u);
    EXPECT_EQ(modal.Messages()[0], u"Cannot read " + u(paths[0]));
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), playOnly());
    EXPECT_EQ(listed(), 1u);
    EXPECT_FALSE(form->PlayerEnabled());
}

TEST_F(MainWindowPlayer, AFileInAnotherEncodingIsCorrupted)
{
    // The last value replaces the default encoding 1 in the header. Unlike a file that cannot be
    // opened, a corrupted one leaves no list behind.
    start({{"Line1", "090000.au", 24000, 27}});
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u" appears to be corrupted.");
    select({0}, false);
    play();
    ASSERT_EQ(modal.Messages().size(), 1u);
    EXPECT_EQ(modal.Messages()[0], u(paths[0]) + u" appears to be corrupted.");
    EXPECT_EQ(modal.Beeps(), 1);
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowPlayer, LevelAmplificationAndGuardTone)
{
    start({{"Line1", "090000.au", 24000}});
    // The bar shows the decibels plus 70, cut to a whole number and never below 0: -10 gives 60,
    // -0.5 gives 69, and both -69.5 and -100 give 0.
    const std::pair<double, int> levels[] = {{-80, 0}, {-10, 60}, {-100, 0}, {0, 70}, {-69.5, 0}, {-0.5, 69}};
    for (auto [decibels, shown] : levels) {
        form->ALVUMeter1ValueChange(nullptr, 0, decibels);
        EXPECT_EQ(form->VrLevelBar->Position(), shown) << decibels;
    }
    // The gain is the position divided by 20, so 20 leaves the sound as it is and 90 amplifies it
    // 4.5 times.
    const std::pair<int, double> gains[] = {{5, 0.25}, {10, 0.5}, {20, 1.0}, {40, 2.0}, {90, 4.5}};
    for (auto [position, coefficient] : gains) {
        form->TkbAmplifier->SetPosition(position);
        EXPECT_DOUBLE_EQ(form->ALAmplifier1->Coefficient(), coefficient) << position;
    }
    EXPECT_TRUE(form->ALAmplifier1->Enabled());

    // Nothing stored: unchecked, and the filter follows the check mark.
    EXPECT_FALSE(form->ActMuteGuardTone->Checked());
    EXPECT_FALSE(form->ALBandStop->Enabled());
    form->ActMuteGuardTone->Execute();
    EXPECT_TRUE(form->ALBandStop->Enabled());

    // Hidden first, so that only the double click can account for the column being visible
    // afterwards.
    form->MTblCall->FieldByName(u"LoggerModel")->SetVisible(false);
    form->VrLevelBarDblClick(nullptr);
    EXPECT_TRUE(form->MTblCall->FieldByName(u"LoggerModel")->Visible());
}

namespace {

// A mixer fader whose value the test sets as "the system" would.
class FakeVolume : public audio::TMixerControl {
public:
    // Holds references to the test's own variables: the test can change the value without a write
    // being counted, and can read the count although the mixer owns the object.
    FakeVolume(int& value, int& writes) : value_(value), writes_(writes) {}
    int Min() const override { return 0; }
    int Max() const override { return 40000; }
    int Value() override { return value_; }
    // Counts every call, even one that sets the value already there, so a needless write-back
    // shows up.
    void SetValue(int value) override
    {
        value_ = value;
        ++writes_;
    }

private:
    int& value_;
    int& writes_;
};

} // namespace

TEST_F(MainWindowPlayer, TheVolumeBarMirrorsTheMixerAndWritesTheUsersMoves)
{
    start({{"Line1", "090000.au", 24000}});
    // The null device has no mixer: the bar is off and its handlers idle.
    EXPECT_EQ(form->ALSystemMixer->ControlGroups.Faders.Count(), 0);
    EXPECT_FALSE(form->TkbVolume->Enabled());
    form->TmrVolumeTimer(nullptr);
    form->TkbVolume->SetPosition(500);

    int value = 30000, writes = 0;
    // The factory has to be set before Add(), which then makes the fader from it.
    form->ALSystemMixer->SetControlFactory(
        [&](const UnicodeString&) { return std::make_unique<FakeVolume>(value, writes); });
    ASSERT_NE(form->ALSystemMixer->ControlGroups.Faders.Add(), nullptr);
    form->TmrVolumeTimer(nullptr);
    EXPECT_EQ(form->TkbVolume->Position(), 30000);
    EXPECT_EQ(LastMixerValue, 30000);
    EXPECT_EQ(writes, 0) << "the mirror's own move is not written back";
    EXPECT_FALSE(VolumeSyncing);

    // A move from outside the timer counts as the user's and reaches the mixer at once, whereas
    // the timer's own move above left writes at 0.
    form->TkbVolume->SetPosition(12345);
    EXPECT_EQ(value, 12345);
    EXPECT_EQ(form->TkbVolume->Max(), 40000);
    // Bypasses SetValue, as another program's change would; the bar learns of it only at the next
    // timer call.
    value = 777; // changed elsewhere in the system
    form->TmrVolumeTimer(nullptr);
    EXPECT_EQ(form->TkbVolume->Position(), 777);
}

TEST_F(MainWindowPlayer, TheDeviceDialogSwitchesOnlyToAnotherDevice)
{
    start({{"Line1", "090000.au", 24000}});
    const UnicodeString first = u"plughw:CARD=A,DEV=0", second = u"plughw:CARD=B,DEV=0";
    // Of these four names the dialog offers only the two starting with plughw; "default" and the
    // plain hw entry are left out.
    form->ALDSAudioOut->AudioOutputDevice().SetDeviceLister([&] {
        return std::vector<UnicodeString>{u"default", first, u"hw:CARD=A,DEV=0", second};
    });
    form->ALDSAudioOut->AudioOutputDevice().SetDeviceName(first);
    form->ALDSAudioOut->Open();
    form->AudioDeviceCount = 2;
    // The count so far is the baseline: confirming the current device must not add an opening, and
    // switching must add exactly one.
    const int opened = output.opened;

    select({0}, false);
    play();
    ASSERT_TRUE(playing(0));
    vcl::test::ScriptedModal modal;
    std::vector<UnicodeString> shown;
    modal.AnswerModal([&](vcl::TCustomForm*) {
        for (int i = 0; i < FrmSelectDevice->ListBox->Items()->Count(); ++i)
            shown.push_back(FrmSelectDevice->ListBox->Items()->Strings(i));
        EXPECT_EQ(FrmSelectDevice->ListBox->ItemIndex(), 0);
        return vcl::mrOk;
    });
    form->ActSelectOutputDeviceExecute(nullptr);
    EXPECT_EQ(shown, (std::vector<UnicodeString>{first, second}));
    EXPECT_EQ(output.opened, opened) << "the current device stays";
    EXPECT_TRUE(form->PlayerEnabled());

    modal.AnswerModal([&](vcl::TCustomForm*) {
        FrmSelectDevice->ListBox->SetItemIndex(1);
        return vcl::mrOk;
    });
    form->ActSelectOutputDeviceExecute(nullptr);
    EXPECT_FALSE(form->PlayerEnabled()) << "playback stops for the switch";
    EXPECT_EQ(output.opened, opened + 1);
    EXPECT_EQ(output.lastDevice, second);
    EXPECT_EQ(form->ALDSAudioOut->OpenedDeviceName(), second);
    EXPECT_EQ(form->LblVolume->Hint(), second);

    modal.AnswerModal([&](vcl::TCustomForm*) {
        // Picks the other device but cancels, so the selection alone must not cause a switch.
        FrmSelectDevice->ListBox->SetItemIndex(0);
        return vcl::mrCancel;
    });
    form->ActSelectOutputDeviceExecute(nullptr);
    EXPECT_EQ(form->ALDSAudioOut->OpenedDeviceName(), second);
    // The dialog object remains after it has been shown, so the test frees it while the window
    // still exists.
    delete FrmSelectDevice;
}

// A device that cannot be opened counts as none: the player is off.
TEST(MainWindowNoDevice, PlaybackIsDisabledWithTheTextsThatSaySo)
{
    ScopedAudioDevice device("no_such_pcm_device");
    TempHome home;
    RecordingsFolder recordings(home.root() / "rec");
    // The window is given a recording to list, so that the disabled play action is down to the
    // device and not to a lack of files.
    const fs::path list = WriteList(home.root() / "list.txt", recordings.AddRecordings("Line1", 1));
    StartupDone = false;
    vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(list)});
    auto form = std::make_unique<TFrmMain>(nullptr);
    ASSERT_TRUE(WaitFor([] { return StartupDone; }, [] { vcl::test::ProcessPending(); }));
    EXPECT_EQ(form->AudioDeviceCount, 0);
    EXPECT_EQ(form->LblVolume->Caption(), u"&Volume (disabled - no audio device)");
    EXPECT_EQ(form->LblPlayControl->Caption(), u"Play Control (disabled)");
    EXPECT_EQ(form->VrNavigator->EnabledButtons(), TVrButtonSet());
    EXPECT_FALSE(form->TkbVolume->Enabled());
    form->UpdateControls();
    EXPECT_FALSE(form->ActPlaySelectedFile->Enabled());
    form.reset();
    vcl::SetCommandLine({});
}

// The whole chain into ALSA's file plugin: what the device got is the call.
TEST(MainWindowAlsa, ACallPlaysThroughTheChainIntoTheDevice)
{
    TempHome home;
    const std::string raw = (home.root() / "out.raw").string();
    // The device name itself tells the plugin where to write. It must be in force before the
    // window is made, since the start-up opens the device.
    ScopedAudioDevice device(("file:'" + raw + "',raw").c_str());
    recgen::TreeBuilder tree(home.root() / "rec", false);
    recgen::RecordingPlan plan = recgen::recording("Line1", "20261216", "090000.au");
    plan.audio = recgen::AudioPlan::silence(20000);
    const fs::path call = tree.addRecording(plan).path;
    const fs::path list = WriteList(home.root() / "list.txt", {call});
    StartupDone = false;
    vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(list)});
    auto form = std::make_unique<TFrmMain>(nullptr);
    ASSERT_TRUE(WaitFor([] { return StartupDone; }, [] { vcl::test::ProcessPending(); }));
    ASSERT_EQ(form->AudioDeviceCount, 1);
    EXPECT_EQ(form->LblVolume->Hint(), UnicodeString(("file:'" + raw + "',raw").c_str()));
    form->ActPlaySelectedFile->Execute();
    EXPECT_TRUE(form->PlayerEnabled());
    ASSERT_TRUE(WaitFor([&] { return !form->PlayerEnabled() && !form->PlayList; },
                        [] { vcl::test::ProcessPending(); }, std::chrono::seconds(10)));
    // One channel of 16-bit samples: 20000 samples give 40000 bytes, so nothing was dropped,
    // repeated or added as padding.
    EXPECT_EQ(fs::file_size(raw), 20000u * 2);
    form.reset();
    vcl::SetCommandLine({});
}

namespace {

// The amplitude of one frequency in the samples (Goertzel).
double amplitudeAt(std::span<const int16_t> samples, double frequency)
{
    // The angle the frequency advances per sample, about 1.73 radians for 2200 Hz at 8000 samples
    // a second. The loop carries only the last two states, so no table of sines is needed.
    const double w = 2 * std::numbers::pi * frequency / 8000;
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The states give the squared magnitude of the sum, which rounding can push just below zero,
    // hence the max before the root. A sine of amplitude 8000 sums to about 8000 * N / 2, and 2 /
    // N turns that back into 8000. The samples must not be empty, as their count is the divisor.
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / double(samples.size());
}

// Reads the samples in the machine's own byte order; an odd last byte would be left out by the
// division.
std::vector<int16_t> readSamples(const fs::path& raw)
{
    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> samples(fs::file_size(raw) / 2);
    in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
    return samples;
}

} // namespace

// The guard-tone filter and the amplifier stand in front of the device: a
// 2,200 Hz tone reaches ALSA lowered by the filter's designed amount with
// "Mute Guard Band" on, and as it is with it off.
TEST(MainWindowAlsa, TheGuardToneIsMutedOnTheWayIntoTheDevice)
{
    TempHome home;
    recgen::TreeBuilder tree(home.root() / "rec", false);
    recgen::RecordingPlan plan = recgen::recording("Line1", "20261216", "090000.au");
    constexpr size_t Samples = 16000;
    plan.audio = recgen::AudioPlan::silence(Samples);
    const fs::path call = tree.addRecording(plan).path;
    std::vector<int16_t> tone(Samples);
    {
        // Opened for reading and writing, because writing alone would empty the file. The silence
        // after the 1024-byte header is overwritten in place, so size and header stay valid, and
        // the block closes the file before the window reads it.
        std::fstream file(call, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1024);
        for (size_t i = 0; i < Samples; ++i) {
            const uint8_t coded =
                recgen::muLawEncode(int16_t(std::lrint(8000 * std::sin(2 * std::numbers::pi * 2200 * double(i) / 8000))));
            // The reference is the decoded sample, not the exact sine: it carries the same coding
            // error as the sound entering the chain, so the comparison measures the chain alone.
            tone[i] = audio::MuLawToLinear(coded);
            file.put(char(coded));
        }
    }
    const std::vector<float> taps = audio::DesignBandStop(61, 1, 1900, 2500, 8000);
    // Sums the taps against a rotating unit vector, which gives the filter's response at 2200 Hz,
    // the middle of the 1900 to 2500 band. Its magnitude in decibels is the drop the played tone
    // must show.
    std::complex<double> response = 0;
    for (size_t n = 0; n < taps.size(); ++n)
        response += double(taps[n]) * std::polar(1.0, -2 * std::numbers::pi * 2200 / 8000 * double(n));
    const double designed = 20 * std::log10(std::abs(response));
    // Requires a drop to less than a tenth of the amplitude, so that the muted and unmuted results
    // cannot both pass within the 1 dB tolerance.
    ASSERT_LT(designed, -20);

    const fs::path list = WriteList(home.root() / "list.txt", {call});
    // Past the filter's start and before the stream's end.
    const auto steady = [](std::span<const int16_t> samples) { return samples.subspan(500, Samples - 1000); };
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "not muted");
        const fs::path raw = home.root() / (muted ? "muted.raw" : "open.raw");
        ScopedAudioDevice device(("file:'" + raw.string() + "',raw").c_str());
        StartupDone = false;
        vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(list)});
        auto form = std::make_unique<TFrmMain>(nullptr);
        ASSERT_TRUE(WaitFor([] { return StartupDone; }, [] { vcl::test::ProcessPending(); }));
        form->TkbAmplifier->SetPosition(20); // a gain of 1
        // The action toggles, so it runs only when the check mark differs from what this round
        // needs, whatever state the window started in.
        if (form->ActMuteGuardTone->Checked() != muted)
            form->ActMuteGuardTone->Execute();
        ASSERT_EQ(form->ALBandStop->Enabled(), muted);
        form->ActPlaySelectedFile->Execute();
        ASSERT_TRUE(WaitFor([&] { return !form->PlayerEnabled() && !form->PlayList; },
                            [] { vcl::test::ProcessPending(); }, std::chrono::seconds(10)));
        // The window and its output are gone before the file is read back.
        form.reset();
        const std::vector<int16_t> played = readSamples(raw);
        ASSERT_EQ(played.size(), Samples);
        // The ratio in decibels: equal amplitudes give 0, a tenth gives -20. Both sides use the
        // same stretch of samples, which is why the lengths must match first.
        const double gain = 20 * std::log10(amplitudeAt(steady(played), 2200) / amplitudeAt(steady(tone), 2200));
        EXPECT_NEAR(gain, muted ? designed : 0.0, 1.0);
    }
    vcl::SetCommandLine({});
}
