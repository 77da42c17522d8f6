// TFrmMain: the program's one working window. Search controls on the left,
// the call grid in the middle, the player panel at the top.
//
// Its code is spread over one file per concern:
//   MainForm.cpp        construction, the message map, the deferred
//                       start-up, finding a recordings folder, the file-list
//                       hand-over, close and clean-up;
//   MainFormSearch.cpp  search controls, the probe and the search runs;
//   MainFormGrid.cpp    grid, columns, list actions, UpdateControls;
//   MainFormEvents.cpp  application events, keys and layout;
//   MainFormFilter.cpp  the call list filter;
//   MainFormPlayer.cpp  the play list, the player and the audio chain.
//   MainFormTools.cpp   copy, mail, CD burning, export and the external
//                       programs.
#pragma once

#include "shell/CallColumns.h"
#include "shell/CallListFilter.h"
#include "shell/PackControls.h" // the grid's event types
#include "shell/ShellServices.h"
#include "shell/StartupSwitches.h"

#include "catalogue/CallTable.h"
#include "catalogue/CheckDriveThread.h"
#include "catalogue/SearchDisk.h"
#include "catalogue/SearchHost.h"

#include "packs/memtable/DataSource.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"
#include "vcl/ActnList.h"
#include "vcl/ActnMan.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"
#include "vcl/StdActns.h"
#include "vcl/StdCtrls.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct recordingStruct;
namespace audio {
class TALAmplifier;
class TALBandStop;
class TALDSAudioOut;
class TALDSAudioPlayer;
class TALSystemMixer;
class TALVUMeter;
}
class TFrmExport;
namespace editors {
class TDBMemo;
class TwwDBDateTimePicker;
}
namespace grid {
class TwwDBGrid;
class TwwDBNavigator;
}
namespace playerctl {
class TVrLevelBar;
class TVrNavigator;
class TVrTrackBar;
}
namespace localizer {
class TKLocalizerOnFly;
struct TFormText;
}

// Window messages of the main window (wParam and lParam are 0).
constexpr unsigned MsgDeferredInit = 0x10FA9;     // run the deferred start-up
constexpr unsigned MsgActivateInstance = 0x10FAB; // a second start: restore and raise
constexpr unsigned MsgLoadFileList = 0x10FAD;     // a second start handed over a file list

// The time the reachability wait measures, and its pause between polls. The
// system's counts the monotonic ticks (a wall clock would jump with the
// time zone's change of hours).
class TReachabilityClock {
public:
    virtual ~TReachabilityClock() = default;
    virtual double Seconds() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
};

// Values of the window's unit (one per program).
extern bool StartupDone;
extern bool CloseStarted;
extern bool NumberColumnHasData;
extern bool ShowDirectionColumn;
extern bool RefreshRunning;
extern int32_t ProgressTicks;
extern rtl::TDateTime LastDayForRefresh;
// The player's (MainFormPlayer.cpp).
extern bool SeekInProgress;
extern bool VolumeSyncing;
extern int32_t LastMixerValue;
extern rtl::TDateTime PlayingTimeStamp;
extern int32_t CachedDeviceCount;
extern bool DeviceCountTaken; // CachedDeviceCount holds the system's count

// The help page of the program at ProgramFile: help/index.html beside it.
rtl::UnicodeString HelpFileOf(const rtl::UnicodeString& ProgramFile);

class TFrmMain : public vcl::TForm {
    RTL_CLASS(TFrmMain, vcl::TForm)
public:
    using UnicodeString = rtl::UnicodeString;

    explicit TFrmMain(rtl::TComponent* AOwner);
    ~TFrmMain() override;

    // The client size the window's controls are laid out for.
    static constexpr int DesignedClientWidth = 1217;
    static constexpr int DesignedClientHeight = 722;
    // That size, or as much of it as the screen's work area holds with the
    // window's frame.
    void ShowDesignedSize();

    // The French texts of the window's components, for the localizer.
    static std::span<const localizer::TFormText> FrenchTexts();
    // The program's localizer shows French.
    bool FrenchShown() const;

