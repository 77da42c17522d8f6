// Tables of text cells with optional column titles, their comma-separated
// text form, sorting and searching, and a table bound to a file.
//
// TKRUCustomCSV is the typed cell interface; TKRUCSV keeps every cell as
// text and converts typed values on each access with the foundation's
// ConvertToString/ConvertFromString.
//
// Indexes are checked: a column out of range raises EKRUException "Invalid
// column index", a row out of range EListError, and nothing changes. A row
// holds the cells it was given and no more: the cells past its end read as
// empty, so one wide row does not make every row as wide.
//
// The text form: one line per row, an optional first line of titles, cells
// separated by commas and quoted (inner quotes doubled) when they hold a
// quote, a comma or a character with a code from 0 to 32. A quoted cell may
// span lines. A row is written with the cells it holds (a row of none as
// ""), the first row as wide as the table, so that a table reads back as
// wide as it was, with its titles. As bytes (streams
// and files) the text is Windows-1252 with CR LF between lines; characters
// outside the code page become '?'.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/Set.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/UString.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace Nkruaf {

// The typed reads and writes after String and Strings, in slot order: Name,
// value type.
#define KRU_CSV_SCALAR_TYPES(X)                                                 \
    X(DateTime, rtl::TDateTime)                                                 \
    X(Bool, bool)                                                               \
    X(Currency, rtl::Currency)                                                  \
    X(Integer, int)                                                             \
    X(UInt, unsigned int)                                                       \
    X(Long, std::int32_t)                                                       \
    X(ULong, std::uint32_t)                                                     \
    X(Short, short)                                                             \
    X(UShort, unsigned short)                                                   \
    X(Int64, std::int64_t)                                                      \
    X(UInt64, std::uint64_t)                                                    \
    X(Float, float)                                                             \
    X(Double, double)                                                           \
    X(LongDouble, long double)                                                  \
    X(Char, char)                                                               \
    X(UChar, unsigned char)
#define KRU_CSV_CELL_TYPES(X)                                                   \
    X(Strings, TKRUStringList)                                                  \
    KRU_CSV_SCALAR_TYPES(X)

// A table of cells read and written by column and row, or by column title.
class TKRUCustomCSV {
public:
    virtual unsigned int GetColCount() const = 0;
    virtual void SetColCount(unsigned int cols) = 0;
    virtual unsigned int GetRowCount() const = 0;
    virtual void SetRowCount(unsigned int rows) = 0;

    virtual rtl::UnicodeString ReadString(unsigned int col, unsigned int row) const = 0;
    virtual rtl::UnicodeString ReadString(const rtl::UnicodeString& title, unsigned int row) const = 0;
#define KRU_CSV_DECLARE_READ(Name, Type)                                        \
    virtual Type Read##Name(unsigned int col, unsigned int row) const = 0;      \
    virtual Type Read##Name(const rtl::UnicodeString& title, unsigned int row) const = 0;
    KRU_CSV_CELL_TYPES(KRU_CSV_DECLARE_READ)
#undef KRU_CSV_DECLARE_READ

    virtual void WriteString(unsigned int col, unsigned int row, const rtl::UnicodeString& value) = 0;
    virtual void WriteString(const rtl::UnicodeString& title, unsigned int row, const rtl::UnicodeString& value) = 0;
    virtual void WriteStrings(unsigned int col, unsigned int row, const TKRUStringList& value) = 0;
    virtual void WriteStrings(const rtl::UnicodeString& title, unsigned int row, const TKRUStringList& value) = 0;
#define KRU_CSV_DECLARE_WRITE(Name, Type)                                       \
    virtual void Write##Name(unsigned int col, unsigned int row, Type value) = 0; \
    virtual void Write##Name(const rtl::UnicodeString& title, unsigned int row, Type value) = 0;
    KRU_CSV_SCALAR_TYPES(KRU_CSV_DECLARE_WRITE)
#undef KRU_CSV_DECLARE_WRITE

    virtual void Update() = 0;
    virtual ~TKRUCustomCSV() = default;
    virtual void Assign(TKRUCustomCSV* source);

    bool IsEmpty(int col, int row) const;
    bool IsEmpty(const rtl::UnicodeString& title, int row) const;
};

