/*
 * Decides which call-list columns are visible, in what order and under which title, and how title
 * clicks and cells look. While the table calculates rows, TCallColumnData::Note raises flags owned
 * by the caller; CalculateEveryRow forces that pass over all rows and reports which optional
 * columns hold data. ShowColumnsWithData and UpdateNumberColumnLabel then take those results as
 * arguments. The rest are small independent rules on names and indexes.
 */
#include "shell/CallColumns.h"

#include "catalogue/Prjconst.h"

#include "rtl/SysUtils.h"

#include <utility>

using namespace memtable;

namespace {

const char* const kFixedColumns[] = {"TimeStamp", "Length", "Line", "Check"};
// The position in this list becomes the field index in ArrangeCallColumns.
const char* const kColumnOrder[] = {"Check", "TimeStamp", "Length", "Line", "Direction",
                                    "DTMF",  "Number",    "CallerID", "CIDName"};

// One column's visibility; a column that refuses stays as it is, so the
// others still change.
void setColumnVisible(TkbmMemTable& table, const char* name, bool visible)
{
    try {
        table.FieldByName(name)->SetVisible(visible);
    } catch (const rtl::Exception&) {
    }
}

} // namespace

void HideOptionalColumns(TkbmMemTable& table)
{
    table.Refresh();
    for (const char* name : {"Number", "Direction", "CIDName", "CallerID", "DTMF"})
        setColumnVisible(table, name, false);
}

void ShowAllCallColumns(TkbmMemTable& table)
{
    if (TField* number = table.FindField(rtl::LoadResString(Prjconst::_SNumber2)))
        number->SetDisplayLabel(rtl::LoadResString(Prjconst::_SNumber3));
    for (const char* name : {"Number", "CIDName", "CallerID", "DTMF", "Direction"})
        setColumnVisible(table, name, true);
}

void ShowEveryField(TkbmMemTable& table, int widest)
{
    memtable::TFields* fields = table.Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        TField* field = (*fields)[i];
        field->SetVisible(true);
        // A widest of 0 or less means no limit, and narrower fields are never widened.
        if (widest > 0 && field->DisplayWidth() > widest)
            field->SetDisplayWidth(widest);
    }
}

TColumnsWithData CalculateEveryRow(TkbmMemTable& table)
{
    // The initialisers save the filter state when restore is created, before anything below
    // changes it. The destructor puts it back on every exit, including the early return for a
    // closed table and an exception.
    struct Restore {
        TkbmMemTable& table;
        UnicodeString text = table.Filter();
        bool filtered = table.Filtered();
        TFilterRecordEvent handler = table.OnFilterRecord;
        ~Restore()
        {
            // Handler and text go back before filtering is switched on, so the filter never runs
            // with half its settings. Controls are enabled last, when the table already stands on
            // its first row.
            table.OnFilterRecord = handler;
            table.SetFilter(text);
            if (filtered)
                table.SetFiltered(true); // which moves to the first row
            else if (table.Active())
                table.First();
            table.EnableControls();
        }
    } restore{table};
    table.DisableControls();
    table.SetFiltered(false);
    table.OnFilterRecord = nullptr;

    TColumnsWithData data;
    if (!table.Active())
        return data;
    const std::pair<TField*, bool*> columns[] = {{table.FieldByName("Number"), &data.Number},
                                                 {table.FieldByName("CallerID"), &data.CallerID},
                                                 {table.FieldByName("CIDName"), &data.CIDName},
                                                 {table.FieldByName("DTMF"), &data.DTMF}};
    // The walk goes on even when all four flags are set, because visiting each row is what gets it
    // calculated. A field is no longer read once its flag is true.
    for (table.First(); !table.Eof(); table.Next())
        for (const auto& [field, hasData] : columns)
            *hasData = *hasData || !field->AsAnsiString().IsEmpty();
    return data;
}

void ShowColumnsWithData(TkbmMemTable& table, const TColumnsWithData& data, bool numberColumnHasData)
{
    // Without the flag the Number column keeps whatever visibility it had; it is not hidden here.
    if (numberColumnHasData)
        table.FieldByName("Number")->SetVisible(data.Number);
    table.FieldByName("CallerID")->SetVisible(data.CallerID);
    table.FieldByName("CIDName")->SetVisible(data.CIDName);
    table.FieldByName("DTMF")->SetVisible(data.DTMF);
}

