// The search controls' handlers, the probe for line folders and the search
// runs.
#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "shell/CallColumns.h"
#include "shell/FileHelpers.h"
#include "shell/Hourglass.h"
#include "shell/PacedPump.h"

#include "catalogue/Prjconst.h"
#include "catalogue/SearchDisk.h"

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"
#include "win32/Time.h"

#include <algorithm>
#include <cmath>

using rtl::UnicodeString;
using namespace vcl;

namespace {

// The texts a search writes: a label, or status-bar panel 0.
class LabelText : public TSearchText {
public:
    explicit LabelText(TLabel* label) : label_(label) {}
    UnicodeString Text() const override { return label_->Caption(); }
    void SetText(const UnicodeString& text) override { label_->SetCaption(text); }

private:
    // Borrowed from the form. The adapter never deletes it, so it must not be used after the label
    // is gone.
    TLabel* label_;
};

// Writes straight to the panel and so goes round SetAppStatus: neither its "Load" check nor
// appStatus_ sees the text a search puts here.
class PanelText : public TSearchText {
public:
    explicit PanelText(TStatusPanel* panel) : panel_(panel) {}
    UnicodeString Text() const override { return panel_->Text(); }
    void SetText(const UnicodeString& text) override { panel_->SetText(text); }

private:
    TStatusPanel* panel_;
};

// The window's side of a search: pending messages run while it walks, at
// most every 100 ms (the progress timer's tick). A grid hold it is given
// ends before the first pump or message box, so the grid shows the emptied
// table from then on.
class WindowSearchHost : public TSearchHost {
public:
    // gridHold may be null, which means there is no hold to end. Otherwise it points at the
    // caller's optional, which must outlive this host.
    explicit WindowSearchHost(std::optional<vcl::TRepaintHold>* gridHold) : gridHold_(gridHold) {}

    void ProcessMessages() override
    {
        // Between due times this returns without touching the grid hold, so a search too short for
        // one pump leaves the hold for ActSearchExecute to end.
        if (!pump_.Due())
            return;
        releaseGrid();
        pump_.Run();
    }

    int MessageBox(const UnicodeString& text, const UnicodeString& caption, win32::UINT flags) override
    {
        releaseGrid();
        return TSearchHost::MessageBox(text, caption, flags);
    }

private:
    // Emptying the optional destroys the hold inside it. Later calls find it empty and change
    // nothing, so each pump and message box can call this without asking whether an earlier one
    // did.
    void releaseGrid()
    {
        if (gridHold_)
            gridHold_->reset();
    }

    std::optional<vcl::TRepaintHold>* gridHold_;
    TPacedPump pump_ {100};
};

// Points the window at the running search's stop flag, and away from it on
// every way out.
class StopFlagScope {
public:
    // pointer_ is a reference to the window's own pointer, so the constructor sets that pointer
    // itself. The flag must outlive this scope, because BtnStopClick and TmrProgressTimer read
    // through the pointer.
    StopFlagScope(bool*& pointer, bool& flag) : pointer_(pointer) { pointer_ = &flag; }
    ~StopFlagScope() { pointer_ = nullptr; }
    StopFlagScope(const StopFlagScope&) = delete;
    StopFlagScope& operator=(const StopFlagScope&) = delete;

private:
    bool*& pointer_;
};

// A TDateTime counts days, with the time of day as the fraction: 45000.75 gives day 45000 here and
// 0.75, which is 18:00, from timeOf.
double dayOf(rtl::TDateTime value)
{
    return std::floor(double(value));
}

double timeOf(rtl::TDateTime value)
{
    return double(value) - dayOf(value);
}

// 23:59:59 read from text with the locale's separator.
rtl::TDateTime lastSecondOfDay()
{
    const char16_t sep = rtl::FormatSettings.TimeSeparator;
    return rtl::StrToTime(UnicodeString(u"23") + sep + u"59" + sep + u"59");
}

rtl::TDateTime firstSecondOfDay()
{
    const char16_t sep = rtl::FormatSettings.TimeSeparator;
    return rtl::StrToTime(UnicodeString(u"00") + sep + u"00" + sep + u"00");
}

// The message's fields are zero-padded to two digits and its last one, the
// milliseconds, to three, so 3.057 s does not read as " 3. 57".
UnicodeString withPaddedFields(const UnicodeString& format)
{
    std::u16string text = format.str();
    // Both patterns are four characters long, so each swap is done in place. The search can go on
    // from the same position because the new text no longer matches "%02d".
    for (size_t at = text.find(u"%02d"); at != std::u16string::npos; at = text.find(u"%02d", at))
        text.replace(at, 4, u"%.2d");
    // The loop has to run first, since this looks for the form it writes. "%02d:%02d.%02d" becomes
    // "%.2d:%.2d.%.2d", and then only its last field turns into "%.3d".
    const size_t last = text.rfind(u"%.2d");
    if (last != std::u16string::npos)
        text.replace(last, 4, u"%.3d");
    return UnicodeString(text);
}

} // namespace

