// Writes the rows a grid shows to a file a spreadsheet, a browser or a text
// editor opens: SYLK, HTML or comma-separated text.
//
// The columns are the table's visible fields in field order, titled by their
// display labels; the cells are their display texts. Texts come from
// recordings, so every format escapes them: nothing in a cell can end the
// cell, the row or the file early.
#pragma once

#include "packs/memtable/kbmMemTable.h"

#include <vector>

namespace grid {

using memtable::TBookmark;
using memtable::TkbmMemTable;
using rtl::UnicodeString;

enum class TExportType { SYLK, HTML, Text };

struct TExportOptions {
    TExportType ExportType = TExportType::Text;
    bool ShowTitle = false;    // a first line with TitleName
    UnicodeString TitleName;
    bool ShowHeader = true;    // a line with the column titles
    bool ShowRecordNo = false; // a leading "#" column numbering the written rows from 1
    bool QuoteFields = true;   // text: every field in double quotes
};

// Writes every row the table shows, in its order, or with `selected` only
// those rows, in the order of the list (rows the table no longer shows are
// left out). The file is written beside `fileName` and renamed over it, so a
// failed export leaves an existing file as it was. The table's current row
// is kept. Raises rtl::Exception when the file cannot be written.
void ExportRows(TkbmMemTable& table, const TExportOptions& options, const UnicodeString& fileName,
                const std::vector<TBookmark>* selected = nullptr);

// The file's content, as ExportRows writes it.
std::string FormatRows(TkbmMemTable& table, const TExportOptions& options,
                       const std::vector<TBookmark>* selected = nullptr);

} // namespace grid
