// The call grid's columns and sort order.
//
// The grid shows the visible fields of MTblCall, titled by their display
// labels, so showing or hiding a column is the field's visibility. The
// columns Check, TimeStamp, Length and Line are always there; Number,
// Direction, CIDName, CallerID and DTMF are optional and shown after a search
// only where rows hold data.
#pragma once

#include "packs/memtable/kbmMemTable.h"

#include "rtl/UString.h"

using rtl::UnicodeString;

// Hides the optional columns; a column that cannot be hidden is skipped.
void HideOptionalColumns(memtable::TkbmMemTable& table);
// Shows the optional columns with the Number column under its plain title;
// a column that cannot be shown is skipped.
void ShowAllCallColumns(memtable::TkbmMemTable& table);
// Which optional columns some row holds a value in.
struct TColumnsWithData {
    bool Number = false;
    bool CallerID = false;
    bool CIDName = false;
    bool DTMF = false;
};
// Moves over every row, the table's filter and its OnFilterRecord handler
// set aside, so each row is calculated once and the calculated-fields hook
// knows every row found; notes on the way which optional columns hold data.
// The controls hear of one change; the table ends on its first row, with
// its filter, filter text and handler as before.
TColumnsWithData CalculateEveryRow(memtable::TkbmMemTable& table);
// Shows CallerID, CIDName and DTMF exactly when some row holds a value, and
// Number only when numberColumnHasData (then likewise).
void ShowColumnsWithData(memtable::TkbmMemTable& table, const TColumnsWithData& data, bool numberColumnHasData);
// "DID / From" while the list holds numbers dialled in to a KOV-N8 logger,
// else "Number".
void UpdateNumberColumnLabel(memtable::TkbmMemTable& table, bool didNumbersSeen);
// Shows every field of the table as a column; with widest above 0, display
// widths above it are cut to it.
void ShowEveryField(memtable::TkbmMemTable& table, int widest = 0);
// When Check, TimeStamp, Length or Line is hidden, shows all four; true
// when it did.
bool ShowFixedColumns(memtable::TkbmMemTable& table);
// Puts the columns in their order: Check, TimeStamp, Length, Line,
// Direction, DTMF, Number, CallerID, CIDName.
void ArrangeCallColumns(memtable::TkbmMemTable& table);

// What the calculated-fields hook learns about the rows while the table
// reads them. The flags belong to the window, and a search clears them when
// it starts.
class TCallColumnData {
public:
    TCallColumnData(memtable::TkbmMemTable& table, bool& numberColumnHasData, bool& showDirectionColumn,
                    bool& didNumbersSeen);

    // Notes what the table's row being calculated says; showCallDirection
    // is the preference for the Direction column.
    void Note(bool showCallDirection);

private:
    bool& numberColumnHasData_;
    bool& showDirectionColumn_;
    bool& didNumbersSeen_;
    memtable::TField *loggerModel_, *numberRaw_, *direction_, *cidName_, *dtmf_, *number_;
};

// The index a click on a column title sorts by: the column's ascending
// index first, its descending twin "d<field>" on the next click, and back.
// Empty for the Check column, whose clicks toggle check marks instead.
UnicodeString NextSortIndexName(const UnicodeString& currentIndex, const UnicodeString& fieldName);
// The title's arrow for the index in force: 0 ascending, 1 descending, -1 none.
int SortTitleImage(const UnicodeString& currentIndex, const UnicodeString& fieldName);

// How a grid cell is painted.
enum class TCallCellPaint {
    Normal,
    Playing, // red behind black text: the recording being played
    Current, // yellow behind black text: the first two cells of the current row
};
// isPlaying: the player is on and plays this row's file.
TCallCellPaint CallCellPaint(bool isPlaying, bool isCurrentRow, int fieldIndex);
