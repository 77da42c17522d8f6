// The main window's life: construction, the message map, the deferred
// start-up with the search for a recordings folder, the reachability wait,
// the file-list hand-over, close and clean-up.
#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "shell/About.h"
#include "shell/AppUtility.h"
#include "shell/AutoUpdate.h"
#include "shell/Cdburner.h"
#include "shell/FileHelpers.h"
#include "shell/HandOverFile.h"
#include "shell/Hourglass.h"
#include "shell/Preferences.h"
#include "shell/RecordingStruct.h"
#include "shell/Settings.h"
#include "shell/ShellMessages.h"
#include "shell/Splash.h"
#include "shell/Status.h"

#include "catalogue/CheckDriveThread.h"
#include "catalogue/Drives.h"
#include "catalogue/Prjconst.h"

#include "packs/audio/AudioPlayer.h"
#include "packs/grid/SortArrows.h"
#include "packs/localizer/LocalizerOnFly.h"

#include "rtl/SysUtils.h"
#include "vcl/Glyphs.h"
#include "win32/DebugOutput.h"
#include "win32/Drives.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Time.h"

#include <cmath>
#include <exception>
#include <utility>

using rtl::UnicodeString;
using namespace vcl;

// False until DeferredInit has run through once. Later runs of DeferredInit, for handed-over
// lists, then reload the settings instead of loading them, and wait while a nested message loop is
// running.
bool StartupDone = false;
// Set by the first close query, so that clean-up and saving run once however often the close is
// asked for.
bool CloseStarted = false;
bool NumberColumnHasData = false;
bool ShowDirectionColumn = false;
// One of the states nextHandOver waits out before it replaces the list.
bool RefreshRunning = false;
int32_t ProgressTicks = 0;
rtl::TDateTime LastDayForRefresh = 0;

// The first window built takes this pointer, and its destructor clears it. A further window leaves
// it alone at both ends.
TFrmMain* FrmMain = nullptr;
localizer::TKLocalizerOnFly* Localizer = nullptr;

RTL_IMPLEMENT_CLASS(TFrmMain, "Main")

