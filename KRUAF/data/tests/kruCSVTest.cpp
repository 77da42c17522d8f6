/*
 * Exercises the CSV table and the table bound to a file: shape and indexes, reading and writing of
 * text, sorting, searching, saving, and the memory a load takes. Helpers turn cells and titles
 * into vectors, so one comparison covers a whole table, and many tests write a table, read the
 * result into a second one and compare the two. The allocation functions are replaced for the
 * whole program, so failAllocationsOver has to be back at zero when a test ends. A file table that
 * is still dirty writes itself when destroyed, so some tests clear Dirty first.
 */
#include "data/kruCSV.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/DebugOutput.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {
// While set, allocations larger than this fail, as on a machine whose memory
// has run out.
std::atomic<std::size_t> failAllocationsOver{0};
} // namespace

// Replaces the global function for the whole test program. A limit of zero switches the failure
// off, and otherwise only requests above the limit fail, so small ones such as those for an
// exception's message still succeed.
void* operator new(std::size_t size)
{
    const std::size_t limit = failAllocationsOver.load(std::memory_order_relaxed);
    if (limit && size > limit)
        throw std::bad_alloc();
    // A request for no bytes becomes one byte, because malloc(0) may return null while operator
    // new has to return a real address.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        // Goes through the throwing form, so the limit holds for both, and the failure becomes the
        // null that callers of this form expect.
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Blocks come from malloc above, so these forms of delete have to hand them to free; the library's
// own delete need not match.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// The table's cells row by row, for comparisons.
std::vector<std::vector<UnicodeString>> cellsOf(const TKRUCSV& table)
{
    std::vector<std::vector<UnicodeString>> rows(table.GetRowCount());
    // Reads by column and row through the public accessor, so a row that holds fewer cells still
    // shows at the table's full width. A table without rows gives an empty vector, whatever its
    // width.
    for (unsigned r = 0; r < table.GetRowCount(); ++r)
        for (unsigned c = 0; c < table.GetColCount(); ++c)
            rows[r].push_back(table.ReadString(c, r));
    return rows;
}

std::vector<UnicodeString> titlesOf(const TKRUCSV& table)
{
    std::vector<UnicodeString> titles;
    for (int i = 0; i < table.Titles->Count(); ++i)
        titles.push_back(table.Titles->Strings(i));
    return titles;
}

TKRUCSV& fill(TKRUCSV& table, const std::vector<std::vector<UnicodeString>>& rows)
{
    // Growing is switched on so that an empty table takes its width from the rows, and is then set
    // back, so the test sees the setting it started with. Columns made this way have empty titles.
    const bool grow = table.GrowOnWrite;
    table.GrowOnWrite = true;
    for (const auto& row : rows)
        table.AddRow(TKRUStringQ(row.begin(), row.end()));
    table.GrowOnWrite = grow;
    return table;
}

// Column errors are recognised by their message, while the tests expect EListError for bad row
// indexes. An exception of another type leaves this helper and fails the test.
void expectInvalidColumn(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Invalid column index");
    }
}

// ------------------------------------------------------------------ model

TEST(CSVTable, DimensionsAndTitles)
{
    TKRUCSV table;
    EXPECT_EQ(table.GetColCount(), 0u);
    EXPECT_EQ(table.GetRowCount(), 0u);
    table.SetDimensions(3, 2);
    EXPECT_TRUE(table.Dirty);
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"", u"", u""}));
    EXPECT_EQ(cellsOf(table), (std::vector<std::vector<UnicodeString>>(2, {u"", u"", u""})));
    table.SetDimensions(3, 0);
    EXPECT_EQ(table.GetColCount(), 3u);
    EXPECT_EQ(table.GetRowCount(), 0u);

    // With the titles gone, asking for the size the table already has adds none back. Only the
    // change to four columns brings the titles up to four.
    table.ClearTitles();
    table.SetDimensions(3, 0);
    EXPECT_EQ(table.Titles->Count(), 0);
    table.SetDimensions(4, 1);
    EXPECT_EQ(table.Titles->Count(), 4);

    // Asking for the present size is no change, so a clean table has to stay clean.
    table.SetDirty(false);
    table.SetDimensions(4, 1);
    EXPECT_FALSE(table.Dirty);
    // Clearing the data drops the columns but keeps all four titles, so the title count can exceed
    // the column count.
    table.ClearData();
    EXPECT_EQ(table.GetColCount(), 0u);
    EXPECT_EQ(table.Titles->Count(), 4);
    EXPECT_TRUE(table.Dirty);
}

TEST(CSVTable, GrowOnWrite)
{
    TKRUCSV table;
    table.GrowOnWrite = true;
    // Writing to column 4 and row 9 needs 5 columns and 10 rows, one more than each index.
    table.WriteString(4, 9, u"x");
    EXPECT_EQ(table.GetColCount(), 5u);
    EXPECT_EQ(table.GetRowCount(), 10u);
    EXPECT_EQ(table.ReadString(4, 9), u"x");
    table.SetColumnTitle(0, u"first");
    EXPECT_EQ(table.GetColCount(), 5u);
    // A title grows the table as a cell does: index 6 makes seven columns, while index 0 above lay
    // within the width and changed nothing.
    table.SetColumnTitle(6, u"seventh");
    EXPECT_EQ(table.GetColCount(), 7u);
    // Row 12 is past the end, so the table grows to 13 rows, and the columns that the two given
    // cells do not reach read as empty.
    table.SetRow(12, {u"a", u"b"});
    EXPECT_EQ(table.GetRowCount(), 13u);
    EXPECT_EQ(table.ReadString(1, 12), u"b");
    EXPECT_EQ(table.ReadString(4, 12), u"");
}

TEST(CSVTable, ColumnsRowsAndTitleLookup)
{
    TKRUCSV table;
    table.AddCol(u"a", {u"1", u"2"});
    table.AddCol(u"b", {u"3", u"4"});
    table.AddCol(u"Name", {u"5", u"6"});
    // Titles are matched without regard to case, here and in ColumnExists below.
    EXPECT_EQ(table.ReadString(u"NAME", 1), u"6");
    unsigned index = 99;
    EXPECT_TRUE(table.ColumnExists(u"B", &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(table.ColumnExists(u"c", &index));
    try {
        table.ReadString(u"c", 0);
        ADD_FAILURE() << "no error";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Column not found");
    }

    // Only cells move; the titles stay where they are. The first row 1, 3, 5 becomes 3, 1, 5 under
    // a, b, Name.
    table.SwapColumns(0, 1);
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"a", u"b", u"Name"}));
    EXPECT_EQ(cellsOf(table)[0], (std::vector<UnicodeString>{u"3", u"1", u"5"}));
    table.SwapRows(0, 1);
    EXPECT_EQ(cellsOf(table)[0], (std::vector<UnicodeString>{u"4", u"2", u"6"}));

    table.InsertRow(1, {u"x"});
    EXPECT_EQ(cellsOf(table)[1], (std::vector<UnicodeString>{u"x", u"", u""}));
    table.DeleteRow(1);
    // The new column goes in front of the one titled b, and its single cell is filled up with an
    // empty one for the second row.
    table.InsertCol(u"b", u"ins", {u"i"});
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"a", u"ins", u"b", u"Name"}));
    EXPECT_EQ(table.GetColumn(u"ins"), (TKRUStringQ{u"i", u""}));
    // Inserting before or deleting an unknown title does nothing, whereas reading by an unknown
    // title raises. The titles checked below would show a stray z if the insertion had taken
    // place.
    table.InsertCol(u"none", u"z", {u"z"});
    table.DeleteCol(u"none");
    table.DeleteCol(1);
    table.DeleteCol(2);
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"a", u"b"}));
    EXPECT_EQ(table.GetColCount(), 2u);

    TKRUStringQ row;
    table.GetRow(0, &row);
    EXPECT_EQ(row, (TKRUStringQ{u"4", u"2"}));
    EXPECT_TRUE(table.IsEmpty(0, 1) == false);
    table.WriteString(u"b", 1, u"");
    EXPECT_TRUE(table.IsEmpty(u"b", 1));
}