void UpdateNumberColumnLabel(TkbmMemTable& table, bool didNumbersSeen)
{
    // Each search ends here; a title set again would have the grid lay out
    // its columns again.
    TField* number = table.FindField(u"Number");
    const UnicodeString title = rtl::LoadResString(didNumbersSeen ? Prjconst::_SDIDFrom1 : Prjconst::_SNumber7);
    if (number && number->DisplayLabel() != title)
        number->SetDisplayLabel(title);
}

bool ShowFixedColumns(TkbmMemTable& table)
{
    bool hidden = false;
    // Visibility is only read at first, so when all four columns show already, none is set again.
    for (const char* name : kFixedColumns)
        hidden = hidden || !table.FieldByName(name)->Visible();
    if (hidden)
        for (const char* name : kFixedColumns)
            table.FieldByName(name)->SetVisible(true);
    return hidden;
}

void ArrangeCallColumns(TkbmMemTable& table)
{
    // Indexes are given from 0 upwards, so Check gets 0 and CIDName 8; each column is placed
    // behind those already set.
    int index = 0;
    for (const char* name : kColumnOrder)
        table.FieldByName(name)->SetIndex(index++);
}

// Looks the fields up once, as Note runs per row. The three flags are references, so the caller's
// variables and the table's fields must outlive this object.
TCallColumnData::TCallColumnData(TkbmMemTable& table, bool& numberColumnHasData, bool& showDirectionColumn,
                                 bool& didNumbersSeen)
    : numberColumnHasData_(numberColumnHasData),
      showDirectionColumn_(showDirectionColumn),
      didNumbersSeen_(didNumbersSeen),
      loggerModel_(table.FieldByName(u"LoggerModel")),
      numberRaw_(table.FieldByName(u"NumberRaw")),
      direction_(table.FieldByName(u"Direction")),
      cidName_(table.FieldByName(u"CIDName")),
      dtmf_(table.FieldByName(u"DTMF")),
      number_(table.FieldByName(u"Number"))
{
}

void TCallColumnData::Note(bool showCallDirection)
{
    // Runs for every row the table reads, filtering and the grid's reading
    // included: read a field only when its answer can still change a flag,
    // and as the stored text, which is not converted.
    auto empty = [](const TField* field) { return field->AsAnsiString().IsEmpty(); };
    // Such a row settles both flags at once. The test is skipped only when both are already true,
    // since either may have been set alone.
    if (!(didNumbersSeen_ && numberColumnHasData_) && loggerModel_->AsAnsiString() == "KOV-N8" && !empty(numberRaw_))
        didNumbersSeen_ = numberColumnHasData_ = true;
    // Once the column is visible there is nothing left to decide. The flag takes the preference's
    // value, so a row with a direction does not show the column against the user's choice.
    if (!direction_->Visible() && !empty(direction_))
        showDirectionColumn_ = showCallDirection;
    // A number counts here only when the row has neither CIDName nor DTMF: a row with Number and
    // DTMF filled leaves the flag unchanged.
    if (!numberColumnHasData_ && !empty(number_) && empty(cidName_) && empty(dtmf_))
        numberColumnHasData_ = true;
}

// With "Length" in force, a click on Length gives "dLength"; the next click no longer equals the
// plain name and gives "Length" again. Coming from another column always starts ascending.
// SortTitleImage relies on the same "d" prefix.
UnicodeString NextSortIndexName(const UnicodeString& currentIndex, const UnicodeString& fieldName)
{
    if (rtl::SameText(fieldName, u"Check"))
        return {};
    if (currentIndex == fieldName)
        return u"d" + fieldName;
    return fieldName;
}

int SortTitleImage(const UnicodeString& currentIndex, const UnicodeString& fieldName)
{
    if (currentIndex == fieldName)
        return 0;
    if (currentIndex == u"d" + fieldName)
        return 1;
    return -1;
}

// The current-row colour is tested first, so it wins over the playing colour in cells 0 and 1; the
// other cells of that row still show playing.
TCallCellPaint CallCellPaint(bool isPlaying, bool isCurrentRow, int fieldIndex)
{
    if (isCurrentRow && (fieldIndex == 0 || fieldIndex == 1))
        return TCallCellPaint::Current;
    return isPlaying ? TCallCellPaint::Playing : TCallCellPaint::Normal;
}