// The state a full search changes while it runs, put back if the search
// raises (the error then goes on to the application's handler).
class TFrmMain::TSearchRunState {
public:
    // Copies the index name at construction, so the object has to be made before the search
    // touches the table's index.
    explicit TSearchRunState(TFrmMain& form) : form_(form), indexName_(form.MTblCall->IndexName()) {}
    ~TSearchRunState()
    {
        // Armed from the start: any way out before Completed() puts the window back, while after
        // it the normal end has already set these controls itself.
        if (!armed_)
            return;
        form_.RunningSearchStop = nullptr;
        form_.SearchInProgress = false;
        form_.TmrProgress->SetEnabled(false);
        form_.BtnStart->SetEnabled(true);
        form_.BtnStop->SetEnabled(false);
        form_.ActFileExit->SetEnabled(true);
        form_.ActRefreshSearch->SetEnabled(true);
        // This can run while another exception unwinds the stack, and a second one leaving the
        // destructor would end the program. Setting the index is therefore guarded.
        try {
            form_.MTblCall->SetIndexName(indexName_);
        } catch (...) {
            // the error under way is the one to report
        }
    }
    TSearchRunState(const TSearchRunState&) = delete;
    TSearchRunState& operator=(const TSearchRunState&) = delete;

    const UnicodeString& IndexName() const { return indexName_; }
    void Completed() { armed_ = false; }

private:
    TFrmMain& form_;
    UnicodeString indexName_;
    bool armed_ = true;
};

void TFrmMain::connectSearchControls()
{
    // The date checks are tied to both the drop-down's closing and the loss of focus, so a date
    // typed without opening the calendar is checked too.
    DtpFirstDate->OnCloseUp = rtl::MakeClosure<&TFrmMain::DtpFirstDateCloseUp>(this);
    DtpFirstDate->OnExit = rtl::MakeClosure<&TFrmMain::DtpFirstDateExit>(this);
    DtpLastDate->OnCloseUp = rtl::MakeClosure<&TFrmMain::DtpLastDateCloseUp>(this);
    DtpLastDate->OnExit = rtl::MakeClosure<&TFrmMain::DtpLastDateExit>(this);
    DtpLastDate->OnChange = rtl::MakeClosure<&TFrmMain::DtpLastDateChange>(this);
    DtpStartTime->OnExit = rtl::MakeClosure<&TFrmMain::DtpStartTimeExit>(this);
    DtpStartTime->OnChange = rtl::MakeClosure<&TFrmMain::DtpStartTimeChange>(this);
    DtpEndTime->OnExit = rtl::MakeClosure<&TFrmMain::DtpEndTimeExit>(this);
    DtpEndTime->OnChange = rtl::MakeClosure<&TFrmMain::DtpEndTimeChange>(this);
    BtnToday->OnClick = rtl::MakeClosure<&TFrmMain::BtnTodayClick>(this);
    BtnYesterday->OnClick = rtl::MakeClosure<&TFrmMain::BtnYesterdayClick>(this);
    BtnAnyTime->OnClick = rtl::MakeClosure<&TFrmMain::BtnAnyTimeClick>(this);
    BtnThisHour->OnClick = rtl::MakeClosure<&TFrmMain::BtnThisHourClick>(this);

    CLBLines->OnClickCheck = rtl::MakeClosure<&TFrmMain::CLBLinesClickCheck>(this);
    CheckAll1->OnClick = rtl::MakeClosure<&TFrmMain::CheckAll1Click>(this);
    UnselectAll2->OnClick = rtl::MakeClosure<&TFrmMain::UnselectAll2Click>(this);

    BtnStart->OnClick = rtl::MakeClosure<&TFrmMain::BtnStartClick>(this);
    BtnStop->OnClick = rtl::MakeClosure<&TFrmMain::BtnStopClick>(this);
    BtnRefreshSearch->OnClick = rtl::MakeClosure<&TFrmMain::ActRefreshSearchExecute>(this);
    ActSearch->OnExecute = rtl::MakeClosure<&TFrmMain::ActSearchExecute>(this);
    ActRefreshSearch->OnExecute = rtl::MakeClosure<&TFrmMain::ActRefreshSearchExecute>(this);
    ActToggleDecodeHeaders->OnExecute = rtl::MakeClosure<&TFrmMain::ActToggleDecodeHeadersExecute>(this);
    TmrProgress->SetOnTimer(rtl::MakeClosure<&TFrmMain::TmrProgressTimer>(this));
    TmrRefreshSearch->SetOnTimer(rtl::MakeClosure<&TFrmMain::TmrRefreshSearchTimer>(this));

    ActBrowseForRecordings->OnExecute = rtl::MakeClosure<&TFrmMain::ActBrowseForRecordingsExecute>(this);
    BtnRecordingsFolder->OnClick = rtl::MakeClosure<&TFrmMain::BtnRecordingsFolderClick>(this);
    ActBrowseForFolder->BeforeExecute = rtl::MakeClosure<&TFrmMain::ActBrowseForFolderBeforeExecute>(this);
}

