// A call table filled with a few hand-made rows.
#pragma once

#include "catalogue/CallTable.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using rtl::UnicodeString;

using FieldValues = std::initializer_list<std::pair<const char*, const char*>>;

// Appends one row; every row gets a distinct FullPath unless one is given.
inline void addCall(TCallTable& calls, FieldValues values)
{
    static int serial = 0;
    memtable::TkbmMemTable& table = calls.MTblCall;
    table.Append();
    table.FieldByName(u"FullPath")->SetAsString(rtl::UnicodeString(("/rec/call" + std::to_string(++serial) + ".au").c_str()));
    table.FieldByName(u"Length")->SetAsString(u"0:01:00");
    for (const auto& [name, value] : values)
        table.FieldByName(name)->SetAsString(value);
    table.Post();
}

// The values of a field over the rows a cursor shows, in its order.
inline std::vector<std::string> column(memtable::TkbmMemTable& table, const char* field)
{
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
        values.push_back(table.FieldByName(field)->AsString().ToUtf8());
    return values;
}

} // namespace testing_support
