// Walking a table's rows without losing the user's place.
#pragma once

#include "packs/memtable/kbmMemTable.h"

namespace grid {

// Keeps the table's current row over a walk: its controls stay quiet during
// the walk and the row is current again afterwards (the first row when it
// is gone).
class CurrentRowGuard {
public:
    explicit CurrentRowGuard(memtable::TkbmMemTable& table) : table_(table), row_(table.GetBookmark())
    {
        table_.DisableControls();
    }
    ~CurrentRowGuard()
    {
        if (table_.Active() && table_.State() == memtable::dsBrowse) {
            if (table_.BookmarkValid(row_))
                table_.GotoBookmark(row_);
            else
                table_.First();
        }
        table_.EnableControls();
    }
    CurrentRowGuard(const CurrentRowGuard&) = delete;
    CurrentRowGuard& operator=(const CurrentRowGuard&) = delete;

private:
    memtable::TkbmMemTable& table_;
    memtable::TBookmark row_;
};

} // namespace grid