TEST(CSVTable, IndexesOutOfRangeRaiseAndChangeNothing)
{
    TKRUCSV table;
    fill(table, {{u"a", u"b"}, {u"c", u"d"}});
    // Cleared after filling, and the cells are noted, so the checks at the end show that no
    // refused call changed or marked the table.
    table.SetDirty(false);
    const auto before = cellsOf(table);
    TKRUStringQ out;
    expectInvalidColumn([&] { table.ReadString(2, 0); });
    expectInvalidColumn([&] { table.WriteString(2, 0, u"x"); });
    expectInvalidColumn([&] { table.SetCol(2, {u"x"}); });
    expectInvalidColumn([&] { table.DeleteCol(5); });
    expectInvalidColumn([&] { table.SwapColumns(0, 2); });
    expectInvalidColumn([&] { table.GetCol(3, &out); });
    // Index 3 is tried because index 2, just behind the last column, is a valid place to insert.
    expectInvalidColumn([&] { table.InsertCol(3, u"t", {}); });
    EXPECT_THROW(table.ReadString(0, 2), rtl::EListError);
    EXPECT_THROW(table.WriteString(0, 2, u"x"), rtl::EListError);
    // The row has the right width, so the row index alone is at fault.
    EXPECT_THROW(table.SetRow(2, {u"x", u"y"}), rtl::EListError);
    EXPECT_THROW(table.InsertRow(3, {u"x", u"y"}), rtl::EListError);
    EXPECT_THROW(table.DeleteRow(2), rtl::EListError);
    EXPECT_THROW(table.SwapRows(0, 2), rtl::EListError);
    EXPECT_THROW(table.GetRow(2, &out), rtl::EListError);
    EXPECT_EQ(cellsOf(table), before);
    EXPECT_EQ(table.GetColCount(), 2u);
    EXPECT_FALSE(table.Dirty);
}

TEST(CSVTable, ColumnsOfOtherLengthsEvenOut)
{
    TKRUCSV table;
    fill(table, {{u"a", u"b"}, {u"c", u"d"}});
    // A column shorter than the table blanks the cells it does not reach: c is gone and reads as
    // empty, not kept.
    table.SetCol(0, {u"x"});
    EXPECT_EQ(table.GetColumn(0u), (TKRUStringQ{u"x", u""}));
    // A column longer than the table adds rows even though GrowOnWrite is off, and the other
    // columns are filled up to the same length.
    table.SetCol(1, {u"1", u"2", u"3"});
    EXPECT_EQ(table.GetRowCount(), 3u);
    EXPECT_EQ(table.GetColumn(0u).size(), 3u);
    table.InsertCol(0, u"t", {u"p", u"q", u"r", u"s"});
    for (unsigned c = 0; c < table.GetColCount(); ++c)
        EXPECT_EQ(table.GetColumn(c).size(), 4u);
    table.AddCol({u"only"});
    EXPECT_EQ(table.GetColumn(3u), (TKRUStringQ{u"only", u"", u"", u""}));
    // The last column was given a cell in the first row only, so the later rows end before it and
    // are written without a trailing comma.
    EXPECT_EQ(table.AsText(false), u"p,x,1,only\r\nq,,2\r\nr,,3\r\ns");
}

// A row holds the cells it was given: one read short is filled out with
// empty cells wherever the table is read, moved, sorted or searched.
TEST(CSVTable, ShortRowsReadAsFullWidth)
{
    using Rows = std::vector<std::vector<UnicodeString>>;
    TKRUCSV table;
    table.FromText(false, u"c,b,a\r\nd\r\n,f,e");
    EXPECT_EQ(table.GetColCount(), 3u);
    EXPECT_EQ(cellsOf(table), (Rows{{u"c", u"b", u"a"}, {u"d", u"", u""}, {u"", u"f", u"e"}}));
    TKRUStringQ row;
    table.GetRow(1, &row);
    EXPECT_EQ(row, (TKRUStringQ{u"d", u"", u""}));
    EXPECT_EQ(table.GetColumn(2u), (TKRUStringQ{u"a", u"", u"e"}));
    unsigned found = 0;
    // The second row was read with one cell, yet it counts as holding an empty one in column 2,
    // and so it is the first match.
    EXPECT_TRUE(table.Find(2, u"", TKRUCSVFindOptions(), 0, &found));
    EXPECT_EQ(found, 1u);

    // Swapping the outer columns gives a,b,c then two empty cells and d, then e,f and an empty
    // cell. Sorting by the first column moves the row with the empty key to the top.
    table.SwapColumns(0, 2);
    table.Sort(0, false, [](const UnicodeString& a, const UnicodeString& b, bool) { return a.view().compare(b.view()); });
    EXPECT_EQ(cellsOf(table), (Rows{{u"", u"", u"d"}, {u"a", u"b", u"c"}, {u"e", u"f", u""}}));
    // Writes past the cells that the last row holds, so the row has to be extended before the cell
    // can be stored.
    table.WriteString(2, 2, u"g");
    table.InsertCol(1, u"", {u"i"});
    EXPECT_EQ(cellsOf(table), (Rows{{u"", u"i", u"", u"d"}, {u"a", u"", u"b", u"c"}, {u"e", u"", u"f", u"g"}}));
    table.DeleteCol(3u);
    // Narrowing to two columns drops b and f for good, so widening again brings empty cells. The
    // middle rows still hold two cells and are written as a, and e, with a trailing comma. The
    // first row is written at the full width of three, and the added row, which holds nothing, as
    // a pair of quotes.
    table.SetDimensions(2, 3);
    table.SetDimensions(3, 4);
    EXPECT_EQ(table.AsText(false), u",i,\r\na,\r\ne,\r\n\"\"");
}

// Rows live in columns: a table without columns takes none, and a column
// brings its cells into one that had none.
TEST(CSVTable, ATableWithoutColumnsHasNoRows)
{
    using Rows = std::vector<std::vector<UnicodeString>>;
    TKRUCSV table;
    // None of these calls can make a row while there is no column, and none raises; the row given
    // without growing is dropped.
    table.SetDimensions(0, 3);
    table.SetRowCount(2);
    table.AddRow({u"a"});
    table.InsertRow(0, {u"a"});
    table.GrowOnWrite = true;
    EXPECT_NO_THROW(table.AddRow({}));
    EXPECT_EQ(table.GetColCount(), 0u);
    EXPECT_EQ(table.GetRowCount(), 0u);
    EXPECT_EQ(table.AsText(false), u"");

    // The first column brings its own two cells, which makes two rows in a table that had none.
    table.InsertCol(0, u"t", {u"a", u"b"});
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"t"}));
    EXPECT_EQ(cellsOf(table), (Rows{{u"a"}, {u"b"}}));
    // A column longer than the table leaves every other title in place.
    table.InsertCol(1, u"u", {u"c", u"d", u"e"});
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"t", u"u"}));
    EXPECT_EQ(cellsOf(table), (Rows{{u"a", u"c"}, {u"b", u"d"}, {u"", u"e"}}));
    TKRUCSV back;
    // The third row begins with an empty cell, so reading the text back also shows that a leading
    // empty cell survives.
    back.FromText(true, table.AsText(true));
    EXPECT_EQ(titlesOf(back), titlesOf(table));
    EXPECT_EQ(cellsOf(back), cellsOf(table));

    // When the last column goes, the rows go with it.
    table.DeleteCol(0);
    table.DeleteCol(0);
    EXPECT_EQ(table.GetRowCount(), 0u);
}

