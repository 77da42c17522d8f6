#include "data/kruCSV.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/Krutypeconversions.h"
#include "foundation/Krufileutils.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruUpdateGuard.h"
#include "rtl/Format.h"
#include "rtl/ResString.h"
#include "win32/DebugOutput.h"
#include "win32/Errors.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Nkruaf {

using rtl::UnicodeString;

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kComma = u',';
const std::u16string_view kLineBreak = u"\r\n";

// NUL and the blanks and controls up to the space separate bare cells and
// force quoting.
bool isBlank(char16_t c)
{
    return c <= 32;
}

bool needsQuotes(std::u16string_view cell)
{
    return std::any_of(cell.begin(), cell.end(), [](char16_t c) { return isBlank(c) || c == kQuote || c == kComma; });
}

// Out takes text by `+=` of a char16_t or a u16string_view.
template <typename Out>
void appendCell(Out& line, std::u16string_view cell)
{
    if (!needsQuotes(cell)) {
        line += cell;
        return;
    }
    line += kQuote;
    for (std::size_t start = 0;;) {
        const std::size_t quote = cell.find(kQuote, start);
        if (quote == std::u16string_view::npos) {
            line += cell.substr(start);
            break;
        }
        line += cell.substr(start, quote + 1 - start);
        line += kQuote;
        start = quote + 1;
    }
    line += kQuote;
}

// One line of cells; a lone empty cell is written "" so the line is not
// mistaken for no line at all.
template <typename Out, typename CellAt>
void appendLine(Out& out, std::size_t count, CellAt&& cellAt)
{
    if (count == 1 && std::u16string_view(cellAt(0)).empty()) {
        out += std::u16string_view(u"\"\"");
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += kComma;
        appendCell(out, cellAt(i));
    }
}

// The lines of a text, ending at CR LF, or also at a lone CR or LF
// (anyBreak). A final break gives no empty line after it; an empty text gives
// no line. Char is char16_t for text, char for Windows-1252 bytes.
template <typename Char>
class LineReader {
public:
    using View = std::basic_string_view<Char>;

    LineReader(View text, bool anyBreak) : text_(text), anyBreak_(anyBreak) {}

    bool Next(View& line)
    {
        const std::size_t n = text_.size();
        if (at_ >= n)
            return false;
        for (std::size_t i = at_; i < n; ++i) {
            const Char c = text_[i];
            const bool crlf = c == Char('\r') && i + 1 < n && text_[i + 1] == Char('\n');
            if (crlf || (anyBreak_ && (c == Char('\r') || c == Char('\n')))) {
                line = text_.substr(at_, i - at_);
                at_ = i + (crlf ? 2 : 1);
                return true;
            }
        }
        line = text_.substr(at_);
        at_ = n;
        return true;
    }

    // The lines not read yet, counted without keeping them.
    std::size_t CountRest() const
    {
        LineReader rest(*this);
        View line;
        std::size_t count = 0;
        while (rest.Next(line))
            ++count;
        return count;
    }

private:
    View text_;
    bool anyBreak_;
    std::size_t at_ = 0;
};

// Windows-1252 both ways through tables built once from the runtime's own
// conversion: the text of a whole file goes through here.
class AnsiCodec {
public:
    static const AnsiCodec& Instance()
    {
        static const AnsiCodec codec;
        return codec;
    }

    void Append(std::string& bytes, std::u16string_view text) const
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            // A surrogate pair is one character, and none of them is in the
            // code page.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                ++i;
            bytes += toAnsi_[c];
        }
    }

    void AppendDecoded(std::u16string& text, std::string_view bytes) const
    {
        const std::size_t at = text.size();
        text.resize(at + bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            text[at + i] = fromAnsi_[static_cast<unsigned char>(bytes[i])];
    }

private:
    AnsiCodec() : toAnsi_(0x10000, '?')
    {
        for (unsigned b = 0; b < 256; ++b) {
            const std::u16string wide = UnicodeString(rtl::AnsiString(std::string(1, char(b)))).str();
            fromAnsi_[b] = wide.size() == 1 ? wide[0] : u'?';
        }
        for (unsigned c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const std::string narrow = rtl::AnsiString(UnicodeString(char16_t(c))).str();
            if (narrow.size() == 1)
                toAnsi_[c] = narrow[0];
        }
    }

    std::string toAnsi_;
    char16_t fromAnsi_[256];
};

// A row's cells as they are read and stored.
using Cells = std::vector<UnicodeString>;

// The cells a row may still hold when `used` are taken (each row counting
// one), and the limit it runs into past that.
struct RowRoom {
    std::uint64_t cells;
    std::uint64_t limit;

    static RowRoom After(std::uint64_t used)
    {
        const std::uint64_t left = TKRUCSV::MaxReadCells - std::min(used + 1, TKRUCSV::MaxReadCells);
        if (left < TKRUCSV::MaxReadCols)
            return {left, TKRUCSV::MaxReadCells};
        return {TKRUCSV::MaxReadCols, TKRUCSV::MaxReadCols};
    }
};