    // --- Components --------------------------------------------------------
    vcl::TMainMenu* MainMenu1;
    vcl::TMenuItem* MnuFile;
    vcl::TMenuItem* MnuEdit;
    vcl::TMenuItem* MnuRecordingList;
    vcl::TMenuItem* Language1;
    vcl::TMenuItem* MnuHelp;
    vcl::TApplicationEvents* ApplicationEvents1;
    vcl::TImageList* ImageList1;

    vcl::TActionList* ActionList1;
    vcl::TAction* ActSearch;
    vcl::TAction* ActRefreshSearch;
    vcl::TAction* ActToggleDecodeHeaders;
    vcl::TBrowseForFolder* ActBrowseForFolder;
    vcl::TAction* ActBrowseForRecordings;
    vcl::TAction* ActToggleTimeFormat;
    vcl::TAction* ActListSelectAll;
    vcl::TAction* ActListUnselectAll;
    vcl::TAction* ActListCheckAll;
    vcl::TAction* ActListUncheckAll;
    vcl::TAction* ActListAutoSizeColumns;
    vcl::TAction* ActPlaySelectedFile;
    vcl::TAction* ActStopPlaying;
    vcl::TAction* ActMuteGuardTone;
    vcl::TAction* ActSelectOutputDevice;
    vcl::TAction* ActTimestampAppend;
    vcl::TBrowseForFolder* ActListCopySelectedFiles;
    vcl::TAction* ActListEmailFiles;
    vcl::TAction* ActEmailCurrentFile;
    vcl::TAction* ActListExport;
    vcl::TAction* ActBurnCD;
    vcl::TAction* ActEditEditFile;
    vcl::TAction* ActEditExplore;
    vcl::TAction* ActPlayWithMediaPlayer;
    vcl::TAction* ActEditPreferences;
    vcl::TAction* ActHelp;
    vcl::TAction* ActAbout;
    vcl::TAction* ActCheckForUpdates;
    vcl::TAction* ActFileExit;

    vcl::TActionManager* ActionManager1;
    vcl::TActionToolBar* ActionToolBar1;
    vcl::TStatusBar* StatusBar;
    vcl::TTimer* TmrProgress;
    vcl::TTimer* TmrRefreshSearch;
    vcl::TTimer* TmrVolume;

    // Player panel (top).
    vcl::TPanel* PnlPlayer;
    vcl::TLabel* LblPlayControl;
    vcl::TLabel* LblNowPlaying;
    vcl::TLabel* LblChannel;
    vcl::TLabel* LblTimeStamp;
    vcl::TLabel* LblTimeProgress;
    vcl::TLabel* LblTimeStatus;
    vcl::TLabel* LblVolume;
    // The big "Now Playing" panel under the player, shown as the preferences say.
    vcl::TPanel* PnlBigDisplay;
    vcl::TTrackBar* TkbVolume;
    vcl::TTrackBar* TkbAmplifier;
    playerctl::TVrNavigator* VrNavigator;
    playerctl::TVrTrackBar* TkbRecordingPosition;
    playerctl::TVrLevelBar* VrLevelBar;

    // Search controls (left).
    vcl::TPanel* PnlSearch;
    vcl::TLabel* LblFirstDate;
    vcl::TLabel* LblLastDate;
    vcl::TLabel* LblStartTimeCaption;
    vcl::TLabel* LblEndTimeCaption;
    editors::TwwDBDateTimePicker* DtpFirstDate;
    editors::TwwDBDateTimePicker* DtpLastDate;
    editors::TwwDBDateTimePicker* DtpStartTime;
    editors::TwwDBDateTimePicker* DtpEndTime;
    vcl::TLabel* LblStartTime;
    vcl::TLabel* LblEndTime;
    vcl::TButton* BtnToday;
    vcl::TButton* BtnYesterday;
    vcl::TButton* BtnAnyTime;
    vcl::TButton* BtnThisHour;
    vcl::TRadioGroup* RgpApplyTime;
    vcl::TRadioGroup* RgpSearchType;
    vcl::TButton* BtnStart;
    vcl::TButton* BtnStop;
    vcl::TSpeedButton* BtnRefreshSearch;
    vcl::TLabel* LblLinesFound;
    vcl::TCheckListBox* CLBLines;
    vcl::TPopupMenu* PopMnuSelectedLines;
    vcl::TMenuItem* UnselectAll2;
    vcl::TMenuItem* CheckAll1;
    vcl::TLabel* LblRecordingsFolder;
    vcl::TEdit* EdtPath;
    vcl::TButton* BtnRecordingsFolder;

