// A call table filled with a few hand-made rows.
#pragma once

#include "catalogue/CallTable.h"
#include "catalogue/tests/SearchFixture.h" // column(), and searches over recgen trees

#include <initializer_list>
#include <string>
#include <utility>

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

} // namespace testing_support
