// The call grid, its columns and the list commands of the main window.
#include "shell/MainForm.h"

#include "shell/CallChecks.h"
#include "shell/CallColumns.h"
#include "shell/CallListControls.h"

#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"

using namespace vcl;
using memtable::TField;

// The grid's events, its pop-up menu and the list actions.
void TFrmMain::wireCallGrid()
{
    // The title events work as a pair: a click changes the table's index name, and the image
    // handler reads that name back to choose the sort image.
    GrdCalls->OnTitleButtonClick = rtl::MakeClosure<&TFrmMain::GrdCallsTitleButtonClick>(this);
    GrdCalls->OnCalcTitleImage = rtl::MakeClosure<&TFrmMain::GrdCallsCalcTitleImage>(this);
    GrdCalls->OnCalcCellColors = rtl::MakeClosure<&TFrmMain::GrdCallsCalcCellColors>(this);
    // Moving the mouse prepares the grid for the click that may follow, and releasing the button
    // stores what the click changed.
    GrdCalls->OnMouseMove = rtl::MakeClosure<&TFrmMain::GrdCallsMouseMove>(this);
    GrdCalls->OnMouseUp = rtl::MakeClosure<&TFrmMain::GrdCallsMouseUp>(this);
    GrdCalls->OnColumnMoved = rtl::MakeClosure<&TFrmMain::GrdCallsColumnMoved>(this);

    // The grid's pop-up menu; null stands for a separator, and for "Burn to
    // CD", which calls the handler itself, so it stays enabled when the
    // action is not.
    TCustomAction* const popup[] = {ActPlaySelectedFile, ActStopPlaying, ActPlayWithMediaPlayer, ActEditExplore, nullptr,
                              ActListSelectAll, ActListUnselectAll, ActListCheckAll, ActListUncheckAll, nullptr,
                              ActListEmailFiles, ActEmailCurrentFile, ActListCopySelectedFiles, ActTimestampAppend,
                              ActBurnCD, ActEditEditFile, nullptr, ActListExport};
    // The order of the array is the order in the menu.
    for (TCustomAction* action : popup) {
        TMenuItem* item = new TMenuItem(this);
        // Has to be tested before the general action branch, or the item would be bound to the
        // action and be disabled along with it. The name is the one the French table uses for its
        // caption, since the item takes no text from the action.
        if (action == ActBurnCD) {
            item->SetName(u"PopBurnToCD");
            item->SetCaption(u"&Burn to CD");
            item->OnClick = rtl::MakeClosure<&TFrmMain::ActBurnCDExecute>(this);
        } else if (action) {
            // A bound item follows its action's caption and enabled state, so updateListCommands
            // and the translation reach the menu without further code.
            item->SetAction(action);
        } else {
            // The VCL draws an item with this caption as a separator line.
            item->SetCaption(u"-");
        }
        PopMnuGrdCalls->Items()->Add(item);
    }

    ActListAutoSizeColumns->OnExecute = rtl::MakeClosure<&TFrmMain::ActListAutoSizeColumnsExecute>(this);
    ActToggleTimeFormat->OnExecute = rtl::MakeClosure<&TFrmMain::ActToggleTimeFormatExecute>(this);
    ActListSelectAll->OnExecute = rtl::MakeClosure<&TFrmMain::ActListSelectAllExecute>(this);
    ActListUnselectAll->OnExecute = rtl::MakeClosure<&TFrmMain::ActListUnselectAllExecute>(this);
    ActListCheckAll->OnExecute = rtl::MakeClosure<&TFrmMain::ActListCheckAllExecute>(this);
    ActListUncheckAll->OnExecute = rtl::MakeClosure<&TFrmMain::ActListUncheckAllExecute>(this);
    ActionList1->OnUpdate = rtl::MakeClosure<&TFrmMain::ActionList1Update>(this);
    SpeedButton2->OnClick = rtl::MakeClosure<&TFrmMain::SpeedButton2Click>(this);

    // Has to exist before the hook below is set, because MTblCallCalcFields uses columnData_
    // without testing it.
    columnData_ = std::make_unique<TCallColumnData>(*MTblCall, NumberColumnHasData, ShowDirectionColumn, DidNumbersSeen);
    MTblCall->OnCalcFields = rtl::MakeClosure<&TFrmMain::MTblCallCalcFields>(this);
}