// ---------------------------------------------------------------------------
// Status panels

// The search's end message, and how many folders it could not read: a
// folder it may not list would otherwise hide its calls without a word.
UnicodeString TFrmMain::withUnreadFolders(const UnicodeString& message, int unreadable) const
{
    if (unreadable == 0)
        return message;
    // With a message "Done" and 2 unread folders the result is "Done; 2" followed by the plural
    // text; a count of 1 takes the singular one.
    return message + u"; " + rtl::IntToStr(unreadable)
        + toolText(unreadable == 1 ? TToolText::FolderNotRead : TToolText::FoldersNotRead);
}

void TFrmMain::SetAppStatus(const UnicodeString& text)
{
    // The lambda holds its own copy of the text, so the caller's string may go away while
    // appStatus_ still keeps the function.
    SetAppStatus([text] { return text; });
}

// Keeps the function as well as its result. Since it outlives the call, a lambda passed here must
// capture local values by copy, as the searches do with their row counts.
void TFrmMain::SetAppStatus(std::function<UnicodeString()> text)
{
    TStatusPanel* panel = StatusBar->Panels()->Items(0);
    // SubString counts from 1, so this compares the first four characters, ignoring case. A text
    // refused here is dropped, not queued, and appStatus_ keeps its former function.
    if (rtl::SameText(panel->Text().SubString(1, 4), u"Load"))
        return; // the catalogue reader's progress text stays until it ends
    appStatus_ = std::move(text);
    panel->SetText(appStatus_());
}

void TFrmMain::SetOtherStatus(const UnicodeString& text)
{
    StatusBar->Panels()->Items(1)->SetText(text);
}

// ---------------------------------------------------------------------------
// Dates and times

void TFrmMain::DtpFirstDateCloseUp(rtl::TObject*)
{
    // The date just edited wins: a first day after the last day pulls the last day forward, and
    // DtpLastDateCloseUp does the reverse. With the 10th to the 12th set, choosing the 15th as
    // first day gives the 15th to the 15th.
    if (DtpLastDate->Date() < DtpFirstDate->Date())
        DtpLastDate->SetDate(DtpFirstDate->Date());
}

void TFrmMain::DtpFirstDateExit(rtl::TObject* Sender)
{
    DtpFirstDateCloseUp(Sender);
}

void TFrmMain::DtpLastDateCloseUp(rtl::TObject*)
{
    if (DtpLastDate->Date() < DtpFirstDate->Date())
        DtpFirstDate->SetDate(DtpLastDate->Date());
}

void TFrmMain::DtpLastDateExit(rtl::TObject* Sender)
{
    DtpLastDateCloseUp(Sender);
}

void TFrmMain::DtpLastDateChange(rtl::TObject*)
{
    LastDayForRefresh = DtpLastDate->Date();
}

