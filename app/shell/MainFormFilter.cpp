// The call list filter of the main window.
#include "shell/MainForm.h"

#include "shell/CallListFilter.h"

// Filters the call table by text, minimum length, direction and whether notes are searched.
// Control events lead to ApplyFilter or ClearFilter, and while filtering is on the table puts its
// rows to MTblCallFilterRecord. Both paths refresh ListedRows, which the idle handler needs above
// zero to offer the search refresh.
void TFrmMain::wireCallListFilter()
{
    filterRow_ = std::make_unique<TCallTableFilterRow>(*MTblCall);
    MTblCall->OnFilterRecord = rtl::MakeClosure<&TFrmMain::MTblCallFilterRecord>(this);
    EdtFilter->OnChange = rtl::MakeClosure<&TFrmMain::EdtFilterChange>(this);
    SedMinLength->OnChange = rtl::MakeClosure<&TFrmMain::SedMinLengthChange>(this);
    CbxFilterMode->OnClick = rtl::MakeClosure<&TFrmMain::CbxFilterModeClick>(this);
    BtnFilterDirection->OnClick = rtl::MakeClosure<&TFrmMain::BtnFilterDirectionClick>(this);
}

// The criteria come from the controls at the time a row is filtered; the
// filter built from them is kept while they stand.
const TCallListFilter& TFrmMain::callListFilter()
{
    const UnicodeString text = EdtFilter->Text();
    const int minLength = SedMinLength->Value();
    const bool searchNotes = Preferences && Preferences->ShowNotes();
    // Replacing the filter destroys the old one, so a returned reference must not be held across a
    // later call.
    if (!callListFilter_ || !callListFilter_->HasCriteria(text, minLength, DirectionFilter, searchNotes))
        callListFilter_.emplace(text, minLength, DirectionFilter, searchNotes);
    return *callListFilter_;
}

void TFrmMain::MTblCallFilterRecord(memtable::TDataSet* DataSet, bool& Accept)
{
    (void)DataSet;
    Accept = callListFilter().Accepts(*filterRow_);
}

void TFrmMain::ApplyFilter()
{
    // Going off and on again has the rows judged afresh when filtering was already on.
    MTblCall->SetFiltered(false);
    // Writing back a changed text runs EdtFilterChange, which applies the
    // filter once more.
    EdtFilter->SetTextValue(NormaliseFilterText(EdtFilter->Text()));
    MTblCall->SetFiltered(true);
    ListedRows = MTblCall->RecordCount();
    UpdateControls();
}

void TFrmMain::ClearFilter()
{
    MTblCall->SetFiltered(false);
    ListedRows = MTblCall->RecordCount();
    UpdateControls();
}

void TFrmMain::EdtFilterChange(rtl::TObject* Sender)
{
    (void)Sender;
    // Typing ticks the box, but emptying the text leaves it ticked, so length and direction still
    // apply.
    if (!EdtFilter->Text().IsEmpty())
        CbxFilterMode->SetChecked(true);
    if (CbxFilterMode->Checked())
        ApplyFilter();
}

void TFrmMain::SedMinLengthChange(rtl::TObject* Sender)
{
    (void)Sender;
    // While the box is unticked a new length just waits; callListFilter reads it from the control
    // later.
    if (CbxFilterMode->Checked())
        ApplyFilter();
}

void TFrmMain::CbxFilterModeClick(rtl::TObject* Sender)
{
    (void)Sender;
    if (CbxFilterMode->Checked())
        ApplyFilter();
    else
        ClearFilter();
    UpdateControls();
}

void TFrmMain::BtnFilterDirectionClick(rtl::TObject* Sender)
{
    (void)Sender;
    // The direction advances even with the box unticked, and counts once filtering is turned on.
    DirectionFilter = NextDirectionFilter(DirectionFilter);
    BtnFilterDirection->SetCaption(DirectionFilterCaption(DirectionFilter));
    if (CbxFilterMode->Checked())
        ApplyFilter();
    else
        ClearFilter();
    UpdateControls();
}