namespace {

constexpr int ReachabilityTimeout = 6; // seconds
constexpr const char16_t* NoFolderStored = u"C:\\";
constexpr const char16_t* LoggerAudioFolder = u"Logger Audio";

// The wait in PathIsReachable goes through this interface, so it can run on another clock. The
// tick count is in milliseconds since the system started: 12500 ticks give 12.5 seconds. It does
// not jump when the time of day is changed.
class SystemClock : public TReachabilityClock {
public:
    double Seconds() override { return double(win32::GetTickCount64()) / 1000.0; }
    void Sleep(unsigned milliseconds) override { win32::Sleep(milliseconds); }
};

// Static, because the window's constructor keeps its address and does not own it.
SystemClock systemClock;

// The lists made here are sorted, and a name that differs from a listed one only in case counts as
// a duplicate and is ignored. NextRecordingFolder relies on the order when it looks up the current
// folder with Find and steps to the neighbour.
std::unique_ptr<rtl::TStringList> sortedNameList()
{
    auto list = std::make_unique<rtl::TStringList>();
    list->SetSorted(true);
    list->SetDuplicates(rtl::dupIgnore);
    list->SetCaseSensitive(false);
    return list;
}

// A folder that only "C:\" or nothing names: none stored.
bool namesNoFolder(const UnicodeString& folder)
{
    // Just the bare root counts, in either case of the drive letter; a folder below it, such as
    // "C:\Calls", is a stored folder.
    return folder.IsEmpty() || folder == NoFolderStored || folder == u"c:\\";
}

// The owner frees the component, so the callers keep plain pointers. Whoever deletes one earlier
// has to clear the member, as the destructor does for the player and the grid.
template <typename T>
T* make(TComponent* owner, const char16_t* name)
{
    T* component = new T(owner);
    component->SetName(name);
    return component;
}

// Owner and parent are separate: the owner decides how long the control lives, the parent where it
// is shown. The name is given before the control joins its parent.
template <typename T>
T* make(TComponent* owner, TWinControl* parent, const char16_t* name)
{
    T* control = make<T>(owner, name);
    control->SetParent(parent);
    return control;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TFrmMain::TFrmMain(rtl::TComponent* AOwner)
    : TForm(AOwner),
      MTblCall(&Calls.MTblCall),
      MTblCallSearch(&Calls.MTblCallSearch),
      MTblCallShadow(&Calls.MTblCallShadow),
      MTblCallChecked(&Calls.MTblCallChecked),
      AudioOutput(MakePlayerAudioOutput(*this)),
      CDRecorder(MakeCDBurnerProbe()),
      Settings(MakeSettingsStore()),
      CreatePreferences([this] { return MakePreferencesWindow(this); }),
      ReachabilityClock(&systemClock)
{
    SetName(u"FrmMain");
    // A window that is already registered is not displaced.
    if (!FrmMain)
        FrmMain = this;
    SetClientWidth(DesignedClientWidth);
    SetClientHeight(DesignedClientHeight);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    SetShowHint(true);
    SetHelpFile(u"help/index.html");
    SetHelpKeyword(u"main");
    // The order of these builders matters. The menus and the toolbar take pointers to the actions,
    // the toolbar needs ActionManager1, and the grid takes ImageList1, which buildMenus creates. A
    // builder moved ahead of what it uses would hand on a pointer that is not set yet.
    buildActions();
    buildMenus();
    buildPlayerPanel();
    buildSearchPanel();
    buildGridPanel();
    wireCallGrid();
    wireCallListFilter();
    buildAudioChain();
    wireTools();
    OnCloseQuery = rtl::MakeClosure<&TFrmMain::FormCloseQuery>(this);

    // The state every start begins from, before any setting is read.
    Application->HintHidePause = 4000;
    ShowAllAudio = false;
    DidNumbersSeen = false;
    CheckedRowCount = 0;
    DebugTrace = true;
    DirectionFilter = UnicodeString();
    ActToggleTimeFormat->SetCaption(u"&12/24");
    SetCaption(Application->Title());

    // A file list on the command line is searched instead of the folder.
    const TStartupSwitches switches = TStartupSwitches::FromCommandLine();
    FileListKind = flNone;
    if (switches.FileList || switches.FileListNoDelete) {
        // With both switches the list only goes.
        FileListKind = switches.FileListNoDelete ? flDeleteListOnly : flDeleteRecordings;
        // A list that cannot be searched leaves the window as a start
        // without one.
        if (!ReadFileListArgument()) {
            // ReadFileListArgument has stored the path even though it failed, so the kind and the
            // path are both taken back. SearchesFileList then answers false and the start-up looks
            // for a recordings folder.
            FileListKind = flNone;
            ListFilePath = UnicodeString();
        }
    }
    if (switches.DebugView)
        DebugTrace = true;

    // Hidden until the deferred start-up has read the settings, so the
    // window is never seen half set up.
    Hide();
    Application->ProcessMessages();
    SearchInProgress = false;
    AudioDeviceCount = 0;
    PlayList = nullptr;
    NotesHeight = 40;

    // The line lists keep each name once, sorted; the player's labels wait
    // for a recording.
    ProbedLines = sortedNameList();
    CheckedLines = sortedNameList();
    LblTimeStatus->SetCaption(u"0:00:00 / 0:00:00");
    LblTimeProgress->SetCaption(u"-");
    LblChannel->SetCaption(u"-");
    LblTimeStamp->SetCaption(u"-");

    // The call table is open from the start: the grid and the list commands
    // always have rows to count, if none.
    if (!MTblCall->Active())
        MTblCall->Open();
    if (!MTblCallShadow->Active())
        MTblCallShadow->Open();
    // Null means that no search can be told to stop. Otherwise it points to a stop flag, and
    // nextHandOver writes true through it.
    RunningSearchStop = nullptr;
    SetAppStatus([] { return rtl::LoadResString(Prjconst::_SReady); });
    SetOtherStatus(UnicodeString());
    CDRecorderPresent = false;
    CLBLines->Clear();

    // The slow part of the start-up waits for the message loop, so the
    // splash screen paints meanwhile.
    win32::PostMessageW(Handle(), MsgDeferredInit, 0, 0);
    // The message above is posted, not sent, so it waits in the queue while the rest of the
    // constructor runs. DeferredInit uses this list, so nothing from here to the end may pump
    // messages before the set-up is complete.
    RecordingFolders = sortedNameList();
    HiddenWordBuffer = rtl::AnsiString();
    connectSearchControls();
    connectEvents();
    layOutPlayer();
}

void TFrmMain::ShowDesignedSize()
{
    SetClientWidth(DesignedClientWidth);
    SetClientHeight(DesignedClientHeight);
    // Comes after the sizes, since a window that grows can reach past the edge of the screen.
    MakeFullyVisible();
}

TFrmMain::~TFrmMain()
{
    // The grid stores its column layout as it goes, which needs the call
    // table it shows: it goes first, with the window already going, so no
    // handler meets the window without its grid.
    Destroying();
    // The player's worker goes first, with the events it queued.
    delete ALDSAudioPlayer1;
    // Cleared at once, so that code run by the remaining destruction can see that the player is
    // gone. The same holds for the grid below.
    ALDSAudioPlayer1 = nullptr;
    delete GrdCalls;
    GrdCalls = nullptr;
    FreePlayList();
    // A second window that ends must not take the pointer away from the first.
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::buildActions()
{
    ActionList1 = make<TActionList>(this, u"ActionList1");
    ActionManager1 = make<TActionManager>(this, u"ActionManager1");
    // Creates an action of whatever class the member pointer has: T is read off the target, so the
    // header's declaration decides the type. With no list given the action joins ActionList1; the
    // three that pass ActionManager1 go there instead. A shortcut of 0 means none.
    auto action = [&](auto*& target, const char16_t* name, const char16_t* caption, TShortCut shortCut = 0,
                      TCustomActionList* list = nullptr) {
        using T = std::remove_reference_t<decltype(*target)>;
        target = make<T>(this, name);
        target->SetActionList(list ? list : ActionList1);
        target->SetCaption(caption);
        target->SetShortCut(shortCut);
    };
    action(ActSearch, u"ActSearch", u"ActSearch");
    // Off until the start-up is done, as Begin Search: the start-up's column
    // set-up would undo what a search in between showed.
    ActSearch->SetEnabled(false);
    action(ActRefreshSearch, u"ActRefreshSearch", u"R&efresh Search");
    action(ActToggleDecodeHeaders, u"ActToggleDecodeHeaders", u"F&ile Mode");
    action(ActBrowseForFolder, u"ActBrowseForFolder", u"Root folder for recordings (Logger Audio)");
    action(ActBrowseForRecordings, u"ActBrowseForRecordings", u"Select Recording Folder", 0, ActionManager1);
    action(ActToggleTimeFormat, u"ActToggleTimeFormat", u"12/24");
    // A shortcut is the modifier bit combined with the key's code, here Ctrl and the letter A.
    action(ActListSelectAll, u"ActListSelectAll", u"Select &All", TShortCut(scCtrl | 'A'));
    action(ActListUnselectAll, u"ActListUnselectAll", u"&Unselect All", TShortCut(scCtrl | 'U'));
    action(ActListCheckAll, u"ActListCheckAll", u"Chec&k All", TShortCut(scCtrl | 'K'));
    action(ActListUncheckAll, u"ActListUncheckAll", u"U&nCheck All", TShortCut(scCtrl | 'N'));
    action(ActListAutoSizeColumns, u"ActListAutoSizeColumns", u"A&uto-size columns");
    action(ActPlaySelectedFile, u"ActPlaySelectedFile", u"&Play Selected File");
    action(ActStopPlaying, u"ActStopPlaying", u"S&top Playing");
    action(ActMuteGuardTone, u"ActMuteGuardTone", u"Mute Guard Band");
    action(ActSelectOutputDevice, u"ActSelectOutputDevice", u"Output Device");
    action(ActTimestampAppend, u"ActTimestampAppend", u"Ti&mestamp/Concatenate Recordings", TShortCut(scCtrl | 'T'));
    action(ActListCopySelectedFiles, u"ActListCopySelectedFiles", u"&Copy Selected Files...");
    action(ActListEmailFiles, u"ActListEmailFiles", u"&Email Selected Files");
    action(ActEmailCurrentFile, u"ActEmailCurrentFile", u"Email Cu&rrent File");
    action(ActListExport, u"ActListExport", u"E&xport List...");
    action(ActBurnCD, u"ActBurnCD", u"&Burn to CD", 0, ActionManager1);
    action(ActEditEditFile, u"ActEditEditFile", u"Edit Current &File");
    action(ActEditExplore, u"ActEditExplore", u"Exp&lore to recording");
    action(ActPlayWithMediaPlayer, u"ActPlayWithMediaPlayer", u"Play With &Default Player");
    action(ActEditPreferences, u"ActEditPreferences", u"P&references");
    action(ActHelp, u"ActHelp", u"&Help");
    action(ActAbout, u"ActAbout", u"&About");
    action(ActCheckForUpdates, u"ActCheckForUpdates", u"Check for Updates");
    action(ActFileExit, u"ActFileExit", u"E&xit", 0, ActionManager1);

    ActToggleDecodeHeaders->SetAutoCheck(true);
    ActToggleDecodeHeaders->SetHint(
        u"File Mode. Decodes each file rather than the summary catalog. (Decoding each file is much slower)");
    ActMuteGuardTone->SetAutoCheck(true);
    ActBrowseForFolder->SetVisible(false);
    ActBrowseForFolder->DialogCaption = u"Select Search &Folder";
    ActAbout->SetHint(u"Display program information");
    ActCheckForUpdates->SetHint(u"Check for updates now");
    ActEditPreferences->SetHint(u"Set your preferences");
    ActFileExit->OnExecute = rtl::MakeClosure<&TFrmMain::ActFileExitExecute>(this);
    ActEditPreferences->OnExecute = rtl::MakeClosure<&TFrmMain::ActEditPreferencesExecute>(this);
}

void TFrmMain::buildMenus()
{
    MainMenu1 = make<TMainMenu>(this, u"MainMenu1");
    SetMenu(MainMenu1);
    // Each call appends to the menu bar, so the order of the calls in this method is the order on
    // screen.
    auto submenu = [&](const char16_t* name, const char16_t* caption) {
        TMenuItem* item = make<TMenuItem>(this, name);
        item->SetCaption(caption);
        MainMenu1->Items()->Add(item);
        return item;
    };
    // Items with a caption of their own carry a name, so the localizer finds them.
    auto add = [&](TMenuItem* parent, TBasicAction* action, const char16_t* caption = nullptr,
                   const char16_t* name = nullptr) {
        // Made without the make helper, since most entries stay unnamed. The new item is returned,
        // so a caller can hide it or give it a click handler in the same statement.
        TMenuItem* item = new TMenuItem(this);
        if (name)
            item->SetName(name);
        if (action)
            item->SetAction(action);
        // Comes after the action is attached, so that a caption given here is the one that stands
        // over the action's own text.
        if (caption)
            item->SetCaption(caption);
        parent->Add(item);
        return item;
    };
    // A caption of a single dash is how the menu draws a dividing line.
    auto separator = [&](TMenuItem* parent) { add(parent, nullptr, u"-"); };

    MnuFile = submenu(u"MnuFile", u"&File");
    add(MnuFile, ActBrowseForRecordings, u"Select Recording &Folder", u"MnuSelectRecordingFolder");
    add(MnuFile, ActSearch, u"&Search", u"MnuSearch");
    add(MnuFile, ActRefreshSearch);
    add(MnuFile, ActPlaySelectedFile);
    add(MnuFile, ActPlayWithMediaPlayer);
    add(MnuFile, ActEmailCurrentFile);
    add(MnuFile, ActFileExit, u"E&xit", u"MnuExit");

    MnuEdit = submenu(u"MnuEdit", u"&Edit");
    add(MnuEdit, ActEditEditFile);
    add(MnuEdit, ActToggleTimeFormat);
    add(MnuEdit, ActToggleDecodeHeaders);
    separator(MnuEdit);
    add(MnuEdit, ActEditPreferences);

    MnuRecordingList = submenu(u"MnuRecordingList", u"Recording &List");
    add(MnuRecordingList, ActListSelectAll);
    add(MnuRecordingList, ActListUnselectAll, u"C&lear Selection", u"MnuClearSelection");
    add(MnuRecordingList, ActListCheckAll);
    add(MnuRecordingList, ActListUncheckAll);
    separator(MnuRecordingList);
    add(MnuRecordingList, ActListCopySelectedFiles);
    add(MnuRecordingList, ActListEmailFiles)->SetVisible(false);
    add(MnuRecordingList, ActTimestampAppend);
    // Calls the handler itself, so it stays enabled when the action is not.
    add(MnuRecordingList, nullptr, u"&Burn to CD", u"MnuBurnToCD")->OnClick =
        rtl::MakeClosure<&TFrmMain::ActBurnCDExecute>(this);
    separator(MnuRecordingList);
    add(MnuRecordingList, ActListExport);
    add(MnuRecordingList, ActListAutoSizeColumns);

    Language1 = submenu(u"Language1", u"La&nguage");
    // Starts disabled and hidden; nothing in this method fills it.
    Language1->SetEnabled(false);
    Language1->SetVisible(false);

    MnuHelp = submenu(u"MnuHelp", u"&Help");
    add(MnuHelp, ActHelp);
    separator(MnuHelp);
    add(MnuHelp, ActAbout);

    ApplicationEvents1 = make<TApplicationEvents>(this, u"ApplicationEvents1");
    ImageList1 = make<TImageList>(this, u"ImageList1");
    grid::AddSortArrowImages(*ImageList1); // the grid's sort-order title images 0 and 1

    // The timers are created switched off. Intervals are in milliseconds: the progress timer ticks
    // ten times a second when it runs, the refresh timer once a minute, the volume timer every
    // hundredth of a second.
    TmrProgress = make<TTimer>(this, u"TmrProgress");
    TmrProgress->SetEnabled(false);
    TmrProgress->SetInterval(100);
    TmrRefreshSearch = make<TTimer>(this, u"TmrRefreshSearch");
    TmrRefreshSearch->SetEnabled(false);
    TmrRefreshSearch->SetInterval(60000);
    TmrVolume = make<TTimer>(this, u"TmrVolume");
    TmrVolume->SetEnabled(false);
    TmrVolume->SetInterval(10);
    // Used as a single shot: its handler switches it off and posts the waiting message again. Work
    // that has to wait is therefore tried again about every 100 ms, until whatever blocks it has
    // ended.
    handOverRetry_ = make<TTimer>(this, u"TmrHandOverRetry");
    handOverRetry_->SetEnabled(false);
    handOverRetry_->SetInterval(100);
    handOverRetry_->SetOnTimer(rtl::MakeClosure<&TFrmMain::handOverRetryTimer>(this));
}

void TFrmMain::buildPlayerPanel()
{
    StatusBar = make<TStatusBar>(this, this, u"StatusBar");
    StatusBar->SetAlign(alBottom);
    TStatusPanel* app = StatusBar->Panels()->Add();
    app->SetWidth(500);
    app->SetText(u"AppStatus");
    // Has to stay the second panel: DeferredInit passes the panel at index 1 to the update window
    // for its messages. A panel added before it would send those messages elsewhere.
    TStatusPanel* other = StatusBar->Panels()->Add();
    other->SetWidth(50);
    other->SetText(u"OtherStatus");

    ActionToolBar1 = make<TActionToolBar>(this, this, u"ActionToolBar1");
    ActionToolBar1->SetActionManager(ActionManager1);
    // An entry without an action is just a visual divider. An entry can also be added invisible,
    // as the two e-mail commands at the end are, which keeps its place in the bar without showing
    // it.
    auto tool = [&](TBasicAction* action, const char16_t* caption = nullptr, bool visible = true) {
        TActionClientItem* item = ActionToolBar1->Items()->Add();
        if (action)
            item->SetAction(action);
        if (caption)
            item->SetCaption(caption);
        item->SetVisible(visible);
    };
    tool(ActPlayWithMediaPlayer, u"Play &With Default Player");
    tool(ActEditPreferences, u"Preferences");
    tool(ActToggleTimeFormat, u"&12/24");
    tool(ActToggleDecodeHeaders, u"F&ile Mode");
    tool(nullptr, u"|");
    tool(ActMuteGuardTone, u"Mute &Guard Band");
    tool(ActEditEditFile, u"Edit Current File");
    tool(nullptr, u"|");
    tool(ActListAutoSizeColumns, u"Auto-size columns");
    tool(ActListExport);
    tool(ActListCopySelectedFiles);
    tool(ActTimestampAppend, u"Timestamp/Concatenate Recordings");
    tool(ActBurnCD, u"Burn to CD");
    tool(ActSelectOutputDevice, u"O&utput Device");
    tool(ActEmailCurrentFile, nullptr, false);
    tool(ActListEmailFiles, nullptr, false);

    PnlPlayer = make<TPanel>(this, this, u"PnlPlayer");
    PnlPlayer->SetAlign(alTop);
    PnlPlayer->SetHeight(72);
    PnlPlayer->SetCaption(u"");
    auto label = [&](const char16_t* name, const char16_t* caption, int x, int y, int w) {
        TLabel* l = make<TLabel>(this, PnlPlayer, name);
        l->SetCaption(caption);
        l->SetBounds(x, y, w, 18);
        return l;
    };
    LblPlayControl = label(u"LblPlayControl", u"Play Control", 8, 4, 220);
    VrNavigator = make<playerctl::TVrNavigator>(this, PnlPlayer, u"VrNavigator");
    VrNavigator->SetVisibleButtons(playerctl::TVrButtonSet() << playerctl::btPlay << playerctl::btPause
                                   << playerctl::btStop << playerctl::btPrev << playerctl::btBack
                                   << playerctl::btStep << playerctl::btNext);
    // No button can be used at first, although seven are shown.
    VrNavigator->SetEnabledButtons({});
    VrNavigator->SetBounds(8, 24, 220, 28);
    TkbRecordingPosition = make<playerctl::TVrTrackBar>(this, PnlPlayer, u"TkbRecordingPosition");
    TkbRecordingPosition->SetBounds(240, 46, 460, 20);
    VrLevelBar = make<playerctl::TVrLevelBar>(this, PnlPlayer, u"VrLevelBar");
    VrLevelBar->SetMaxValue(70);
    VrLevelBar->SetStep(1);
    VrLevelBar->SetBounds(1110, 8, 90, 56);
    LblNowPlaying = label(u"LblNowPlaying", u"Now Playing:", 240, 4, 90);
    LblChannel = label(u"LblChannel", u"-", 335, 4, 200);
    LblTimeStamp = label(u"LblTimeStamp", u"-", 335, 24, 200);
    LblTimeProgress = label(u"LblTimeProgress", u"-", 540, 4, 120);
    LblTimeStatus = label(u"LblTimeStatus", u"", 540, 24, 160);
    LblVolume = label(u"LblVolume", u"&Volume", 720, 4, 300);
    TkbVolume = make<TTrackBar>(this, PnlPlayer, u"TkbVolume");
    TkbVolume->SetBounds(720, 24, 160, 26);
    // The scale covers a full 16-bit range, 0 to 65535, and a tick mark every 5000 gives about
    // thirteen marks. The start position of 10 is therefore practically silence until another
    // value is set.
    TkbVolume->SetMax(65535);
    TkbVolume->SetFrequency(5000);
    TkbVolume->SetPosition(10);
    LblVolume->SetFocusControl(TkbVolume);
    TkbAmplifier = make<TTrackBar>(this, PnlPlayer, u"TkbAmplifier");
    TkbAmplifier->SetBounds(896, 24, 120, 26);
    // The slider runs from 5 to 90 and starts at 10.
    TkbAmplifier->SetMin(5);
    TkbAmplifier->SetMax(90);
    TkbAmplifier->SetFrequency(10);
    TkbAmplifier->SetPosition(10);
    TkbAmplifier->SetHint(u"Amplification (too much can cause distortion)");

    // Filled by the player; UpdateControls shows it as the preferences say.
    PnlBigDisplay = make<TPanel>(this, this, u"PnlBigDisplay");
    PnlBigDisplay->SetAlign(alTop);
    PnlBigDisplay->SetHeight(48);
    PnlBigDisplay->SetCaption(u"Now Playing");
    PnlBigDisplay->SetVisible(false);
}

void TFrmMain::buildSearchPanel()
{
    PnlSearch = make<TPanel>(this, this, u"PnlSearch");
    PnlSearch->SetAlign(alLeft);
    PnlSearch->SetWidth(270);
    PnlSearch->SetCaption(u"");
    // The parent for the controls created next. The helpers below capture this variable by
    // reference, so each call uses the panel p names at that moment: first PnlSearch, then Panel2
    // inside the filter, then Panel3 for the lines. A control moved past one of the assignments
    // lands in another panel, and its coordinates count from that panel's corner.
    TWinControl* p = PnlSearch;

    auto button = [&](const char16_t* name, const char16_t* caption, const char16_t* hint, int x, int y, int w) {
        TButton* b = make<TButton>(this, p, name);
        b->SetCaption(caption);
        b->SetHint(hint);
        b->SetBounds(x, y, w, 25);
        return b;
    };
    auto label = [&](const char16_t* name, const char16_t* caption, int x, int y, int w) {
        TLabel* l = make<TLabel>(this, p, name);
        l->SetCaption(caption);
        l->SetBounds(x, y, w, 16);
        return l;
    };
    // Makes both date and time pickers; the type passed in decides which. They are not bound to a
    // table field, so their values are set and read by code, as DeferredInit reads the two dates.
    auto picker = [&](const char16_t* name, editors::TwwDTEdtType type, const char16_t* hint, int x, int y) {
        auto* d = make<editors::TwwDBDateTimePicker>(this, p, name);
        d->SetUnboundDataType(type);
        d->SetEpoch(1990);
        d->SetShowButton(true);
        d->SetHint(hint);
        d->SetBounds(x, y, 124, 24);
        return d;
    };

    LblFirstDate = label(u"LblFirstDate", u"Start Date", 8, 4, 120);
    LblLastDate = label(u"LblLastDate", u"End Date", 138, 4, 120);
    DtpFirstDate = picker(u"DtpFirstDate", editors::wwDTEdtDate, u"Earlist date in search", 8, 20);
    DtpLastDate = picker(u"DtpLastDate", editors::wwDTEdtDate, u"Latest date in search", 138, 20);
    LblStartTimeCaption = label(u"LblStartTimeCaption", u"St&art Time", 8, 48, 120);
    LblEndTimeCaption = label(u"LblEndTimeCaption", u"En&d Time", 138, 48, 120);
    DtpStartTime = picker(u"DtpStartTime", editors::wwDTEdtTime, u"Show calls after this time", 8, 64);
    DtpEndTime = picker(u"DtpEndTime", editors::wwDTEdtTime, u"Show calls before this time", 138, 64);
    LblStartTimeCaption->SetFocusControl(DtpStartTime);
    LblEndTimeCaption->SetFocusControl(DtpEndTime);
    LblStartTime = label(u"LblStartTime", u"", 8, 90, 124);
    LblEndTime = label(u"LblEndTime", u"", 138, 90, 124);
    BtnToday = button(u"BtnToday", u"T&oday", u"Set dates to today", 8, 108, 58);
    BtnYesterday = button(u"BtnYesterday", u"&Yesterday", u"Set dates to yesterday", 68, 108, 68);
    BtnAnyTime = button(u"BtnAnyTime", u"Any &Time", u"Set the time range to any time", 138, 108, 62);
    BtnThisHour = button(u"BtnThisHour", u"Thi&s Hour", u"Time starts one hour ago", 202, 108, 62);

    RgpApplyTime = make<TRadioGroup>(this, p, u"RgpApplyTime");
    RgpApplyTime->SetCaption(u" Apply time filter to: ");
    RgpApplyTime->Items()->Add(u"Start / End");
    RgpApplyTime->Items()->Add(u"Each Day");
    RgpApplyTime->SetItemIndex(0);
    RgpApplyTime->SetHint(u"The filter can apply to first/last day or all days");
    RgpApplyTime->SetBounds(8, 138, 126, 76);

    RgpSearchType = make<TRadioGroup>(this, p, u"RgpSearchType");
    RgpSearchType->SetCaption(u" Search in channels: ");
    RgpSearchType->Items()->Add(u"All");
    RgpSearchType->Items()->Add(u"Selected");
    RgpSearchType->SetItemIndex(0);
    RgpSearchType->SetHint(u"Search in specific lines or channels");
    RgpSearchType->SetBounds(138, 138, 126, 76);

    BtnStart = button(u"BtnStart", u"&Begin Search", u"Search for recordings", 8, 220, 120);
    // DeferredInit switches this on once the start-up is done, and off again when it has started
    // the search of a file list.
    BtnStart->SetEnabled(false);
    BtnStop = button(u"BtnStop", u"Sto&p", u"Stop Searching", 132, 220, 70);
    BtnStop->SetEnabled(false);
    BtnRefreshSearch = make<TSpeedButton>(this, p, u"BtnRefreshSearch");
    BtnRefreshSearch->SetBounds(206, 220, 25, 25);
    BtnRefreshSearch->SetGlyph(vcl::StandardGlyph(vcl::TStandardGlyph::Refresh));
    BtnRefreshSearch->SetVisible(false);

    // The filter criteria fold away above the lines.
    CategoryPanelGroup1 = make<TCategoryPanelGroup>(this, p, u"CategoryPanelGroup1");
    CategoryPanelGroup1->SetBounds(4, 250, 262, 136);
    CategoryPanelFilter = make<TCategoryPanel>(this, CategoryPanelGroup1, u"CategoryPanelFilter");
    CategoryPanelFilter->SetCaption(u"Filter Criteria");
    CategoryPanelFilter->SetHint(u"Click to expose filter criteria");
    CategoryPanelFilter->SetHeight(134);
    Panel2 = make<TPanel>(this, CategoryPanelFilter, u"Panel2");
    Panel2->SetAlign(alClient);
    Panel2->SetCaption(u"");
    p = Panel2;
    CbxFilterMode = make<TCheckBox>(this, p, u"CbxFilterMode");
    CbxFilterMode->SetCaption(u"Filter &Mode");
    CbxFilterMode->SetHint(u"Enable or disable filtered data");
    CbxFilterMode->SetBounds(6, 4, 96, 20);
    LblFilterRecordCount = label(u"LblFilterRecordCount", u"", 104, 6, 150);
    EdtFilter = make<TLabeledEdit>(this, p, u"EdtFilter");
    EdtFilter->SetCharCase(ecUpperCase);
    EdtFilter->SetHint(u"Name or Number to search for");
    EdtFilter->SetTextHint(u"Enter Number or Name");
    EdtFilter->SetBounds(6, 28, 248, 44);
    LblMinLength = label(u"LblMinLength", u"Min Length", 6, 80, 70);
    SedMinLength = make<TSpinEdit>(this, p, u"SedMinLength");
    SedMinLength->SetMinValue(0);
    SedMinLength->SetMaxValue(999);
    SedMinLength->SetHint(u"Minimum length to display in seconds");
    SedMinLength->SetBounds(78, 76, 50, 24);
    LblSeconds = label(u"LblSeconds", u"second(s)", 132, 80, 72);
    BtnFilterDirection = make<TSpeedButton>(this, p, u"BtnFilterDirection");
    BtnFilterDirection->SetCaption(u"ALL");
    BtnFilterDirection->SetHint(u"Call Direction  *May not be accurate on all systems!");
    BtnFilterDirection->SetBounds(206, 76, 48, 24);
    // Back to the outer panel, so that Panel3 is created beside the filter group and not inside
    // it.
    p = PnlSearch;

    // The lines and the folder box; ArrangeSearchPanels fits them under the
    // filter panel.
    Panel3 = make<TPanel>(this, p, u"Panel3");
    Panel3->SetBounds(0, 380, 270, 220);
    Panel3->SetCaption(u"");
    Panel3->SetBevelOuter(bvNone);
    p = Panel3;
    // Empty until a search has counted the lines.
    // As wide as the column, for the French count.
    LblLinesFound = label(u"LblLinesFound", u"", 8, 4, 258);
    CLBLines = make<TCheckListBox>(this, p, u"CLBLines");
    CLBLines->SetSorted(true);
    CLBLines->SetHint(u"Select the lines to search|Only lines with recordings are displayed");
    CLBLines->SetBounds(8, 22, 254, 116);
    PopMnuSelectedLines = make<TPopupMenu>(this, u"PopMnuSelectedLines");
    UnselectAll2 = make<TMenuItem>(this, u"UnselectAll2");
    UnselectAll2->SetCaption(u"&Uncheck All");
    PopMnuSelectedLines->Items()->Add(UnselectAll2);
    CheckAll1 = make<TMenuItem>(this, u"CheckAll1");
    CheckAll1->SetCaption(u"Check &All");
    PopMnuSelectedLines->Items()->Add(CheckAll1);
    CLBLines->SetPopupMenu(PopMnuSelectedLines);

    LblRecordingsFolder = label(u"LblRecordingsFolder", u"Recordings Folder", 8, 524, 200);
    EdtPath = make<TEdit>(this, p, u"EdtPath");
    EdtPath->SetReadOnly(true);
    EdtPath->SetBounds(8, 542, 254, 24);
    BtnRecordingsFolder =
        button(u"BtnRecordingsFolder", u"&Recordings Folder", u"Switch recording folder", 8, 570, 200);
    // DeferredInit shows it when more than one folder is stored, since with a single one there is
    // nothing to switch to.
    BtnRecordingsFolder->SetVisible(false);
}

void TFrmMain::buildGridPanel()
{
    // Placed by FormResize beside the left column.
    PnlGrid = make<TPanel>(this, this, u"PnlGrid");
    PnlGrid->SetCaption(u"");
    PnlGridTop = make<TPanel>(this, PnlGrid, u"PnlGridTop");
    PnlGridTop->SetAlign(alTop);
    PnlGridTop->SetHeight(30);
    PnlGridTop->SetCaption(u"");
    PnlGridTop->SetBevelOuter(bvNone);
    LblSelectHint = make<TLabel>(this, PnlGridTop, u"LblSelectHint");
    LblSelectHint->SetCaption(u"Ctrl-Click or Shft-Click to select rows");
    LblSelectHint->SetBounds(8, 7, 260, 16);
    LblPosition = make<TLabel>(this, PnlGridTop, u"LblPosition");
    LblPosition->SetCaption(u"Position in list of recordings");
    LblPosition->SetBounds(300, 7, 190, 16);
    SpeedButton2 = make<TSpeedButton>(this, PnlGridTop, u"SpeedButton2");
    SpeedButton2->SetCaption(u"All Grid");
    SpeedButton2->SetBounds(700, 2, 60, 26);
    SpeedButton2->SetVisible(false);

    // The navigator, the notes and the grid share this one source, so moving in one of them moves
    // the current record for all three. It has to exist before any of them is connected.
    DtsCall = make<memtable::TDataSource>(this, u"DtsCall");
    DtsCall->SetDataSet(MTblCall);
    wwDBNavigator3 = make<grid::TwwDBNavigator>(this, PnlGridTop, u"wwDBNavigator3");
    wwDBNavigator3->SetDataSource(DtsCall);
    wwDBNavigator3->SetHint(u"Move through the list of recordings");
    wwDBNavigator3->SetPageSize(10);
    wwDBNavigator3->SetRepeatInterval(500, 100);
    const char16_t* navigatorHints[] = {u"Move to first record", u"Move backward 10 records",
                                        u"Move to prior record", u"Move to next record",
                                        u"Move forward 10 records", u"Move to last record"};
    // The button's value is itself the index into the hints. This holds as long as nbFirst is 0
    // and the enumeration runs through the six buttons in the order of the texts above; a button
    // added there needs its hint at the same place.
    for (int b = grid::nbFirst; b <= grid::nbLast; ++b)
        wwDBNavigator3->SetButtonHint(grid::TNavigateBtn(b), navigatorHints[b]);
    wwDBNavigator3->SetBounds(500, 2, 180, 26);

    PopMnuGrdCalls = make<TPopupMenu>(this, u"PopMnuGrdCalls");
    EdtNotes = make<editors::TDBMemo>(this, PnlGrid, u"EdtNotes");
    EdtNotes->SetReadOnly(true);
    EdtNotes->SetDataSource(DtsCall);
    EdtNotes->SetDataField(u"Notes");
    EdtNotes->SetAlign(alBottom);
    EdtNotes->SetHeight(40);
    // Sits between the notes and the grid, so dragging it trades height between them; the grid
    // fills whatever the other controls leave.
    Splitter1 = make<TSplitter>(this, PnlGrid, u"Splitter1");
    Splitter1->SetAlign(alBottom);
    Splitter1->SetHeight(4);

    GrdCalls = make<grid::TwwDBGrid>(this, PnlGrid, u"GrdCalls");
    GrdCalls->SetAlign(alClient);
    GrdCalls->SetOptions(grid::TwwDBGridOptions()
                         << grid::dgEditing << grid::dgTitles << grid::dgIndicator << grid::dgColumnResize
                         << grid::dgColLines << grid::dgRowLines << grid::dgTabs << grid::dgAlwaysShowSelection
                         << grid::dgConfirmDelete << grid::dgCancelOnExit << grid::dgWordWrap
                         << grid::dgMultiSelect << grid::dgDblClickColSizing);
    GrdCalls->SetMultiSelectOptions(grid::TMultiSelectOptions() << grid::msoAutoUnselect << grid::msoShiftSelect);
    GrdCalls->SetTitleButtons(true);
    GrdCalls->SetTitleImageList(ImageList1);
    GrdCalls->SetShowHorzScrollBar(true);
    GrdCalls->SetAlternatingRowColor(clMoneyGreen);
    GrdCalls->SetActiveRecordColor(clNavy);
    // Shows the Check column as a check box: True is the value stored for a ticked row and False
    // for an empty one.
    GrdCalls->ControlType()->Add(u"Check;CheckBox;True;False");
    // The reference is to the grid's own settings, so these assignments take effect without being
    // passed back. With SaveToRegistry on, FileName holds a registry key and not the path of a
    // file. Changing the key or the section would make the grid miss the layouts that users have
    // stored.
    grid::TwwIniAttributes& layout = GrdCalls->IniAttributes();
    layout.Enabled = true;
    layout.SaveToRegistry = true;
    layout.FileName = u"Software\\Vornak, Inc.\\Ringsift";
    layout.SectionName = u"Call List";
    layout.Delimiter = u";;";
    GrdCalls->SetPopupMenu(PopMnuGrdCalls);
    GrdCalls->SetDataSource(DtsCall);
}

// ---------------------------------------------------------------------------
// Message map

void TFrmMain::Dispatch(TMessage& Message)
{
    // The three private messages are handled here, and everything else goes on to TForm. Without
    // the default branch the window would lose its ordinary messages, painting and closing among
    // them. Posting one of the three lets work start from the message loop instead of in the
    // middle of the caller.
    switch (Message.Msg) {
    case MsgDeferredInit:
        DeferredInit();
        break;
    case MsgActivateInstance:
        RestoreAndBringToFront();
        break;
    case MsgLoadFileList:
        LoadHandedOverFileList();
        break;
    default:
        TForm::Dispatch(Message);
    }
}

void TFrmMain::RestoreAndBringToFront()
{
    // Restored first, because a minimized program has no window to bring forward.
    Application->Restore();
    Application->BringToFront();
}

void TFrmMain::trace(const char* text) const
{
    if (DebugTrace)
        win32::OutputDebugStringW(UnicodeString(text).c_str());
}

UnicodeString TFrmMain::RecordingFolder() const
{
    // The folder is kept by the preferences, not by the window. Before DeferredInit has created
    // them this returns an empty string, and the setter below drops what it is given.
    return Preferences ? Preferences->RecordingFolder() : UnicodeString();
}

void TFrmMain::SetRecordingFolder(const UnicodeString& folder)
{
    if (Preferences)
        Preferences->SetRecordingFolder(folder);
}

// ---------------------------------------------------------------------------
// Deferred start-up

void TFrmMain::DeferredInit()
{
    // Run again for a handed-over list, the start-up waits as the hand-over
    // does (see LoadHandedOverFileList).
    if (StartupDone && Application->InNestedLoop()) {
        // handOverRetryTimer sees this flag and posts MsgDeferredInit again, so the test above is
        // repeated until the nested loop has ended. The first start never takes this branch, since
        // StartupDone is still false then.
        startWaiting_ = true;
        handOverRetry_->SetEnabled(true);
        return;
    }
    // However the start-up ends, the current list has had its search: the
    // hand-overs that came meanwhile take their turns.
    struct TListShown {
        // The destructor does the work, so it also runs on the early return without preferences
        // and when the failure to find the folder is thrown again. It is declared after the
        // waiting branch on purpose: a start-up that is put off leaves listStartPending_ set, and
        // the next hand-over keeps waiting behind it.
        TFrmMain& form;
        ~TListShown()
        {
            form.listStartPending_ = false;
            if (!form.handOvers_.empty()) {
                form.handOverWaiting_ = true;
                // Goes through the timer rather than straight to nextHandOver, so the next list
                // begins after this start-up has fully returned.
                form.handOverRetry_->SetEnabled(true);
            }
        }
    } listShown{*this};
    // Without its preferences the window cannot search: say so and end.
    if (!Preferences)
        Preferences = CreatePreferences();
    if (!Preferences) {
        Application->MessageBox(rtl::LoadResString(Prjconst::_SUnableToCreatePreferencesFor), Application->Title(),
                                win32::MB_OK | win32::MB_ICONERROR);
        // Terminate only asks the message loop to end, so the method has to leave by itself before
        // it uses the missing preferences.
        Application->Terminate();
        return;
    }
    if (FrmAbout) {
        TAppUtil util;
        const UnicodeString program = Application->ExeName();
        FrmAbout->TxtAppVersion->SetCaption(Application->Title() + u" Ver. " + util.GetVersionText(program));
        FrmAbout->TxtAppBuild->SetCaption(u"(build " + util.GetBuildNumber(program) + u")");
    }
    if (Localizer)
        if (auto* form = dynamic_cast<rtl::TComponent*>(Preferences.get()))
            Localizer->RegisterForm(form);
    Preferences->Hide();

    // The settings come first: the folder, the dates and the clock format
    // decide what the first search looks at. Run again for a handed-over
    // list, the start-up leaves the window as the user set it.
    Calls.SetupCallIndexes();
    if (StartupDone)
        Settings->ReloadSettings(*this);
    else
        Settings->LoadSettings(*this);
    // The filter follows the check mark the settings gave (the handler,
    // since executing the action would flip the mark).
    ActMuteGuardToneExecute(ActMuteGuardTone);
    ApplyTimeFormat();
    if (FrmAutoUpdate)
        FrmAutoUpdate->StatusPanel = StatusBar->Panels()->Items(1);
    // The current sort order is noted before the columns are rearranged and set again afterwards,
    // so the set-up steps in between cannot change how the rows are ordered.
    const UnicodeString indexName = MTblCall->IndexName();
    // Year first and fixed widths make these texts sort like the dates they stand for: 9 March
    // 2024 becomes 20240309, which comes before 20241001 in a plain text comparison.
    SearchFirstDay = rtl::FormatDateTime(u"yyyymmdd", DtpFirstDate->Date());
    SearchLastDay = rtl::FormatDateTime(u"yyyymmdd", DtpLastDate->Date());
    ListedRows = 0;
    ActStopPlaying->Execute();
    ShowAllCallColumns();

    // A stored layout without one of the columns must not stop the start-up.
    try {
        ArrangeCallColumns(*MTblCall);
    } catch (rtl::Exception& e) {
        // Shown and then passed over: the start-up goes on with the columns as far as they were
        // arranged.
        Application->ShowException(&e);
    }

    // Shown once the settings are in; the pumps let it paint before the
    // slower steps below.
    Show();
    Application->ProcessMessages();
    UpdateControls();
    if (Preferences->ShowNotes()) {
        EdtNotes->SetVisible(true);
        // Raises a height that is too small and leaves a larger one alone: 12 becomes 40, while 90
        // stays 90. Otherwise notes that are switched on could be too low to read.
        if (EdtNotes->Height() < 40)
            EdtNotes->SetHeight(40);
    } else {
        EdtNotes->SetVisible(false);
    }
    MTblCall->SetIndexName(indexName);
    Application->ProcessMessages();

    // Only the list's own columns (tag 1) stay; the optional ones wait for a
    // search that finds data for them.
    memtable::TFields* fields = MTblCall->Fields();
    for (int i = 0; i < fields->Count(); ++i)
        if ((*fields)[i]->Tag() != 1)
            (*fields)[i]->SetVisible(false);
    ShowFixedColumns(*MTblCall);
    Application->ProcessMessages();
    Settings->LoadSelectedLines(*this);
    memtable::TField* check = MTblCall->FieldByName(u"Check");
    // Set explicitly, since the loop above hides this column too if its tag is not 1. Index 0 puts
    // it ahead of all the other columns.
    check->SetVisible(true);
    check->SetIndex(0);
    check->SetDisplayLabel(u"Check");
    check->SetDisplayWidth(8);
    HideOptionalColumns();
    // The stored column layout brought the titles it was saved with.
    applyLanguageTexts();
    Application->ProcessMessages();

    if (FrmSplash) {
        FrmSplash->Hide();
        delete FrmSplash;
        // Cleared after the delete, so that a later run of this method for a handed-over list
        // skips the block.
        FrmSplash = nullptr;
        Application->ProcessMessages();
    }

    // A failure to find the recordings must not keep the rest of the start-up
    // from running.
    std::exception_ptr discoveryFailure;
    try {
        findRecordingsFolder();
    } catch (...) {
        // Any exception is kept, whatever its type, and thrown again near the end. By then the
        // sound is set up and the search commands are on, so the user can still choose a folder
        // and search.
        discoveryFailure = std::current_exception();
    }

    // What the machine offers (stored folders, a CD recorder, sound devices)
    // decides which commands can be used.
    BtnRecordingsFolder->SetVisible(RecordingFolders->Count() > 1);
    CDRecorderPresent = CDRecorder->RecordableDrivePresent();
    CDStagingFolder = CDRecorder->StagingFolder();
    // The switch can turn this on, but its absence does not turn it off.
    if (TStartupSwitches::FromCommandLine().ShowAllAudio)
        ShowAllAudio = true;
    AudioDeviceCount = CountAudioDevices();
    setupAudio();
    // Comes before the kept failure is thrown again. Thrown earlier, it would leave the search
    // commands disabled and make the next run treat itself as a first start.
    StartupDone = true;
    BtnStart->SetEnabled(true);
    ActSearch->SetEnabled(true);

    if (discoveryFailure)
        std::rethrow_exception(discoveryFailure);

    // A file list from the command line is searched at once, and only once.
    if (SearchesFileList()) {
        ActSearch->Execute();
        // The list has had its one search, so Begin Search is taken away again after the lines
        // above enabled it.
        BtnStart->SetEnabled(false);
    }
}

// ---------------------------------------------------------------------------
// Recordings folder

void TFrmMain::findRecordingsFolder()
{
    // The drives are searched only when no list is to be read and no folder is stored, because
    // probing them can take several seconds for each removable or network drive.
    if (!SearchesFileList() && namesNoFolder(RecordingFolder()))
        FindFolderOnDrives();
    EdtPath->SetTextValue(RecordingFolder());
    if (SearchesFileList())
        return;

    // A reachable folder with lines is kept. One without lines leads to the next stored folder, or
    // to the folder dialog if fewer than two are stored. An unreachable folder also gives way to
    // the next stored one if there is one, and the dialog follows when the result still has no
    // lines. The calls pass true to ValidLines for the folder in use and false for mere
    // candidates.
    if (PathIsReachable(RecordingFolder(), ReachabilityTimeout)) {
        if (ValidLines(RecordingFolder(), true) == 0) {
            if (RecordingFolders->Count() < 2)
                Preferences->SelectRecordingFolder(*this);
            else
                NextRecordingFolder();
        }
    } else {
        if (RecordingFolders->Count() > 1)
            NextRecordingFolder();
        if (ValidLines(RecordingFolder(), true) == 0)
            Preferences->SelectRecordingFolder(*this);
    }
    // Asked again for the folder that came out of all this, since the dialog or the switch may
    // have changed it after the last count.
    ValidLines(RecordingFolder(), true);
}

void TFrmMain::FindFolderOnDrives()
{
    std::vector<std::unique_ptr<Drives>> drives;
    GetDrives(drives);
    // Emptied first, because the loop takes a folder that is no longer empty as the sign of a hit.
    // The first drive with recordings therefore wins, and the later ones are not touched.
    SetRecordingFolder(UnicodeString());
    for (const auto& drive : drives) {
        if (!RecordingFolder().IsEmpty())
            break;
        // The folder name is joined on without a separator, so the root has to end in one: "D:\"
        // gives "D:\Logger Audio".
        const UnicodeString root = drive->RootPath;
        // Inside this switch, break goes on to the test of the folder below, while continue leaves
        // the switch and takes the next drive.
        switch (drive->DriveType) {
        case int(win32::DRIVE_REMOVABLE):
        case int(win32::DRIVE_REMOTE):
            // Media that may be absent or offline are tested on a worker thread first, so the
            // direct look at the folder below does not hang on them. Each one that does not answer
            // costs up to the full timeout: three dead network drives take about 18 seconds.
            if (!PathIsReachable(root, ReachabilityTimeout))
                continue;
            break;
        case int(win32::DRIVE_FIXED):
            break;
        default:
            continue; // CD-ROM, RAM disk, unknown: never probed
        }
        // The system's root is never a recordings folder itself.
        if (root != u"/" && ValidLines(root, false) > 0)
            SetRecordingFolder(root);
        else if (ValidLines(root + LoggerAudioFolder, false) > 0)
            SetRecordingFolder(root + LoggerAudioFolder);
    }
}

bool TFrmMain::PathIsReachable(const UnicodeString& path, int timeoutSeconds)
{
    // An empty path or a single character such as "/" counts as unreachable, without starting a
    // thread.
    if (path.Length() < 2)
        return false;
    TGeneral_RAII_HourGlass hourGlass;
    Application->ProcessMessages();
    TReachabilityClock& clock = *ReachabilityClock;
    const double start = clock.Seconds();

    // The folder test can block for a long time on a dead network path, so it runs on its own
    // thread while this one keeps the window alive. The thread is created without running, which
    // leaves time to give it its path and its test.
    auto* worker = new TCheckDriveThread(true);
    worker->Path = path;
    worker->FolderTest = FolderTest;
    // Taken before the start, because the worker frees itself and must not be touched afterwards.
    // The result is shared: when the wait gives up, the worker can still write its answer, and the
    // last holder frees it.
    const std::shared_ptr<const TDriveCheckResult> result = worker->Result();
    // Cleared for each wait, so that an abort meant for an earlier one does not end this one at
    // once. Handlers run by the message pump can set it.
    AbortReachabilityCheck = false;
    worker->Start(); // frees itself when its test returns

    while (!result->Done()) {
        // Whole seconds, rounded down: with a timeout of 6, 5.9 seconds count as 5 and the wait
        // goes on, and at 6.0 it ends.
        const int elapsed = int(std::floor(clock.Seconds() - start));
        if (elapsed >= timeoutSeconds || AbortReachabilityCheck)
            break;
        // Quick answers show no status window; it appears after two seconds, and once for each
        // wait.
        if (elapsed >= 2 && !statusShown_)
            showReachabilityStatus(path);
        Application->ProcessMessages();
        // The pump just above may have run the handler that aborts, so the flag is looked at again
        // before another sleep.
        if (AbortReachabilityCheck)
            break;
        // Keeps the loop from using up the processor, and is short enough that the window still
        // responds about twenty times a second.
        clock.Sleep(50);
    }
    hideReachabilityStatus();
    // The rows are left as they are, and so is their count: a search the
    // user ran meanwhile keeps its rows' commands (playing among them).
    return result->Done() && result->Found();
}

void TFrmMain::NextRecordingFolder()
{
    // A reference to the window's list, so the deletions below change the list itself, and
    // F.Count() can shrink while the loop runs.
    rtl::TStringList& F = *RecordingFolders;
    int i = 0;
    // Sets i to the place of the shown folder in the sorted list. With folders A, B and C and B
    // shown, i is 1 and the first candidate below is C.
    F.Find(EdtPath->Text(), i);
    UnicodeString current = RecordingFolder();
    // The folder after the given place, going round at the end: with three folders, 1 gives the
    // one at 2, and 2 gives the one at 0. The list must not be empty, since F[0] is read without a
    // test.
    auto following = [&](int at) { return at < F.Count() - 1 ? F[at + 1] : F[0]; };

    // At most one round for each stored folder, so the search ends even if none can be reached.
    // The last one tried is then used all the same.
    for (int round = 0; round < F.Count(); ++round) {
        if (i < F.Count() - 1) {
            const UnicodeString candidate = F[i + 1];
            if (PathIsReachable(candidate, ReachabilityTimeout)) {
                current = candidate;
                // The bare root may have been stored as a placeholder. When it has no lines and
                // there is another folder, it is dropped and the next one is taken.
                if (rtl::SameText(current, NoFolderStored) && ValidLines(current, false) == 0 && F.Count() > 1) {
                    ++i;
                    // Worked out before the entry is deleted, because the deletion moves the later
                    // entries one place down.
                    current = following(i);
                    removeStoredFolder(NoFolderStored);
                    F.Delete(F.IndexOf(NoFolderStored));
                }
            } else {
                const UnicodeString caption = rtl::LoadResString(Prjconst::_SFolder) + candidate +
                                              rtl::LoadResString(Prjconst::_SIsNotAccessible);
                const int answer =
                    win32::MessageBoxW(nullptr, (caption + rtl::LoadResString(Prjconst::_SForgetThisPath)).c_str(),
                                       caption.c_str(), win32::MB_ICONQUESTION | win32::MB_YESNO);
                if (answer == win32::IDYES) {
                    removeStoredFolder(candidate);
                    // Lets the shortened preference list take effect. The window's own list may be
                    // empty afterwards, so its count is tested before following reads from it.
                    Preferences->ApplySettings(*this);
                }
                ++i;
                if (F.Count() == 0)
                    break;
                current = following(i);
            }
        } else if (F.Count() > 0) {
            // The shown folder was the last in the list, so the search starts again at the top.
            current = F[0];
        }
        if (PathIsReachable(current, ReachabilityTimeout))
            break;
    }
    EdtPath->SetTextValue(current);
    SetRecordingFolder(current);
    ValidLines(current, true);
    // The listed rows belong to the folder that was left; the count goes to zero with them.
    MTblCall->EmptyTable();
    ListedRows = 0;
}

void TFrmMain::removeStoredFolder(const UnicodeString& folder)
{
    // Compares exactly, case included, and removes the first match. It returns right after the
    // deletion, which has shifted the entries the loop would visit next.
    rtl::TStrings* list = Preferences->FolderList();
    for (int k = 0; k < list->Count(); ++k)
        if (list->Strings(k) == folder) {
            list->Delete(k);
            return;
        }
}

void TFrmMain::showReachabilityStatus(const UnicodeString& path)
{
    // Set even when there is no status window, so the waiting loop calls this once and not on
    // every turn.
    statusShown_ = true;
    if (!FrmStatus)
        return;
    FrmStatus->SetCaption(rtl::LoadResString(Prjconst::_SLookingForRecordings));
    FrmStatus->MmoStatus->SetTextValue(rtl::LoadResString(Prjconst::_SChecking1) + path);
    FrmStatus->Show();
}

void TFrmMain::hideReachabilityStatus()
{
    if (FrmStatus) {
        // The title goes back in any case, but the window is hidden only if this wait showed it;
        // one that was open for another reason stays open.
        FrmStatus->SetCaption(rtl::LoadResString(Prjconst::_SStatus));
        if (statusShown_)
            FrmStatus->Hide();
    }
    statusShown_ = false;
}

// ---------------------------------------------------------------------------
// Close

void TFrmMain::FormCloseQuery(rtl::TObject*, bool& CanClose)
{
    // The close is never refused; this handler just uses the moment to clean up and save.
    CanClose = true;
    if (CloseStarted)
        return;
    // Set before the work begins, because the message box below runs messages and another close
    // request could arrive during it.
    CloseStarted = true;
    try {
        // Has to come before the kind and the path are reset below, since the clean-up reads both
        // to decide what to delete.
        CleanUpFileList();
    } catch (rtl::Exception& e) {
        // The close goes on whatever the clean-up met.
        win32::OutputDebugStringW((u"CleanUpFileList: " + e.Message).c_str());
    }
    // Reset before the settings are saved, so that the window no longer counts as showing a file
    // list by then.
    FileListKind = flNone;
    ListFilePath = UnicodeString();
    FolderChosenOverList = false;
    try {
        Settings->SaveSettings(*this);
    } catch (rtl::Exception& e) {
        // The program ends all the same: a second try would meet the same.
        Application->MessageBox(e.Message + u"\n\n" + rtl::LoadResString(ShellMessages::SSettingsLost),
                                Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
    }
    removeMailFolders();
    if (FrmAutoUpdate)
        FrmAutoUpdate->StopDownloadThread();
    TmrProgress->SetEnabled(false);
    TmrRefreshSearch->SetEnabled(false);
}

void TFrmMain::ActEditPreferencesExecute(rtl::TObject*)
{
    // Remembered before the dialog opens. folderChosen follows only when the dialog was accepted
    // and the folder really differs, so changing other preferences does not set it off.
    const UnicodeString folder = RecordingFolder();
    if (Preferences->Edit(*this) && RecordingFolder() != folder)
        folderChosen();
}

void TFrmMain::ActFileExitExecute(rtl::TObject*)
{
    // Goes through the normal close, so FormCloseQuery still gets to clean up and save.
    Close();
}

// ---------------------------------------------------------------------------
// File lists

bool TFrmMain::ReadFileListArgument()
{
    // Stored before the check, because the message names it. It stays set after a failure, and the
    // constructor clears it. When no file was named, the message leaves out the path and the
    // reason.
    ListFilePath = FileListArgument();
    const handover::TListFileProblem problem = handover::CheckListFile(ListFilePath);
    if (problem == handover::TListFileProblem::None)
        return true;
    const bool french = FrenchShown();
    UnicodeString text = french ? u"Impossible d'ouvrir le fichier de liste" : u"Unable to open the file list file";
    if (problem != handover::TListFileProblem::NotNamed)
        text += u"\n\n" + ListFilePath + u": " + handover::ListFileReason(problem, french) + u".";
    Application->MessageBox(text, Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
    return false;
}

void TFrmMain::LoadHandedOverFileList()
{
    // Taking in comes first and never waits; the queue it fills is then worked off as far as the
    // window's state allows.
    takeInHandOver();
    nextHandOver();
}

// The hand-over file is read as soon as it arrives, whatever has to wait:
// the next start's hand-over can then take its place.
void TFrmMain::takeInHandOver()
{
    rtl::TStringList lines;
    switch (handover::ReadHandOverFile(lines)) {
    case handover::TReadResult::Missing:
        return; // taken in already, with an earlier message
    case handover::TReadResult::Refused:
        win32::OutputDebugStringW(u"Hand-over file refused: not a private file of this user");
        return;
    case handover::TReadResult::Read:
        break;
    }
    // Deleted only after a successful read, so a second message for the same hand-over finds the
    // file missing and adds nothing. A refused file is left where it is.
    handover::DeleteHandOverFile();
    if (lines.Count() < 2) {
        win32::OutputDebugStringW(u"Hand-over file ignored: it names no kind and list");
        // This entry still takes its turn in the queue: nextHandOver drops the current list for it
        // and empties the table, but starts no search.
        handOvers_.push_back({flNone, UnicodeString()});
        return;
    }
    // The first line names the kind and the second the path of the list; further lines are
    // ignored.
    handOvers_.push_back({FileListKindFromName(lines[0]), lines[1]});
}

void TFrmMain::nextHandOver()
{
    // Goes on past entries that start no search and leaves with the first one that does. With a
    // bad list, an entry without a kind and a good list waiting, the first is reported, the second
    // empties the window and the third posts the start-up, all in one call.
    while (!handOvers_.empty()) {
        // The hand-over runs the start-up again, which must not happen inside
        // other work: the current list is shown first, a running search is
        // stopped and followed, and a modal window, a dialog or work that
        // runs messages is waited for, so that nothing open loses what the
        // user changed in it.
        if (listStartPending_ || SearchInProgress || RefreshRunning || RunningSearchStop
            || Application->InNestedLoop()) {
            // A search for the current list's first showing is left to finish; any other one is
            // asked to stop. The flag only asks, so the method returns and tries again instead of
            // waiting here, where the search could not get on.
            if (RunningSearchStop && !listStartPending_)
                *RunningSearchStop = true;
            // Tells the timer's handler which message to post. The entry stays at the front of the
            // queue, so the order of arrival is kept.
            handOverWaiting_ = true;
            handOverRetry_->SetEnabled(true);
            return;
        }
        // A copy, since removing the front entry would leave a reference to it dangling.
        const THandOver next = handOvers_.front();
        handOvers_.pop_front();
        // A list that cannot be searched would only empty the window: it is
        // told, and the window keeps its list.
        if (next.Kind != flNone) {
            const handover::TListFileProblem problem = handover::CheckListFile(next.ListPath);
            if (problem != handover::TListFileProblem::None) {
                Application->MessageBox(handover::ListFileProblemText(next.ListPath, problem, FrenchShown()),
                                        Application->Title(), win32::MB_OK | win32::MB_ICONWARNING);
                continue;
            }
        }
        // Playing ends before the clean-up, which may delete the very recording being played.
        ActStopPlaying->Execute();
        try {
            // Works on the old list, so it has to run before the kind and path below are replaced.
            // With the new values in place it would judge the old recordings by the new list's
            // kind.
            CleanUpFileList();
        } catch (rtl::Exception& e) {
            win32::OutputDebugStringW((u"CleanUpFileList: " + e.Message).c_str());
        }
        ListFilePath = UnicodeString();
        FileListKind = flNone;
        FolderChosenOverList = false;
        MTblCall->EmptyTable();
        ProbedLines->Clear();
        if (next.Kind == flNone)
            continue;
        FileListKind = next.Kind;
        ListFilePath = next.ListPath;
        // Blocks the next hand-over until DeferredInit has shown this list; TListShown clears it.
        // The start-up then runs from the message loop, after this method has returned.
        listStartPending_ = true;
        win32::PostMessageW(Handle(), MsgDeferredInit, 0, 0);
        return;
    }
}

void TFrmMain::handOverRetryTimer(rtl::TObject*)
{
    // Switched off first, so one tick posts once. If the work still cannot run, the method that
    // receives the message switches the timer on again.
    handOverRetry_->SetEnabled(false);
    // Reads the flag and clears it in one step. When both flags are set the start-up is posted
    // first, so the current list gets its search before the next hand-over is looked at.
    if (std::exchange(startWaiting_, false))
        win32::PostMessageW(Handle(), MsgDeferredInit, 0, 0);
    if (std::exchange(handOverWaiting_, false))
        win32::PostMessageW(Handle(), MsgLoadFileList, 0, 0);
}

bool TFrmMain::ListFileIsFileList() const
{
    // Both are needed: a file that held anything besides paths, or that led to no recording, does
    // not count as a list, and the clean-up leaves it alone.
    return ListHeldOnlyPaths && !ListedRecordings.empty();
}

bool TFrmMain::SearchesFileList() const
{
    // A folder chosen by the user takes over from the list for searching. The kind stays set, so
    // the clean-up still knows what the list asked for.
    return FileListKind != flNone && !FolderChosenOverList;
}

namespace {

// Deletes the file the list's search read, and nothing else: not what a link
// put anywhere on its path since leads to, nor another file given its name.
// What is left is traced; the clean-up goes on.
void deleteFileRead(const UnicodeString& path, const TFileIdentity& read)
{
    if (!win32::DeleteSameFileW(path.c_str(), read.volume, read.index))
        win32::OutputDebugStringW(
            (u"File list clean-up left " + path + u": " + rtl::SysErrorMessage(win32::GetLastError())).c_str());
}

} // namespace

// The list is not read again: only the files its searches read as
// recordings go, and the list file only when it was read as one.
void TFrmMain::CleanUpFileList()
{
    // The kind decides how much goes: flDeleteRecordings removes the recordings and then the list
    // file, flDeleteListOnly the list file alone, and flNone nothing.
    if (FileListKind == flDeleteRecordings)
        for (const TSearchDisk::TListedRecording& recording : ListedRecordings)
            deleteFileRead(recording.Path, recording.Identity);
    if (FileListKind != flNone && ListFileIsFileList() && ListFileIdentity)
        deleteFileRead(ListFilePath, *ListFileIdentity);
    // Forgotten whatever the kind was, so that a second call, such as the one at close after a
    // hand-over, finds nothing left to delete.
    ListedRecordings.clear();
    ListHeldOnlyPaths = false;
    ListFileIdentity.reset();
}