TEST(CSVTable, AssignCopiesCellsAndFlagsButNotTitles)
{
    TKRUCSV source, target;
    source.AddCol(u"s", {u"1"});
    source.GrowOnWrite = true;
    target.AddCol(u"t", {u"9", u"8"});
    // The target starts clean and one row longer than the source, so the checks show that Assign
    // replaces the cells, does not merely overlay them, and sets Dirty itself.
    target.SetDirty(false);
    target.Assign(&source);
    EXPECT_EQ(cellsOf(target), cellsOf(source));
    EXPECT_TRUE(target.GrowOnWrite);
    EXPECT_TRUE(target.Dirty);
    EXPECT_EQ(titlesOf(target), (std::vector<UnicodeString>{u"t"}));
}

TEST(CSVTable, TypedCellsRoundTrip)
{
    TKRUCSV table;
    // Two empty cells are made first, because growing is off and the writes below have to fall
    // inside the table.
    table.AddCol(u"v", TKRUStringQ(2));
    TKRUStringList lines;
    lines->Add(u"one");
    lines->Add(u"two");
    table.WriteStrings(0, 0, lines);
    // The lines are joined by a line break between them, with none after the last.
    EXPECT_EQ(table.ReadString(0, 0), u"one\r\ntwo");
    EXPECT_EQ(table.ReadStrings(u"v", 0)->Count(), 2);
    EXPECT_EQ(table.ReadStrings(0, 0)->Strings(1), u"two");

    // Currency is stored as its scaled integer with four decimals: 1.5 * 10000 = 15000.
    table.WriteCurrency(0, 0, rtl::Currency(1.5));
    EXPECT_EQ(table.ReadString(0, 0), u"15000");
    EXPECT_EQ(table.ReadCurrency(u"v", 0), rtl::Currency(1.5));
    // An empty cell reads as zero, while text that is no number raises, as the last check of this
    // test shows.
    table.WriteString(0, 1, u"");
    EXPECT_EQ(table.ReadInteger(0, 1), 0);

// Pastes the type's name into the method names and covers both overloads: by column index in row
// 0, and by column title in row 1.
#define ROUND_TRIP(Name, value)                                                 \
    table.Write##Name(0, 0, value);                                             \
    EXPECT_EQ(table.Read##Name(0, 0), value) << #Name;                          \
    table.Write##Name(u"v", 1, value);                                          \
    EXPECT_EQ(table.Read##Name(u"v", 1), value) << #Name;
    // Many integers are at the limit of their type; the smallest int is written as a difference,
    // because its positive part alone does not fit an int. The floating-point values are exact in
    // binary, so comparing for equality is sound.
    ROUND_TRIP(DateTime, rtl::TDateTime(45000.5))
    ROUND_TRIP(Bool, true)
    ROUND_TRIP(Integer, -2147483647 - 1)
    ROUND_TRIP(UInt, 4294967295u)
    ROUND_TRIP(Long, std::int32_t(-7))
    ROUND_TRIP(ULong, std::uint32_t(7))
    ROUND_TRIP(Short, short(-32768))
    ROUND_TRIP(UShort, (unsigned short)(65535))
    ROUND_TRIP(Int64, INT64_MIN)
    ROUND_TRIP(UInt64, UINT64_MAX)
    ROUND_TRIP(Float, 1.25f)
    ROUND_TRIP(Double, -0.125)
    ROUND_TRIP(LongDouble, 3.5L)
    ROUND_TRIP(Char, char(0xE9))
    ROUND_TRIP(UChar, (unsigned char)(200))
#undef ROUND_TRIP
    table.WriteString(0, 0, u"x");
    EXPECT_THROW(table.ReadInteger(0, 0), rtl::EConvertError);
}

// ------------------------------------------------------------------ text

TEST(CSVText, WritesTitlesAndQuotesWhereNeeded)
{
    TKRUCSV table;
    table.AddCol(u"x", {u"a", u"c"});
    table.AddCol(u"y", {u"b", u"d"});
    EXPECT_EQ(table.AsText(true), u"x,y\r\na,b\r\nc,d");
    EXPECT_EQ(table.AsText(false), u"a,b\r\nc,d");

    struct Case {
        const char16_t* cell;
        const char16_t* written;
    };
    // A blank, a tab, a comma or a quote puts the cell in quotes, and an inner quote is doubled.
    // Letters beyond ASCII need none. A single empty cell becomes a pair of quotes, as otherwise
    // nothing would be written for it.
    const Case cases[] = {
        {u"a b", u"\"a b\""},     {u"a,b", u"\"a,b\""},          {u"a\"b", u"\"a\"\"b\""},
        {u"\u20ac\u00e9", u"\u20ac\u00e9"}, {u"\t", u"\"\t\""},   {u"", u"\"\""},
    };
    for (const Case& c : cases) {
        TKRUCSV one;
        fill(one, {{c.cell}});
        EXPECT_EQ(one.AsText(false), c.written);
        TKRUCSV back;
        back.FromText(false, one.AsText(false));
        EXPECT_EQ(back.ReadString(0, 0), c.cell);
    }
    // Built with an explicit length, since a plain literal would end at the zero character; for
    // the same reason it cannot be in the array above. The three characters and two quotes make
    // five.
    TKRUCSV nul;
    fill(nul, {{UnicodeString(u"a\0b", 3)}});
    EXPECT_EQ(nul.AsText(false), UnicodeString(u"\"a\0b\"", 5));
}

TEST(CSVText, ReadsLines)
{
    struct Case {
        const char16_t* text;
        std::vector<std::vector<UnicodeString>> rows;
    };
    // Blanks separate cells as commas do, but blanks around a comma belong to that one separator.
    // Two commas in a row or one at the end make an empty cell, and an empty line between others
    // makes an empty row. A quoted cell runs over line ends, to the end of the text if it is not
    // closed, and text right after a closing quote starts a new cell.
    const Case cases[] = {
        {u"a,,b", {{u"a", u"", u"b"}}},
        {u"a,", {{u"a", u""}}},
        {u"a b", {{u"a", u"b"}}},
        {u"  a ,\tb", {{u"a", u"b"}}},
        {u"\"\"", {{u""}}},
        {u"a\r\n\r\nb", {{u"a"}, {u""}, {u"b"}}},
        {u"x,\"1\r\n2\"\r\ny,z", {{u"x", u"1\r\n2"}, {u"y", u"z"}}},
        {u"\"a\"\"\r\nb\"\"c\",d", {{u"a\"\r\nb\"c", u"d"}}},
        {u"\"\"\"\r\n\"", {{u"\"\r\n"}}},
        {u"\"open\r\nrest", {{u"open\r\nrest"}}},
        {u"a,\"b", {{u"a", u"b"}}},
        {u"a,b\r\nc", {{u"a", u"b"}, {u"c", u""}}},
        {u"\"q\"r,s", {{u"q", u"r", u"s"}}},
    };
    for (const Case& c : cases) {
        TKRUCSV table;
        table.FromText(false, c.text);
        // The length of the text is shown on failure to tell the cases apart.
        EXPECT_EQ(cellsOf(table), c.rows) << UnicodeString(c.text).Length();
    }
}

TEST(CSVText, TitlesLine)
{
    TKRUCSV table;
    table.FromText(true, u"one,\"two\"\r\n1,2");
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"one", u"two"}));
    // The text has a titles line only, so the titles change and the cells of the previous read
    // stay. The open quote takes in the rest of the line, blank included.
    table.FromText(true, u"a,\"b c");
    EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"a", u"b c"}));
    EXPECT_EQ(cellsOf(table), (std::vector<std::vector<UnicodeString>>{{u"1", u"2"}}));
    // Empty text has no line to take titles from, so the read raises and the table keeps its row.
    EXPECT_THROW(table.FromText(true, u""), rtl::EListError);
    EXPECT_EQ(table.GetRowCount(), 1u);
}

