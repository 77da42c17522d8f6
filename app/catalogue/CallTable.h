// The call table: one row per found recording, kept in the in-memory
// dataset MTblCall, with three cursors attached to it that share its rows
// but keep their own current row, indexes and filter:
//   MTblCallSearch   the search writes every row through it, so the grid's
//                    cursor on MTblCall does not move while rows arrive;
//   MTblCallShadow   visits the grid's selected rows by bookmark;
//   MTblCallChecked  shows only the checked rows ("Check = true").
#pragma once

#include "packs/memtable/kbmMemTable.h"

class TCallTable {
public:
    // Defines the fields (MTblCall's field list puts the calculated field
    // CalcField between HeaderProcessed and No), attaches the cursors and
    // opens MTblCall and MTblCallShadow. MTblCallChecked is opened by
    // SetupCallIndexes, MTblCallSearch by the search that uses it.
    TCallTable();
    TCallTable(const TCallTable&) = delete;
    TCallTable& operator=(const TCallTable&) = delete;

    // Replaces MTblCall's index definitions by the twenty the grid sorts by
    // ("Key", then an ascending index named after each sortable column and
    // its descending twin "d<name>", then the unique "FullPath"), and sets
    // up and opens the checked-rows view. Calling it again gives the same set.
    void SetupCallIndexes();

    memtable::TkbmMemTable MTblCall;
    memtable::TkbmMemTable MTblCallSearch;
    memtable::TkbmMemTable MTblCallShadow;
    memtable::TkbmMemTable MTblCallChecked;
};

// Gives a search cursor the indexes a search looks rows up by, when it has
// none yet: "Key", "Line" (Line;TimeStamp;FileName) and the unique "FullPath".
void AddSearchIndexes(memtable::TkbmMemTable& cursor);