// An hour past the start or before the end stays on the searched day.
void TFrmMain::DtpStartTimeExit(rtl::TObject*)
{
    // The two times are put in order only when the range is a single day. Over several days a
    // start time later than the end time is left as it stands.
    const bool oneDay = dayOf(DtpFirstDate->Date()) == dayOf(DtpLastDate->Date());
    // Start 15:00 with end 14:00 moves the end to 16:00. Start 23:30 would give 00:30 of the next
    // day, so the cap makes it 23:59:59.
    if (oneDay && timeOf(DtpStartTime->Time()) > timeOf(DtpEndTime->Time()))
        DtpEndTime->SetTime(std::min(timeOf(DtpStartTime->Time()) + 1.0 / 24, double(lastSecondOfDay())));
    refreshTimeLabel(DtpStartTime, LblStartTime);
}

void TFrmMain::DtpEndTimeExit(rtl::TObject*)
{
    const bool oneDay = dayOf(DtpFirstDate->Date()) == dayOf(DtpLastDate->Date());
    // The mirror of DtpStartTimeExit, moving the start this time. End 14:00 with start 15:00 gives
    // start 13:00; end 00:20 would give a negative time, so the start becomes 00:00.
    if (oneDay && timeOf(DtpStartTime->Time()) > timeOf(DtpEndTime->Time()))
        DtpStartTime->SetTime(std::max(timeOf(DtpEndTime->Time()) - 1.0 / 24, 0.0));
    refreshTimeLabel(DtpEndTime, LblEndTime);
}

void TFrmMain::DtpStartTimeChange(rtl::TObject*)
{
    refreshTimeLabel(DtpStartTime, LblStartTime);
}

void TFrmMain::DtpEndTimeChange(rtl::TObject*)
{
    refreshTimeLabel(DtpEndTime, LblEndTime);
}

// The label shows the picker's time in the other clock format.
void TFrmMain::refreshTimeLabel(editors::TwwDBDateTimePicker* picker, TLabel* label)
{
    // Any TimeFormat other than "hh:nn:ss", compared without regard to case, counts as a 12-hour
    // clock and gets the 24-hour label.
    const bool twentyFour = rtl::SameText(TimeFormat, u"hh:nn:ss");
    label->SetCaption(rtl::FormatDateTime(twentyFour ? u"(hh:nn:ss ampm)" : u"(hh:nn:ss)", picker->Time()));
}

void TFrmMain::BtnTodayClick(rtl::TObject*)
{
    const rtl::TDateTime today = dayOf(rtl::Now());
    DtpFirstDate->SetDate(today);
    DtpLastDate->SetDate(today);
}

void TFrmMain::BtnYesterdayClick(rtl::TObject*)
{
    // Subtracting 1 from a TDateTime goes back one whole day. dayOf has already removed the time,
    // so both pickers receive midnight.
    const rtl::TDateTime yesterday = dayOf(rtl::Now()) - 1;
    DtpFirstDate->SetDate(yesterday);
    DtpLastDate->SetDate(yesterday);
}

void TFrmMain::BtnAnyTimeClick(rtl::TObject*)
{
    DtpEndTime->SetTime(lastSecondOfDay());
    DtpStartTime->SetTime(firstSecondOfDay());
}

void TFrmMain::BtnThisHourClick(rtl::TObject*)
{
    const rtl::TDateTime now = rtl::Now();
    DtpFirstDate->SetDate(dayOf(now));
    DtpLastDate->SetDate(dayOf(now));
    DtpStartTime->SetTime(rtl::IncMinute(now, -60));
    // The end is the day's last second and not the present time, so calls recorded later today
    // still fall inside the range.
    DtpEndTime->SetTime(lastSecondOfDay());
}

// ---------------------------------------------------------------------------
// Lines

void TFrmMain::CLBLinesClickCheck(rtl::TObject*)
{
    // Rebuilds the remembered lines from the ticks, then lets them choose the search type: with
    // index 1 runSearch passes CheckedLines to the search, with index 0 it passes no line choice.
    CheckedLines->Clear();
    for (int i = 0; i < CLBLines->Count(); ++i)
        if (CLBLines->Checked(i))
            CheckedLines->Add(CLBLines->Items()->Strings(i));
    RgpSearchType->SetItemIndex(CheckedLines->Count() > 0 ? 1 : 0);
}