// Copies of rows, as the searches give them.
using TKRUCSVRows = std::deque<TKRUStringQ>;
using TKRUCSVRowIndexes = std::deque<unsigned int>;
using TKRUCSVCompareCells = int (*)(const rtl::UnicodeString& a, const rtl::UnicodeString& b, bool flag);
using TKRUCSVCompareRows = int (*)(const TKRUStringQ& a, const TKRUStringQ& b, bool flag);

enum TKRUCSVFindOption { cfoContains, cfoIgnoreCase };
using TKRUCSVFindOptions = rtl::Set<TKRUCSVFindOption, cfoContains, cfoIgnoreCase>;

// A search text, lower-cased when the search ignores case.
class TKRUBaseCSVFindIf {
public:
    TKRUBaseCSVFindIf(const rtl::UnicodeString& text, bool ignoreCase);
    virtual ~TKRUBaseCSVFindIf() = default;

    rtl::UnicodeString SearchText;
    bool IgnoreCase;

protected:
    rtl::UnicodeString Prepared(const rtl::UnicodeString& cell) const;
};

// <0>: the cell contains the text (an empty text nowhere); <1>: the cell
// equals it under the locale's collation.
template <int Equal>
class TKRUCSVFindIf : public TKRUBaseCSVFindIf {
public:
    using TKRUBaseCSVFindIf::TKRUBaseCSVFindIf;
    bool operator()(const rtl::UnicodeString& cell) const;
};
template <>
bool TKRUCSVFindIf<0>::operator()(const rtl::UnicodeString& cell) const;
template <>
bool TKRUCSVFindIf<1>::operator()(const rtl::UnicodeString& cell) const;

class TKRUCSV : public TKRUCustomCSV {
public:
    TKRUCSV() = default;
    TKRUCSV(const TKRUCSV&) = delete;
    TKRUCSV& operator=(const TKRUCSV&) = delete;
    ~TKRUCSV() override = default;

    // From another TKRUCSV: its cells, GrowOnWrite and Dirty; the titles
    // stay.
    void Assign(TKRUCustomCSV* source) override;
    void Update() override {}
    void SetDirty(bool dirty) { Dirty = dirty; }

    // ---- dimensions
    unsigned int GetColCount() const override { return colCount_; }
    void SetColCount(unsigned int cols) override { SetDimensions(cols, GetRowCount()); }
    // A table without columns has no rows.
    unsigned int GetRowCount() const override { return unsigned(rows_.size()); }
    void SetRowCount(unsigned int rows) override { SetDimensions(GetColCount(), rows); }
    // The titles `cols` long (padded with ""); new cells are empty.
    void SetDimensions(unsigned int cols, unsigned int rows);
    void ClearTitles();
    void ClearData();
    void ClearAll();

    // ---- titles; lookups ignore case
    void GetColumnTitles(rtl::TStrings* target) const;
    void SetColumnTitles(rtl::TStrings* source);
    rtl::UnicodeString GetColumnTitle(int index) const;
    void SetColumnTitle(int index, const rtl::UnicodeString& title);
    bool ColumnExists(const rtl::UnicodeString& title, unsigned int* index) const;

    // ---- columns and rows. A title that names no column raises
    // EKRUException "Column not found".
    // A copy of the column's cells, one per row.
    TKRUStringQ GetColumn(unsigned int col) const;
    TKRUStringQ GetColumn(const rtl::UnicodeString& title) const;
    void GetCol(unsigned int col, TKRUStringQ* out) const;
    void GetCol(const rtl::UnicodeString& title, TKRUStringQ* out) const;
    void GetRow(unsigned int row, TKRUStringQ* out) const;
    // A column shorter than the table is padded with empty cells; a longer
    // one makes the table that long.
    void SetCol(unsigned int col, const TKRUStringQ& column);
    void SetCol(const rtl::UnicodeString& title, const TKRUStringQ& column);
    // Values missing from a row are empty cells; extra ones are dropped
    // unless GrowOnWrite widens the table.
    void SetRow(unsigned int row, const TKRUStringQ& values);
    void AddCol(const TKRUStringQ& column);
    void AddCol(const rtl::UnicodeString& title, const TKRUStringQ& column);
    void AddRow(const TKRUStringQ& values);
    void InsertCol(unsigned int col, const rtl::UnicodeString& title, const TKRUStringQ& column);
    // Nothing when `before` names no column.
    void InsertCol(const rtl::UnicodeString& before, const rtl::UnicodeString& title, const TKRUStringQ& column);
    void InsertRow(unsigned int row, const TKRUStringQ& values);
    void DeleteCol(unsigned int col);
    // Nothing when the title names no column.
    void DeleteCol(const rtl::UnicodeString& title);
    void DeleteRow(unsigned int row);
    // The cells move; the titles stay.
    void SwapColumns(unsigned int a, unsigned int b);
    void SwapRows(unsigned int a, unsigned int b);