TEST(CSVText, ReadingKeepsCellsNoRowReaches)
{
    TKRUCSV table;
    fill(table, {{u"a", u"b"}, {u"c", u"d"}});
    table.SetDirty(false);
    // No line means no row, so nothing is resized or cleared, and the table stays clean.
    table.FromText(false, u"");
    EXPECT_EQ(cellsOf(table).size(), 2u);
    EXPECT_FALSE(table.Dirty);
    // The short second row overwrites only its first cell, so d remains from the old contents.
    table.FromText(false, u"y,z\r\nx");
    EXPECT_EQ(cellsOf(table), (std::vector<std::vector<UnicodeString>>{{u"y", u"z"}, {u"x", u"d"}}));
    EXPECT_TRUE(table.Dirty);
}

// The table is resized after each row: to the widest row so far by the lines
// that may still start a row. A column the first row does not reach is
// cleared, rows past the end go, cells beyond a later short row stay.
TEST(CSVText, ReadingResizesAfterEachRow)
{
    using Rows = std::vector<std::vector<UnicodeString>>;
    struct Case {
        bool withTitles;
        const char16_t* text;
        std::vector<UnicodeString> titles;
        Rows rows;
    };
    // In the second case the first row holds one cell, so the width drops to one and the title q
    // goes with cells 2 and 4. The next row widens the table again, and the new column starts with
    // an empty title. In the third case the first row reaches past column two, so the 4 is still
    // there beside d.
    const Case cases[] = {
        {true, u"p\r\na\r\nb,c", {u"p", u""}, {{u"a", u""}, {u"b", u"c"}}},
        {false, u"a\r\nb,c", {u"p", u""}, {{u"a", u""}, {u"b", u"c"}}},
        {false, u"a,b,c\r\nd", {u"p", u"q", u""}, {{u"a", u"b", u"c"}, {u"d", u"4", u""}}},
        {false, u"a,b\r\nc", {u"p", u"q"}, {{u"a", u"b"}, {u"c", u"4"}}},
        {false, u"a\r\n\"b\r\nc\",d", {u"p", u""}, {{u"a", u""}, {u"b\r\nc", u"d"}}},
        {false, u"a,b\r\n\"c\r\nd\"", {u"p", u"q"}, {{u"a", u"b"}, {u"c\r\nd", u"4"}}},
    };
    for (const Case& c : cases) {
        TKRUCSV table;
        // Each case starts from the same filled and titled table, so leftovers in the result can
        // be traced to old cells.
        fill(table, {{u"1", u"2"}, {u"3", u"4"}});
        table.SetColumnTitle(0, u"p");
        table.SetColumnTitle(1, u"q");
        table.FromText(c.withTitles, c.text);
        EXPECT_EQ(titlesOf(table), c.titles) << UnicodeString(c.text).Length();
        EXPECT_EQ(cellsOf(table), c.rows) << UnicodeString(c.text).Length();
    }
}

// Text past the limits is refused before the table changes: a row or titles
// line wider than MaxReadCols, or more than MaxReadCells cells in all, each
// row counting one more.
TEST(CSVText, TablesPastTheLimitsAreRefused)
{
    // One comma fewer than the limit makes exactly MaxReadCols cells, so this line alone is
    // allowed and one more comma is too many.
    const std::u16string widest(TKRUCSV::MaxReadCols - 1, u',');
    // Rows as wide as allowed, enough of them to pass the cell limit.
    std::u16string wideRows;
    // Counts each row as its cells plus one, in the way the limit does, and stops only once the
    // sum has passed it.
    for (std::uint64_t cells = 0; cells <= TKRUCSV::MaxReadCells; cells += TKRUCSV::MaxReadCols + 1)
        wideRows += widest + u"\r\n";
    const struct {
        bool withTitles;
        std::u16string text;
        std::uint64_t limit;
    } cases[] = {
        {false, u"a\r\n" + widest + u",", TKRUCSV::MaxReadCols},
        {true, widest + u",\r\na", TKRUCSV::MaxReadCols},
        {false, wideRows, TKRUCSV::MaxReadCells},
    };
    TKRUCSV table;
    fill(table, {{u"1", u"2"}});
    table.SetDirty(false);
    for (const auto& c : cases) {
        try {
            table.FromText(c.withTitles, UnicodeString(c.text));
            ADD_FAILURE() << "no error for " << c.text.size();
        } catch (const EKRUException& e) {
            // The message names the limit that was passed, which shows that the many wide rows
            // fail on the total and not on their width.
            EXPECT_EQ(e.Message, u"CSV table too large: more than " + rtl::IntToStr(int(c.limit)) + u" cells");
        }
        // Checked after each case, because the cases share one table: a refused text must leave
        // cells, titles and Dirty alone.
        EXPECT_EQ(cellsOf(table), (std::vector<std::vector<UnicodeString>>{{u"1", u"2"}}));
        EXPECT_EQ(titlesOf(table), (std::vector<UnicodeString>{u"", u""}));
        EXPECT_FALSE(table.Dirty);
    }
}

// 50 MB of ordinary rows: well inside the limit.
TEST(CSVText, LargeOrdinaryFileLoads)
{
    const std::string row = "20261217,08:15:42,inbound,0123456789,\"Line 7\",recording-000123.au,125\r\n";
    // Whole rows only: 50000000 / 71 bytes gives 704225 rows, a little under 50 MB.
    const std::size_t rows = 50'000'000 / row.size();
    std::string bytes;
    bytes.reserve(rows * row.size());
    for (std::size_t r = 0; r < rows; ++r)
        bytes += row;
    rtl::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int(bytes.size()));
    bytes = std::string();
    TKRUCSV table;
    table.FromStream(false, &stream);
    EXPECT_EQ(table.GetRowCount(), rows);
    EXPECT_EQ(table.GetColCount(), 7u);
    // Looks at the last row, so an error that builds up over the file would show. The quotes keep
    // the blank inside one cell, which also keeps the width at seven.
    EXPECT_EQ(table.ReadString(4, unsigned(rows - 1)), u"Line 7");
}

TEST(CSVText, LineBreaksInCells)
{
    TKRUCSV table;
    fill(table, {{u"a", UnicodeString(u"1\n2")}, {u"b", u"c"}});
    EXPECT_EQ(table.AsText(false), u"a,\"1\n2\"\r\nb,c");
    TKRUCSV viaText;
    viaText.FromText(false, table.AsText(false));
    // Reading one text turns the lone line feed inside the quotes into a carriage return and line
    // feed, so the cell differs from the original.
    EXPECT_EQ(cellsOf(viaText), (std::vector<std::vector<UnicodeString>>{{u"a", u"1\r\n2"}, {u"b", u"c"}}));

    TKRUStringList lines;
    // A list keeps one entry per row, here two although the first contains a line break, so
    // nothing has to be split at line ends and the lone line feed survives.
    table.GetDataStrings(false, lines.Get());
    ASSERT_EQ(lines->Count(), 2);
    TKRUCSV viaList;
    viaList.SetDataStrings(false, lines.Get());
    EXPECT_EQ(cellsOf(viaList), cellsOf(table));
}

TEST(CSVText, AsStringRoundTrip)
{
    TKRUCSV table;
    // The titles hold a blank and a quote, and the cells a comma and a line break, so titles and
    // cells both depend on quoting to come back.
    table.AddCol(u"t 1", {u"a", u"b,c"});
    table.AddCol(u"t\"2", {u"", u"d\r\ne"});
    const UnicodeString text = table.AsString(true);
    TKRUCSV back;
    back.FromString(true, text);
    EXPECT_EQ(titlesOf(back), titlesOf(table));
    EXPECT_EQ(cellsOf(back), cellsOf(table));
}