void TFrmMain::CheckAll1Click(rtl::TObject*)
{
    for (int i = 0; i < CLBLines->Count(); ++i)
        CLBLines->SetChecked(i, true);
    // With every line wanted no line choice is needed, so the type goes back to index 0 and
    // runSearch leaves SelectedLines unset.
    RgpSearchType->SetItemIndex(0);
}

// CheckedLines stays, so the next refill checks the remembered lines again.
void TFrmMain::UnselectAll2Click(rtl::TObject*)
{
    for (int i = 0; i < CLBLines->Count(); ++i)
        CLBLines->SetChecked(i, false);
}

// Probes a folder for lines with recordings and returns how many it found. ProbedLines is
// rewritten on each probe that runs; the visible list and CheckedLines change only when fill is
// true. An early return leaves all three alone and gives 0, which therefore does not always mean
// an empty folder.
int32_t TFrmMain::ValidLines(const UnicodeString& folder, bool fill)
{
    trace("Entering ValidLines()");
    // While a search runs the probe would be refused and find nothing; the
    // list keeps its lines.
    if (!IsFolder(folder) || RunningSearchStop) {
        trace("Exiting ValidLines() - early");
        return 0;
    }
    int found = 0;
    {
        // The probe gets the addresses of found and ProbedLines, which both outlive this block. It
        // is destroyed at the closing brace, before the list box is refilled.
        TSearchDisk probe(folder, &found);
        probe.TraceEnabled = DebugTrace;
        ProbedLines->Clear();
        probe.LinesWithRecordings = ProbedLines.get();
        trace("calling SearchForCalls (Validlines)");
        probe.SearchForCalls();
    }
    trace("deleted Searcher (Validlines)");
    if (fill) {
        // Assigning replaces the items, so the ticks have to be put back from CheckedLines by line
        // name and not by position.
        CLBLines->Items()->Assign(ProbedLines.get());
        for (int i = 0; i < CLBLines->Count(); ++i) {
            int at = 0;
            CLBLines->SetChecked(i, CheckedLines->Find(CLBLines->Items()->Strings(i), at));
        }
        // Remembered lines that the probe did not find are forgotten here. With 1 and 3 remembered
        // and 1 and 2 found, only 1 is ticked and kept. This can leave CheckedLines empty while
        // the search type is still index 1, a case ActSearchExecute tests for.
        CheckedLines->Clear();
        for (int i = 0; i < CLBLines->Count(); ++i)
            if (CLBLines->Checked(i))
                CheckedLines->Add(CLBLines->Items()->Strings(i));
    }
    trace("Exiting ValidLines()");
    return found;
}

// ---------------------------------------------------------------------------
// Runs

void TFrmMain::BtnStartClick(rtl::TObject*)
{
    // Counted here and not in ActSearchExecute, so a search started through the action alone keeps
    // the earlier count.
    AudioDeviceCount = CountAudioDevices();
    ActSearch->Execute();
}

void TFrmMain::BtnStopClick(rtl::TObject*)
{
    // Only raises the flag. The click arrives through a message pump during the walk, and
    // runSearch must still return before ActSearchExecute can finish its closing steps. Without a
    // running search the pointer is null and the click does nothing.
    if (RunningSearchStop)
        *RunningSearchStop = true;
}

void TFrmMain::ActToggleDecodeHeadersExecute(rtl::TObject*)
{
    // The searches read the checked state.
}

