// The main window's play list and player: the audio chain, the navigator,
// the position, volume, amplification and level bars, the output devices.
#include "shell/MainForm.h"

#include "shell/RecordingStruct.h"
#include "shell/SelectDevice.h"

#include "catalogue/Prjconst.h"

#include "packs/audio/Amplifier.h"
#include "packs/audio/AudioDevices.h"
#include "packs/audio/AudioOut.h"
#include "packs/audio/AudioPlayer.h"
#include "packs/audio/BandStop.h"
#include "packs/audio/SunAudio.h"
#include "shell/AppendTimestamp.h"
#include "packs/audio/SystemMixer.h"
#include "packs/audio/VUMeter.h"

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"
#include "win32/Time.h"

#include <algorithm>
#include <cmath>

using rtl::UnicodeString;
using namespace vcl;
using namespace playerctl;

// Plays recordings from the call list one after another through a chain of audio components.
// Samples run from the player through the band stop filter and the amplifier to both the output
// and the level meter. BuildPlayList copies the chosen rows into entries that PlayList owns,
// PlayNext starts the front entry, and AudioPlayerProgress removes it at its end and calls
// PlayNext for the one behind it. buildAudioChain must run before setupAudio, which opens the
// output once. The flags here keep the position and volume bars from working against the player
// and the mixer.
bool SeekInProgress = false;
// True while the timer moves the volume bar, so that TkbVolumeChange does not write the mixer's
// own value back to it.
bool VolumeSyncing = false;
// The fader value last taken over from the mixer; the timer moves the bar when the fader differs
// from it.
int32_t LastMixerValue = 0;
// The start of the recording loaded last. The clock adds the playing position to it to show the
// time of day.
rtl::TDateTime PlayingTimeStamp = 0;
int32_t CachedDeviceCount = 0;
// Kept apart from the count because 0 devices is a valid answer that should not cause another
// count.
bool DeviceCountTaken = false;

