/*
 * Checks how one owning table and the cursors attached to it behave when rows are posted,
 * filtered, calculated, bookmarked and removed. The fixture starts each test with four rows,
 * posted through one cursor into the store they all share. Most tests then change a record through
 * one cursor and look at what another shows: its row count, its order and the row it stands on.
 * Current row, filter and indexes belong to the single cursor, so a test moves one and expects the
 * others to stay put.
 */
#include "CallTable.h"

#include <gtest/gtest.h>

#include <map>

namespace memtable {
namespace {

using test::appendCall;
using test::column;
using Names = std::vector<std::string>;

// The file names in the fixture are distinct, so this value tells which row a cursor stands on.
UnicodeString fileOf(TkbmMemTable& table)
{
    return table.FieldByName("FileName")->AsString();
}

// The call table with its three cursors, as the main window sets them up.
class CursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: definitions come before the table opens, since its fields are made
        // from them, and the table opens before its cursors, which copy those fields.
        test::defineCallFields(table);
        for (TkbmMemTable* cursor : {&search, &shadow, &checked})
            cursor->SetAttachedTo(&table);
        table.Open();
        // appendCall leaves Check unset, so this default is what makes new rows match "Check =
        // false". The field exists only once the table is open, and the cursors copy the fields
        // later.
        table.FieldByName("Check")->SetDefaultExpression("false");
        shadow.Open();
        search.Open();
        // Both indexes are added to a cursor that is already open. Neither is made active, so
        // search still shows insertion order; the path index matters here for its uniqueness.
        search.IndexDefs()->Add("Key", "Key", TIndexOptions() << ixPrimary);
        search.IndexDefs()->Add("FullPath", "FullPath", TIndexOptions() << ixCaseInsensitive << ixUnique);
        // Filter text and switch are set while the cursor is closed and has no fields yet, so the
        // name Check can be resolved only at Open.
        checked.SetFilter("Check = true");
        checked.SetFiltered(true);
        checked.Open();
        // The posts number the rows themselves: a.au gets Key 1 and d.au Key 4.
        for (const char* file : {"a.au", "b.au", "c.au", "d.au"})
            appendCall(search, {"line1", 1, file});
        table.First();
    }

    // Works on the cursor's current row, so the cursor must have one: on an empty view Edit would
    // append. On a filtered cursor the post can take the row out of its own view, which moves the
    // cursor on.
    void setCheck(TkbmMemTable& cursor, bool value)
    {
        cursor.Edit();
        cursor.FieldByName("Check")->SetAsBoolean(value);
        cursor.Post();
    }

    // Members are destroyed in reverse order, so the cursors go before the table whose records
    // they share. Keep table first.
    TkbmMemTable table, search, shadow, checked;
};