    // Filter controls (left, above the lines).
    vcl::TCategoryPanelGroup* CategoryPanelGroup1;
    vcl::TCategoryPanel* CategoryPanelFilter;
    vcl::TPanel* Panel2;
    // The lines and the folder box, below the filter panel.
    vcl::TPanel* Panel3;
    vcl::TCheckBox* CbxFilterMode;
    vcl::TLabel* LblFilterRecordCount;
    vcl::TLabeledEdit* EdtFilter;
    vcl::TLabel* LblMinLength;
    vcl::TSpinEdit* SedMinLength;
    vcl::TLabel* LblSeconds;
    vcl::TSpeedButton* BtnFilterDirection;

    // Call list (middle).
    vcl::TPanel* PnlGrid;
    vcl::TPanel* PnlGridTop;
    vcl::TLabel* LblSelectHint;
    vcl::TLabel* LblPosition;
    // "All Grid": every field as a column, none wider than 20 characters
    // (a developer's button; never shown).
    vcl::TSpeedButton* SpeedButton2;
    grid::TwwDBNavigator* wwDBNavigator3;
    memtable::TDataSource* DtsCall;
    grid::TwwDBGrid* GrdCalls;
    vcl::TPopupMenu* PopMnuGrdCalls;
    vcl::TSplitter* Splitter1;
    editors::TDBMemo* EdtNotes;

    // The call table (MTblCall and its cursors).
    TCallTable Calls;
    memtable::TkbmMemTable* MTblCall;
    memtable::TkbmMemTable* MTblCallSearch;
    memtable::TkbmMemTable* MTblCallShadow;
    memtable::TkbmMemTable* MTblCallChecked;

    // The audio chain: player -> band-stop -> amplifier -> output and meter.
    audio::TALDSAudioPlayer* ALDSAudioPlayer1;
    audio::TALBandStop* ALBandStop;
    audio::TALAmplifier* ALAmplifier1;
    audio::TALDSAudioOut* ALDSAudioOut;
    audio::TALVUMeter* ALVUMeter1;
    audio::TALSystemMixer* ALSystemMixer;

    // --- Parts provided by other windows and packs ----------------------------
    // Made before the chain exists: it reaches the chain only when called.
    std::unique_ptr<TAudioOutput> AudioOutput;
    std::unique_ptr<TCDRecorderProbe> CDRecorder;
    std::unique_ptr<TSettingsStore> Settings;
    // Made by the deferred start-up (FrmPreferences of the program).
    std::unique_ptr<TPreferencesWindow> Preferences;
    std::function<std::unique_ptr<TPreferencesWindow>()> CreatePreferences;
    // The reachability wait's clock and folder test; the system's unless
    // replaced.
    TReachabilityClock* ReachabilityClock;
    TCheckDriveThread::TFolderTest FolderTest;

    // --- State -------------------------------------------------------------
    UnicodeString SearchFirstDay;
    UnicodeString SearchLastDay;
    UnicodeString CopyToFolder;
    int32_t ListedRows = 0;
    bool AbortReachabilityCheck = false;
    bool SearchInProgress = false;
    bool CDRecorderPresent = false;
    bool DidNumbersSeen = false;
    bool* RunningSearchStop = nullptr;
    int32_t NotesHeight = 40;
    std::vector<recordingStruct*>* PlayList = nullptr;
    rtl::TDateTime LastUpdateCheckDate = 0;
    int32_t CheckedRowCount = 0;
    int32_t WhichFilesChoice = 0;
    std::unique_ptr<rtl::TStringList> RecordingFolders;
    UnicodeString CDStagingFolder;
    UnicodeString ListFilePath;
    // What the searches of the current list read as recordings, each with
    // the identity of the file read: all that its clean-up deletes besides
    // the list itself.
    std::vector<TSearchDisk::TListedRecording> ListedRecordings;
    // The current list's file held only full paths when it was searched.
    bool ListHeldOnlyPaths = false;
    // The list file its search read.
    std::optional<TFileIdentity> ListFileIdentity;
    UnicodeString DirectionFilter;
    UnicodeString TimeFormat;
    int32_t AudioDeviceCount = 0;
    bool ShowAllAudio = false;
    rtl::AnsiString HiddenWordBuffer;
    std::unique_ptr<rtl::TStringList> ProbedLines;
    std::unique_ptr<rtl::TStringList> CheckedLines;
    TFileListKind FileListKind = flNone;
    // A recordings folder was chosen while the list was shown: the searches
    // look at that folder; the list stays until its clean-up (at the next
    // hand-over or the close).
    bool FolderChosenOverList = false;
    bool DebugTrace = false;