    // ---- typed cells
    rtl::UnicodeString ReadString(unsigned int col, unsigned int row) const override;
    rtl::UnicodeString ReadString(const rtl::UnicodeString& title, unsigned int row) const override;
#define KRU_CSV_DECLARE_READ(Name, Type)                                        \
    Type Read##Name(unsigned int col, unsigned int row) const override;         \
    Type Read##Name(const rtl::UnicodeString& title, unsigned int row) const override;
    KRU_CSV_CELL_TYPES(KRU_CSV_DECLARE_READ)
#undef KRU_CSV_DECLARE_READ

    // By index, GrowOnWrite makes room for the cell; by title nothing grows.
    void WriteString(unsigned int col, unsigned int row, const rtl::UnicodeString& value) override;
    void WriteString(const rtl::UnicodeString& title, unsigned int row, const rtl::UnicodeString& value) override;
    void WriteStrings(unsigned int col, unsigned int row, const TKRUStringList& value) override;
    void WriteStrings(const rtl::UnicodeString& title, unsigned int row, const TKRUStringList& value) override;
#define KRU_CSV_DECLARE_WRITE(Name, Type)                                       \
    void Write##Name(unsigned int col, unsigned int row, Type value) override;  \
    void Write##Name(const rtl::UnicodeString& title, unsigned int row, Type value) override;
    KRU_CSV_SCALAR_TYPES(KRU_CSV_DECLARE_WRITE)
#undef KRU_CSV_DECLARE_WRITE

    // The lines' text with CR LF between them and none after the last.
    rtl::UnicodeString GetStringsText(rtl::TStrings* lines) const;

    // ---- text form
    // Appends the titles line (withTitles) and one line per row.
    void GetDataStrings(bool withTitles, rtl::TStrings* lines) const;
    // Reads rows over the table's cells. After each row the table is resized
    // to the widest row so far by the lines not yet known to continue a
    // quoted cell: it ends as wide as the widest row and as long as the rows
    // read, a column the first row does not reach is cleared, and cells
    // beyond a row's own width keep their text otherwise. A line of blanks
    // and controls holds no cell: when no row holds one, the table ends
    // without columns, and so without rows. withTitles with no
    // line at all raises EListError. Text of more than MaxReadCells cells
    // (each row counting one more, for the room a row takes), or a row or
    // titles line of more than MaxReadCols cells, raises EKRUException
    // before anything changes, as soon as a row grows past that; so does
    // memory that runs out. Each column takes a title and the widest row a
    // cell in it, whatever the other rows hold: MaxReadCols keeps that to
    // about ten megabytes.
    void SetDataStrings(bool withTitles, rtl::TStrings* lines);
    static constexpr std::uint64_t MaxReadCells = std::uint64_t(1) << 24;
    static constexpr std::uint64_t MaxReadCols = std::uint64_t(1) << 17;
    rtl::UnicodeString AsText(bool withTitles) const;
    // Lines end at CR LF, CR or LF.
    void FromText(bool withTitles, const rtl::UnicodeString& text);
    // The lines as one comma text.
    rtl::UnicodeString AsString(bool withTitles) const;
    void FromString(bool withTitles, const rtl::UnicodeString& text);
    // AsText as Windows-1252 bytes at the stream's position.
    void ToStream(bool withTitles, rtl::TStream* target, bool clearDirty);
    // The whole stream from its start, whatever its position; it is left at
    // its end. 2 GiB or more raises EReadError.
    void FromStream(bool withTitles, rtl::TStream* source);