void TFrmMain::ActSearchExecute(rtl::TObject*)
{
    // The message pumps below let clicks and timers in while a search or refresh is still on the
    // stack. This test keeps a second run from starting inside the first.
    if (SearchInProgress || RefreshRunning)
        return;
    trace("Entering SearchExecute()");
    NumberColumnHasData = false;
    ShowDirectionColumn = false;
    SearchInProgress = true;
    DidNumbersSeen = false;
    const bool fileList = SearchesFileList();
    // Must come before the test for an empty CheckedLines below, because refilling the list can
    // drop remembered lines.
    if (!fileList)
        ValidLines(RecordingFolder(), true);
    ActRefreshSearch->SetEnabled(false);
    // Until the search empties the table, the grid would paint the last
    // search's rows again at each change and pump below.
    std::optional<vcl::TRepaintHold> staleRowsHold(std::in_place, *GrdCalls);
    GrdCalls->UnselectAll();
    if (!fileList && RgpSearchType->ItemIndex() == 1 && CheckedLines->Count() == 0) {
        // The hold ends before the message box opens, so the grid can paint while the box waits
        // for an answer.
        staleRowsHold.reset();
        Beep();
        Application->MessageBox(rtl::LoadResString(Prjconst::_SNoLinesWereSelected), Application->Title(),
                                win32::MB_OK | win32::MB_ICONERROR);
        // runState does not exist yet on this way out, so the flag has to be cleared by hand;
        // otherwise every later search would be refused.
        SearchInProgress = false;
        return;
    }
    // Made before the columns, filter and buttons change, so an exception from here on puts the
    // state back. It is declared after staleRowsHold and is therefore destroyed before it.
    TSearchRunState runState(*this);
    HideOptionalColumns();
    UpdateControls();
    // The filter stays off for the whole run. CbxFilterMode decides at the end whether it comes
    // back.
    MTblCall->SetFiltered(false);

    TmrProgress->SetEnabled(true);
    TGeneral_RAII_HourGlass hourGlass;
    BtnStart->SetEnabled(false);
    ActFileExit->SetEnabled(false);
    BtnStop->SetEnabled(true);

    if (fileList) {
        // A file list names its recordings, so the pickers' days are replaced by a very wide
        // range, 2 January 2000 to 2 January 2100, in the yyyymmdd form searchDays writes.
        SearchFirstDay = u"20000102";
        SearchLastDay = u"21000102";
    } else {
        // The days go into members, not locals, because a later refresh searches them again even
        // if the pickers have moved since.
        searchDays(SearchFirstDay, SearchLastDay);
    }
    const rtl::TDateTime started = rtl::Now();
    Application->ProcessMessages();
    SetAppStatus([] { return rtl::LoadResString(Prjconst::_SSearching); });

    if (fileList)
        EdtPath->SetTextValue(u"Provided File List");
    trace("calling SearchForCalls (SearchExecute)");
    const int unreadable = runSearch(false, &staleRowsHold);
    // Ends the hold if the search never reached a pump or message box; otherwise it is already
    // empty.
    staleRowsHold.reset();
    trace("back from SearchForCalls (SearchExecute)");
    trace("Searcher Deleted (SearchExecute)");
    // The end of the search changes the grid's columns, index and current
    // row across several pumps: it is painted once, when all is done.
    vcl::TRepaintHold gridHold(*GrdCalls);
    Application->ProcessMessages();

    // Puts back the index that was in place before the search, so the user's sort order carries
    // over to the new rows.
    MTblCall->SetIndexName(runState.IndexName());
    TmrProgress->SetEnabled(false);
    trace("Controls Enabled");
    ShowColumnsWithData();
    ListedRows = MTblCall->RecordCount();
    ActFileExit->SetEnabled(true);
    BtnStart->SetEnabled(true);
    BtnStop->SetEnabled(false);

    // The difference is in days, and a day has 86,400,000 ms. Rounding keeps 3.057 s at 3057 when
    // the floating-point product falls just below it.
    const int totalMs = int(std::lround(double(rtl::Now() - started) * 86400000.0));
    // The row count and time are captured by copy, so the text stays the same when ListedRows
    // changes later. 3,725,057 ms splits into 1 h, 2 min, 5 s and 57 ms, shown as 01, 02, 05 and
    // 057.
    SetAppStatus([this, rows = ListedRows, totalMs, unreadable] {
        return withUnreadFolders(
            rtl::Format(withPaddedFields(rtl::LoadResString(Prjconst::_SDoneDRecordingsFoundIn02)),
                        {rows, totalMs / 3600000, totalMs / 60000 % 60, totalMs / 1000 % 60, totalMs % 1000}),
            unreadable);
    });
    Application->ProcessMessages();
    if (fileList && !ListFileIsFileList())
        Application->MessageBox(ListFilePath + u" holds no recordings: it is left in place.", Application->Title(),
                                win32::MB_OK | win32::MB_ICONWARNING);
    ClearFilter();
    UpdateControls();
    Settings->SaveSettings(*this);
    if (ShowDirectionColumn)
        MTblCall->FieldByName(u"Direction")->SetVisible(true);
    UpdateNumberColumnLabel();
    MTblCall->Last();
    MTblCall->First();
    // From here an exception no longer resets the controls. This waits until the index, buttons
    // and columns are all in their final state.
    runState.Completed();
    SearchInProgress = false;
    if (CbxFilterMode->Checked())
        MTblCall->SetFiltered(true);
    // Read again now that the filter may be on. The status text above keeps the count taken before
    // it.
    ListedRows = MTblCall->RecordCount();
    UpdateControls();
    trace("Exiting SearchExecute()");
}