    // --- Life cycle (MainForm.cpp) -------------------------------------------
    void Dispatch(vcl::TMessage& Message) override;
    void DeferredInit();
    void RestoreAndBringToFront();
    // True when a folder of that path answered within timeoutSeconds.
    bool PathIsReachable(const UnicodeString& path, int timeoutSeconds);
    void NextRecordingFolder();
    // With no folder stored: the first drive (in drive order) whose root, or
    // else its "Logger Audio" folder, holds lines becomes the current folder;
    // removable and network drives only once they answered in time, CD-ROMs
    // never. Empty when none does.
    void FindFolderOnDrives();
    void FormCloseQuery(rtl::TObject* Sender, bool& CanClose);
    void ActFileExitExecute(rtl::TObject* Sender);
    // "P&references": the preferences dialog, then its settings applied.
    void ActEditPreferencesExecute(rtl::TObject* Sender);
    // The current recordings folder (the preferences window's folder box).
    UnicodeString RecordingFolder() const;
    void SetRecordingFolder(const UnicodeString& folder);

    // --- File-list hand-over (MainForm.cpp) ----------------------------------
    bool ReadFileListArgument();
    void LoadHandedOverFileList();
    void CleanUpFileList();
    // The current list was read as a file list: only full paths, and at
    // least one recording among them.
    bool ListFileIsFileList() const;
    // The searches look at the handed-over list, not a folder.
    bool SearchesFileList() const;

    // --- Search (MainFormSearch.cpp) -----------------------------------------
    // Probes the folder for line folders with recordings; returns their
    // count. With fill the line list shows them, checked as CheckedLines
    // says. A folder that is not there leaves the list as it is.
    int32_t ValidLines(const UnicodeString& folder, bool fill);
    // Status panel 0, unless the catalogue reader's "Load..." text is up.
    // A text made by a function is made again after a language switch.
    void SetAppStatus(const UnicodeString& text);
    void SetAppStatus(std::function<UnicodeString()> text);
    void SetOtherStatus(const UnicodeString& text);

    // Dates and times.
    void DtpFirstDateCloseUp(rtl::TObject* Sender);
    void DtpFirstDateExit(rtl::TObject* Sender);
    void DtpLastDateCloseUp(rtl::TObject* Sender);
    void DtpLastDateExit(rtl::TObject* Sender);
    void DtpLastDateChange(rtl::TObject* Sender);
    void DtpStartTimeExit(rtl::TObject* Sender);
    void DtpEndTimeExit(rtl::TObject* Sender);
    void DtpStartTimeChange(rtl::TObject* Sender);
    void DtpEndTimeChange(rtl::TObject* Sender);
    void BtnTodayClick(rtl::TObject* Sender);
    void BtnYesterdayClick(rtl::TObject* Sender);
    void BtnAnyTimeClick(rtl::TObject* Sender);
    void BtnThisHourClick(rtl::TObject* Sender);

    // The line list and its pop-up.
    void CLBLinesClickCheck(rtl::TObject* Sender);
    void CheckAll1Click(rtl::TObject* Sender);
    void UnselectAll2Click(rtl::TObject* Sender);

    // The runs. A search, a refresh and a folder switch return at once while
    // a search or a refresh runs.
    void BtnStartClick(rtl::TObject* Sender);
    void BtnStopClick(rtl::TObject* Sender);
    void ActSearchExecute(rtl::TObject* Sender);
    void ActRefreshSearchExecute(rtl::TObject* Sender);
    void TmrProgressTimer(rtl::TObject* Sender);
    void TmrRefreshSearchTimer(rtl::TObject* Sender);
    void ActToggleDecodeHeadersExecute(rtl::TObject* Sender);

