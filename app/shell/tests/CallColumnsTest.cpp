/*
 * Checks how the call list's columns behave: the sort order after a title click, the arrow and
 * cell colours, and which columns are shown, under what title and in what order. Most tests fill a
 * call table by hand, let CalculateEveryRow collect which columns hold data and pass the result to
 * ShowColumnsWithData. Others attach a handler to OnCalcFields to see each row as it is
 * calculated. The last test gets its rows from a real search over generated recordings.
 */
#include "shell/CallColumns.h"

#include "CallRows.h"

#include "recgen/Recording.h"

#include <gtest/gtest.h>

using namespace testing_support;
using memtable::TkbmMemTable;

namespace {

class CallColumns : public ::testing::Test {
protected:
    CallColumns() { calls.SetupCallIndexes(); }

    bool visible(const char* name) { return table.FieldByName(name)->Visible(); }

    // What the grid's title click does with the table.
    void clickTitle(const char* field)
    {
        // An empty name means that the click changes nothing, so the current index stays.
        const UnicodeString next = NextSortIndexName(table.IndexName(), field);
        if (!next.IsEmpty())
            table.SetIndexName(next);
    }

    TCallTable calls;
    TkbmMemTable& table = calls.MTblCall;
};

TEST_F(CallColumns, TitleClicksCycleTheSortOrder)
{
    addCall(calls, {{"Line", "B"}});
    addCall(calls, {{"Line", "A"}});
    addCall(calls, {{"Line", "C"}});
    table.SetIndexName("TimeStamp");

    // Each pair is the clicked field and the index expected after it, and every click starts from
    // the index the one before left. Line goes from ascending to dLine and back; Check, FileName
    // and Notes leave the order alone, Check in either spelling; Length then replaces Line.
    const std::pair<const char*, const char*> clicks[] = {
        {"Line", "Line"},  {"Line", "dLine"},  {"Line", "Line"},     {"Check", "Line"},
        {"check", "Line"}, {"FileName", "Line"}, {"Notes", "Line"}, {"Length", "Length"},
    };
    for (const auto& [field, index] : clicks) {
        clickTitle(field);
        EXPECT_EQ(table.IndexName(), UnicodeString(index)) << field;
    }
    // The prefix d stands for descending, hence C, B, A.
    table.SetIndexName("dLine");
    EXPECT_EQ(column(table, "Line"), (std::vector<std::string>{"C", "B", "A"}));
}

TEST(CallColumnTitles, ArrowFollowsTheIndex)
{
    // Image 0 marks an ascending index, 1 a descending one and -1 no arrow. Names are compared
    // with case, so line does not match Line. A field that equals the whole index name gets 0 even
    // if it starts with d, as the dLine pair shows.
    struct Case {
        const char* index;
        const char* field;
        int image;
    } cases[] = {
        {"Line", "Line", 0},   {"dLine", "Line", 1},   {"Line", "Length", -1}, {"dLine", "dLine", 0},
        {"line", "Line", -1},  {"", "Check", -1},      {"dNumber", "Number", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortTitleImage(c.index, c.field), c.image) << c.index << " " << c.field;
}

TEST(CallColumnCells, PlayingAndCurrentRowColours)
{
    using P = TCallCellPaint;
    // The current row's colour covers fields 0 and 1 only and wins there over the playing colour.
    // From field 2 on, a playing row keeps its own colour and any other row is normal.
    struct Case {
        bool playing, current;
        int field;
        P paint;
    } cases[] = {
        {false, false, 0, P::Normal}, {true, false, 0, P::Playing}, {true, false, 5, P::Playing},
        {false, true, 0, P::Current}, {false, true, 1, P::Current}, {false, true, 2, P::Normal},
        {true, true, 1, P::Current},  {true, true, 2, P::Playing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallCellPaint(c.playing, c.current, c.field), c.paint)
            << c.playing << c.current << " field " << c.field;
}

TEST_F(CallColumns, ShowsOnlyColumnsWithData)
{
    addCall(calls, {{"CallerID", "(416) 555-1234"}, {"Number", "5551234"}});
    addCall(calls, {{"CIDName", "SMITH"}});
    ShowAllCallColumns(table);
    // All optional columns start hidden, so a column seen later was shown by ShowColumnsWithData.
    HideOptionalColumns(table);
    for (const char* name : {"Number", "Direction", "CIDName", "CallerID", "DTMF"})
        EXPECT_FALSE(visible(name)) << name;

    // No row has the line x, so this filter hides both calls. CalculateEveryRow must find their
    // data all the same and put the filter text, the switch and the handler back as they were.
    table.SetFilter("Line = 'x'");
    table.SetFiltered(true);
    bool handlerRan = false;
    struct Handler {
        bool& ran;
        void accept(TkbmMemTable*, bool& accept) { ran = accept = true; }
    } handler{handlerRan};
    table.OnFilterRecord = memtable::TFilterRecordEvent::Bind<&Handler::accept>(&handler);

    const TColumnsWithData data = CalculateEveryRow(table);
    EXPECT_EQ(table.Filter(), u"Line = 'x'");
    EXPECT_TRUE(table.Filtered());
    EXPECT_TRUE(bool(table.OnFilterRecord));
    // With false as the last argument a hidden Number column stays hidden although the first row
    // holds a number; the same data with true shows it below.
    ShowColumnsWithData(table, data, false);
    EXPECT_TRUE(visible("CallerID"));
    EXPECT_TRUE(visible("CIDName"));
    EXPECT_FALSE(visible("DTMF"));
    EXPECT_FALSE(visible("Number")) << "left alone without number data";
    EXPECT_FALSE(visible("Direction"));

    ShowColumnsWithData(table, data, true);
    EXPECT_TRUE(visible("Number"));
    // Shown by hand although no row has digits, to prove that the call also hides columns and does
    // not just show them.
    table.FieldByName("DTMF")->SetVisible(true);
    ShowColumnsWithData(table, data, false);
    EXPECT_FALSE(visible("DTMF")) << "hidden again when no row has digits";
}

TEST_F(CallColumns, NumberHiddenWhenNoRowHasOne)
{
    addCall(calls, {{"CallerID", "1"}});
    table.FieldByName("Number")->SetVisible(true);
    // Even with true, a Number column without data is hidden.
    ShowColumnsWithData(table, CalculateEveryRow(table), true);
    EXPECT_FALSE(visible("Number"));
}

// After a search the window has every row calculated, so the hook learns of
// a direction that only the last of many rows holds, also when the first
// row already shows every optional column.
TEST_F(CallColumns, EveryRowIsCalculatedOnceAndTheTableIsBackOnItsFirstRow)
{
    addCall(calls, {{"Line", "first"}, {"Number", "1"}, {"CallerID", "2"}, {"CIDName", "X"}, {"DTMF", "3"}});
    // Rows with no optional data between the first and the last, so a calculation that stops early
    // would miss the direction.
    for (int i = 0; i < 300; ++i)
        addCall(calls, {});
    addCall(calls, {{"Direction", "IN"}});
    struct Hook {
        TkbmMemTable& table;
        int calculated = 0;
        bool direction = false;
        void calc(TkbmMemTable*)
        {
            ++calculated;
            direction = direction || !table.FieldByName("Direction")->AsString().IsEmpty();
        }
    } hook{table};
    // The handler counts its calls and notes a direction in whichever row is being calculated.
    table.OnCalcFields = memtable::TDataSetNotifyEvent::Bind<&Hook::calc>(&hook);
    const TColumnsWithData data = CalculateEveryRow(table);
    // The hook is a local of this test while the table belongs to the fixture and lives longer, so
    // the handler is taken off before the hook goes.
    table.OnCalcFields = nullptr;
    EXPECT_TRUE(data.Number && data.CallerID && data.CIDName && data.DTMF);
    EXPECT_TRUE(hook.direction);
    // One full row, 300 blank ones and one with a direction make 302. The extra call comes from
    // returning to the first row.
    EXPECT_EQ(hook.calculated, 302 + 1) << "each row, and the first again";
    EXPECT_EQ(table.FieldByName("Line")->AsString(), u"first");
}

TEST_F(CallColumns, CalculatedRowsNoteWhichColumnsHoldData)
{
    struct Flags {
        bool NumberColumnHasData = false, ShowDirectionColumn = false, DidNumbersSeen = false;
    } data;
    // The flags are taken by reference: what Note finds in a row shows up in data.
    TCallColumnData notes(table, data.NumberColumnHasData, data.ShowDirectionColumn, data.DidNumbersSeen);
    bool showDirection = true;
    struct Hook {
        TCallColumnData& notes;
        bool& showDirection;
        void calc(TkbmMemTable*) { notes.Note(showDirection); }
    } hook{notes, showDirection};
    table.OnCalcFields = memtable::TDataSetNotifyEvent::Bind<&Hook::calc>(&hook);
    HideOptionalColumns(table);

    auto calculate = [&](FieldValues values) {
        // Assigning over data clears the flags in place, so the references held by notes stay
        // good. Emptying the table then leaves one row to decide the result.
        data = Flags();
        table.EmptyTable();
        addCall(calls, values);
        table.First();
    };
    // Raw number and dialled digits on a KOV-N8 count as a DID number, and so the Number column
    // has data.
    calculate({{"LoggerModel", "KOV-N8"}, {"NumberRaw", "5551234"}, {"DTMF", "1"}});
    EXPECT_TRUE(data.DidNumbersSeen);
    EXPECT_TRUE(data.NumberColumnHasData);
    EXPECT_FALSE(data.ShowDirectionColumn);

    // The same digits on a KOV-N4 are no DID number, and a number that comes with dialled digits
    // does not count as number data.
    calculate({{"LoggerModel", "KOV-N4"}, {"NumberRaw", "5551234"}, {"DTMF", "1"}, {"Number", "555-1234"}});
    EXPECT_FALSE(data.DidNumbersSeen);
    EXPECT_FALSE(data.NumberColumnHasData) << "digits beside the number";

    // Without dialled digits the number counts by itself, whatever the model.
    calculate({{"Number", "555-1234"}, {"Direction", "IN"}});
    EXPECT_TRUE(data.NumberColumnHasData);
    EXPECT_TRUE(data.ShowDirectionColumn);

    // The row has a direction, but the flag stays false while the preference is off.
    showDirection = false;
    calculate({{"Direction", "OUT"}});
    EXPECT_FALSE(data.ShowDirectionColumn) << "follows the preference";
    table.OnCalcFields = nullptr;
}

TEST_F(CallColumns, NumberTitleAndFixedColumns)
{
    UpdateNumberColumnLabel(table, true);
    EXPECT_EQ(table.FieldByName("Number")->DisplayLabel(), u"DID / From");
    // Showing all columns also puts the plain title back, as passing false does below.
    ShowAllCallColumns(table);
    EXPECT_EQ(table.FieldByName("Number")->DisplayLabel(), u"Number");
    UpdateNumberColumnLabel(table, true);
    UpdateNumberColumnLabel(table, false);
    EXPECT_EQ(table.FieldByName("Number")->DisplayLabel(), u"Number");

    // The result tells whether anything had to change: false for a fresh table, true once Length
    // is hidden and Check has been moved.
    EXPECT_FALSE(ShowFixedColumns(table));
    table.FieldByName("Length")->SetVisible(false);
    table.FieldByName("Check")->SetIndex(5);
    EXPECT_TRUE(ShowFixedColumns(table));
    EXPECT_TRUE(visible("Length"));
    ArrangeCallColumns(table);
    // The expected order from left to right; a field's place in this array is its index in the
    // table.
    const char* order[] = {"Check", "TimeStamp", "Length", "Line", "Direction", "DTMF", "Number", "CallerID", "CIDName"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(table.FieldByName(order[i])->Index(), i) << order[i];
}

} // namespace

namespace {

class CallColumnsAfterSearch : public testing_support::SearchFixture, public ::testing::Test {};

TEST_F(CallColumnsAfterSearch, CallerIDsWithoutDigitsShowOnlyTheCallerIDColumn)
{
    for (const char* name : {"100000.au", "110000.au"}) {
        // Both recordings carry a caller ID in their header and nothing else that would fill an
        // optional column.
        recgen::RecordingPlan plan = recgen::recording("Line01", "20261216", name);
        plan.audio = recgen::AudioPlan::silence(800);
        plan.ext = {recgen::ExtEntry::incomingCid("4165551234"), recgen::ExtEntry::end()};
        tree.addRecording(plan);
    }
    TkbmMemTable& table = calls.MTblCall;
    HideOptionalColumns(table);
    auto search = makeSearch();
    // The caller ID is stored in the file's header, so the search has to read headers for the
    // column to have data.
    search->DecodeHeaders = true;
    search->SearchForCalls();
    ASSERT_EQ(table.RecordCount(), 2);

    ShowColumnsWithData(table, CalculateEveryRow(table), false);
    EXPECT_TRUE(table.FieldByName("CallerID")->Visible());
    EXPECT_FALSE(table.FieldByName("DTMF")->Visible());
    EXPECT_FALSE(table.FieldByName("CIDName")->Visible());
}

} // namespace
