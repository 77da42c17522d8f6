// A small table of calls for the grid's tests.
#pragma once

#include "packs/memtable/kbmMemTable.h"

namespace grid::test {

// Call this before Open. Key is an auto-increment field, so appendRow leaves it unset. The index
// on Line lets a test switch from the order of insertion to the order of the lines by name.
inline void defineFields(memtable::TkbmMemTable& table)
{
    table.FieldDefs()->Add("Key", memtable::ftAutoInc);
    table.FieldDefs()->Add("Line", memtable::ftString, 40);
    table.FieldDefs()->Add("Number", memtable::ftString, 40);
    table.FieldDefs()->Add("Notes", memtable::ftString, 200);
    table.IndexDefs()->Add("Line", "Line", {});
}

inline void appendRow(memtable::TkbmMemTable& table, const char* line, const char* number, const char* notes = "")
{
    table.Append();
    table.FieldByName("Line")->SetAsString(line);
    table.FieldByName("Number")->SetAsString(number);
    table.FieldByName("Notes")->SetAsString(notes);
    table.Post();
}

} // namespace grid::test