    // The recordings folder.
    void ActBrowseForRecordingsExecute(rtl::TObject* Sender);
    void BtnRecordingsFolderClick(rtl::TObject* Sender);
    void ActBrowseForFolderBeforeExecute(rtl::TObject* Sender);

    // --- Events, keys and layout (MainFormEvents.cpp) -------------------------
    void ApplicationEvents1Exception(rtl::TObject* Sender, rtl::Exception* E);
    void ApplicationEvents1Idle(rtl::TObject* Sender, bool& Done);
    void ApplicationEvents1Hint(rtl::TObject* Sender);
    bool ApplicationEvents1Help(uint16_t Command, intptr_t Data, bool& CallHelp);
    void ActHelpExecute(rtl::TObject* Sender);
    void FormKeyDown(rtl::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift);
    void FormKeyUp(rtl::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift);
    void MainMenu1Change(rtl::TObject* Sender, vcl::TMenuItem* Source, bool Rebuild);
    void FormResize(rtl::TObject* Sender);
    void Splitter1Moved(rtl::TObject* Sender);
    // Fits the lines panel under the filter panel, open or folded.
    void ArrangeSearchPanels();
    void CategoryPanelFilterCollapse(rtl::TObject* Sender);
    void CategoryPanelFilterExpand(rtl::TObject* Sender);
    // The help file of this program (HelpFileOf).
    UnicodeString HelpFilePath() const;
    void ActAboutExecute(rtl::TObject* Sender);

    // --- Play list and player (MainFormPlayer.cpp) ----------------------------
    void BuildPlayList();
    void PlayNext();
    void StopPlayback();
    void FreePlayList();
    void PausePlayback();
    void StepBack();
    void StepForward();
    void RewindToStart();
    void SkipToEnd();
    void UpdateTimeDisplay();
    // Opens the file and reads its first 1024 bytes; says why when it cannot.
    bool CanReadRecording(const UnicodeString& path);
    // The usable output devices; with a list, counted anew and listed there.
    int32_t CountAudioDevices(rtl::TStrings* list = nullptr);
    // Stops playing and reopens the output and its mixer on that device.
    void SwitchOutputDevice(const UnicodeString& name);
    void GrdCallsDblClick(rtl::TObject* Sender);
    void ActPlaySelectedFileExecute(rtl::TObject* Sender);
    void ActStopPlayingExecute(rtl::TObject* Sender);
    void VrNavigatorButtonClick(rtl::TObject* Sender, playerctl::TVrButtonType Button);
    void TkbRecordingPositionMouseDown(rtl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                       int Y);
    void TkbRecordingPositionMouseUp(rtl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                     int Y);
    void TkbRecordingPositionClick(rtl::TObject* Sender);
    void AudioPlayerProgress(rtl::TObject* Sender, int64_t StartSample, int64_t EndSample, int64_t CurrentSample);
    void TmrVolumeTimer(rtl::TObject* Sender);
    void TkbVolumeChange(rtl::TObject* Sender);
    void TkbAmplifierChange(rtl::TObject* Sender);
    void ALVUMeter1ValueChange(rtl::TObject* Sender, int Channel, double Value);
    void VrLevelBarDblClick(rtl::TObject* Sender);
    void ActMuteGuardToneExecute(rtl::TObject* Sender);
    void ActSelectOutputDeviceExecute(rtl::TObject* Sender);