TEST(CSVText, StreamsAreWindows1252AndReadWhole)
{
    TKRUCSV table;
    fill(table, {{u"\u00e9\u20ac", u"\u4e2d"}});
    rtl::TMemoryStream stream;
    table.ToStream(false, &stream, true);
    EXPECT_FALSE(table.Dirty);
    // One byte each for the accented letter, the euro sign, the comma, and the character that the
    // code page lacks, which is written as a question mark.
    ASSERT_EQ(stream.Size(), 4);
    const auto* bytes = static_cast<const unsigned char*>(stream.Memory());
    EXPECT_EQ(bytes[0], 0xE9);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[3], '?');
    TKRUCSV back;
    // Reading has to start at the beginning wherever the position is, and it leaves the stream at
    // its end.
    back.FromStream(false, &stream); // positioned at its end
    EXPECT_EQ(cellsOf(back), (std::vector<std::vector<UnicodeString>>{{u"\u00e9\u20ac", u"?"}}));
    EXPECT_EQ(stream.Position(), stream.Size());
}

// A stream is split in its bytes where its text would be split: no byte of
// the code page's upper half separates or quotes cells.
TEST(CSVText, BytesSplitAsTheirText)
{
    std::string bytes;
    // Puts each of the 128 upper bytes in a cell of its own, with commas and blanks taking turns
    // as separators. The quoted cell after them makes 129 columns, and the line end inside its
    // quotes does not count, which leaves two rows.
    for (int b = 0x80; b <= 0xFF; ++b) {
        bytes += char(b);
        bytes += b % 2 ? ',' : ' ';
    }
    bytes += "\"\x93q\"\"\xA0\r\n\x85\"\r\nx\t\x81";
    rtl::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int(bytes.size()));
    TKRUCSV fromBytes, fromText;
    fromBytes.FromStream(false, &stream);
    // Converts all the bytes first and then splits the text, which is the result that splitting
    // the bytes directly has to match.
    fromText.FromText(false, UnicodeString(rtl::AnsiString(bytes)));
    EXPECT_EQ(fromBytes.GetColCount(), 129u);
    EXPECT_EQ(fromBytes.GetRowCount(), 2u);
    EXPECT_EQ(cellsOf(fromBytes), cellsOf(fromText));
}

// Claims 2 GiB and holds nothing: reading it must refuse before allocating.
class HugeStream : public rtl::TStream {
public:
    int Read(void*, int) override { return 0; }
    int Write(const void*, int) override { return 0; }
    using rtl::TStream::Seek;
    std::int64_t Seek(std::int64_t, rtl::TSeekOrigin) override { return 0; }
    // 2^31 is one more than the largest int, the type in which Read and Write take their counts.
    std::int64_t Size() override { return std::int64_t(1) << 31; }
};

TEST(CSVText, StreamOf2GiBIsRefused)
{
    HugeStream stream;
    TKRUCSV table;
    EXPECT_THROW(table.FromStream(false, &stream), rtl::EReadError);
    EXPECT_EQ(table.GetColCount(), 0u);
}

// Tables of awkward cells go through each text form and come back.
TEST(CSVText, RandomTablesRoundTrip)
{
    const std::vector<UnicodeString> pieces = {
        u"a", u" ", u",", u"\"", u"\r", u"\n", u"\r\n", UnicodeString(u"\0", 1), u"\u00e9", u"\u20ac", u""};
    // The fixed seed gives the same tables on each run, so the round number in a failure is enough
    // to find the table again.
    std::mt19937 random(37);
    // Gives the cell as it should come back from text: a lone carriage return or line feed becomes
    // the pair, and an existing pair is stepped over as one. A line feed followed by a carriage
    // return counts as two breaks.
    auto crlf = [](const UnicodeString& cell) {
        std::u16string out;
        const std::u16string& s = cell.str();
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
                out += u"\r\n";
                ++i;
            } else if (s[i] == u'\r' || s[i] == u'\n')
                out += u"\r\n";
            else
                out += s[i];
        }
        return UnicodeString(out);
    };
    for (int round = 0; round < 300; ++round) {
        TKRUCSV table;
        const unsigned cols = 1 + random() % 4, rows = 1 + random() % 4;
        // The size is set first so that the writes land inside the table without growing.
        table.SetDimensions(cols, rows);
        bool hasNul = false;
        for (unsigned c = 0; c < cols; ++c)
            for (unsigned r = 0; r < rows; ++r) {
                UnicodeString cell;
                // Joins none to three pieces, so empty cells and adjoining quotes, breaks and
                // blanks turn up by themselves.
                for (unsigned n = random() % 4; n > 0; --n)
                    cell += pieces[random() % pieces.size()];
                hasNul |= cell.view().find(u'\0') != std::u16string_view::npos;
                table.WriteString(c, r, cell);
            }
        auto expected = cellsOf(table);
        for (auto& row : expected)
            for (auto& cell : row)
                cell = crlf(cell);

        TKRUCSV viaText;
        viaText.FromText(false, table.AsText(false));
        ASSERT_EQ(cellsOf(viaText), expected) << round;

        rtl::TMemoryStream stream;
        table.ToStream(false, &stream, false);
        TKRUCSV viaStream;
        viaStream.FromStream(false, &stream);
        ASSERT_EQ(cellsOf(viaStream), expected) << round;

        // This form is tried only on cells without a zero character. It keeps lone line breaks, so
        // it is compared with the table itself and not with the converted cells.
        if (!hasNul) {
            TKRUCSV viaString;
            viaString.FromString(false, table.AsString(false));
            ASSERT_EQ(cellsOf(viaString), cellsOf(table)) << round;
        }
    }
}

// A row is written with the cells it holds, and a row of one empty cell (or
// none) as "" so that it is not lost at the end.
// The first row keeps the table's width, so the columns and titles come
// back.
TEST(CSVText, RowsAreWrittenWithTheCellsTheyHold)
{
    using Rows = std::vector<std::vector<UnicodeString>>;
    struct Case {
        unsigned cols;
        std::vector<UnicodeString> titles;
        Rows rows;
        const char16_t* text;
    };
    // The first row is padded to the width, so a alone in two columns becomes a followed by a
    // comma. Later rows end with the last cell they hold, and an empty cell written past that
    // point adds nothing: d and two empty cells stay d. A row that holds nothing becomes a pair of
    // quotes, even in the middle.
    const Case cases[] = {
        {3, {}, {{u"a", u"b", u"c"}, {u"d"}}, u"a,b,c\r\nd"},
        {2, {}, {{u"a"}, {u"b", u"c"}}, u"a,\r\nb,c"},
        {3, {}, {{u"a", u"b", u"c"}, {u"d", u"", u""}, {u"", u"", u"e"}}, u"a,b,c\r\nd\r\n,,e"},
        {3, {}, {{u"a", u"", u"c"}, {u"", u"b"}}, u"a,,c\r\n,b"},
        {3, {}, {{u"a", u"", u""}, {u"b", u""}}, u"a,,\r\nb"},
        {3, {}, {{u"", u"", u""}, {u"x"}}, u",,\r\nx"},
        {2, {}, {{u"a", u"b"}, {u"", u""}, {u"c"}}, u"a,b\r\n\"\"\r\nc"},
        {2, {}, {{u"a", u"b"}, {u"", u""}}, u"a,b\r\n\"\""},
        {2, {}, {{u"a", u" "}, {u"\"", u""}}, u"a,\" \"\r\n\"\"\"\""},
        {3, {u"x", u"y", u"z"}, {{u"1"}, {u"", u"2"}}, u"x,y,z\r\n1,,\r\n,2"},
        {2, {u"x", u"y"}, {{u"1"}, {u"2", u"3"}}, u"x,y\r\n1,\r\n2,3"},
    };
    for (const Case& c : cases) {
        TKRUCSV table;
        // Makes rows of the right count that hold no cells yet; the loop then writes just the
        // cells listed, so the rows keep different lengths.
        table.SetDimensions(c.cols, unsigned(c.rows.size()));
        for (unsigned r = 0; r < c.rows.size(); ++r)
            for (unsigned col = 0; col < c.rows[r].size(); ++col)
                table.WriteString(col, r, c.rows[r][col]);
        const bool withTitles = !c.titles.empty();
        for (unsigned i = 0; i < c.titles.size(); ++i)
            table.SetColumnTitle(int(i), c.titles[i]);
        const UnicodeString text = table.AsText(withTitles);
        EXPECT_EQ(text, UnicodeString(c.text));
        TKRUCSV back;
        back.FromText(withTitles, text);
        // The width comes back from the padded first row, even where no later row reaches it.
        EXPECT_EQ(back.GetColCount(), c.cols) << text;
        EXPECT_EQ(cellsOf(back), cellsOf(table)) << text;
        EXPECT_EQ(titlesOf(back), titlesOf(table)) << text;
    }
}