    // ---- sorting and searching
    // Rows ordered by one column's cells; a column out of range raises.
    void Sort(unsigned int col, bool flag, TKRUCSVCompareCells compare);
    void Sort(bool flag, TKRUCSVCompareRows compare);
    void InternalQuickSort(unsigned int col, unsigned int lo, unsigned int hi, bool flag,
                           TKRUCSVCompareCells compare);
    void InternalQuickSort(unsigned int lo, unsigned int hi, bool flag, TKRUCSVCompareRows compare);
    int SortCompareRow(unsigned int row, const TKRUStringQ& pivot, bool flag, TKRUCSVCompareRows compare) const;
    // The first match at or after startRow.
    bool Find(unsigned int col, const rtl::UnicodeString& text, TKRUCSVFindOptions options, unsigned int startRow,
              unsigned int* foundRow) const;
    // Every match, ascending; the output is replaced only when the table has
    // rows (for `rows`: only when something matched).
    bool Find(unsigned int col, const rtl::UnicodeString& text, TKRUCSVFindOptions options,
              TKRUCSVRowIndexes* indexes) const;
    bool Find(unsigned int col, const rtl::UnicodeString& text, TKRUCSVFindOptions options, TKRUCSVRows* rows) const;

    TKRUStringList Titles;
    bool GrowOnWrite = false;
    bool Dirty = false;

private:
    // A row's cells from column 0 on, never more than the column count.
    using Row = std::vector<rtl::UnicodeString>;

    const rtl::UnicodeString& Cell(unsigned int col, unsigned int row) const;
    void StoreCell(unsigned int col, unsigned int row, const rtl::UnicodeString& value);
    void CheckCol(unsigned int col) const;
    void CheckRow(unsigned int row, unsigned int limit) const;
    unsigned int ColumnIndex(const rtl::UnicodeString& title) const;
    void GrowTo(unsigned int cols, unsigned int rows);
    template <typename Out>
    void AppendTitlesLine(Out& out) const;
    // Calls line(row, cells to write) for each row in order.
    template <typename Line>
    void ForEachRowWidth(Line&& line) const;
    template <typename Out>
    void AppendRowLine(Out& out, unsigned int row, std::size_t width) const;
    template <typename Out>
    void AppendText(bool withTitles, Out& out) const;
    struct ParsedRows;
    template <typename Char>
    void ReadText(bool withTitles, std::basic_string_view<Char> text, bool anyBreak);
    template <typename Lines>
    static ParsedRows ParseRows(Lines& lines);
    void StoreRows(ParsedRows& rows);
    void FitTitles(unsigned int cols);
    template <typename Less>
    void QuickSort(unsigned int lo, unsigned int hi, Less&& compareWithPivot);
    struct CellComparer;
    template <typename Found>
    void FindFrom(unsigned int col, const rtl::UnicodeString& text, TKRUCSVFindOptions options, unsigned int startRow,
                  Found&& found) const;

    std::deque<Row> rows_;
    unsigned int colCount_ = 0;
};

// A table bound to a file: loaded on creation, saved when changed, on
// Update and on destruction.
class TKRUCSVFile : public TKRUCSV {
public:
    TKRUCSVFile() = default;
    // Loads the file when the name is not empty.
    TKRUCSVFile(const rtl::UnicodeString& fileName, bool withTitles);
    // Saves a dirty, bound table; a failure goes to the debug output.
    ~TKRUCSVFile() override;

    // A missing file leaves the table as it is. The file is opened with
    // exclusive sharing.
    void LoadFromFile(const rtl::UnicodeString& fileName, bool withTitles);
    // Writes a temporary file renamed over the target, so a failure leaves
    // the old file whole and Dirty set. A target that cannot be opened for
    // writing (read-only, held open) refuses before anything is written.
    void SaveToFile(const rtl::UnicodeString& fileName, bool withTitles);
    void DoUpdate();
    void Update() override { DoUpdate(); }
    // From another TKRUCSVFile the name and titles flag come along.
    void Assign(TKRUCustomCSV* source) override;

    rtl::UnicodeString FileName;
    bool WithTitles = false;
};

} // namespace Nkruaf
