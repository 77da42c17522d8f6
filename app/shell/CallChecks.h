// Check marks over the whole call list, and whether the checked rows are
// the selected ones.
#pragma once

#include "catalogue/CallTable.h"

#include <vector>

// Checks every row of the table, also rows the list's filter hides, without
// moving the grid's current row. A row that cannot be posted keeps its mark.
void CheckAllCalls(TCallTable& calls);
// Unchecks every checked row with the grid's updates suspended.
void UncheckAllCalls(TCallTable& calls);
// True when the checked rows and the selected ones are the same rows.
bool CheckedMatchesSelected(TCallTable& calls, const std::vector<memtable::TBookmark>& selected);