namespace {

constexpr int64_t TimeUnitsPerSecond = audio::TimeUnitsPerSecond;
constexpr int64_t StepTime = 70'000'000;     // 7 s
constexpr int64_t EndMargin = 5'000'000;     // 0.5 s
constexpr int64_t SmallestRecording = 17000; // bytes; below is a header with a blip
constexpr int HeaderBytes = 1024;
constexpr int LevelBarSpan = 70; // dB shown
constexpr const char16_t* TwentyFourHours = u"hh:nn:ss";
// DirectShow's failure for a file it could not parse, as the user's text.
constexpr const char16_t* SampleGrabberFailure = u"Can't connect audio sample grabber input pin. - 0 - 0";
constexpr const char16_t* HeaderCorrupted = u"File access error. Header may be corrupted.";

// The player's clock text: position and duration, then the time of day the
// position stands for.
UnicodeString clockText(int position, int duration, rtl::TDateTime start, bool twelveHours)
{
    const int p = position;
    const int d = duration;
    // A TDateTime counts in days, hence the division by the 86400 seconds of a day. A recording
    // from 20:58:00 at position 125 shows 21:00:05, and its position reads 0:02:05 from 125 / 3600
    // = 0, 125 / 60 = 2 and 125 % 60 = 5.
    const UnicodeString clock = rtl::FormatDateTime(twelveHours ? u"hh:mm:ss ampm" : u"hh:mm:ss", start + p / 86400.0);
    // Zero-padded two-digit fields ("%.2d" in this Format).
    return rtl::Format(u"%d:%.2d:%.2d / %d:%.2d:%.2d  (%s)",
                       {p / 3600, (p / 60) % 60, p % 60, d / 3600, (d / 60) % 60, d % 60, clock});
}

// The owner frees the component, so the window's pointers to these parts must not be deleted.
template <typename T>
T* make(rtl::TComponent* owner, const char16_t* name)
{
    T* component = new T(owner);
    component->SetName(name);
    return component;
}

TVrButtonSet playingSet()
{
    return TVrButtonSet() << btPause << btStop << btPrev << btBack << btStep << btNext;
}

// The step buttons are left out: their handlers end by resuming the player, which would break the
// pause.
TVrButtonSet pausedSet()
{
    return TVrButtonSet() << btPlay << btStop;
}

// Cuts off the fraction, so a position just short of 8 s still shows 7.
int wholeSeconds(int64_t time)
{
    return int(time / TimeUnitsPerSecond);
}

UnicodeString textOfField(memtable::TDataSet& table, const char16_t* name)
{
    return table.FieldByName(name)->AsString();
}

// The caller owns the new entry. It holds copies of the row's values, so the play list does not
// depend on where the table stands later or how it is sorted.
recordingStruct* entryOfRow(memtable::TDataSet& table)
{
    auto* entry = new recordingStruct;
    entry->path = textOfField(table, u"FullPath");
    entry->timeStamp = table.FieldByName(u"TimeStamp")->AsDateTime();
    entry->fileSize = table.FieldByName(u"FS_Size")->AsLargeInt();
    entry->line = textOfField(table, u"Line");
    return entry;
}

void errorBox(const UnicodeString& text)
{
    Application->MessageBox(text, Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
}

} // namespace

int CompareRecordingTimes(const recordingStruct* a, const recordingStruct* b)
{
    const int byTime = rtl::CompareText(rtl::FormatDateTime(u"yyyymmddhhnnss", a->timeStamp),
                                        rtl::FormatDateTime(u"yyyymmddhhnnss", b->timeStamp));
    return byTime != 0 ? byTime : rtl::CompareText(a->line, b->line);
}

// ---------------------------------------------------------------------------
// The chain

void TFrmMain::buildAudioChain()
{
    ALDSAudioPlayer1 = make<audio::TALDSAudioPlayer>(this, u"ALDSAudioPlayer1");
    ALBandStop = make<audio::TALBandStop>(this, u"ALBandStop");
    ALAmplifier1 = make<audio::TALAmplifier>(this, u"ALAmplifier1");
    ALDSAudioOut = make<audio::TALDSAudioOut>(this, u"ALDSAudioOut");
    ALVUMeter1 = make<audio::TALVUMeter>(this, u"ALVUMeter1");
    ALSystemMixer = make<audio::TALSystemMixer>(this, u"ALSystemMixer");

    ALDSAudioPlayer1->SetPlaybackRate(1);
    ALBandStop->SetNumTaps(61);
    ALBandStop->SetAlpha(1);
    // The band that is cut, until SetNotchEdges replaces its edges.
    ALBandStop->SetFreqLow(1900);
    ALBandStop->SetFreqHigh(2500);
    // The amplifier and the output stay off until setupAudio has opened a device.
    ALAmplifier1->SetEnabled(false);
    ALAmplifier1->SetCoefficient(1);
    ALDSAudioOut->SetEnabled(false);
    ALVUMeter1->SetMode(audio::vmDecibel);
    ALVUMeter1->SetCountChannels(1);
    // The order of the links is the path of the sound. The meter hangs behind the amplifier,
    // beside the output, so the level bar includes the amplification and the muted band.
    ALDSAudioPlayer1->Connect(ALBandStop);
    ALBandStop->Connect(ALAmplifier1);
    ALAmplifier1->Connect(ALDSAudioOut);
    ALAmplifier1->Connect(ALVUMeter1);

    ALDSAudioPlayer1->OnProgress = rtl::MakeClosure<&TFrmMain::AudioPlayerProgress>(this);
    ALVUMeter1->OnValueChange = rtl::MakeClosure<&TFrmMain::ALVUMeter1ValueChange>(this);
    VrNavigator->OnButtonClick = rtl::MakeClosure<&TFrmMain::VrNavigatorButtonClick>(this);
    TkbRecordingPosition->OnMouseDown = rtl::MakeClosure<&TFrmMain::TkbRecordingPositionMouseDown>(this);
    TkbRecordingPosition->OnMouseUp = rtl::MakeClosure<&TFrmMain::TkbRecordingPositionMouseUp>(this);
    TkbRecordingPosition->OnClick = rtl::MakeClosure<&TFrmMain::TkbRecordingPositionClick>(this);
    TkbVolume->OnChange = rtl::MakeClosure<&TFrmMain::TkbVolumeChange>(this);
    TkbAmplifier->OnChange = rtl::MakeClosure<&TFrmMain::TkbAmplifierChange>(this);
    VrLevelBar->OnDblClick = rtl::MakeClosure<&TFrmMain::VrLevelBarDblClick>(this);
    TmrVolume->SetOnTimer(rtl::MakeClosure<&TFrmMain::TmrVolumeTimer>(this));
    GrdCalls->OnDblClick = rtl::MakeClosure<&TFrmMain::GrdCallsDblClick>(this);
    ActPlaySelectedFile->OnExecute = rtl::MakeClosure<&TFrmMain::ActPlaySelectedFileExecute>(this);
    ActStopPlaying->OnExecute = rtl::MakeClosure<&TFrmMain::ActStopPlayingExecute>(this);
    ActMuteGuardTone->OnExecute = rtl::MakeClosure<&TFrmMain::ActMuteGuardToneExecute>(this);
    ActMuteGuardTone->SetHint(u"Mute the Guard Tone (mute a frequency range)");
    ActSelectOutputDevice->OnExecute = rtl::MakeClosure<&TFrmMain::ActSelectOutputDeviceExecute>(this);
}

// The null test lets the grid's painting and the command update ask before the chain has been
// built.
bool TFrmMain::PlayerEnabled() const
{
    return ALDSAudioPlayer1 && ALDSAudioPlayer1->Enabled();
}

UnicodeString TFrmMain::PlayerFileName() const
{
    return ALDSAudioPlayer1 ? ALDSAudioPlayer1->FileName() : UnicodeString();
}

// An output that cannot be opened counts as no device; the start-up goes on.
void TFrmMain::setupAudio()
{
    // A later start-up skips the opening when the output is already open.
    if (AudioDeviceCount >= 1 && !audioOpened_) {
        try {
            ALDSAudioOut->Open();
        } catch (rtl::Exception& e) {
            win32::OutputDebugStringW((u"No audio output: " + e.Message).c_str());
            // Both counts go to 0: the window's own disables the controls below, and the cached
            // one keeps a later count from bringing the device back.
            AudioDeviceCount = 0;
            CachedDeviceCount = 0;
        }
    }
    // Tested after the attempt to open, so a failed output ends here just like a missing one.
    if (AudioDeviceCount < 1) {
        VrNavigator->SetEnabledButtons({});
        TkbVolume->SetEnabled(false);
        LblVolume->SetCaption(rtl::LoadResString(Prjconst::_SVolumeDisabledNoAudioDev));
        LblPlayControl->SetCaption(rtl::LoadResString(Prjconst::_SPlayControlDisabled));
        return;
    }
    // The chain is opened once; a later start-up only counts again.
    if (!audioOpened_) {
        ALAmplifier1->SetEnabled(true);
        ALDSAudioOut->SetEnabled(true);
        // The mixer is given the name of the device actually opened, which is known only after
        // Open. The fader is added afterwards, and the volume bar works just when there is one.
        ALSystemMixer->SetDevice(ALDSAudioOut->OpenedDeviceName());
        ALSystemMixer->ControlGroups.Faders.Add();
        TkbVolume->SetEnabled(ALSystemMixer->ControlGroups.Faders.Count() > 0);
        VrNavigator->SetEnabledButtons(TVrButtonSet() << btPlay);
        LblVolume->SetHint(ALDSAudioOut->OpenedDeviceName());
        audioOpened_ = true;
    }
}

// Without a list it returns the cached count. With one it asks the output for its device names,
// filters them, appends them to the list and caches the filtered number, so the count can change
// once a list has been made.
int32_t TFrmMain::CountAudioDevices(rtl::TStrings* list)
{
    if (!DeviceCountTaken) {
        DeviceCountTaken = true;
        CachedDeviceCount = int32_t(audio::waveOutGetNumDevs());
    }
    trace("Checking Audio Devices1");
    // With no devices the list stays as it was; clearing it beforehand is up to the caller.
    if (CachedDeviceCount < 1 || !list)
        return CachedDeviceCount;
    trace("Checking Audio Devices2");
    std::vector<UnicodeString> names;
    if (!ALDSAudioOut->AudioOutputDevice().GetDeviceList(names)) {
        CachedDeviceCount = 0;
        return 0;
    }
    trace("Checking Audio Devices3");
    names = audio::FilterPlaybackDevices(names, ShowAllAudio);
    CachedDeviceCount = int32_t(names.size());
    for (const UnicodeString& name : names)
        list->Add(name);
    return CachedDeviceCount;
}

// ---------------------------------------------------------------------------
// Play list

void TFrmMain::FreePlayList()
{
    // Having no list is fine, so the method can be called twice in a row.
    if (!PlayList)
        return;
    for (recordingStruct* entry : *PlayList)
        delete entry;
    delete PlayList;
    // Null tells ActPlaySelectedFileExecute to build a new list at the next Play.
    PlayList = nullptr;
}

void TFrmMain::BuildPlayList()
{
    FreePlayList();
    PlayList = new std::vector<recordingStruct*>;
    const std::vector<memtable::TBookmark>& selected = GrdCalls->SelectedList();
    // With nothing selected the row the table stands on is played. There must be one;
    // ActPlaySelectedFileExecute tests the record count before it calls this.
    if (selected.empty()) {
        PlayList->push_back(entryOfRow(*MTblCall));
        return;
    }
    for (const memtable::TBookmark& bookmark : selected) {
        // The second table does the moving, so the grid's current row stays where the user left
        // it.
        MTblCallShadow->GotoBookmark(bookmark);
        PlayList->push_back(entryOfRow(*MTblCallShadow));
    }
    // The bookmarks come in the order of the selection; playing follows the time of the
    // recordings.
    std::sort(PlayList->begin(), PlayList->end(),
              [](const recordingStruct* a, const recordingStruct* b) { return CompareRecordingTimes(a, b) < 0; });
}

// Resumes a paused recording or else starts the front entry of the list. It does not remove that
// entry; AudioPlayerProgress does so when the recording ends. A failure on the way shows a
// message, and most of these paths also stop the player and drop the list.
void TFrmMain::PlayNext()
{
    VrNavigator->SetEnabledButtons(playingSet());
    // Play during a pause continues the same recording and leaves the list alone.
    if (ALDSAudioPlayer1->Paused()) {
        ALDSAudioPlayer1->Resume();
        return;
    }
    if (!PlayList)
        return;
    UnicodeString path;
    try {
        // A recording of a few bytes past its header holds nothing to hear.
        while (!PlayList->empty() && PlayList->front()->fileSize < SmallestRecording) {
            // The vector holds plain pointers, so the entry is deleted before its place is erased.
            // An entry of 16,999 bytes is skipped, one of 17,000 is played.
            delete PlayList->front();
            PlayList->erase(PlayList->begin());
        }
        // Reached when none of the remaining entries was large enough.
        if (PlayList->empty()) {
            StopPlayback();
            FreePlayList();
            return;
        }
        const recordingStruct& head = *PlayList->front();
        // A copy declared outside the try block, so that the error text below can still name the
        // file.
        path = head.path;
        try {
            ALDSAudioPlayer1->SetFileName(path);
        } catch (rtl::EFOpenError&) {
            // A file that cannot be opened is CanReadRecording's to report.
        }
        LblChannel->SetCaption(head.line);
        const bool twelveHours = !rtl::SameText(TimeFormat, TwentyFourHours);
        LblTimeStamp->SetCaption(
            rtl::FormatDateTime(twelveHours ? u"mm/dd/yy @ hh:nn:ss ampm" : u"mm/dd/yy @ hh:nn:ss", head.timeStamp));
        // Set before the player starts, because its progress events already show the clock.
        PlayingTimeStamp = head.timeStamp;
        // CanReadRecording has shown its own message by then. The list stays, so another Play
        // tries the same recording.
        if (!CanReadRecording(path))
            return;

        GrdCalls->RefreshDisplay();
        try {
            ALDSAudioPlayer1->SetEnabled(true);
            ALDSAudioPlayer1->SetPaused(false);
        } catch (rtl::Exception& e) {
            // The one technical message gets a readable text; others are shown as they come.
            errorBox(rtl::SameText(e.Message, SampleGrabberFailure) ? UnicodeString(HeaderCorrupted) : e.Message);
            StopPlayback();
            FreePlayList();
            return;
        }
        TkbRecordingPosition->SetEnabled(ALDSAudioPlayer1->Enabled());
        // Stands in when the duration cannot be read, so that the position bar still has a range.
        int maxValue = 200;
        try {
            maxValue = wholeSeconds(ALDSAudioPlayer1->DurationTime());
        } catch (rtl::Exception&) {
        }
        TkbRecordingPosition->SetMaxValue(maxValue);
        TkbRecordingPosition->SetMinValue(0);
        // About a hundred ticks at most lengths: 350 s gives a tick every 3 s. Below 100 s the
        // division would give 0, so the step is 1.
        TkbRecordingPosition->SetFrequency(maxValue >= 100 ? maxValue / 100 : 1);
    } catch (rtl::Exception&) {
        Beep();
        UnicodeString message = path + rtl::LoadResString(Prjconst::_SIsLockedPleaseTryAgainLat);
        // The file counts as locked unless the check of its format fails; then the message calls
        // it corrupted.
        if (!TFrmAppendTimestamp::IsValidAuFile(path, true))
            message = path + rtl::LoadResString(Prjconst::_SAppearsToBeCorrupted);
        errorBox(message);
        StopPlayback();
        FreePlayList();
    }
}

// Resets the display and the player but leaves PlayList alone. That is why AudioPlayerProgress can
// stop one recording and go on to the next, and why callers that want to end the sequence also
// call FreePlayList.
void TFrmMain::StopPlayback()
{
    try {
        LblChannel->SetCaption(u"-");
        LblTimeStamp->SetCaption(u"-");
        LblTimeProgress->SetCaption(u"-");
        VrNavigator->SetEnabledButtons(AudioDeviceCount > 0 ? TVrButtonSet() << btPlay : TVrButtonSet());
        GrdCalls->RefreshDisplay();
        // A pause must not outlive the stop: PlayNext would take it for a recording to resume and
        // would not load the next one.
        ALDSAudioPlayer1->SetPaused(false);
        ALDSAudioPlayer1->Stop();
        // From here on PlayerEnabled is false, which the Stop action and the red marking of the
        // playing row depend on.
        ALDSAudioPlayer1->SetEnabled(false);
        TkbRecordingPosition->SetPosition(0);
        VrLevelBar->SetPosition(0);
        TkbRecordingPosition->SetEnabled(ALDSAudioPlayer1->Enabled());
    } catch (rtl::Exception&) {
        // A failure is only traced, since this also runs while another error is being handled. The
        // steps after the failing one are skipped.
        trace("Stop-Catch");
    }
}

// Opens the file and reads its first bytes as a test before the player gets it. It reports a
// failure itself and gives the Play button back, because PlayNext has already switched to the
// playing buttons.
bool TFrmMain::CanReadRecording(const UnicodeString& path)
{
    std::unique_ptr<rtl::TFileStream> file;
    try {
        // Lets other programs keep the file open for reading and writing. The unique_ptr closes it
        // on every way out.
        file = std::make_unique<rtl::TFileStream>(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
    } catch (rtl::Exception&) {
        errorBox(rtl::LoadResString(Prjconst::_SCannotRead) + path);
        VrNavigator->SetEnabledButtons(TVrButtonSet() << btPlay);
        return false;
    }
    try {
        char header[HeaderBytes];
        file->Read(header, HeaderBytes); // a shorter file passes
    } catch (rtl::Exception&) {
        Application->MessageBox(rtl::LoadResString(Prjconst::_SCorruptedFile), rtl::LoadResString(Prjconst::_SReadError),
                                win32::MB_OKCANCEL);
        VrNavigator->SetEnabledButtons(TVrButtonSet() << btPlay);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Progress and the end of a recording

void TFrmMain::AudioPlayerProgress(rtl::TObject*, int64_t, int64_t EndSample, int64_t CurrentSample)
{
    // While the user drags the bar, the player must not pull it back to the current position.
    if (!SeekInProgress)
        TkbRecordingPosition->SetPosition(wholeSeconds(ALDSAudioPlayer1->CurrentTime()));
    // The end of the recording. Stopping comes first, as it clears the player's state before the
    // next file is loaded.
    if (CurrentSample == EndSample) {
        StopPlayback();
        if (PlayList) {
            if (!PlayList->empty()) {
                // With three entries the first is removed here and the second one starts. After
                // the third the list is empty and is freed below. The test for an empty list is
                // needed since Front has no entry to give then.
                delete PlayList->front();
                PlayList->erase(PlayList->begin());
            }
            if (!PlayList->empty()) {
                PlayNext();
            } else {
                FreePlayList();
                VrNavigator->SetEnabledButtons(AudioDeviceCount > 0 ? TVrButtonSet() << btPlay : TVrButtonSet());
            }
        }
    }
    // After a change of recording this already shows the clock of the new one.
    UpdateTimeDisplay();
}

void TFrmMain::UpdateTimeDisplay()
{
    const int p = wholeSeconds(ALDSAudioPlayer1->CurrentTime());
    // Stays 0 when the duration cannot be read; the position is shown all the same.
    int d = 0;
    try {
        d = wholeSeconds(ALDSAudioPlayer1->DurationTime());
    } catch (rtl::Exception&) {
    }
    const UnicodeString text =
        clockText(p, d, PlayingTimeStamp, !rtl::SameText(TimeFormat, TwentyFourHours));
    LblTimeStatus->SetCaption(text);
    // After a stop this label keeps the dash StopPlayback gave it, while the status label still
    // gets the time.
    if (ALDSAudioPlayer1->Enabled())
        LblTimeProgress->SetCaption(text);
}

// The clock labels as wide as their widest text in either clock format;
// the volume, amplification and level bars beside them.
void TFrmMain::layOutPlayer()
{
    const TCanvas canvas(LblTimeStatus->Font());
    const rtl::TDateTime evening = rtl::EncodeTime(20, 58, 0, 0);
    // 32,338 s, a sample with two digits in each minute and second field. Added to 20:58 it passes
    // midnight, which does no harm as just the width counts.
    const int longest = 8 * 3600 + 58 * 60 + 58;
    // Measured in both clock formats, so switching between them does not move the bars.
    const int clockWidth = std::max(canvas.TextWidth(clockText(longest, longest, evening, true)),
                                    canvas.TextWidth(clockText(longest, longest, evening, false))) + 4;
    for (TLabel* clock : {LblTimeProgress, LblTimeStatus})
        clock->SetWidth(clockWidth);
    // The positions build on each other from left to right, so each control must be placed before
    // the next one reads its edge.
    const int volumeLeft = LblTimeStatus->Left() + clockWidth + 12;
    TkbVolume->SetLeft(volumeLeft);
    TkbAmplifier->SetLeft(TkbVolume->Left() + TkbVolume->Width() + 16);
    // The volume's label says so when there is no device, a longer text in
    // French than the two bars below it.
    const TCanvas labelCanvas(LblVolume->Font());
    // The & of a shortcut is not drawn and would make the text too wide. Measuring the text for a
    // missing device as well keeps room for it from the start.
    const int volumeText = std::max(labelCanvas.TextWidth(StripHotkey(LblVolume->Caption())),
                                    labelCanvas.TextWidth(rtl::LoadResString(Prjconst::_SVolumeDisabledNoAudioDev))) + 4;
    // The wider of the two rows decides. With the volume at 300, the amplifier bar ending at 476
    // and a text 190 wide, the places are 492 and 498. The level bar goes to 498 and the label
    // gets 498 - 8 - 300 = 190, just its text.
    VrLevelBar->SetLeft(std::max(TkbAmplifier->Left() + TkbAmplifier->Width() + 16, volumeLeft + volumeText + 8));
    LblVolume->SetBounds(volumeLeft, LblVolume->Top(), VrLevelBar->Left() - 8 - volumeLeft, LblVolume->Height());
}

// ---------------------------------------------------------------------------
// Navigator and position bar

void TFrmMain::VrNavigatorButtonClick(rtl::TObject*, TVrButtonType Button)
{
    switch (Button) {
    case btPlay:
        // Goes through the action, so the button follows the same path as the menu and does
        // nothing while the action is disabled.
        if (ActPlaySelectedFile->Enabled())
            ActPlaySelectedFile->Execute();
        break;
    case btPause:
        PausePlayback();
        break;
    case btStop:
        // The list goes first, so that nothing is left for AudioPlayerProgress to start once the
        // player stops.
        FreePlayList();
        StopPlayback();
        break;
    case btPrev:
        RewindToStart();
        break;
    case btBack:
        StepBack();
        break;
    case btStep:
        StepForward();
        break;
    case btNext:
        SkipToEnd();
        break;
    default:
        break;
    }
}

// Play leads on from here: PlayNext sees the paused player and resumes it.
void TFrmMain::PausePlayback()
{
    VrNavigator->SetEnabledButtons(pausedSet());
    ALDSAudioPlayer1->SetPaused(true);
}

void TFrmMain::RewindToStart()
{
    ALDSAudioPlayer1->SetCurrentTime(0);
    Application->ProcessMessages();
}

void TFrmMain::StepBack()
{
    // Keeps the progress event from moving the bar while the position jumps.
    SeekInProgress = true;
    ALDSAudioPlayer1->Pause();
    const int64_t back = ALDSAudioPlayer1->CurrentTime() - StepTime;
    // At 3 s a step of 7 s would lead to -4 s, so the recording starts again from 0.
    ALDSAudioPlayer1->SetCurrentTime(back > 0 ? back : 0);
    win32::Sleep(5);
    ALDSAudioPlayer1->Resume();
    SeekInProgress = false;
}

// Past the end the player ends the file, and the next entry follows.
void TFrmMain::StepForward()
{
    SeekInProgress = true;
    ALDSAudioPlayer1->Pause();
    ALDSAudioPlayer1->SetCurrentTime(ALDSAudioPlayer1->CurrentTime() + StepTime);
    ALDSAudioPlayer1->Resume();
    SeekInProgress = false;
}

void TFrmMain::SkipToEnd()
{
    try {
        // Leaves half a second to play, so that the player reaches the end by itself and
        // AudioPlayerProgress moves on to the next entry. A recording of 90 s jumps to 89.5 s.
        ALDSAudioPlayer1->SetCurrentTime(ALDSAudioPlayer1->DurationTime() - EndMargin);
    } catch (audio::EAudioFileError&) {
        return; // nothing loaded
    }
    Application->ProcessMessages();
}

void TFrmMain::TkbRecordingPositionMouseDown(rtl::TObject*, TMouseButton, TShiftState, int, int)
{
    ALDSAudioPlayer1->Pause();
    // Stays set until the mouse button is released, so the bar follows the mouse alone. The jump
    // itself is made by the click handler.
    SeekInProgress = true;
}

void TFrmMain::TkbRecordingPositionMouseUp(rtl::TObject*, TMouseButton, TShiftState, int, int)
{
    SeekInProgress = false;
}

void TFrmMain::TkbRecordingPositionClick(rtl::TObject*)
{
    try {
        ALDSAudioPlayer1->Pause();
        // The bar counts whole seconds. 300 s become 3,000,000,000 units, more than 32 bits hold,
        // so the product is formed in 64 bits.
        ALDSAudioPlayer1->SetCurrentTime(int64_t(TkbRecordingPosition->Position()) * TimeUnitsPerSecond);
        win32::Sleep(10);
        ALDSAudioPlayer1->Resume();
        // The recording plays again even if it was paused before the click, so the buttons have to
        // match.
        VrNavigator->SetEnabledButtons(playingSet());
    } catch (rtl::Exception& e) {
        trace("Click");
        if (DebugTrace)
            win32::OutputDebugStringW(e.Message.c_str());
    }
}

// ---------------------------------------------------------------------------
// Volume, amplification, level, guard tone

void TFrmMain::TmrVolumeTimer(rtl::TObject*)
{
    audio::TALMixerFaders& faders = ALSystemMixer->ControlGroups.Faders;
    if (faders.Count() > 0) {
        const int value = faders[0].Value();
        // Follows volume changes made outside this window. The flag also keeps a timer event that
        // arrives during ProcessMessages from starting a second update.
        if (value != LastMixerValue && !VolumeSyncing) {
            LastMixerValue = value;
            VolumeSyncing = true;
            TkbVolume->SetPosition(value);
            // Lets the bar's change event run while VolumeSyncing is still set.
            Application->ProcessMessages();
        }
    }
    VolumeSyncing = false;
}

void TFrmMain::TkbVolumeChange(rtl::TObject*)
{
    audio::TALMixerFaders& faders = ALSystemMixer->ControlGroups.Faders;
    if (faders.Count() == 0)
        return;
    // The range comes from the fader, so it is set before the position is read as a fader value.
    TkbVolume->SetMax(faders[0].Max());
    TkbVolume->SetMin(faders[0].Min());
    if (!VolumeSyncing)
        faders[0].SetValue(TkbVolume->Position());
}

void TFrmMain::TkbAmplifierChange(rtl::TObject*)
{
    // Position 20 gives 1.0 and leaves the sound as it is; 40 doubles it.
    ALAmplifier1->SetCoefficient(TkbAmplifier->Position() * 0.05);
}

void TFrmMain::ALVUMeter1ValueChange(rtl::TObject*, int, double Value)
{
    // Moves the decibel scale up so that -70 dB is the left end: -30.5 becomes 39, and -80 would
    // be -10 and shows as 0.
    const double shown = std::trunc(Value + LevelBarSpan);
    VrLevelBar->SetPosition(shown < 0 ? 0 : int(shown));
}

void TFrmMain::VrLevelBarDblClick(rtl::TObject*)
{
    MTblCall->FieldByName(u"LoggerModel")->SetVisible(true);
}

void TFrmMain::ActMuteGuardToneExecute(rtl::TObject*)
{
    ALBandStop->SetEnabled(ActMuteGuardTone->Checked());
}

// ---------------------------------------------------------------------------
// Play, stop and the output device

void TFrmMain::ActPlaySelectedFileExecute(rtl::TObject*)
{
    // A paused recording goes on whatever is selected now.
    if (ALDSAudioPlayer1->Paused()) {
        PlayNext();
        return;
    }
    if (MTblCall->RecordCount() > 0) {
        // A list that is still there is played on; a new selection counts once the list has been
        // freed.
        if (!PlayList)
            BuildPlayList();
        PlayNext();
        // Painted again once PlayNext has enabled the player, because the row's colour depends on
        // that.
        GrdCalls->RefreshDisplay();
    }
}

void TFrmMain::GrdCallsDblClick(rtl::TObject*)
{
    // Without these two calls a paused recording would resume or the old list would go on, and the
    // clicked row would not be played.
    StopPlayback();
    FreePlayList();
    ActPlaySelectedFile->Execute();
}

void TFrmMain::ActStopPlayingExecute(rtl::TObject*)
{
    // Keeps the play list, unlike the navigator's Stop, so the next Play starts the front entry
    // again from its beginning.
    StopPlayback();
    GrdCalls->RefreshDisplay();
}

void TFrmMain::ActSelectOutputDeviceExecute(rtl::TObject*)
{
    // With fewer than two devices there is nothing to choose.
    if (AudioDeviceCount < 2)
        return;
    trace("Select Output Device");
    // Made at the first use and kept for later ones; the application owns it.
    if (!FrmSelectDevice)
        FrmSelectDevice = new TFrmSelectDevice(Application);
    TListBox* box = FrmSelectDevice->ListBox;
    // CountAudioDevices appends, so names from an earlier opening have to go first.
    box->Clear();
    CountAudioDevices(box->Items());
    UnicodeString current = ALDSAudioOut->OpenedDeviceName();
    // A name this short is not taken for a device, and the name set for the output stands in.
    if (current.Length() < 3)
        current = ALDSAudioOut->AudioOutputDevice().DeviceName();
    for (int i = 0; i < box->Items()->Count(); ++i)
        if (rtl::SameText(box->Items()->Strings(i), current))
            box->SetItemIndex(i);

    if (FrmSelectDevice->ShowModal() == mrCancel || box->ItemIndex() < 0)
        return;
    const UnicodeString chosen = box->Items()->Strings(box->ItemIndex());
    // Choosing the same device again should not interrupt the recording.
    if (rtl::SameText(chosen, current))
        return;
    SwitchOutputDevice(chosen);
}

// Stops the player, moves the output to the named device and ties the volume bar to it. An error
// from opening the device goes to the caller.
void TFrmMain::SwitchOutputDevice(const UnicodeString& name)
{
    StopPlayback();
    // The output is closed before it gets the new name, and opened again under it.
    ALDSAudioOut->Close();
    ALDSAudioOut->AudioOutputDevice().SetDeviceName(name);
    ALDSAudioOut->Open();
    audio::TALMixerFaders& faders = ALSystemMixer->ControlGroups.Faders;
    // The old fader belongs to the former device. The new one is added after the mixer has been
    // given the device.
    faders.Clear();
    ALSystemMixer->SetDevice(ALDSAudioOut->OpenedDeviceName());
    faders.Add();
    TkbVolume->SetEnabled(faders.Count() > 0);
    LblVolume->SetHint(ALDSAudioOut->OpenedDeviceName());
}

namespace {

// What the settings and the preferences keep of the chain.
class PlayerAudioOutput : public TAudioOutput {
public:
    // Keeps a reference and no ownership, so the window must outlive this object.
    explicit PlayerAudioOutput(TFrmMain& main) : main_(main) {}
    // The argument is not used; without a list the cached count is returned.
    int CountAudioDevices(bool) override { return main_.CountAudioDevices(); }
    void SetNotchEdges(int low, int high) override
    {
        main_.ALBandStop->SetFreqLow(low);
        main_.ALBandStop->SetFreqHigh(high);
    }
    UnicodeString OutputDeviceName() override
    {
        const UnicodeString opened = main_.ALDSAudioOut->OpenedDeviceName();
        // The same rule for short names as in the device dialog, so both name the same device.
        return opened.Length() < 3 ? main_.ALDSAudioOut->AudioOutputDevice().DeviceName() : opened;
    }
    void RestoreOutputDevice(const UnicodeString& name) override { main_.SwitchOutputDevice(name); }
    void CloseOutput() override { main_.ALDSAudioOut->Close(); }

private:
    TFrmMain& main_;
};

} // namespace

// The caller owns the result and must let go of it before the window is destroyed.
std::unique_ptr<TAudioOutput> MakePlayerAudioOutput(TFrmMain& main)
{
    return std::make_unique<PlayerAudioOutput>(main);
}