// Called by the table when it calculates a row, so it should stay cheap. As long as there are no
// preferences, the call direction counts as not shown.
void TFrmMain::MTblCallCalcFields(memtable::TDataSet* DataSet)
{
    (void)DataSet;
    columnData_->Note(Preferences && Preferences->ShowCallDirection());
}

void TFrmMain::HideOptionalColumns()
{
    ::HideOptionalColumns(*MTblCall);
    // Runs after the columns have changed, because it sets the visibility of FileName and Notes
    // again from the preferences.
    UpdateControls();
}

// The walk calculates every row the search found, so the flags the
// calculated-fields hook sets are final when they are read.
void TFrmMain::ShowColumnsWithData()
{
    // The walk stands in a statement of its own so that it has ended before NumberColumnHasData is
    // read below. Nested in the argument list it could run after that read, as C++ does not fix
    // the order of arguments.
    const TColumnsWithData data = CalculateEveryRow(*MTblCall);
    ::ShowColumnsWithData(*MTblCall, data, NumberColumnHasData);
}

void TFrmMain::ShowAllCallColumns()
{
    ::ShowAllCallColumns(*MTblCall);
    // The preferences have the last word here too: FileName and Notes can be hidden again right
    // after the columns were shown.
    UpdateControls();
}

void TFrmMain::UpdateNumberColumnLabel() { ::UpdateNumberColumnLabel(*MTblCall, DidNumbersSeen); }

// To be called after each change of TimeFormat, which the two time pickers and the TimeStamp
// column share.
void TFrmMain::ApplyTimeFormat()
{
    DtpStartTime->SetDisplayFormat(TimeFormat);
    DtpEndTime->SetDisplayFormat(TimeFormat);
    // The cast is not checked at run time; it relies on TimeStamp being a date and time field.
    auto* timeStamp = static_cast<memtable::TDateTimeField*>(MTblCall->FieldByName(u"TimeStamp"));
    // In these formats nn stands for the minutes and mm for the month, so the date part can be
    // joined in front without a clash.
    timeStamp->SetDisplayFormat(u"mm/dd/yyyy " + TimeFormat);
    // The design width holds the 24-hour form; AM/PM needs more.
    constexpr int TwelveHourWidth = 23;
    // The date takes 10 characters, the space 1, the time 8 and the AM/PM part 3, together 22. The
    // column is only widened: a greater width stays, and so does this one after a return to the
    // 24-hour form.
    if (!rtl::SameText(TimeFormat, u"hh:nn:ss") && timeStamp->DisplayWidth() < TwelveHourWidth)
        timeStamp->SetDisplayWidth(TwelveHourWidth);
}

bool TFrmMain::CheckedMatchesSelected() { return ::CheckedMatchesSelected(Calls, GrdCalls->SelectedList()); }

void TFrmMain::UpdateControls()
{
    // Lets waiting clicks and selection changes finish before the counts are read. Other handlers
    // may therefore run inside this call, and callers must not rely on state they read before it.
    Application->ProcessMessages();
    updateListCommands();
}