void TFrmMain::ActRefreshSearchExecute(rtl::TObject*)
{
    // A refresh adds to an existing result, so it does nothing while no rows are listed.
    if (RefreshRunning || ListedRows == 0 || SearchInProgress)
        return;
    trace("Entered ActRefreshSearchExecute()");
    RefreshRunning = true;
    // Covers the ways out by exception, so a failed refresh cannot leave the action disabled and
    // the flag set, which would block every later search and refresh.
    struct RefreshScope {
        TFrmMain& form;
        ~RefreshScope()
        {
            form.ActRefreshSearch->SetEnabled(true);
            RefreshRunning = false;
        }
    } refreshScope{*this};
    ActRefreshSearch->SetEnabled(false);
    Application->ProcessMessages();
    SetAppStatus(u"Updating");

    // Taken before the search changes the table, and tested with BookmarkValid afterwards because
    // the row may no longer be there.
    const memtable::TBookmark current = MTblCall->GetBookmark();
    const int unreadable = runSearch(true);
    trace("Setting Up Columns");
    UpdateNumberColumnLabel();
    trace("Searcher Deleted");

    if (MTblCall->BookmarkValid(current))
        MTblCall->GotoBookmark(current);
    ListedRows = MTblCall->RecordCount();
    // With either time order the current row goes to one end of the table and the bookmark's
    // position is given up. With any other index the bookmarked row stays current.
    if (MTblCall->IndexName() == u"TimeStamp")
        MTblCall->Last();
    else if (MTblCall->IndexName() == u"dTimeStamp")
        MTblCall->First();
    SetAppStatus([this, rows = ListedRows, unreadable] {
        return withUnreadFolders(rtl::Format(rtl::LoadResString(Prjconst::_SDRecordingsFound), {rows}), unreadable);
    });
    // Done ahead of the last pump, so handlers that run in it already see the refresh as finished.
    // refreshScope repeats both steps on return.
    ActRefreshSearch->SetEnabled(true);
    RefreshRunning = false;
    Application->ProcessMessages();
    trace("Exiting ActRefreshSearchExecute()");
}

// The full search and the refresh differ only where this says so: the day
// range they are given (the pickers or a file list's, or the last search's),
// a file list (the full search's alone, and it names its recordings, so no
// line choice applies) and tracing (the refresh traces with DEBUGVIEW).
// Both format numbers alike, so a row the refresh decodes again keeps the
// form the full search gave it.
int TFrmMain::runSearch(bool refreshOnly, std::optional<vcl::TRepaintHold>* gridHold)
{
    const bool fileList = !refreshOnly && SearchesFileList();
    // The search keeps plain pointers to these three objects. They are declared before it so that
    // they are destroyed after it.
    LabelText linesFound(LblLinesFound);
    PanelText status(StatusBar->Panels()->Items(0));
    WindowSearchHost host(gridHold);
    // The days come from the members the last full search set, but the times and the RgpApplyTime
    // choice are read from the controls on each run, so a refresh follows changes made to them
    // since.
    TSearchDisk search(RecordingFolder(), MTblCallSearch, SearchFirstDay, SearchLastDay, searchStartTime(),
                       searchEndTime(), RgpApplyTime->ItemIndex() == 0, refreshOnly);
    search.Host = &host;
    search.TraceEnabled = refreshOnly && DebugTrace;
    search.UseDirectoryForChannelName = Preferences->UseDirectoryForChannelName();
    const TPhoneNumberOptions numbers = Preferences->NumberOptions();
    search.FormatNumbers = numbers.FormatNumbers;
    search.AreaCode = numbers.AreaCode;
    search.LocalOutsidePrefix = numbers.LocalOutsidePrefix;
    search.LongOutsidePrefix = numbers.LongOutsidePrefix;
    search.PrependAreaCode = numbers.PrependAreaCode;
    search.Demo = TStartupSwitches::FromCommandLine().Demo;
    search.DecodeHeaders = ActToggleDecodeHeaders->Checked();
    search.LinesFoundLabel = &linesFound;
    search.StatusBar = &status;
    if (!fileList && RgpSearchType->ItemIndex() == 1)
        search.SelectedLines = CheckedLines.get();
    if (fileList) {
        search.FileListPath = ListFilePath;
        search.ListedRecordings = &ListedRecordings;
    }
    // The flag is a member of search. Declared last, this scope clears the window's pointer before
    // search is destroyed, so a late click on Stop cannot write to a dead object.
    StopFlagScope stopFlag(RunningSearchStop, search.StopRequested);
    search.SearchForCalls();
    // These results have to be copied while search still exists. A refresh leaves the values of
    // the last file list as they are.
    if (fileList) {
        ListHeldOnlyPaths = search.FileListHoldsOnlyPaths;
        ListFileIdentity = search.FileListIdentity;
    }
    return search.UnreadableFolders;
}

