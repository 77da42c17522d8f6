#include "shell/CallColumns.h"

#include "catalogue/Prjconst.h"

#include "rtl/SysUtils.h"

using namespace memtable;

namespace {

const char* const kFixedColumns[] = {"TimeStamp", "Length", "Line", "Check"};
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

// Whether any row has a value in the field, through a filter expression.
bool anyRowHas(TkbmMemTable& table, const char* name)
{
    table.SetFilter(UnicodeString(name) + u" > ''");
    table.SetFiltered(true);
    const bool found = !table.IsEmpty();
    table.SetFiltered(false);
    return found;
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
        if (widest > 0 && field->DisplayWidth() > widest)
            field->SetDisplayWidth(widest);
    }
}

void ShowColumnsWithData(TkbmMemTable& table, bool numberColumnHasData)
{
    // The filter expressions stand in for the list's own filter for a moment.
    struct Restore {
        TkbmMemTable& table;
        UnicodeString text = table.Filter();
        bool filtered = table.Filtered();
        TFilterRecordEvent handler = table.OnFilterRecord;
        ~Restore()
        {
            table.OnFilterRecord = handler;
            table.SetFilter(text);
            table.SetFiltered(filtered);
        }
    } restore{table};
    table.SetFiltered(false);
    table.OnFilterRecord = nullptr;

    const bool numbers = anyRowHas(table, "Number");
    if (numberColumnHasData)
        table.FieldByName("Number")->SetVisible(numbers);
    for (const char* name : {"CallerID", "CIDName", "DTMF"}) {
        const bool found = anyRowHas(table, name);
        table.FieldByName(name)->SetVisible(found);
    }
}

void UpdateNumberColumnLabel(TkbmMemTable& table, bool didNumbersSeen)
{
    if (TField* number = table.FindField(u"Number"))
        number->SetDisplayLabel(rtl::LoadResString(didNumbersSeen ? Prjconst::_SDIDFrom1 : Prjconst::_SNumber7));
}

bool ShowFixedColumns(TkbmMemTable& table)
{
    bool hidden = false;
    for (const char* name : kFixedColumns)
        hidden = hidden || !table.FieldByName(name)->Visible();
    if (hidden)
        for (const char* name : kFixedColumns)
            table.FieldByName(name)->SetVisible(true);
    return hidden;
}

void ArrangeCallColumns(TkbmMemTable& table)
{
    int index = 0;
    for (const char* name : kColumnOrder)
        table.FieldByName(name)->SetIndex(index++);
}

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
    // Runs for every row the table reads, filtering included: read a field
    // only when its answer can still change a flag.
    if (!(didNumbersSeen_ && numberColumnHasData_) && loggerModel_->AsString() == u"KOV-N8" && !numberRaw_->AsString().IsEmpty())
        didNumbersSeen_ = numberColumnHasData_ = true;
    if (!direction_->Visible() && !direction_->AsString().IsEmpty())
        showDirectionColumn_ = showCallDirection;
    if (!numberColumnHasData_ && !number_->AsString().IsEmpty() && cidName_->AsString().IsEmpty() &&
        dtmf_->AsString().IsEmpty())
        numberColumnHasData_ = true;
}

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

TCallCellPaint CallCellPaint(bool isPlaying, bool isCurrentRow, int fieldIndex)
{
    if (isCurrentRow && (fieldIndex == 0 || fieldIndex == 1))
        return TCallCellPaint::Current;
    return isPlaying ? TCallCellPaint::Playing : TCallCellPaint::Normal;
}