    // --- Call grid, columns and list actions (MainFormGrid.cpp) --------------
    // The player's state as the grid paints the playing row.
    bool PlayerEnabled() const;
    UnicodeString PlayerFileName() const;
    void MTblCallCalcFields(memtable::TDataSet* DataSet);
    void HideOptionalColumns();
    void ShowColumnsWithData();
    void ShowAllCallColumns();
    void UpdateNumberColumnLabel();
    void ApplyTimeFormat();
    void UpdateControls();
    bool CheckedMatchesSelected();
    void GrdCallsTitleButtonClick(rtl::TObject* Sender, const UnicodeString& AFieldName);
    void GrdCallsCalcTitleImage(rtl::TObject* Sender, memtable::TField* Field,
                                grid::TwwTitleImageAttributes& TitleImageAttributes);
    void GrdCallsCalcCellColors(rtl::TObject* Sender, memtable::TField* Field, grid::TGridDrawState State,
                                bool Highlight, vcl::TFont* AFont, grid::TBrush* ABrush);
    void GrdCallsMouseMove(rtl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void GrdCallsMouseUp(rtl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void GrdCallsColumnMoved(rtl::TObject* Sender, int FromIndex, int ToIndex);
    void ActListAutoSizeColumnsExecute(rtl::TObject* Sender);
    void ActToggleTimeFormatExecute(rtl::TObject* Sender);
    void ActListSelectAllExecute(rtl::TObject* Sender);
    void ActListUnselectAllExecute(rtl::TObject* Sender);
    void ActListCheckAllExecute(rtl::TObject* Sender);
    void ActListUncheckAllExecute(rtl::TObject* Sender);
    void ActionList1Update(vcl::TBasicAction* Action, bool& Handled);
    void SpeedButton2Click(rtl::TObject* Sender);

    // --- Call list filter (MainFormFilter.cpp) --------------------------------
    void MTblCallFilterRecord(memtable::TDataSet* DataSet, bool& Accept);
    void ApplyFilter();
    void ClearFilter();
    void EdtFilterChange(rtl::TObject* Sender);
    void SedMinLengthChange(rtl::TObject* Sender);
    void CbxFilterModeClick(rtl::TObject* Sender);
    void BtnFilterDirectionClick(rtl::TObject* Sender);

    // --- Copy, mail, CD burning, export, external programs (MainFormTools.cpp)
    // The commands that work on the checked or the selected rows.
    enum class TRowsCommand { Copy, Concatenate, BurnCD, Mail };
    // The checked-or-selected choice, kept in WhichFilesChoice and returned:
    // UseCheckedRows, UseSelectedRows or UseNoRows (the command ends).
    int32_t ChooseCheckedOrSelected(TRowsCommand command);
    // The choice, the folder dialog and the copy.
    void ActListCopySelectedFilesExecute(rtl::TObject* Sender);
    void ActListCopySelectedFilesBeforeExecute(rtl::TObject* Sender);
    void ActListCopySelectedFilesAccept(rtl::TObject* Sender);
    void ActListEmailFilesExecute(rtl::TObject* Sender);
    void ActEmailCurrentFileExecute(rtl::TObject* Sender);
    // Mails the chosen rows (allChosen) or the current row.
    void EmailRecordings(bool allChosen);
    void ActBurnCDExecute(rtl::TObject* Sender);
    void ActListExportExecute(rtl::TObject* Sender);
    // Joins the chosen recordings, in time order, through the
    // concatenation dialog.
    void ActTimestampAppendExecute(rtl::TObject* Sender);
    // Writes the listed rows (or the selected ones) without the Check column
    // in the export window's format (TFrmExport::FormatSylk...), titled
    // "QEL Recordings"; raises rtl::Exception when the file cannot be written.
    void ExportCallList(const UnicodeString& file, int format, bool selectedOnly, bool recordNumbers);
    void ActEditEditFileExecute(rtl::TObject* Sender);
    void ActEditExploreExecute(rtl::TObject* Sender);
    void ActPlayWithMediaPlayerExecute(rtl::TObject* Sender);
    // Made on the first export.
    TFrmExport* FrmExport = nullptr;

private:
    void buildMenus();
    void buildActions();
    void buildPlayerPanel();
    // Places the player's controls by the width of their texts.
    void layOutPlayer();
    // The least client area in which every control stays usable: the
    // player's controls side by side, and below the tool bar (in as many rows
    // as it takes at this width) the left column with the filter open and a
    // few lines to tick. The window's least size shows it whole as far as the
    // screen's work area holds it; a smaller window scrolls it.
    void updateMinimumSize();
    void buildSearchPanel();
    void buildGridPanel();
    // Search controls and runs (MainFormSearch.cpp).
    class TSearchRunState;
    // Builds the search of a full run or a refresh, runs it and destroys it.
    // A grid hold given ends at the search's first pump or message box.
    // Returns how many folders the search could not list.
    int runSearch(bool refreshOnly, std::optional<vcl::TRepaintHold>* gridHold = nullptr);
    void connectSearchControls();
    void refreshTimeLabel(editors::TwwDBDateTimePicker* picker, vcl::TLabel* label);
    // Events, keys, language and layout (MainFormEvents.cpp).
    void connectEvents();
    void fillLanguageMenu();
    void LanguageClick(rtl::TObject* Sender);
    // Texts of parts that are no components, and labels the window writes,
    // in the language shown (MainFormFrench.cpp).
    void applyLanguageTexts();
    // Opens the help file, at the named place in it when there is one.
    void openHelp(const UnicodeString& place = {});
    // The search range and window as the pickers give them.
    void searchDays(UnicodeString& first, UnicodeString& last) const;
    UnicodeString searchStartTime() const;
    UnicodeString searchEndTime() const;
    void findRecordingsFolder();
    // The audio chain and the player's events (MainFormPlayer.cpp).
    void buildAudioChain();
    void setupAudio();
    void trace(const char* text) const;
    void showReachabilityStatus(const UnicodeString& path);
    void hideReachabilityStatus();
    void removeStoredFolder(const UnicodeString& folder);
    // A recordings folder the user chose: from now on the searches look at
    // it, and the folder box and the lines label say so.
    void folderChosen();
    void handOverRetryTimer(rtl::TObject* Sender);

    // Copy, mail, CD burning, export and external programs.
    struct TCopyRow;
    struct TCopyRun;
    class TMailFolders;
    void wireTools();
    std::vector<TCopyRow> chosenRows();
    std::vector<TCopyRow> currentRow();
    TCopyRun copyRows(const std::vector<TCopyRow>& rows, const UnicodeString& folder, int naming, bool forMail);
    TCopyRun copyIntoFolder(const UnicodeString& folder);
    bool emptyStagingFolder();
    // The rows that may be handed on; each one left out is said in refused.
    std::vector<TCopyRow> rowsToHandOn(std::vector<TCopyRow> rows, std::vector<UnicodeString>& refused) const;
    void reportFailedCopies(const TCopyRun& run);
    // The texts of the copy, mail and CD commands, in the language shown
    // (MainFormFrench.cpp).
    enum class TToolText { NotCopied, NameTaken, LinkNotCopied, CannotShow, CannotPlay, NoBurnFolder,
                           CdNotWritten, WriterNotStarted, CdBurning, NoRecorder, StagingEmptied, StagingNotEmptied,
                           FolderNotRead, FoldersNotRead };
    UnicodeString toolText(TToolText text) const;
    UnicodeString withUnreadFolders(const UnicodeString& message, int unreadable) const;
    void reportBurnFailure(const cdburn::BurnFailure& failure);
    // The folders of mailed copies, removed when the window closes, however
    // it closes (the mail client reads them after the hand-off has returned).
    std::shared_ptr<TMailFolders> mailFolders_; // shared: freed where the class is known
    void removeMailFolders();

    // Call grid and filter.
    void wireCallGrid();
    void wireCallListFilter();
    void updateListCommands();
    const TCallListFilter& callListFilter();
    std::unique_ptr<TCallColumnData> columnData_;
    std::unique_ptr<TCallTableFilterRow> filterRow_;
    std::optional<TCallListFilter> callListFilter_;
    // What status panel 0 says, in the language shown.
    std::function<UnicodeString()> appStatus_;

    // Hand-overs are taken in as they arrive and have their turns in that
    // order: each list is shown before the next one replaces it and has it
    // cleaned up.
    struct THandOver {
        TFileListKind Kind; // flNone: a hand-over that names no list
        UnicodeString ListPath;
    };
    std::deque<THandOver> handOvers_;
    // The start-up that shows the current list has yet to run.
    bool listStartPending_ = true;
    void takeInHandOver();
    void nextHandOver();
    // Posts the hand-over, and the start-up it runs, again until no search,
    // modal window, dialog or other work that runs messages is under way.
    vcl::TTimer* handOverRetry_ = nullptr;
    bool handOverWaiting_ = false;
    bool startWaiting_ = false;
    bool statusShown_ = false;
    bool audioOpened_ = false;
};

extern TFrmMain* FrmMain;
// The program's localizer, made by the entry; null in tests that make none.
extern localizer::TKLocalizerOnFly* Localizer;