void TFrmMain::TmrRefreshSearchTimer(rtl::TObject*)
{
    // The disabled action also means that a refresh is under way, so a tick that comes during one
    // is skipped, not queued.
    if (SearchInProgress || !ActRefreshSearch->Enabled())
        return;
    trace("Refreshing Timer");
    ActRefreshSearch->Execute();
}

void TFrmMain::TmrProgressTimer(rtl::TObject*)
{
    ++ProgressTicks;
    // Only every fifth tick writes the count, about twice a second at 100 ms a tick. Once Stop is
    // pressed the count is no longer written, though the search may still be winding down.
    if (ProgressTicks % 5 == 0 && RunningSearchStop && !*RunningSearchStop) {
        ListedRows = MTblCall->RecordCount();
        SetAppStatus([rows = ListedRows] {
            return rtl::IntToStr(rows) + u" " + rtl::LoadResString(Prjconst::_SRecordingsFound);
        });
    }
    Application->ProcessMessages();
}

// ---------------------------------------------------------------------------
// Recordings folder

void TFrmMain::ActBrowseForRecordingsExecute(rtl::TObject*)
{
    if (SearchInProgress || RefreshRunning)
        return;
    // If the choice returns false, nothing else in the window changes.
    if (Preferences->SelectRecordingFolder(*this))
        folderChosen();
}

void TFrmMain::BtnRecordingsFolderClick(rtl::TObject*)
{
    if (SearchInProgress || RefreshRunning)
        return;
    NextRecordingFolder();
    folderChosen();
}

// The list the window shows stays its own until its clean-up; only its
// search ends, so that Begin Search looks at the folder shown.
void TFrmMain::folderChosen()
{
    // Without a file list as the search's source there is nothing to switch over, and the caller's
    // folder change is enough.
    if (!SearchesFileList())
        return;
    FolderChosenOverList = true;
    EdtPath->SetTextValue(RecordingFolder());
    // Refills the list box for the new folder as well as counting, so the lines offered match the
    // folder shown in EdtPath.
    const int32_t lines = ValidLines(RecordingFolder(), true);
    LblLinesFound->SetCaption(rtl::IntToStr(lines) + rtl::LoadResString(Prjconst::_SLinesWithRecordingsFound));
    BtnStart->SetEnabled(true);
    UpdateControls();
}

void TFrmMain::ActBrowseForFolderBeforeExecute(rtl::TObject*)
{
    // Set just before the dialog opens, so it starts from the current folder even if that changed
    // since the last time.
    ActBrowseForFolder->Folder = RecordingFolder();
}

void TFrmMain::searchDays(UnicodeString& first, UnicodeString& last) const
{
    // Fixed-width text with the year first sorts in date order: 5 March 2024 becomes "20240305".
    first = rtl::FormatDateTime(u"yyyymmdd", DtpFirstDate->Date());
    last = rtl::FormatDateTime(u"yyyymmdd", DtpLastDate->Date());
}

UnicodeString TFrmMain::searchStartTime() const
{
    // In these format strings nn stands for minutes. Without an am/pm part the hours run from 00
    // to 23, so 2:05:07 in the afternoon becomes "140507".
    return rtl::FormatDateTime(u"hhnnss", DtpStartTime->Time());
}

UnicodeString TFrmMain::searchEndTime() const
{
    return rtl::FormatDateTime(u"hhnnss", DtpEndTime->Time());
}