[[noreturn]] void throwTableTooLarge(std::uint64_t limit)
{
    throw EKRUException(rtl::Format(rtl::LoadResString(E_CSVTableTooLarge), {std::int64_t(limit)}));
}

// How the reader takes text apart: UTF-16 as it is, bytes as Windows-1252.
// The characters that separate and quote cells (the blanks up to code 32,
// the quote and the comma) are the same bytes in the code page and no other
// byte becomes one of them, so cells are found in the bytes and only their
// text is decoded.
template <typename Char>
struct TextUnits;

template <>
struct TextUnits<char16_t> {
    static char16_t Unit(char16_t c) { return c; }
    static void Append(std::u16string& text, std::u16string_view part) { text += part; }
};

template <>
struct TextUnits<char> {
    static char16_t Unit(char c) { return static_cast<unsigned char>(c); }
    static void Append(std::u16string& text, std::string_view part) { AnsiCodec::Instance().AppendDecoded(text, part); }
};

// Reads cells line by line; a quoted cell that a line leaves open goes on
// with the next line, joined by CR LF. Inside quotes a doubled quote is one
// quote and a lone one closes the cell. A row that would grow past its
// room is refused before the cell is made.
template <typename Char>
class LineParser {
public:
    using View = std::basic_string_view<Char>;

    // Appends the cells the line completes, so that `cells` holds no more
    // than the room; true when the line ends inside quotes.
    bool Parse(View line, Cells& cells, RowRoom room)
    {
        room_ = room;
        std::size_t i = 0;
        const std::size_t n = line.size();
        bool cellDone = false;
        if (open_) {
            open_ = false;
            text_ += kLineBreak;
            if (!readQuoted(line, i, cells))
                return true;
            cellDone = true;
        } else if (n == 0) {
            addCell(cells, {});
            return false;
        } else {
            skipBlanks(line, i);
        }
        while (cellDone || i < n) {
            if (!cellDone) {
                if (line[i] == Char(kQuote)) {
                    ++i;
                    text_.clear();
                    if (!readQuoted(line, i, cells))
                        return true;
                } else {
                    const std::size_t start = i;
                    while (i < n && !endsBareCell(line[i]))
                        ++i;
                    std::u16string cell;
                    TextUnits<Char>::Append(cell, line.substr(start, i - start));
                    addCell(cells, std::move(cell));
                }
            }
            cellDone = false;
            skipBlanks(line, i);
            if (i < n && line[i] == Char(kComma)) {
                if (++i == n)
                    addCell(cells, {});
                skipBlanks(line, i);
            }
        }
        return false;
    }

    // The text of a cell still open at the end: it ends there.
    void Close(Cells& cells)
    {
        if (open_)
            addCell(cells, std::move(text_));
        open_ = false;
        text_.clear();
    }

private:
    static bool endsBareCell(Char c)
    {
        const char16_t unit = TextUnits<Char>::Unit(c);
        return unit == kComma || isBlank(unit);
    }

    static void skipBlanks(View line, std::size_t& i)
    {
        while (i < line.size() && isBlank(TextUnits<Char>::Unit(line[i])))
            ++i;
    }

    void addCell(Cells& cells, std::u16string&& text)
    {
        if (cells.size() >= room_.cells)
            throwTableTooLarge(room_.limit);
        cells.emplace_back(std::move(text));
    }

    // From just inside a quote: false when the line ends before the cell
    // closes (the cell stays open).
    bool readQuoted(View line, std::size_t& i, Cells& cells)
    {
        const std::size_t n = line.size();
        while (i < n) {
            const std::size_t quote = line.find(Char(kQuote), i);
            if (quote == View::npos)
                break;
            TextUnits<Char>::Append(text_, line.substr(i, quote - i));
            if (quote + 1 < n && line[quote + 1] == Char(kQuote)) {
                text_ += kQuote;
                i = quote + 2;
                continue;
            }
            i = quote + 1;
            addCell(cells, std::move(text_));
            text_.clear();
            return true;
        }
        if (i < n)
            TextUnits<Char>::Append(text_, line.substr(i));
        i = n;
        open_ = true;
        return false;
    }

    bool open_ = false;
    std::u16string text_;
    RowRoom room_{};
};

// The titles line: a quote left open takes the rest of the line. Each title
// names a column, so the titles are held to the width of a row.
template <typename Char>
Cells parseTitles(std::basic_string_view<Char> line)
{
    Cells titles;
    if (line.empty())
        return titles;
    LineParser<Char> parser;
    parser.Parse(line, titles, RowRoom::After(0));
    parser.Close(titles);
    return titles;
}

// Text written straight into code-page bytes.
class AnsiOut {
public:
    explicit AnsiOut(std::string& bytes) : bytes_(bytes), codec_(AnsiCodec::Instance()) {}
    AnsiOut& operator+=(std::u16string_view text)
    {
        codec_.Append(bytes_, text);
        return *this;
    }
    AnsiOut& operator+=(char16_t c) { return *this += std::u16string_view(&c, 1); }

private:
    std::string& bytes_;
    const AnsiCodec& codec_;
};