// A line of blanks or control characters holds no cell: where no line holds
// one, the table has no columns and so no rows, and what is written of it
// reads back as the same table.
TEST(CSVText, LinesWithoutCellsMakeNoRowsWithoutColumns)
{
    struct Case {
        bool withTitles;
        bool overCells; // read over a 2 x 2 table
        UnicodeString text;
        unsigned cols, rows;
    };
    // A blank line counts as an empty row as soon as another line holds a cell, so a blank line
    // and then a gives one column and two rows. Where none does, even a filled table ends up with
    // no columns, unlike a read of empty text, which keeps the old cells.
    const Case cases[] = {
        {false, false, u" ", 0, 0},
        {false, false, UnicodeString(u"\0", 1), 0, 0},
        {false, false, u" \r\n ", 0, 0},
        {false, false, u"\t\r\n\x01\r\n", 0, 0},
        {false, true, u" ", 0, 0},
        {true, false, u"x,y\r\n ", 0, 0},
        {true, true, u"x\r\n\x1f\r\n\x1f", 0, 0},
        {false, false, u" \r\na", 1, 2},
        {false, false, u"a\r\n ", 1, 2},
        {true, false, u"x\r\n \r\nb,c", 2, 2},
    };
    for (const Case& c : cases) {
        // The case's position in the array serves as its label, since texts of control characters
        // cannot be read in a message.
        const UnicodeString shown = rtl::IntToStr(int(&c - cases));
        TKRUCSV table;
        if (c.overCells)
            fill(table, {{u"1", u"2"}, {u"3", u"4"}});
        table.FromText(c.withTitles, c.text);
        EXPECT_EQ(table.GetColCount(), c.cols) << shown;
        EXPECT_EQ(table.GetRowCount(), c.rows) << shown;
        const UnicodeString written = table.AsText(c.withTitles);
        TKRUCSV back;
        // With titles wanted, reading empty text raises, so the second table is then left as new,
        // which is the state it is compared with.
        if (!written.IsEmpty() || !c.withTitles)
            back.FromText(c.withTitles, written);
        EXPECT_EQ(back.GetColCount(), table.GetColCount()) << shown;
        EXPECT_EQ(cellsOf(back), cellsOf(table)) << shown;
        EXPECT_EQ(titlesOf(back), titlesOf(table)) << shown;
    }
}

// ------------------------------------------------------------------ sort and find

int ascending(const UnicodeString& a, const UnicodeString& b, bool)
{
    return a.view().compare(b.view());
}

int byNumber(const UnicodeString& a, const UnicodeString& b, bool descending)
{
    // Compares the values as numbers, so 9 comes before 10, and without subtracting, which could
    // overflow. The sort passes the direction on, and it is for the comparison to turn the result
    // round.
    const int x = rtl::StrToInt(a), y = rtl::StrToInt(b);
    const int order = x < y ? -1 : x > y ? 1 : 0;
    return descending ? -order : order;
}

int rowsBySecondThenFirst(const TKRUStringQ& a, const TKRUStringQ& b, bool)
{
    if (int order = a[1].view().compare(b[1].view()))
        return order;
    return a[0].view().compare(b[0].view());
}

int noOrder(const UnicodeString&, const UnicodeString&, bool)
{
    // The count is kept between calls, so the answers run 0, 1, -1 and start again, whatever the
    // two cells are.
    static unsigned calls = 0;
    return int(++calls % 3) - 1;
}

TEST(CSVSort, SortsRowsByAColumn)
{
    TKRUCSV table;
    fill(table, {{u"3", u"c"}, {u"1", u"a"}, {u"2", u"b"}});
    table.SetDirty(false);
    table.Sort(0, false, ascending);
    EXPECT_EQ(cellsOf(table), (std::vector<std::vector<UnicodeString>>{{u"1", u"a"}, {u"2", u"b"}, {u"3", u"c"}}));
    EXPECT_TRUE(table.Dirty);
    table.Sort(0, true, byNumber);
    EXPECT_EQ(table.GetColumn(1u), (TKRUStringQ{u"c", u"b", u"a"}));
    expectInvalidColumn([&] { table.Sort(2, false, ascending); });

    // A single row has nothing to exchange, so both kinds of sort must leave the table clean.
    TKRUCSV one;
    fill(one, {{u"x"}});
    one.SetDirty(false);
    one.Sort(0, false, ascending);
    one.Sort(false, rowsBySecondThenFirst);
    EXPECT_FALSE(one.Dirty);

    TKRUCSV rows;
    // The rows with 2 in the second column tie there and are put in order by the first, which
    // places a before b.
    fill(rows, {{u"b", u"2"}, {u"a", u"2"}, {u"c", u"1"}});
    rows.Sort(false, rowsBySecondThenFirst);
    EXPECT_EQ(rows.GetColumn(0u), (TKRUStringQ{u"c", u"a", u"b"}));
}

int rowsByFirst(const TKRUStringQ& a, const TKRUStringQ& b, bool)
{
    return a[0].view().compare(b[0].view());
}

// The sort is not stable: where rows of equal keys end up follows from the
// middle pivot and the swaps of each partition, so their order pins both.
TEST(CSVSort, EqualKeysEndInThePartitionsOrder)
{
    const std::vector<std::vector<UnicodeString>> rows = {{u"0", u"a"}, {u"2", u"b"}, {u"2", u"c"}, {u"0", u"d"},
                                                          {u"1", u"e"}, {u"2", u"f"}, {u"1", u"g"}, {u"2", u"h"},
                                                          {u"2", u"i"}, {u"0", u"j"}};
    // Lists the second column after the sort: the first three letters belong to key 0, the next
    // two to key 1 and the last five to key 2. Sorting by cell and sorting by whole row must both
    // end in this order.
    const TKRUStringQ order = {u"d", u"j", u"a", u"g", u"e", u"i", u"b", u"h", u"f", u"c"};
    TKRUCSV byCell;
    fill(byCell, rows);
    byCell.Sort(0, false, ascending);
    EXPECT_EQ(byCell.GetColumn(1u), order);
    TKRUCSV byRow;
    fill(byRow, rows);
    byRow.Sort(false, rowsByFirst);
    EXPECT_EQ(byRow.GetColumn(1u), order);
}

TEST(CSVSort, LargeAndHostileOrders)
{
    const unsigned n = 100000;
    // Writes the numbers as text into one column, which is why the comparison by number is needed:
    // as text, 10 would come before 9.
    auto numbered = [](TKRUCSV& table, const std::vector<unsigned>& values) {
        table.SetDimensions(1, unsigned(values.size()));
        for (unsigned r = 0; r < values.size(); ++r)
            table.WriteString(0, r, rtl::IntToStr(int(values[r])));
    };
    std::vector<unsigned> sorted(n), reversed(n), equal(n, 7);
    for (unsigned i = 0; i < n; ++i) {
        sorted[i] = i;
        reversed[i] = n - i;
    }
    // Every middle pivot is the smallest of its range, so each partition
    // splits off one row: quadratic time, hence fewer rows.
    const unsigned m = 4000;
    // The array at tells which original row stands at each place while the sort runs. For each
    // range the row at the middle gets the next smallest value and is then swapped to the front,
    // as the partition would do. With four rows this gives 2, 0, 1, 3: the first middle, row 1,
    // holds 0, and the next, row 2, holds 1.
    std::vector<unsigned> hostile(m), at(m);
    for (unsigned i = 0; i < m; ++i)
        at[i] = i;
    for (unsigned lo = 0; lo < m; ++lo) {
        const unsigned mid = (lo + m - 1) >> 1;
        hostile[at[mid]] = lo;
        std::swap(at[lo], at[mid]);
    }
    for (const auto* values : {&sorted, &reversed, &equal, &hostile}) {
        TKRUCSV table;
        numbered(table, *values);
        table.Sort(0, false, byNumber);
        for (unsigned r = 1; r < values->size(); ++r)
            ASSERT_LE(rtl::StrToInt(table.ReadString(0, r - 1)), rtl::StrToInt(table.ReadString(0, r)));
    }
}