TEST_F(CursorTest, WalksForwardAndBack)
{
    TkbmMemTable empty;
    test::defineCallFields(empty);
    empty.Open();
    // With no rows both ends are true at once, and Next must leave it that way.
    EXPECT_TRUE(empty.Eof() && empty.Bof() && empty.IsEmpty());
    empty.Next();
    EXPECT_TRUE(empty.Eof());

    EXPECT_TRUE(table.Bof());
    EXPECT_FALSE(table.Eof());
    table.Prior();
    EXPECT_EQ(fileOf(table), UnicodeString("a.au"));
    table.Last();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(fileOf(table), UnicodeString("d.au"));
    table.Next();
    EXPECT_EQ(fileOf(table), UnicodeString("d.au"));
    // The Next before this hit the end and stayed on d.au, so a single Prior reaches c.au and
    // clears Eof.
    table.Prior();
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(fileOf(table), UnicodeString("c.au"));
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(CursorTest, RowsPostedThroughOneCursorAreSeenByAllWithoutMovingThem)
{
    table.Next(); // b.au
    appendCall(search, {"line2", 2, "e.au"});
    EXPECT_EQ(fileOf(table), UnicodeString("b.au"));
    EXPECT_EQ(fileOf(search), UnicodeString("e.au"));
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_EQ(column(shadow, "FileName"), (Names{"a.au", "b.au", "c.au", "d.au", "e.au"}));
    // Key 2 was assigned by the second post of the setup, so it confirms the row by a value no
    // test code wrote.
    EXPECT_EQ(table.FieldByName("Key")->AsInteger(), 2);
}

TEST_F(CursorTest, UniqueIndexOfAnAttachedCursorGuardsEveryPost)
{
    // The master has no index; the search cursor's path index still applies.
    appendCall(table, {"line1", 1, "e.au"});
    // The path becomes LINE1/E.AU, which the case-insensitive index takes as equal to line1/e.au.
    EXPECT_THROW(appendCall(table, {"LINE1", 1, "E.AU"}), EDatabaseError);
    // The refused row is still pending in table; cancelling drops it, leaving the 4 setup rows
    // plus 1.
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(CursorTest, CheckingMovesRowsInAndOutOfTheCheckedViewOnly)
{
    table.Next();
    table.Next(); // c.au stays the grid's row throughout
    EXPECT_EQ(checked.RecordCount(), 0);
    EXPECT_TRUE(checked.Eof());

    shadow.First();
    setCheck(shadow, true); // a.au
    EXPECT_FALSE(checked.Eof()); // the empty view now shows its one row
    EXPECT_EQ(fileOf(checked), UnicodeString("a.au"));
    shadow.Last();
    setCheck(shadow, true); // d.au
    EXPECT_EQ(checked.RecordCount(), 2);
    EXPECT_EQ(column(checked, "FileName"), (Names{"a.au", "d.au"}));
    EXPECT_EQ(fileOf(table), UnicodeString("c.au"));

    // Unchecking the current row of the checked view brings the next one up.
    checked.First();
    // The column call above walked this view to its end, hence the First. Once unchecked, a.au
    // fails the filter and d.au is the one row left.
    setCheck(checked, false);
    EXPECT_FALSE(checked.Eof());
    EXPECT_EQ(fileOf(checked), UnicodeString("d.au"));
    EXPECT_EQ(checked.RecordCount(), 1);
    EXPECT_EQ(fileOf(table), UnicodeString("c.au"));
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(CursorTest, UncheckAllWalkEndsWhenTheViewIsEmpty)
{
    // This cursor is unfiltered, so checked rows stay in view and the walk needs Next.
    for (shadow.First(); !shadow.Eof(); shadow.Next())
        setCheck(shadow, true);
    table.DisableControls();
    int posts = 0;
    // There is no Next here: unchecking removes the current row and the following one takes its
    // place, so a Next would skip rows. The limit of 10 stops the loop should a row fail to leave
    // the view.
    for (checked.First(); !checked.Eof() && posts < 10; ++posts)
        setCheck(checked, false);
    table.EnableControls();
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(checked.RecordCount(), 0);
}

TEST_F(CursorTest, FilterExpressions)
{
    // Only this row has a Number, the Line line2 and the time 2, so several cases below single it
    // out.
    appendCall(search, {"line2", 2, "e.au", "5550101"});
    const struct {
        const char* filter;
        Names files;
    } cases[] = {
        {"Number > ''", {"e.au"}},
        {"Line = 'line2'", {"e.au"}},
        {"Line = 'LINE2'", {}}, // case-sensitive
        {"Line <> 'line2'", {"a.au", "b.au", "c.au", "d.au"}},
        {"FileName >= 'd'", {"d.au", "e.au"}},
        {"[FileName] < 'b.au'", {"a.au"}},
        {"Key <= 2", {"a.au", "b.au"}},
        {"TimeStamp > 1.5", {"e.au"}},
        {"Check = false", {"a.au", "b.au", "c.au", "d.au", "e.au"}},
        {"  ", {"a.au", "b.au", "c.au", "d.au", "e.au"}},
    };
    // Switched on before there is a text, so each SetFilter in the loop takes effect at once.
    table.SetFiltered(true);
    for (const auto& c : cases) {
        table.SetFilter(c.filter);
        EXPECT_EQ(column(table, "FileName"), c.files) << c.filter;
        EXPECT_EQ(table.RecordCount(), int(c.files.size())) << c.filter;
    }
    // None of these may replace the text in force, which is still the blank one from the last
    // case.
    for (const char* bad : {"Check", "Check = ", "Check == true", "Line = 'open", "Check = yes", "Check = true and"})
        EXPECT_THROW(table.SetFilter(bad), EDatabaseError) << bad;
    // Well formed, but it names a field the table does not have.
    EXPECT_THROW(table.SetFilter("Nothing = 1"), EDatabaseError);
    EXPECT_EQ(table.Filter(), UnicodeString("  "));
    table.SetFilter("Line = 'line2'");
    // A refused text keeps the old condition working as well as its wording: line2 still selects
    // one row.
    EXPECT_THROW(table.SetFilter("Line = 'x' 'y'"), EDatabaseError);
    EXPECT_EQ(table.RecordCount(), 1);
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(CursorTest, OnFilterRecordAndTheFilterTextMustBothAccept)
{
    struct Handler {
        int calls = 0;
        // While a row is being tested, the fields of ds read that row and not the current one.
        void Filter(TkbmMemTable* ds, bool& accept)
        {
            ++calls;
            accept = ds->FieldByName("FileName")->AsString() != UnicodeString("b.au");
        }
    } handler;
    table.OnFilterRecord = rtl::MakeClosure<&Handler::Filter>(&handler);
    // Filtered is still off, so the handler is not asked and all four rows count.
    EXPECT_EQ(table.RecordCount(), 4); // only while filtered
    EXPECT_EQ(handler.calls, 0);

    table.SetFiltered(true);
    EXPECT_EQ(column(table, "FileName"), (Names{"a.au", "c.au", "d.au"}));
    // b.au passes the text but not the handler, d.au the handler but not the text; a.au and c.au
    // pass both.
    table.SetFilter("FileName < 'd'");
    EXPECT_EQ(column(table, "FileName"), (Names{"a.au", "c.au"}));
    // Without the handler b.au counts again: a.au, b.au and c.au make 3, with no refresh in
    // between.
    table.OnFilterRecord = nullptr;
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(CursorTest, CalculatedFieldsAreComputedForEachRowTheFilterReads)
{
    TkbmMemTable calc;
    test::defineCallFields(calc);
    // Fields are made from the definitions only when the field list is empty. Adding a calculated
    // field fills the list, so the stored fields have to be added by hand too.
    for (int i = 0; i < calc.FieldDefs()->Count(); ++i) {
        const TFieldDef& def = (*calc.FieldDefs())[i];
        calc.AddField(CreateField(def.DataType, def.Name, def.Size));
    }
    auto calcField = CreateField(ftBoolean, "CalcField");
    calcField->SetFieldKind(fkCalculated);
    calc.AddField(std::move(calcField));
    struct Handler {
        std::vector<std::string> seen;
        void Calc(TkbmMemTable* ds) { seen.push_back(ds->FieldByName("FileName")->AsString().ToUtf8()); }
    } handler;
    calc.OnCalcFields = rtl::MakeClosure<&Handler::Calc>(&handler);
    calc.Open();
    for (const char* file : {"a.au", "b.au", "c.au"})
        appendCall(calc, {"line1", 1, file});
    // No row matches, so none becomes current, and the calls recorded below come from the filter
    // reading rows. The exact list shows one calculation per row, in order.
    calc.SetFilter("FileName = 'zz'");
    handler.seen.clear();
    calc.SetFiltered(true);
    EXPECT_EQ(handler.seen, (Names{"a.au", "b.au", "c.au"}));
}

// The current row's calculated fields follow its own changes, not the
// posts of other rows through another cursor.
TEST_F(CursorTest, CalculatedFieldsOfTheCurrentRowFollowOnlyItsOwnChanges)
{
    TkbmMemTable calc;
    test::defineCallFields(calc);
    for (int i = 0; i < calc.FieldDefs()->Count(); ++i) {
        const TFieldDef& def = (*calc.FieldDefs())[i];
        calc.AddField(CreateField(def.DataType, def.Name, def.Size));
    }
    auto calcField = CreateField(ftString, "CalcField", 40);
    calcField->SetFieldKind(fkCalculated);
    calc.AddField(std::move(calcField));
    struct Handler {
        std::vector<std::string> seen;
        void Calc(TkbmMemTable* ds)
        {
            seen.push_back(ds->FieldByName("FileName")->AsString().ToUtf8());
            // Copying Number makes the calculated value show whether it was computed after the
            // latest change.
            ds->FieldByName("CalcField")->SetAsString(ds->FieldByName("Number")->AsString());
        }
    } handler;
    calc.OnCalcFields = rtl::MakeClosure<&Handler::Calc>(&handler);
    calc.Open();
    appendCall(calc, {"line1", 1, "a.au"});
    calc.First();
    TkbmMemTable poster;
    poster.SetAttachedTo(&calc);
    poster.Open();

    // Forgets the calculations made so far. The handler sits on calc alone, so what is recorded
    // from here on is calc computing a row.
    handler.seen.clear();
    for (const char* file : {"b.au", "c.au", "d.au"})
        appendCall(poster, {"line1", 1, file});
    EXPECT_TRUE(handler.seen.empty());
    EXPECT_EQ(calc.FieldByName("FileName")->AsString(), u"a.au");

    // Moves poster to a.au, the record calc stands on, so this post must recompute it once.
    poster.First();
    poster.Edit();
    poster.FieldByName("Number")->SetAsString("5550123");
    poster.Post();
    EXPECT_EQ(handler.seen, (Names{"a.au"}));
    EXPECT_EQ(calc.FieldByName("CalcField")->AsString(), u"5550123");
}

TEST_F(CursorTest, BookmarksWorkAcrossCursors)
{
    table.Next();
    table.Next();
    TBookmark c = table.GetBookmark();
    // A bookmark names a record in the shared store, not a position in one view, so another cursor
    // can go to it.
    shadow.GotoBookmark(c);
    EXPECT_EQ(fileOf(shadow), UnicodeString("c.au"));
    EXPECT_TRUE(checked.BookmarkValid(TBookmark()) == false);
    EXPECT_FALSE(checked.BookmarkValid(c)); // not checked, so not shown there
    EXPECT_THROW(checked.GotoBookmark(c), EDatabaseError);

    table.First();
    table.GotoBookmark(c);
    EXPECT_EQ(fileOf(table), UnicodeString("c.au"));

    search.EmptyTable();
    EXPECT_FALSE(table.BookmarkValid(c));
    // The values match the old c.au exactly. The old bookmark would become valid again if record
    // ids were reused after emptying.
    appendCall(search, {"line1", 1, "c.au"});
    EXPECT_FALSE(table.BookmarkValid(c)); // a new record, not the old one
}

// A control asks whether records joined the end of the view without
// moving the table's current row.
TEST_F(CursorTest, RowsFollowAskWhatEndsTheViewWithoutMoving)
{
    // Taken through table but used for the checked view as well, since the records are shared.
    std::map<std::string, TBookmark> rows;
    for (table.First(); !table.Eof(); table.Next())
        rows[fileOf(table).ToUtf8()] = table.GetBookmark();
    table.First();
    table.Next();
    for (const char* file : {"b.au", "d.au"}) {
        shadow.GotoBookmark(rows[file]);
        setCheck(shadow, true);
    }
    // The list must match to the end of the view. With no records it holds after d.au, where
    // nothing follows, but not from the start, where four rows do. After a.au it fails in the
    // checked view, which does not show that row.
    struct Case {
        TkbmMemTable* view;
        const char* after; // null: from the first row
        std::vector<const char*> records;
        bool follow;
    } cases[] = {
        {&table, nullptr, {"a.au", "b.au", "c.au", "d.au"}, true},
        {&table, "b.au", {"c.au", "d.au"}, true},
        {&table, "d.au", {}, true},
        {&table, "b.au", {"c.au"}, false},
        {&table, "b.au", {"d.au", "c.au"}, false},
        {&table, "b.au", {"c.au", "d.au", "d.au"}, false},
        {&table, nullptr, {}, false},
        {&checked, nullptr, {"b.au", "d.au"}, true},
        {&checked, "b.au", {"d.au"}, true},
        {&checked, "a.au", {"b.au", "d.au"}, false},
        {&checked, "b.au", {"c.au", "d.au"}, false},
    };
    for (const Case& c : cases) {
        std::vector<TBookmark> records;
        for (const char* file : c.records)
            records.push_back(rows[file]);
        EXPECT_EQ(c.view->RowsFollow(c.after ? rows[c.after] : TBookmark(), records), c.follow)
            << (c.view == &checked ? "checked" : "table") << " after " << (c.after ? c.after : "none") << ", "
            << c.records.size() << " records";
    }
    EXPECT_EQ(fileOf(table), u"b.au") << "moved nothing";
}

TEST_F(CursorTest, EmptyingThroughACursorEmptiesTheTable)
{
    search.EmptyTable();
    for (TkbmMemTable* cursor : {&table, &search, &shadow, &checked}) {
        EXPECT_EQ(cursor->RecordCount(), 0);
        EXPECT_TRUE(cursor->Eof() && cursor->Bof());
    }
    // With no current record a field reads as null.
    EXPECT_TRUE(table.FieldByName("FileName")->IsNull());
    appendCall(search, {"line1", 1, "a.au"});
    EXPECT_EQ(table.RecordCount(), 1);
    // The view was empty, so the row posted through search becomes current here without a First.
    EXPECT_EQ(fileOf(table), UnicodeString("a.au"));
}

TEST_F(CursorTest, FindKeyOnTheSearchCursorLeavesTheGridRow)
{
    search.IndexDefs()->Add("Line", "Line;TimeStamp;FileName", TIndexOptions() << ixCaseInsensitive);
    search.SetIndexName("Line");
    table.Last();
    // The key values follow the order of the index fields. All rows share line and time, so the
    // file name decides. A miss would leave search on another row and the edit would change that
    // one, hence the assert.
    ASSERT_TRUE(search.FindKey({"line1", rtl::TDateTime(1.0), "b.au"}));
    search.Edit(); // a refresh decodes a known row again
    search.FieldByName("Number")->SetAsString("5550199");
    search.Post();
    EXPECT_EQ(fileOf(table), UnicodeString("d.au"));
    // table still walks in insertion order, whatever index search uses: d.au, c.au, b.au.
    table.Prior();
    table.Prior();
    EXPECT_EQ(table.FieldByName("Number")->AsString(), UnicodeString("5550199"));
}

TEST_F(CursorTest, EditWhileAppendingKeepsTheNewRow)
{
    search.Append();
    search.FieldByName("FileName")->SetAsString("e.au");
    // Must not start over: the file name already set and the path set next belong to the same
    // pending row.
    search.Edit();
    EXPECT_EQ(search.State(), dsInsert);
    search.FieldByName("FullPath")->SetAsString("line1/e.au");
    search.Post();
    EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(CursorTest, MovingPostsAPendingChange)
{
    table.Edit();
    table.FieldByName("Number")->SetAsString("1");
    table.Next();
    EXPECT_EQ(table.State(), dsBrowse);
    table.First();
    EXPECT_EQ(table.FieldByName("Number")->AsString(), UnicodeString("1"));

    // An append with no value set is not posted on moving, even though Check has a default, so the
    // count stays 4.
    table.Append(); // nothing set: dropped
    table.First();
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(CursorTest, ClosingTheTableClosesItsCursorsAndDropsTheRows)
{
    table.Close();
    for (TkbmMemTable* cursor : {&search, &shadow, &checked})
        EXPECT_FALSE(cursor->Active());
    // A cursor cannot open while the table it is attached to is closed.
    EXPECT_THROW(shadow.Open(), EDatabaseError);
    // Reopening the table does not reopen its cursors; search is opened by itself and shadow stays
    // closed.
    table.Open();
    search.Open();
    EXPECT_EQ(search.RecordCount(), 0);
    EXPECT_THROW(shadow.First(), EDatabaseError); // still closed
}

} // namespace
} // namespace memtable