[[noreturn]] void throwColumnNotFound()
{
    throw EKRUException(rtl::LoadResString(E_ColumnNotFound));
}

template <typename T>
T fromCell(const UnicodeString& text)
{
    T value{};
    ConvertFromString(text, &value);
    return value;
}

} // namespace

// ---------------------------------------------------------------- TKRUCustomCSV

void TKRUCustomCSV::Assign(TKRUCustomCSV*)
{
}

bool TKRUCustomCSV::IsEmpty(int col, int row) const
{
    return ReadString(unsigned(col), unsigned(row)).IsEmpty();
}

bool TKRUCustomCSV::IsEmpty(const UnicodeString& title, int row) const
{
    return ReadString(title, unsigned(row)).IsEmpty();
}

// ---------------------------------------------------------------- find predicates

TKRUBaseCSVFindIf::TKRUBaseCSVFindIf(const UnicodeString& text, bool ignoreCase)
    : SearchText(ignoreCase ? text.LowerCase() : text), IgnoreCase(ignoreCase)
{
}

UnicodeString TKRUBaseCSVFindIf::Prepared(const UnicodeString& cell) const
{
    return IgnoreCase ? cell.LowerCase() : cell;
}

template <>
bool TKRUCSVFindIf<0>::operator()(const UnicodeString& cell) const
{
    return !SearchText.IsEmpty() && Prepared(cell).view().find(SearchText.view()) != std::u16string_view::npos;
}

template <>
bool TKRUCSVFindIf<1>::operator()(const UnicodeString& cell) const
{
    return KRUStringCompare(Prepared(cell), SearchText) == 0;
}

// ---------------------------------------------------------------- TKRUCSV: state

void TKRUCSV::Assign(TKRUCustomCSV* source)
{
    auto* table = dynamic_cast<TKRUCSV*>(source);
    if (!table || table == this)
        return;
    rows_ = table->rows_;
    colCount_ = table->colCount_;
    GrowOnWrite = table->GrowOnWrite;
    Dirty = table->Dirty;
}

const UnicodeString& TKRUCSV::Cell(unsigned int col, unsigned int row) const
{
    static const UnicodeString none;
    const Row& cells = rows_[row];
    return col < cells.size() ? cells[col] : none;
}

// An empty cell past the row's end is there already.
void TKRUCSV::StoreCell(unsigned int col, unsigned int row, const UnicodeString& value)
{
    Row& cells = rows_[row];
    if (col >= cells.size()) {
        if (value.IsEmpty())
            return;
        cells.resize(col + 1);
    }
    cells[col] = value;
}

void TKRUCSV::CheckCol(unsigned int col) const
{
    if (col >= GetColCount())
        throw EKRUException(rtl::LoadResString(E_InvalidColumnIndex));
}

void TKRUCSV::CheckRow(unsigned int row, unsigned int limit) const
{
    if (row >= limit)
        throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {std::int64_t(row)}));
}

unsigned int TKRUCSV::ColumnIndex(const UnicodeString& title) const
{
    unsigned int index = 0;
    if (!ColumnExists(title, &index))
        throwColumnNotFound();
    return index;
}

void TKRUCSV::SetDimensions(unsigned int cols, unsigned int rows)
{
    if (cols == GetColCount() && rows == GetRowCount())
        return;
    FitTitles(cols);
    if (cols < colCount_)
        for (Row& cells : rows_)
            if (cells.size() > cols)
                cells.resize(cols);
    colCount_ = cols;
    rows_.resize(cols ? rows : 0);
    Dirty = true;
}

void TKRUCSV::GrowTo(unsigned int cols, unsigned int rows)
{
    SetDimensions(std::max(cols, GetColCount()), std::max(rows, GetRowCount()));
}

void TKRUCSV::ClearTitles()
{
    if (Titles->Count() == 0)
        return;
    Titles->Clear();
    Dirty = true;
}

void TKRUCSV::ClearData()
{
    if (colCount_ == 0)
        return;
    rows_.clear();
    colCount_ = 0;
    Dirty = true;
}

void TKRUCSV::ClearAll()
{
    ClearTitles();
    ClearData();
}

// ---------------------------------------------------------------- titles

void TKRUCSV::GetColumnTitles(rtl::TStrings* target) const
{
    target->Assign(Titles.Get());
}

void TKRUCSV::SetColumnTitles(rtl::TStrings* source)
{
    Titles->Assign(source);
    if (GrowOnWrite)
        SetDimensions(std::max(unsigned(Titles->Count()), GetColCount()), GetRowCount());
    Dirty = true;
}

UnicodeString TKRUCSV::GetColumnTitle(int index) const
{
    return Titles->Strings(index);
}

void TKRUCSV::SetColumnTitle(int index, const UnicodeString& title)
{
    if (GrowOnWrite && index >= 0)
        SetDimensions(std::max(GetColCount(), unsigned(index) + 1), GetRowCount());
    Titles->SetStrings(index, title);
    Dirty = true;
}