TEST(CSVSort, InconsistentComparisonStaysInsideTheTable)
{
    TKRUCSV table;
    table.SetDimensions(2, 1000);
    for (unsigned r = 0; r < 1000; ++r)
        table.WriteString(0, r, rtl::IntToStr(int(r)));
    // The answers contradict each other, so no order can be expected; the sort still has to end
    // and stay within its range.
    table.Sort(0, false, noOrder);
    std::vector<int> seen;
    for (unsigned r = 0; r < 1000; ++r)
        seen.push_back(rtl::StrToInt(table.ReadString(0, r)));
    // Putting the numbers back in order shows whether each of the 1000 rows is still there exactly
    // once.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(CSVFind, FindsCells)
{
    TKRUCSV table;
    fill(table, {{u"x", u"ABC"}, {u"b", u"q"}, {u"", u"b"}, {u"b", u"xb"}});
    unsigned row = 99;
    const TKRUCSVFindOptions contains = TKRUCSVFindOptions() << cfoContains;
    const TKRUCSVFindOptions both = TKRUCSVFindOptions() << cfoContains << cfoIgnoreCase;
    // With both options the b matches inside ABC in row 0; without options the whole cell has to
    // be b, which is first so in row 2.
    EXPECT_TRUE(table.Find(1, u"b", both, 0, &row));
    EXPECT_EQ(row, 0u);
    EXPECT_TRUE(table.Find(1, u"b", TKRUCSVFindOptions(), 0, &row));
    EXPECT_EQ(row, 2u);
    // The search starts at row 2, so the match in row 1 is passed over.
    EXPECT_TRUE(table.Find(0, u"b", TKRUCSVFindOptions(), 2, &row));
    EXPECT_EQ(row, 3u);
    row = 99;
    // A start behind the last row finds nothing and raises nothing, and the result variable keeps
    // its 99.
    EXPECT_FALSE(table.Find(0, u"b", TKRUCSVFindOptions(), 4, &row));
    EXPECT_EQ(row, 99u);
    // Empty text is not taken to be contained in a cell, but a comparison of whole cells does find
    // the empty one.
    EXPECT_FALSE(table.Find(0, u"", contains, 0, &row));
    EXPECT_TRUE(table.Find(0, u"", TKRUCSVFindOptions(), 0, &row));
    EXPECT_EQ(row, 2u);
    expectInvalidColumn([&] { table.Find(2, u"b", contains, 0, &row); });

    // The 42 shows that a successful search replaces the list and does not append to it.
    TKRUCSVRowIndexes indexes{42};
    EXPECT_TRUE(table.Find(1, u"b", contains, &indexes));
    EXPECT_EQ(indexes, (TKRUCSVRowIndexes{2, 3}));
    EXPECT_TRUE(table.Find(1, u"B", both, &indexes));
    EXPECT_EQ(indexes, (TKRUCSVRowIndexes{0, 2, 3}));
    // When nothing is found, the caller's list keeps what it held.
    TKRUCSVRows rows{{u"keep"}};
    EXPECT_FALSE(table.Find(1, u"zzz", contains, &rows));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(table.Find(1, u"b", both, &rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], (TKRUStringQ{u"b", u"xb"}));

    // A column without rows is a valid place to search; it finds nothing, and the three indexes of
    // the last hit remain.
    TKRUCSV empty;
    empty.SetDimensions(1, 0);
    EXPECT_FALSE(empty.Find(0, u"", TKRUCSVFindOptions(), &indexes));
    EXPECT_EQ(indexes.size(), 3u);
}

// ------------------------------------------------------------------ file

class CSVFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random number in the name gives each test a folder of its own, so that runs at the
        // same time are unlikely to meet.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ringsift-csv-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    UnicodeString Path(const std::string& name) const { return UnicodeString((folder_ / name).string().c_str()); }
    std::string Contents(const std::string& name) const
    {
        std::ifstream in(folder_ / name, std::ios::binary);
        // Read in binary, so line ends are compared byte for byte.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    std::filesystem::path folder_;
};

TEST_F(CSVFile, NewFileIsWrittenOnDestruction)
{
    {
        // A path without a file is no error: the table starts empty and the file comes into being
        // when the block ends.
        TKRUCSVFile file(Path("new.csv"), false);
        EXPECT_EQ(file.GetRowCount(), 0u);
        file.GrowOnWrite = true;
        file.WriteString(0, 0, u"cell");
    }
    EXPECT_EQ(Contents("new.csv"), "cell");
}

TEST_F(CSVFile, LoadChangeAndDestroyKeepsTitles)
{
    Write("t.csv", "name,size\r\n\xe9t\xe9,1\r\nb,2");
    {
        TKRUCSVFile file(Path("t.csv"), true);
        EXPECT_FALSE(file.Dirty);
        EXPECT_EQ(file.ReadString(u"name", 0), u"\u00e9t\u00e9");
        // The new cell holds a blank and so comes back in quotes. The rest of the file, the
        // accented bytes and the titles line included, has to stay byte for byte.
        file.WriteString(u"size", 1, u"3 4");
    }
    EXPECT_EQ(Contents("t.csv"), "name,size\r\n\xe9t\xe9,1\r\nb,\"3 4\"");
}

TEST_F(CSVFile, SaveThenDestroyWritesNothingMore)
{
    {
        TKRUCSVFile file;
        fill(file, {{u"a"}});
        file.SaveToFile(Path("s.csv"), false);
        EXPECT_FALSE(file.Dirty);
        // Changed behind the object's back after the save: if the destructor wrote again, this
        // text would be gone.
        Write("s.csv", "changed");
    }
    EXPECT_EQ(Contents("s.csv"), "changed");
}

TEST_F(CSVFile, AssignBindsToTheSameFile)
{
    Write("a.csv", "t\r\nv");
    TKRUCSVFile source(Path("a.csv"), true);
    TKRUCSVFile target;
    target.Assign(&source);
    EXPECT_EQ(target.FileName, Path("a.csv"));
    EXPECT_TRUE(target.WithTitles);
    // Target now has the same file name, so it must not be dirty when it is destroyed, or it would
    // write to that file.
    target.SetDirty(false);
}

TEST_F(CSVFile, FailedSaveKeepsTheFileAndDirty)
{
    Write("held.csv", "old");
    TKRUCSVFile file;
    fill(file, {{u"new"}});
    {
        // The exclusive hold makes opening fail for saving and for loading alike, and is let go
        // when the block ends, so the contents can be read below.
        rtl::TFileStream holder(Path("held.csv"), rtl::fmOpenRead | rtl::fmShareExclusive);
        EXPECT_THROW(file.SaveToFile(Path("held.csv"), false), rtl::EFOpenError);
        EXPECT_THROW(TKRUCSVFile(Path("held.csv"), false), rtl::EFOpenError);
    }
    EXPECT_TRUE(file.Dirty);
    EXPECT_EQ(Contents("held.csv"), "old");
    EXPECT_THROW(file.SaveToFile(Path("missing/x.csv"), false), rtl::EStreamError);
    EXPECT_TRUE(file.Dirty);
    // Nothing is left to save, so the destructor does not try again.
    file.SetDirty(false);
}

TEST_F(CSVFile, FailingSaveOnDestructionIsTraced)
{
    std::vector<std::u16string> traced;
    auto previous = win32::SetDebugOutputSink([&](std::u16string_view text) { traced.emplace_back(text); });
    // The table lives and dies inside this block, so an exception that left its destructor would
    // be noticed here.
    EXPECT_NO_THROW({
        TKRUCSVFile file(Path("missing/x.csv"), false);
        file.GrowOnWrite = true;
        file.WriteString(0, 0, u"x");
        EXPECT_THROW(file.Update(), rtl::EStreamError);
    });
    win32::SetDebugOutputSink(previous);
    // Update hands its error to the caller and traces nothing; the one entry comes from the
    // destructor, which has no caller to tell.
    EXPECT_EQ(traced.size(), 1u);
}

// ------------------------------------------------------------------ cost

// What loading a file cost, measured in a child process so that nothing the
// test process held before counts.
struct LoadCost {
    // Stays false when the peak could not be reset or the child sent no result, so the test can
    // skip and need not judge a meaningless number.
    bool measured = false;
    bool refused = false; // by EKRUException
    bool otherError = false;
    unsigned cols = 0;
    long peakGrowthKiB = 0;
};

LoadCost loadInChild(const UnicodeString& path, bool withTitles)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        LoadCost cost;
        // The child starts with its parent's peak: count from now on.
        cost.measured = bool(std::ofstream("/proc/self/clear_refs") << "5");
        // Taken after the reset and before the load, so the difference of the two peaks is the
        // growth caused by the load, in KiB on Linux.
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        try {
            TKRUCSVFile file(path, withTitles);
            cost.cols = file.GetColCount();
        } catch (const EKRUException&) {
            cost.refused = true;
        } catch (...) {
            cost.otherError = true;
        }
        getrusage(RUSAGE_SELF, &after);
        cost.peakGrowthKiB = after.ru_maxrss - before.ru_maxrss;
        // The struct holds plain values and both processes run the same program, so its bytes can
        // be sent as they are.
        const bool sent = write(channel[1], &cost, sizeof cost) == ssize_t(sizeof cost);
        // Leaves at once, without the exit handlers and static destructors that belong to the
        // parent's test run.
        _exit(sent ? 0 : 1);
    }
    // The parent has to close its own writing end, or the read below would wait for ever if the
    // child died without sending.
    close(channel[1]);
    LoadCost cost;
    // A failed fork or a short read gives a fresh result, which counts as not measured.
    if (child < 0 || read(channel[0], &cost, sizeof cost) != ssize_t(sizeof cost))
        cost = {};
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return cost;
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// One wide row over many short ones: the save is the size of the file
// loaded, not of every row made as wide, and it loads again.
TEST_F(CSVFile, SavedTableLoadsAgainAtItsSize)
{
    // The first row has 19999 + 1 = 20000 cells and is followed by 1000 rows of one cell, 42999
    // bytes in all. Padding each short row to the full width would add about 20 MB of commas.
    const std::string text = repeated("x,", 19999) + "x" + repeated("\r\nr", 1000);
    Write("wide.csv", text);
    TKRUCSVFile loaded(Path("wide.csv"), false);
    ASSERT_EQ(loaded.GetColCount(), 20000u);
    ASSERT_EQ(loaded.GetRowCount(), 1001u);
    loaded.SaveToFile(Path("saved.csv"), false);
    EXPECT_EQ(std::filesystem::file_size(folder_ / "saved.csv"), text.size());
    TKRUCSVFile reloaded;
    ASSERT_NO_THROW(reloaded.LoadFromFile(Path("saved.csv"), false));
    EXPECT_EQ(reloaded.GetColCount(), 20000u);
    EXPECT_EQ(reloaded.GetRowCount(), 1001u);
    EXPECT_EQ(reloaded.AsText(false), loaded.AsText(false));
}