// Collects the counts, lets CallListCommands decide, and then applies the answer to the actions
// and controls. It processes no messages, which is why the idle update and the language change can
// call it directly.
void TFrmMain::updateListCommands()
{
    BtnFilterDirection->SetVisible(true);
    TCallListCounts counts;
    counts.ListedRows = ListedRows;
    counts.SelectedRows = int(GrdCalls->SelectedList().size());
    counts.CheckedRows = CheckedRowCount;
    counts.AudioDevices = AudioDeviceCount;
    counts.CDRecorderPresent = CDRecorderPresent;
    // An editor setting made of blanks counts as none.
    counts.AudioEditorSet = Preferences && !rtl::Trim(Preferences->AudioEditor()).IsEmpty();
    const TCallListCommands commands = CallListCommands(counts);

    ActSelectOutputDevice->SetVisible(commands.OutputDeviceChoice);
    for (TCustomAction* action : std::initializer_list<TCustomAction*>{ActEditExplore, ActListSelectAll, ActListExport,
                                                                     ActEmailCurrentFile, ActListAutoSizeColumns})
        action->SetEnabled(commands.ListCommands);
    ActListUnselectAll->SetEnabled(commands.UnselectAll);
    ActListUncheckAll->SetEnabled(commands.UncheckAll);
    for (TCustomAction* action :
         std::initializer_list<TCustomAction*>{ActTimestampAppend, ActListCopySelectedFiles, ActListEmailFiles})
        action->SetEnabled(commands.FileCommands);
    ActListEmailFiles->SetVisible(true);
    ActBurnCD->SetEnabled(commands.BurnCD);
    VrNavigator->SetEnabled(commands.PlayerButtons);
    // The play actions and the volume timer go together, so the mixer is not polled while there is
    // nothing to play.
    ActPlaySelectedFile->SetEnabled(commands.Play);
    ActPlayWithMediaPlayer->SetEnabled(commands.Play);
    TmrVolume->SetEnabled(commands.Play);
    // Stop depends on the player itself and not on the counts, so it can remain available when the
    // list changes during playback.
    ActStopPlaying->SetEnabled(PlayerEnabled());
    ActEditEditFile->SetEnabled(commands.EditFile);
    // Without preferences the visibility of these columns and controls stays as it was.
    if (Preferences) {
        MTblCall->FieldByName(u"FileName")->SetVisible(Preferences->ShowFileName());
        MTblCall->FieldByName(u"Notes")->SetVisible(Preferences->ShowNotes());
        ActRefreshSearch->SetVisible(Preferences->AutoRefresh());
        PnlBigDisplay->SetVisible(Preferences->BigDisplayPanel());
    }
    // The button copies the state of its action, so it must follow the line above that sets the
    // action's visibility.
    BtnRefreshSearch->SetVisible(ActRefreshSearch->Visible());
    BtnRefreshSearch->SetEnabled(ActRefreshSearch->Enabled());
    // CallListCommands supplies the text for English; the French one is built here, "(25
    // enregistrements)" for 25 rows.
    LblFilterRecordCount->SetCaption(FrenchShown() ? u"(" + rtl::IntToStr(ListedRows) + u" enregistrements)"
                                                   : commands.RecordCountText);
}

// Runs for every action update: the counts are what they are, so no
// messages are processed here (that would run handlers from inside the
// application's idle update).
void TFrmMain::ActionList1Update(TBasicAction* Action, bool& Handled)
{
    (void)Action;
    (void)Handled;
    updateListCommands();
}

void TFrmMain::GrdCallsTitleButtonClick(rtl::TObject* Sender, const UnicodeString& AFieldName)
{
    (void)Sender;
    // The next index depends on the present one as well as on the clicked column. An empty answer
    // leaves the order as it is.
    const UnicodeString index = NextSortIndexName(MTblCall->IndexName(), AFieldName);
    if (index.IsEmpty())
        return;
    MTblCall->SetIndexName(index);
    if (DebugTrace)
        win32::OutputDebugStringW(index.c_str());
}

void TFrmMain::GrdCallsCalcTitleImage(rtl::TObject* Sender, TField* Field, grid::TwwTitleImageAttributes& TitleImageAttributes)
{
    (void)Sender;
    TitleImageAttributes.ImageIndex = SortTitleImage(MTblCall->IndexName(), Field->FieldName());
}

void TFrmMain::GrdCallsCalcCellColors(rtl::TObject* Sender, TField* Field, grid::TGridDrawState State, bool Highlight,
                                      vcl::TFont* AFont, grid::TBrush* ABrush)
{
    (void)Sender;
    (void)Highlight;
    // The playing row is recognised by its path, so the mark survives a new sort order. The player
    // must also be enabled, or a recording that has been stopped would still be marked by its file
    // name.
    const bool playing = PlayerEnabled() && PlayerFileName() == MTblCall->FieldByName(u"FullPath")->AsString();
    switch (CallCellPaint(playing, State.Contains(grid::gdFocused), Field->Index())) {
    case TCallCellPaint::Playing:
        ABrush->SetColor(clRed);
        AFont->SetColor(clBlack);
        break;
    case TCallCellPaint::Current:
        ABrush->SetColor(clYellow);
        AFont->SetColor(clBlack);
        break;
    // Leaves the brush and font as the grid prepared them.
    case TCallCellPaint::Normal:
        break;
    }
}