bool TKRUCSV::ColumnExists(const UnicodeString& title, unsigned int* index) const
{
    const int found = Titles->IndexOf(title);
    if (found < 0)
        return false;
    if (index)
        *index = unsigned(found);
    return true;
}

// ---------------------------------------------------------------- columns and rows

TKRUStringQ TKRUCSV::GetColumn(unsigned int col) const
{
    CheckCol(col);
    TKRUStringQ column;
    for (unsigned int r = 0; r < GetRowCount(); ++r)
        column.push_back(Cell(col, r));
    return column;
}

TKRUStringQ TKRUCSV::GetColumn(const UnicodeString& title) const
{
    return GetColumn(ColumnIndex(title));
}

void TKRUCSV::GetCol(unsigned int col, TKRUStringQ* out) const
{
    *out = GetColumn(col);
}

void TKRUCSV::GetCol(const UnicodeString& title, TKRUStringQ* out) const
{
    *out = GetColumn(title);
}

void TKRUCSV::GetRow(unsigned int row, TKRUStringQ* out) const
{
    CheckRow(row, GetRowCount());
    out->resize(colCount_);
    for (unsigned int c = 0; c < colCount_; ++c)
        (*out)[c] = Cell(c, row);
}

void TKRUCSV::SetCol(unsigned int col, const TKRUStringQ& column)
{
    if (GrowOnWrite)
        GrowTo(col + 1, unsigned(column.size()));
    CheckCol(col);
    GrowTo(0, unsigned(column.size()));
    for (unsigned int r = 0; r < GetRowCount(); ++r)
        StoreCell(col, r, r < column.size() ? column[r] : UnicodeString());
    Dirty = true;
}

void TKRUCSV::SetCol(const UnicodeString& title, const TKRUStringQ& column)
{
    SetCol(ColumnIndex(title), column);
}

void TKRUCSV::SetRow(unsigned int row, const TKRUStringQ& values)
{
    if (GrowOnWrite)
        GrowTo(unsigned(values.size()), row + 1);
    CheckRow(row, GetRowCount());
    rows_[row].assign(values.begin(), values.begin() + std::min<std::size_t>(values.size(), colCount_));
    Dirty = true;
}

void TKRUCSV::AddCol(const TKRUStringQ& column)
{
    const unsigned int n = GetColCount();
    SetDimensions(n + 1, GetRowCount());
    SetCol(n, column);
}

void TKRUCSV::AddCol(const UnicodeString& title, const TKRUStringQ& column)
{
    Titles->Add(title);
    AddCol(column);
}

void TKRUCSV::AddRow(const TKRUStringQ& values)
{
    const unsigned int n = GetRowCount();
    SetDimensions(GetColCount(), n + 1);
    // Without columns there is no row to set, unless the row widens the table.
    if (GetColCount() > 0 || (GrowOnWrite && !values.empty()))
        SetRow(n, values);
}

void TKRUCSV::InsertCol(unsigned int col, const UnicodeString& title, const TKRUStringQ& column)
{
    if (col > GetColCount())
        throw EKRUException(rtl::LoadResString(E_InvalidColumnIndex));
    Titles->Insert(int(col), title);
    // The column brings its rows, into a table without columns too; the
    // titles, the new one included, stay as they are.
    if (column.size() > rows_.size())
        rows_.resize(column.size());
    for (unsigned int r = 0; r < GetRowCount(); ++r) {
        Row& cells = rows_[r];
        if (col < cells.size())
            cells.insert(cells.begin() + col, UnicodeString());
        StoreCell(col, r, r < column.size() ? column[r] : UnicodeString());
    }
    ++colCount_;
    Dirty = true;
}

void TKRUCSV::InsertCol(const UnicodeString& before, const UnicodeString& title, const TKRUStringQ& column)
{
    unsigned int index = 0;
    if (!before.IsEmpty() && ColumnExists(before, &index) && index < GetColCount())
        InsertCol(index, title, column);
}

void TKRUCSV::InsertRow(unsigned int row, const TKRUStringQ& values)
{
    CheckRow(row, GetRowCount() + 1);
    if (colCount_ > 0)
        rows_.emplace(rows_.begin() + row, values.begin(),
                      values.begin() + std::min<std::size_t>(values.size(), colCount_));
    Dirty = true;
}

void TKRUCSV::DeleteCol(unsigned int col)
{
    CheckCol(col);
    Titles->Delete(int(col));
    for (Row& cells : rows_)
        if (col < cells.size())
            cells.erase(cells.begin() + col);
    if (--colCount_ == 0)
        rows_.clear();
    Dirty = true;
}

void TKRUCSV::DeleteCol(const UnicodeString& title)
{
    unsigned int index = 0;
    if (ColumnExists(title, &index) && index < GetColCount())
        DeleteCol(index);
}

void TKRUCSV::DeleteRow(unsigned int row)
{
    CheckRow(row, GetRowCount());
    rows_.erase(rows_.begin() + row);
    Dirty = true;
}