// AddressSanitizer's red zones and quarantine about double the memory a load
// holds (the widest row: 15.8 MB plain, 33.7 to 34.2 MB with it).
#if defined(__SANITIZE_ADDRESS__)
constexpr long SanitizerCost = 2;
#else
constexpr long SanitizerCost = 1;
#endif

// A row is refused as it grows, before its cells cost their memory, and text
// that holds no cell costs no more than its bytes: the peak stays within a
// small multiple of the file.
TEST_F(CSVFile, HostileFilesCostLittleMoreThanTheirSize)
{
    const std::size_t MiB = 1 << 20;
    // The first three are single lines with far too many cells, and the zero characters make no
    // cell at all, so that file loads with no columns. In the last case 131071 pieces and one more
    // x make 131072 cells, which still have to load.
    const struct {
        const char* name;
        std::string bytes;
        bool withTitles;
        bool refused;
        unsigned cols;
    } cases[] = {
        {"commas.csv", std::string(20 * MiB, ','), false, true, 0},
        {"comma-titles.csv", std::string(20 * MiB, ','), true, true, 0},
        {"words.csv", repeated("x ", 10 * MiB), false, true, 0},
        {"nuls.csv", std::string(64 * MiB, '\0'), false, false, 0},
        // A wide first row over short ones: refused past the widest row
        // allowed, else each row costs its own cells.
        {"wide-row.csv", std::string(520000, ',') + repeated("\r\na,b", 2000), false, true, 0},
        {"wide-cells-row.csv", repeated("ab,", 433333) + repeated("\r\na,b", 2000), false, true, 0},
        {"widest-row.csv", repeated("x,", 131071) + "x" + repeated("\r\na,b", 2000), false, false, 131072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        const LoadCost cost = loadInChild(Path(c.name), c.withTitles);
        // Removed straight after the load, so that the large files do not pile up in the folder.
        std::filesystem::remove(folder_ / c.name);
        if (!cost.measured)
            GTEST_SKIP() << "no peak memory reset in /proc/self/clear_refs";
        EXPECT_EQ(cost.refused, c.refused);
        EXPECT_FALSE(cost.otherError);
        EXPECT_EQ(cost.cols, c.cols);
        // The growth is turned from KiB into bytes. A 20 MiB file may cost 2 * 20 + 32 = 72 MiB in
        // a plain build, and the fixed part covers what does not depend on the file's size.
        EXPECT_LE(cost.peakGrowthKiB * 1024, SanitizerCost * long(2 * c.bytes.size() + 32 * MiB));
    }
}

// Memory that runs out while text is read is the framework's error, and the
// table stays as it was.
TEST(CSVText, AllocationFailureIsTheFrameworksError)
{
    // Makes 5 MiB of text, well above the 1 MiB limit set below, so that reading it needs a block
    // that is refused.
    const std::string bytes = repeated("a,b\r\n", 1 << 20);
    rtl::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int(bytes.size()));
    TKRUCSV table;
    fill(table, {{u"1", u"2"}});
    table.SetDirty(false);
    // Switched on only now, because filling the stream and the table needs memory too.
    failAllocationsOver = 1 << 20;
    try {
        table.FromStream(false, &stream);
        failAllocationsOver = 0;
        ADD_FAILURE() << "no error";
    } catch (const EKRUException& e) {
        // Switched off first on each way out, since the messages and checks that follow allocate
        // memory, as do the tests after this one.
        failAllocationsOver = 0;
        EXPECT_EQ(e.Message, rtl::SysErrorMessage(win32::ERROR_NOT_ENOUGH_MEMORY));
    } catch (...) {
        failAllocationsOver = 0;
        ADD_FAILURE() << "not an EKRUException";
    }
    EXPECT_EQ(cellsOf(table), (std::vector<std::vector<UnicodeString>>{{u"1", u"2"}}));
    EXPECT_FALSE(table.Dirty);
}

} // namespace