// Over the Check column one click toggles the check box; elsewhere clicks
// select rows.
void TFrmMain::GrdCallsMouseMove(rtl::TObject* Sender, TShiftState Shift, int X, int Y)
{
    (void)Sender;
    (void)Shift;
    // There may be no field under the mouse; that is treated like a place outside the Check
    // column.
    TField* field = GrdCalls->ColumnField(GrdCalls->MouseCoord(X, Y).X);
    const bool overCheck = field && rtl::SameText(field->FieldName(), u"Check");
    grid::TwwDBGridOptions options = GrdCalls->Options();
    grid::TMultiSelectOptions multiSelect = grid::TMultiSelectOptions() << grid::msoShiftSelect;
    if (overCheck) {
        options >> grid::dgRowSelect;
    } else {
        options << grid::dgRowSelect;
        if (Preferences && Preferences->UseStandardSelect())
            multiSelect << grid::msoAutoUnselect;
    }
    // Lifts the write protection over the check box column alone, so the other cells cannot be
    // edited by a click.
    GrdCalls->SetReadOnly(!overCheck);
    // The handler runs with every movement of the mouse, so the options are set just when they
    // differ.
    if (options != GrdCalls->Options())
        GrdCalls->SetOptions(options);
    GrdCalls->SetMultiSelectOptions(multiSelect);
}

void TFrmMain::GrdCallsMouseUp(rtl::TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    (void)Sender;
    (void)Button;
    (void)Shift;
    (void)X;
    (void)Y;
    // A click on a check box can leave the row in edit state. Posting it here stores the check at
    // once and does not wait for the user to leave the row.
    const memtable::TDataSetState state = MTblCall->State();
    if (state == memtable::dsEdit || state == memtable::dsInsert) {
        try {
            MTblCall->Post();
        } catch (const rtl::Exception&) {
            // A row that cannot be posted goes back to its stored values and does not stay in edit
            // state.
            MTblCall->Cancel();
        }
    }
    // Counted after the post, so that a box just toggled is included.
    CheckedRowCount = MTblCallChecked->RecordCount();
}

void TFrmMain::GrdCallsColumnMoved(rtl::TObject* Sender, int FromIndex, int ToIndex)
{
    (void)Sender;
    (void)FromIndex;
    (void)ToIndex;
    // Whatever column was dragged, Check goes back to the first place.
    MTblCall->FieldByName(u"Check")->SetIndex(0);
}

void TFrmMain::ActListAutoSizeColumnsExecute(rtl::TObject* Sender)
{
    (void)Sender;
    if (ShowFixedColumns(*MTblCall))
        ArrangeCallColumns(*MTblCall);
    // Comes last, so that columns shown or moved just above are measured too.
    GrdCalls->AutoSizeColumns();
}

void TFrmMain::ActToggleTimeFormatExecute(rtl::TObject* Sender)
{
    (void)Sender;
    // Any format other than the AM/PM one leads to the AM/PM one, so an unexpected value is
    // replaced by the first toggle.
    TimeFormat = rtl::SameText(TimeFormat, u"hh:nn:ss AM/PM") ? UnicodeString(u"hh:nn:ss") : UnicodeString(u"hh:nn:ss AM/PM");
    ApplyTimeFormat();
    // The labels follow once the pickers have their new format.
    refreshTimeLabel(DtpStartTime, LblStartTime);
    refreshTimeLabel(DtpEndTime, LblEndTime);
}

void TFrmMain::ActListSelectAllExecute(rtl::TObject* Sender)
{
    (void)Sender;
    GrdCalls->SelectAll();
    // The number of selected rows has changed, and several commands depend on it.
    UpdateControls();
}

void TFrmMain::ActListUnselectAllExecute(rtl::TObject* Sender)
{
    (void)Sender;
    GrdCalls->UnselectAll();
    UpdateControls();
}

void TFrmMain::ActListCheckAllExecute(rtl::TObject* Sender)
{
    (void)Sender;
    CheckAllCalls(Calls);
}

void TFrmMain::ActListUncheckAllExecute(rtl::TObject* Sender)
{
    (void)Sender;
    UncheckAllCalls(Calls);
}

void TFrmMain::SpeedButton2Click(rtl::TObject* Sender)
{
    (void)Sender;
    ShowEveryField(*MTblCall, 20);
}