void TKRUCSV::SwapColumns(unsigned int a, unsigned int b)
{
    CheckCol(a);
    CheckCol(b);
    const unsigned int reach = std::max(a, b) + 1;
    for (Row& cells : rows_) {
        if (cells.size() <= std::min(a, b))
            continue;
        if (cells.size() < reach)
            cells.resize(reach);
        std::swap(cells[a], cells[b]);
    }
    Dirty = true;
}

void TKRUCSV::SwapRows(unsigned int a, unsigned int b)
{
    CheckRow(a, GetRowCount());
    CheckRow(b, GetRowCount());
    std::swap(rows_[a], rows_[b]);
    Dirty = true;
}

// ---------------------------------------------------------------- typed cells

UnicodeString TKRUCSV::ReadString(unsigned int col, unsigned int row) const
{
    CheckCol(col);
    CheckRow(row, GetRowCount());
    return Cell(col, row);
}

UnicodeString TKRUCSV::ReadString(const UnicodeString& title, unsigned int row) const
{
    return ReadString(ColumnIndex(title), row);
}

TKRUStringList TKRUCSV::ReadStrings(unsigned int col, unsigned int row) const
{
    TKRUStringList lines;
    lines->SetText(ReadString(col, row));
    return lines;
}

TKRUStringList TKRUCSV::ReadStrings(const UnicodeString& title, unsigned int row) const
{
    TKRUStringList lines;
    lines->SetText(ReadString(title, row));
    return lines;
}

void TKRUCSV::WriteString(unsigned int col, unsigned int row, const UnicodeString& value)
{
    if (GrowOnWrite)
        GrowTo(col + 1, row + 1);
    CheckCol(col);
    CheckRow(row, GetRowCount());
    StoreCell(col, row, value);
    Dirty = true;
}

void TKRUCSV::WriteString(const UnicodeString& title, unsigned int row, const UnicodeString& value)
{
    const unsigned int col = ColumnIndex(title);
    CheckCol(col);
    CheckRow(row, GetRowCount());
    StoreCell(col, row, value);
    Dirty = true;
}

void TKRUCSV::WriteStrings(unsigned int col, unsigned int row, const TKRUStringList& value)
{
    WriteString(col, row, GetStringsText(value.Get()));
}

void TKRUCSV::WriteStrings(const UnicodeString& title, unsigned int row, const TKRUStringList& value)
{
    WriteString(title, row, GetStringsText(value.Get()));
}

#define KRU_CSV_DEFINE_READ_WRITE(Name, Type)                                             \
    Type TKRUCSV::Read##Name(unsigned int col, unsigned int row) const                    \
    {                                                                                     \
        return fromCell<Type>(ReadString(col, row));                                      \
    }                                                                                     \
    Type TKRUCSV::Read##Name(const UnicodeString& title, unsigned int row) const          \
    {                                                                                     \
        return fromCell<Type>(ReadString(title, row));                                    \
    }                                                                                     \
    void TKRUCSV::Write##Name(unsigned int col, unsigned int row, Type value)             \
    {                                                                                     \
        WriteString(col, row, ConvertToString(value));                                    \
    }                                                                                     \
    void TKRUCSV::Write##Name(const UnicodeString& title, unsigned int row, Type value)   \
    {                                                                                     \
        WriteString(title, row, ConvertToString(value));                                  \
    }
KRU_CSV_SCALAR_TYPES(KRU_CSV_DEFINE_READ_WRITE)
#undef KRU_CSV_DEFINE_READ_WRITE

UnicodeString TKRUCSV::GetStringsText(rtl::TStrings* lines) const
{
    std::u16string text;
    for (int i = 0; i < lines->Count(); ++i) {
        if (i)
            text += kLineBreak;
        text += lines->Strings(i).view();
    }
    return UnicodeString(std::move(text));
}

// ---------------------------------------------------------------- text form

template <typename Out>
void TKRUCSV::AppendTitlesLine(Out& out) const
{
    const rtl::TStrings* titles = Titles.Get();
    appendLine(out, std::size_t(titles->Count()), [&](std::size_t i) { return titles->Strings(int(i)).str(); });
}

// A row is written with the cells it holds, at least one: a wide row makes
// no other row wider, so the text of a table read from text is about that
// text's size and reads again. The first row is written as wide as the
// table: a reader sizes the table, titles included, after each row.
template <typename Line>
void TKRUCSV::ForEachRowWidth(Line&& line) const
{
    const unsigned int rows = GetRowCount();
    for (unsigned int r = 0; r < rows; ++r)
        line(r, r == 0 ? colCount_ : std::max<std::size_t>(rows_[r].size(), 1));
}

template <typename Out>
void TKRUCSV::AppendRowLine(Out& out, unsigned int row, std::size_t width) const
{
    const Row& cells = rows_[row];
    appendLine(out, width, [&](std::size_t c) { return c < cells.size() ? cells[c].view() : std::u16string_view(); });
}

// Built in one piece: a string list of the rows would cost a copy of each.
template <typename Out>
void TKRUCSV::AppendText(bool withTitles, Out& out) const
{
    if (withTitles)
        AppendTitlesLine(out);
    ForEachRowWidth([&](unsigned int row, std::size_t width) {
        if (row || withTitles)
            out += kLineBreak;
        AppendRowLine(out, row, width);
    });
}

