/*
 * Builds the in-memory call table from constant lists of columns and sort indexes. The constructor
 * creates the fields, attaches three cursors to the main table, and opens the main table and the
 * shadow cursor. SetupCallIndexes then defines the main table's indexes and opens the cursor that
 * shows checked rows only, while AddSearchIndexes gives a cursor a smaller set of its own.
 */
#include "catalogue/CallTable.h"

using namespace memtable;

namespace {

// One column as addField applies it; the order of the rows becomes the order of the fields.
struct FieldSpec {
    const char* name;
    TFieldType type;
    int size;
    const char16_t* label; // null: the field name
    int width;             // 0: the dataset's default for the size
    int tag;               // 1: may be shown as a grid column
    bool visible;
};

// In field-list order.
const FieldSpec kFields[] = {
    {"Check", ftBoolean, 0, nullptr, 8, 1, true},
    {"TimeStamp", ftDateTime, 0, u"Day / Time", 18, 1, true},
    {"Length", ftString, 20, nullptr, 9, 1, true},
    {"Line", ftWideString, 40, nullptr, 11, 1, true},
    {"Direction", ftString, 5, nullptr, 5, 0, true},
    {"DTMF", ftString, 256, nullptr, 18, 1, true},
    {"Number", ftString, 256, nullptr, 18, 1, true},
    {"CallerID", ftString, 256, u"Caller ID", 18, 1, true},
    {"CIDName", ftString, 128, u"CID Name", 30, 1, true},
    {"Notes", ftString, 8192, nullptr, 30, 1, true},
    {"FileName", ftWideString, 256, u"File Name", 14, 1, true},
    {"FS_Size", ftLargeint, 0, nullptr, 15, 0, false},
    {"DTMFRawModified", ftString, 50, nullptr, 50, 0, false},
    {"FS_LastModified", ftDateTime, 0, nullptr, 18, 0, false},
    {"HeaderProcessed", ftBoolean, 0, nullptr, 5, 0, false},
    {"No", ftInteger, 0, nullptr, 8, 0, false},
    {"FullPath", ftWideString, 0, nullptr, 100, 0, false}, // a path is never cut
    {"Key", ftAutoInc, 0, nullptr, 7, 0, false},
    {"NotesMLine", ftString, 1000, nullptr, 1000, 0, false},
    {"CallerIDRaw", ftString, 256, nullptr, 0, 0, false},
    {"DTMFRaw", ftString, 256, nullptr, 0, 0, false},
    {"NumberRaw", ftString, 256, nullptr, 0, 0, false},
    {"LoggerModel", ftString, 16, nullptr, 0, 0, true},
};
// The calculated field goes in right after this one, before "No". If no row had this name, the
// field would be left out without an error.
constexpr const char* kCalcFieldFollows = "HeaderProcessed";

// The first of the listed fields decides the order and the later ones break ties: "Line;TimeStamp"
// sorts the calls of one line by time. The direction applies to the whole index, hence the pairs.
struct IndexSpec {
    const char* name;
    const char* fields;
    bool descending;
};

// Between "Key" and "FullPath". The number index is always named "Number":
// the stored active index and the grid's sorting look it up by that name
// whatever language the messages are in.
const IndexSpec kSortIndexes[] = {
    {"Line", "Line;TimeStamp", false},
    {"dLine", "Line;TimeStamp", true},
    {"Call", "FileName;Line", false},
    {"dCall", "FileName;Line", true},
    {"TimeStamp", "TimeStamp;Line", false},
    {"dTimeStamp", "TimeStamp;Line", true},
    {"Length", "Length;FileName;Line", false},
    {"dLength", "Length;FileName;Line", true},
    {"Number", "Number;Line;FileName", false},
    {"dNumber", "Number;Line;FileName", true},
    {"CallerID", "CallerID;Line;FileName", false},
    {"dCallerID", "CallerID;Line;FileName", true},
    {"DTMF", "DTMF;Line;FileName", false},
    {"dDTMF", "DTMF;Line;FileName", true},
    {"CIDName", "CIDName;Timestamp", false},
    {"dCIDName", "CIDName;Timestamp", true},
    {"Direction", "Direction;TimeStamp", false},
    {"dDirection", "Direction;TimeStamp", true},
};

constexpr const char* kCheckedFilter = "Check = true";

TField* addField(TkbmMemTable& table, const FieldSpec& spec)
{
    // The table takes over the new field, and the plain pointer returned is used to set the rest.
    TField* field = table.AddField(CreateField(spec.type, spec.name, spec.size));
    if (spec.label)
        field->SetDisplayLabel(spec.label);
    if (spec.width)
        field->SetDisplayWidth(spec.width);
    field->SetTag(spec.tag);
    field->SetVisible(spec.visible);
    return field;
}

} // namespace

TCallTable::TCallTable()
{
    for (const FieldSpec& spec : kFields) {
        addField(MTblCall, spec);
        if (UnicodeString(spec.name) == kCalcFieldFollows) {
            auto calc = CreateField(ftBoolean, "CalcField");
            calc->SetFieldKind(fkCalculated);
            calc->SetDisplayWidth(5);
            calc->SetVisible(false);
            MTblCall.AddField(std::move(calc));
        }
    }
    // New rows start unchecked and so stay out of the cursor filtered on this field.
    MTblCall.FieldByName("Check")->SetDefaultExpression("false");
    // The cast is unchecked and relies on the TimeStamp row being ftDateTime in the list above.
    static_cast<TDateTimeField*>(MTblCall.FieldByName("TimeStamp"))->SetDisplayFormat("mm/dd/yyyy  hh:mm:ss");
    MTblCall.FieldByName("Length")->SetAlignment(taRightJustify);

    // The cursors work on the records of the main table, each with its own position, so the fields
    // are defined before they are attached.
    for (TkbmMemTable* cursor : {&MTblCallSearch, &MTblCallShadow, &MTblCallChecked})
        cursor->SetAttachedTo(&MTblCall);
    MTblCall.Open();
    MTblCallShadow.Open();
}

void TCallTable::SetupCallIndexes()
{
    // The filter is off while the definitions are replaced and is set again before the cursor
    // opens.
    MTblCallChecked.SetFiltered(false);
    TIndexDefs* defs = MTblCall.IndexDefs();
    // Starting from an empty list lets this run again without defining an index twice.
    defs->Clear();
    defs->Add("Key", "Key", TIndexOptions() << ixPrimary);
    for (const IndexSpec& spec : kSortIndexes) {
        TIndexOptions options = TIndexOptions() << ixCaseInsensitive;
        if (spec.descending)
            options << ixDescending;
        defs->Add(spec.name, spec.fields, options);
    }
    // Unique without regard to case, so two paths that differ only in case count as the same call
    // file.
    defs->Add("FullPath", "FullPath", TIndexOptions() << ixCaseInsensitive << ixUnique);
    MTblCallChecked.SetFilter(kCheckedFilter);
    MTblCallChecked.SetFiltered(true);
    MTblCallChecked.Open();
}

void AddSearchIndexes(TkbmMemTable& cursor)
{
    TIndexDefs* defs = cursor.IndexDefs();
    // A cursor that already has definitions is left alone, so repeated calls add nothing.
    if (defs->Count() > 0)
        return;
    defs->Add("Key", "Key", TIndexOptions() << ixPrimary);
    // Has the same name as an index of the main table but adds FileName as a last tie-breaker.
    defs->Add("Line", "Line;TimeStamp;FileName", TIndexOptions() << ixCaseInsensitive);
    defs->Add("FullPath", "FullPath", TIndexOptions() << ixCaseInsensitive << ixUnique);
}
