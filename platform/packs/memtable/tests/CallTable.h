// A small call table for the tests: the columns the cursors, indexes and
// filters are exercised on.
#pragma once

#include "packs/memtable/kbmMemTable.h"

#include <string>
#include <vector>

namespace memtable::test {

inline void defineCallFields(TkbmMemTable& table)
{
    TFieldDefs* defs = table.FieldDefs();
    defs->Add("Key", ftAutoInc);
    defs->Add("Check", ftBoolean);
    defs->Add("TimeStamp", ftDateTime);
    defs->Add("Length", ftString, 20);
    defs->Add("Line", ftString, 40);
    defs->Add("FileName", ftString, 256);
    defs->Add("FullPath", ftString, 256);
    defs->Add("Number", ftString, 256);
}

struct Call {
    const char* line;
    double time;
    const char* file;
    const char* number = "";
};

// Appends and posts one row; the path is line/file.
inline void appendCall(TkbmMemTable& table, const Call& call)
{
    table.Append();
    table.FieldByName("Line")->SetAsString(call.line);
    table.FieldByName("TimeStamp")->SetAsDateTime(call.time);
    table.FieldByName("FileName")->SetAsString(call.file);
    table.FieldByName("FullPath")->SetAsString(UnicodeString(call.line) + "/" + call.file);
    table.FieldByName("Number")->SetAsString(call.number);
    table.Post();
}

// The values of one field over the rows the table shows, in its order.
inline std::vector<std::string> column(TkbmMemTable& table, const char* field)
{
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
        values.push_back(table.FieldByName(field)->AsString().ToUtf8());
    return values;
}

} // namespace memtable::test