void TKRUCSV::GetDataStrings(bool withTitles, rtl::TStrings* lines) const
{
    TKRUStringsGuard guard(lines);
    std::u16string line;
    if (withTitles) {
        AppendTitlesLine(line);
        lines->Add(UnicodeString(line));
    }
    ForEachRowWidth([&](unsigned int row, std::size_t width) {
        line.clear();
        AppendRowLine(line, row, width);
        lines->Add(UnicodeString(line));
    });
}

UnicodeString TKRUCSV::AsText(bool withTitles) const
{
    std::u16string text;
    AppendText(withTitles, text);
    return UnicodeString(std::move(text));
}

void TKRUCSV::FitTitles(unsigned int cols)
{
    rtl::TStrings* titles = Titles.Get();
    while (titles->Count() > int(cols))
        titles->Delete(titles->Count() - 1);
    while (titles->Count() < int(cols))
        titles->Add(UnicodeString());
}

// Rows as they are read, each holding its cells up to the last that is not
// empty: a wide row costs its own cells and makes no other row wider. What
// the text takes is counted as each row grows, so hostile text is refused
// before it costs its memory.
struct TKRUCSV::ParsedRows {
    std::deque<Row> rows;
    // Each row's width as read, empty cells at its end included.
    std::vector<std::size_t> widths;
    // The row estimate after each row: the data lines less those that left a
    // cell open so far.
    std::vector<std::size_t> estimates;
    // The cells read, each row counting one more.
    std::uint64_t used = 0;

    RowRoom Room() const { return RowRoom::After(used); }

    // The row takes the cells in a block of their own size; `cells` keeps
    // its room for the next row.
    void Add(Cells& cells, std::size_t estimate)
    {
        std::size_t kept = cells.size();
        while (kept > 0 && cells[kept - 1].IsEmpty())
            --kept;
        rows.emplace_back(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.begin() + kept));
        widths.push_back(cells.size());
        estimates.push_back(estimate);
        used += cells.size() + 1;
        cells.clear();
    }
};

template <typename Lines>
TKRUCSV::ParsedRows TKRUCSV::ParseRows(Lines& lines)
{
    ParsedRows rows;
    Cells cells;
    LineParser<typename Lines::View::value_type> parser;
    bool open = false;
    std::size_t estimate = lines.CountRest();
    for (typename Lines::View line; lines.Next(line);) {
        open = parser.Parse(line, cells, rows.Room());
        if (open)
            --estimate;
        else
            rows.Add(cells, estimate);
    }
    // Text that ends inside quotes: the open cell ends there, its row is
    // one more row.
    if (open) {
        parser.Close(cells);
        rows.Add(cells, rows.widths.size() + 1);
    }
    return rows;
}

// The table is resized after each row to the widest row so far by the row
// estimate, so a column that the first row does not reach, or a row past the
// estimate, loses what it held; cells beyond a row's own width keep the rest.
// The last estimate is the number of rows read, so the resizes are worked
// out first and the rows read become the table's.
void TKRUCSV::StoreRows(ParsedRows& read)
{
    if (read.widths.empty())
        return;
    const std::size_t count = read.widths.size();
    unsigned int cols = GetColCount();
    unsigned int height = GetRowCount();
    std::size_t keptCols = cols;
    std::size_t keptRows = height;
    std::size_t firstResizeWidth = 0;
    bool resized = false;
    std::size_t widest = 0;
    for (std::size_t r = 0; r < count; ++r) {
        widest = std::max(widest, read.widths[r]);
        if (widest == cols && read.estimates[r] == height)
            continue;
        if (!resized)
            firstResizeWidth = widest;
        resized = true;
        cols = unsigned(widest);
        height = unsigned(read.estimates[r]);
        keptCols = std::min(keptCols, widest);
        keptRows = std::min(keptRows, read.estimates[r]);
    }
    const std::size_t reach = std::min({keptRows, count, rows_.size()});
    for (std::size_t r = 0; r < reach; ++r) {
        Row& old = rows_[r];
        Row& row = read.rows[r];
        const std::size_t width = read.widths[r];
        const std::size_t end = std::min(keptCols, old.size());
        if (end <= width)
            continue;
        row.resize(end);
        std::move(old.begin() + width, old.begin() + end, row.begin() + width);
    }
    if (resized) {
        FitTitles(unsigned(firstResizeWidth));
        FitTitles(cols);
    }
    // Lines without cells make no columns, and a table without columns has
    // no rows.
    if (cols == 0)
        read.rows.clear();
    rows_ = std::move(read.rows);
    colCount_ = cols;
    Dirty = true;
}

