// The search controls' handlers, the probe for line folders and the search
// runs.
#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "shell/FileHelpers.h"
#include "shell/Hourglass.h"

#include "catalogue/Prjconst.h"
#include "catalogue/SearchDisk.h"

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"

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
    TLabel* label_;
};

class PanelText : public TSearchText {
public:
    explicit PanelText(TStatusPanel* panel) : panel_(panel) {}
    UnicodeString Text() const override { return panel_->Text(); }
    void SetText(const UnicodeString& text) override { panel_->SetText(text); }

private:
    TStatusPanel* panel_;
};

// The window's side of a search: pending messages run while it walks.
class WindowSearchHost : public TSearchHost {
public:
    void ProcessMessages() override { Application->ProcessMessages(); }
};

} // namespace

void TFrmMain::SetAppStatus(const UnicodeString& text)
{
    TStatusPanel* panel = StatusBar->Panels()->Items(0);
    if (rtl::SameText(panel->Text().SubString(1, 4), u"Load"))
        return; // the catalogue reader's progress text stays until it ends
    panel->SetText(text);
}

void TFrmMain::SetOtherStatus(const UnicodeString& text)
{
    StatusBar->Panels()->Items(1)->SetText(text);
}

int32_t TFrmMain::ValidLines(const UnicodeString& folder, bool fill)
{
    trace("Entering ValidLines()");
    if (!IsFolder(folder)) {
        trace("Exiting ValidLines() - early");
        return 0;
    }
    int found = 0;
    {
        TSearchDisk probe(folder, &found);
        probe.TraceEnabled = DebugTrace;
        ProbedLines->Clear();
        probe.LinesWithRecordings = ProbedLines.get();
        trace("calling SearchForCalls (Validlines)");
        probe.SearchForCalls();
    }
    trace("deleted Searcher (Validlines)");
    if (fill) {
        CLBLines->Items()->Assign(ProbedLines.get());
        for (int i = 0; i < CLBLines->Count(); ++i) {
            int at = 0;
            CLBLines->SetChecked(i, CheckedLines->Find(CLBLines->Items()->Strings(i), at));
        }
        CheckedLines->Clear();
        for (int i = 0; i < CLBLines->Count(); ++i)
            if (CLBLines->Checked(i))
                CheckedLines->Add(CLBLines->Items()->Strings(i));
    }
    trace("Exiting ValidLines()");
    return found;
}

void TFrmMain::BtnStartClick(rtl::TObject*)
{
    AudioDeviceCount = AudioOutput->CountAudioDevices(ShowAllAudio);
    ActSearch->Execute();
}

void TFrmMain::BtnStopClick(rtl::TObject*)
{
    if (RunningSearchStop)
        *RunningSearchStop = true;
}

void TFrmMain::ActSearchExecute(rtl::TObject*)
{
    trace("Entering SearchExecute()");
    NumberColumnHasData = false;
    ShowDirectionColumn = false;
    SearchInProgress = true;
    DidNumbersSeen = false;
    const bool fileList = FileListKind != flNone;
    if (!fileList)
        ValidLines(RecordingFolder(), true);
    ActRefreshSearch->SetEnabled(false);
    if (!fileList && RgpSearchType->ItemIndex() == 1 && CheckedLines->Count() == 0) {
        Beep();
        Application->MessageBox(rtl::LoadResString(Prjconst::_SNoLinesWereSelected), Application->Title(),
                                win32::MB_OK | win32::MB_ICONERROR);
        SearchInProgress = false;
        return;
    }
    const UnicodeString indexName = MTblCall->IndexName();
    HideOptionalColumns();
    UpdateControls();
    MTblCall->SetFiltered(false);

    TmrProgress->SetEnabled(true);
    TGeneral_RAII_HourGlass hourGlass;
    BtnStart->SetEnabled(false);
    ActFileExit->SetEnabled(false);
    BtnStop->SetEnabled(true);

    if (fileList) {
        SearchFirstDay = u"20000102";
        SearchLastDay = u"21000102";
    } else {
        searchDays(SearchFirstDay, SearchLastDay);
    }
    const rtl::TDateTime started = rtl::Now();
    Application->ProcessMessages();
    SetAppStatus(rtl::LoadResString(Prjconst::_SSearching));

    LabelText linesFound(LblLinesFound);
    PanelText status(StatusBar->Panels()->Items(0));
    WindowSearchHost host;
    {
        TSearchDisk search(RecordingFolder(), MTblCallSearch, SearchFirstDay, SearchLastDay, searchStartTime(),
                           searchEndTime(), RgpApplyTime->ItemIndex() == 0, false);
        search.Host = &host;
        search.UseDirectoryForChannelName = Preferences->UseDirectoryForChannelName();
        search.FormatNumbers = Preferences->FormatPhoneNumbers();
        search.DecodeHeaders = ActToggleDecodeHeaders->Checked();
        search.LinesFoundLabel = &linesFound;
        search.StatusBar = &status;
        if (!fileList && RgpSearchType->ItemIndex() == 1)
            search.SelectedLines = CheckedLines.get();
        if (fileList) {
            search.FileListPath = ListFilePath;
            EdtPath->SetTextValue(u"Provided File List");
        }
        RunningSearchStop = &search.StopRequested;
        struct ClearStop {
            bool*& stop;
            ~ClearStop() { stop = nullptr; }
        } clearStop{RunningSearchStop};
        trace("calling SearchForCalls (SearchExecute)");
        search.SearchForCalls();
        trace("back from SearchForCalls (SearchExecute)");
    }
    trace("Searcher Deleted (SearchExecute)");
    Application->ProcessMessages();

    MTblCall->SetIndexName(indexName);
    TmrProgress->SetEnabled(false);
    trace("Controls Enabled");
    ShowColumnsWithData();
    ListedRows = MTblCall->RecordCount();
    ActFileExit->SetEnabled(true);
    BtnStart->SetEnabled(true);
    BtnStop->SetEnabled(false);

    const double elapsed = double(rtl::Now() - started) * 86400.0;
    const int totalMs = int(elapsed * 1000.0 + 0.5);
    SetAppStatus(rtl::Format(rtl::LoadResString(Prjconst::_SDoneDRecordingsFoundIn02),
                             {ListedRows, totalMs / 3600000, totalMs / 60000 % 60, totalMs / 1000 % 60,
                              totalMs % 1000}));
    Application->ProcessMessages();
    ClearFilter();
    UpdateControls();
    Settings->SaveSettings(*this);
    if (ShowDirectionColumn)
        MTblCall->FieldByName(u"Direction")->SetVisible(true);
    UpdateNumberColumnLabel();
    MTblCall->Last();
    MTblCall->First();
    SearchInProgress = false;
    if (CbxFilterMode->Checked())
        MTblCall->SetFiltered(true);
    ListedRows = MTblCall->RecordCount();
    UpdateControls();
    trace("Exiting SearchExecute()");
}

void TFrmMain::searchDays(UnicodeString& first, UnicodeString& last) const
{
    first = rtl::FormatDateTime(u"yyyymmdd", DtpFirstDate->Date());
    last = rtl::FormatDateTime(u"yyyymmdd", DtpLastDate->Date());
}

UnicodeString TFrmMain::searchStartTime() const
{
    return rtl::FormatDateTime(u"hhnnss", DtpStartTime->Time());
}

UnicodeString TFrmMain::searchEndTime() const
{
    return rtl::FormatDateTime(u"hhnnss", DtpEndTime->Time());
}