namespace {

// Memory that runs out while text is read is the framework's error, as the
// table's own limits are.
template <typename Read>
void readWithinMemory(Read&& read)
{
    try {
        read();
    } catch (const std::bad_alloc&) {
        throw EKRUException(win32::ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace

template <typename Char>
void TKRUCSV::ReadText(bool withTitles, std::basic_string_view<Char> text, bool anyBreak)
{
    LineReader<Char> lines(text, anyBreak);
    std::basic_string_view<Char> titlesLine;
    if (withTitles && !lines.Next(titlesLine))
        throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {0}));
    ParsedRows rows = ParseRows(lines);
    if (withTitles) {
        const Cells titles = parseTitles(titlesLine);
        TKRUStringsGuard guard(Titles.Get());
        Titles->Clear();
        for (const UnicodeString& title : titles)
            Titles->Add(title);
        Dirty = true;
    }
    StoreRows(rows);
}

void TKRUCSV::SetDataStrings(bool withTitles, rtl::TStrings* lines)
{
    readWithinMemory([&] {
        // Entries may hold CR LF themselves: they split there as lines of their own.
        std::u16string joined;
        for (int i = 0; i < lines->Count(); ++i) {
            joined += lines->Strings(i).view();
            joined += kLineBreak;
        }
        ReadText<char16_t>(withTitles, joined, false);
    });
}

void TKRUCSV::FromText(bool withTitles, const UnicodeString& text)
{
    readWithinMemory([&] { ReadText(withTitles, text.view(), true); });
}

UnicodeString TKRUCSV::AsString(bool withTitles) const
{
    TKRUStringList lines;
    GetDataStrings(withTitles, lines.Get());
    return ConvertToString(lines);
}

void TKRUCSV::FromString(bool withTitles, const UnicodeString& text)
{
    TKRUStringList lines;
    ConvertFromString(text, &lines);
    SetDataStrings(withTitles, lines.Get());
}

void TKRUCSV::ToStream(bool withTitles, rtl::TStream* target, bool clearDirty)
{
    std::string bytes;
    AnsiOut out(bytes);
    AppendText(withTitles, out);
    // The stream takes at most 2^31-1 bytes a call.
    constexpr std::size_t chunk = std::size_t(1) << 30;
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        target->WriteBuffer(bytes.data() + at, int(std::min(chunk, bytes.size() - at)));
    if (clearDirty)
        Dirty = false;
}

void TKRUCSV::FromStream(bool withTitles, rtl::TStream* source)
{
    const std::int64_t size = source->Size();
    if (size < 0 || size >= (std::int64_t(1) << 31))
        throw rtl::EReadError(u"Stream read error");
    source->Seek(std::int64_t(0), rtl::soBeginning);
    // Read as bytes: only the cells' text is decoded.
    readWithinMemory([&] {
        std::string bytes(std::size_t(size), '\0');
        source->ReadBuffer(bytes.data(), int(size));
        ReadText<char>(withTitles, bytes, true);
    });
}

// ---------------------------------------------------------------- sorting

template <typename Compare>
void TKRUCSV::QuickSort(unsigned int lo, unsigned int hi, Compare&& compareWithPivot)
{
    // Recurses into the smaller part and loops on the larger, so the depth
    // stays below log2 of the row count whatever the order.
    while (lo < hi) {
        auto pivot = compareWithPivot.Pivot((lo + hi) >> 1);
        unsigned int i = lo;
        unsigned int j = hi;
        bool stop = false;
        while (!stop && j >= i) {
            while (i < hi && compareWithPivot(i, pivot) < 0)
                ++i;
            while (j > lo && compareWithPivot(j, pivot) > 0)
                --j;
            if (j >= i) {
                SwapRows(i, j);
                ++i;
                if (j == 0)
                    stop = true;
                else
                    --j;
            }
        }
        const bool leftPart = !stop && lo < j;
        const bool rightPart = i < hi;
        if (leftPart && rightPart && j - lo < hi - i) {
            QuickSort(lo, j, compareWithPivot);
            lo = i;
        } else if (leftPart && rightPart) {
            QuickSort(i, hi, compareWithPivot);
            hi = j;
        } else if (leftPart) {
            hi = j;
        } else if (rightPart) {
            lo = i;
        } else {
            return;
        }
    }
}

struct TKRUCSV::CellComparer {
    const TKRUCSV& table;
    unsigned int col;
    bool flag;
    TKRUCSVCompareCells compare;

    UnicodeString Pivot(unsigned int row) const { return table.ReadString(col, row); }
    int operator()(unsigned int row, const UnicodeString& pivot) const
    {
        return compare(table.Cell(col, row), pivot, flag);
    }
};

namespace {

struct RowComparer {
    const TKRUCSV& table;
    bool flag;
    TKRUCSVCompareRows compare;

    TKRUStringQ Pivot(unsigned int row) const
    {
        TKRUStringQ pivot;
        table.GetRow(row, &pivot);
        return pivot;
    }
    int operator()(unsigned int row, const TKRUStringQ& pivot) const
    {
        return table.SortCompareRow(row, pivot, flag, compare);
    }
};

} // namespace

void TKRUCSV::InternalQuickSort(unsigned int col, unsigned int lo, unsigned int hi, bool flag,
                                TKRUCSVCompareCells compare)
{
    CellComparer comparer{*this, col, flag, compare};
    QuickSort(lo, hi, comparer);
}

void TKRUCSV::InternalQuickSort(unsigned int lo, unsigned int hi, bool flag, TKRUCSVCompareRows compare)
{
    RowComparer comparer{*this, flag, compare};
    QuickSort(lo, hi, comparer);
}

int TKRUCSV::SortCompareRow(unsigned int row, const TKRUStringQ& pivot, bool flag, TKRUCSVCompareRows compare) const
{
    TKRUStringQ cells;
    GetRow(row, &cells);
    return compare(cells, pivot, flag);
}

void TKRUCSV::Sort(unsigned int col, bool flag, TKRUCSVCompareCells compare)
{
    CheckCol(col);
    if (GetRowCount() <= 1)
        return;
    InternalQuickSort(col, 0, GetRowCount() - 1, flag, compare);
    Dirty = true;
}

void TKRUCSV::Sort(bool flag, TKRUCSVCompareRows compare)
{
    if (GetRowCount() <= 1)
        return;
    InternalQuickSort(0, GetRowCount() - 1, flag, compare);
    Dirty = true;
}

// ---------------------------------------------------------------- searching

// Calls `found` with each row from startRow on whose cell matches, in order,
// until it returns false.
template <typename Found>
void TKRUCSV::FindFrom(unsigned int col, const UnicodeString& text, TKRUCSVFindOptions options, unsigned int startRow,
                       Found&& found) const
{
    auto scan = [&](const auto& match) {
        for (unsigned int r = startRow; r < GetRowCount(); ++r)
            if (match(Cell(col, r)) && !found(r))
                return;
    };
    const bool ignoreCase = options.Contains(cfoIgnoreCase);
    if (options.Contains(cfoContains))
        scan(TKRUCSVFindIf<0>(text, ignoreCase));
    else
        scan(TKRUCSVFindIf<1>(text, ignoreCase));
}

bool TKRUCSV::Find(unsigned int col, const UnicodeString& text, TKRUCSVFindOptions options, unsigned int startRow,
                   unsigned int* foundRow) const
{
    CheckCol(col);
    bool matched = false;
    FindFrom(col, text, options, startRow, [&](unsigned int row) {
        if (foundRow)
            *foundRow = row;
        matched = true;
        return false;
    });
    return matched;
}

bool TKRUCSV::Find(unsigned int col, const UnicodeString& text, TKRUCSVFindOptions options,
                   TKRUCSVRowIndexes* indexes) const
{
    CheckCol(col);
    if (GetRowCount() == 0)
        return false;
    indexes->clear();
    FindFrom(col, text, options, 0, [&](unsigned int row) {
        indexes->push_back(row);
        return true;
    });
    return !indexes->empty();
}

bool TKRUCSV::Find(unsigned int col, const UnicodeString& text, TKRUCSVFindOptions options, TKRUCSVRows* rows) const
{
    TKRUCSVRowIndexes found;
    if (!Find(col, text, options, &found))
        return false;
    rows->clear();
    for (unsigned int r : found)
        GetRow(r, &rows->emplace_back());
    return true;
}

// ---------------------------------------------------------------- TKRUCSVFile

TKRUCSVFile::TKRUCSVFile(const UnicodeString& fileName, bool withTitles) : WithTitles(withTitles)
{
    if (!fileName.IsEmpty())
        LoadFromFile(fileName, withTitles);
}

TKRUCSVFile::~TKRUCSVFile()
{
    try {
        DoUpdate();
    } catch (const rtl::Exception& e) {
        win32::OutputDebugStringW((u"CSV file not saved: " + FileName + u": " + e.Message).c_str());
    } catch (...) {
        win32::OutputDebugStringW((u"CSV file not saved: " + FileName).c_str());
    }
}

void TKRUCSVFile::LoadFromFile(const UnicodeString& fileName, bool withTitles)
{
    FileName = fileName;
    WithTitles = withTitles;
    if (!FileExists(fileName))
        return;
    rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareExclusive);
    FromStream(withTitles, &file);
    Dirty = false;
}

void TKRUCSVFile::SaveToFile(const UnicodeString& fileName, bool withTitles)
{
    FileName = fileName;
    WithTitles = withTitles;
    // A target that may not be written (read-only, held open) refuses here,
    // before the temporary file replaces it.
    if (FileExists(fileName))
        rtl::TFileStream(fileName, rtl::fmOpenWrite | rtl::fmShareExclusive);
    rtl::TMemoryStream text;
    ToStream(withTitles, &text, false);
    text.SaveToFile(fileName);
    Dirty = false;
}

void TKRUCSVFile::DoUpdate()
{
    if (Dirty && !FileName.IsEmpty())
        SaveToFile(FileName, WithTitles);
}

void TKRUCSVFile::Assign(TKRUCustomCSV* source)
{
    TKRUCSV::Assign(source);
    if (auto* file = dynamic_cast<TKRUCSVFile*>(source)) {
        FileName = file->FileName;
        WithTitles = file->WithTitles;
    }
}

} // namespace Nkruaf
