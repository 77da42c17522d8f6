/*
 * Checks the order and key rules of a table's indexes: sorting by one or more fields, staying
 * sorted through posts and edits, refusing equal keys and finding rows by their leading key
 * fields. Most tests share a fixture of four rows, define an index, make it active by name, and
 * compare the file names in the order the table shows them. Unique indexes are checked at Post
 * even when they aren't the active one, and a refused record stays pending until it is cancelled.
 */
#include "CallTable.h"

#include <gtest/gtest.h>

namespace memtable {
namespace {

using test::appendCall;
using test::column;
using Names = std::vector<std::string>;

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::defineCallFields(table);
        table.Open();
        // Appended out of every order tested below.
        appendCall(table, {"line2", 3, "c.au"});
        // The mixed capitals make case-blind and exact orders differ, and this row shares its
        // time, 2, with the last one so that sorting by time meets a tie.
        appendCall(table, {"Line1", 2, "B.au"});
        appendCall(table, {"line1", 1, "a.au"});
        appendCall(table, {"LINE3", 2, "d.au"});
    }
    TkbmMemTable table;
};

TEST_F(IndexTest, OrdersByTheFieldsOfTheActiveIndex)
{
    const TIndexOptions ci = TIndexOptions() << ixCaseInsensitive;
    const TIndexOptions ciDesc = TIndexOptions() << ixCaseInsensitive << ixDescending;
    // At time 2 the second field decides: Line1 puts B.au before the d.au of LINE3 going up, and
    // after it going down. Descending reverses all the fields of the index, not just the first.
    const struct {
        const char* fields;
        TIndexOptions options;
        Names files;
    } cases[] = {
        {"Line;TimeStamp", ci, {"a.au", "B.au", "c.au", "d.au"}},
        {"Line;TimeStamp", ciDesc, {"d.au", "c.au", "B.au", "a.au"}},
        // Case-sensitive: capitals sort before small letters.
        {"Line;TimeStamp", {}, {"d.au", "B.au", "a.au", "c.au"}},
        // Field names match without case; equal times keep the order of adding.
        {"timestamp;LINE", ci, {"a.au", "B.au", "d.au", "c.au"}},
        {"Timestamp;Line", ciDesc, {"c.au", "d.au", "B.au", "a.au"}},
        {"FileName", ci, {"a.au", "B.au", "c.au", "d.au"}},
        {"FileName", {}, {"B.au", "a.au", "c.au", "d.au"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name for each case, ix0, ix1 and so on, leaves the earlier indexes defined, so the
        // active one is chosen among several.
        UnicodeString name = "ix" + UnicodeString(std::to_string(n++));
        table.IndexDefs()->Add(name, c.fields, c.options);
        table.SetIndexName(name);
        EXPECT_EQ(column(table, "FileName"), c.files) << c.fields;
    }
    table.SetIndexName("");
    EXPECT_EQ(column(table, "FileName"), (Names{"c.au", "B.au", "a.au", "d.au"}));
}

TEST_F(IndexTest, PostsAndEditsKeepTheOrder)
{
    table.IndexDefs()->Add("TimeStamp", "TimeStamp;Line", TIndexOptions() << ixCaseInsensitive);
    table.SetIndexName("TimeStamp");
    // Time 0.5 puts the new row before a.au at time 1, which is why First and one Next reach a.au
    // below.
    appendCall(table, {"line0", 0.5, "e.au"});
    table.First();
    table.Next(); // a.au
    table.Edit();
    table.FieldByName("TimeStamp")->SetAsDateTime(9);
    table.Post();
    // The new time, 9, moves the row from second place to last, and the table stays on that row
    // instead of on its old position.
    EXPECT_EQ(table.FieldByName("FileName")->AsString(), UnicodeString("a.au"));
    EXPECT_EQ(column(table, "FileName"), (Names{"e.au", "B.au", "d.au", "c.au", "a.au"}));
}

TEST_F(IndexTest, IndexNamesAndTheCurrentRecord)
{
    table.IndexDefs()->Add("dCall", "FileName", TIndexOptions() << ixCaseInsensitive << ixDescending);
    table.Last(); // d.au in insertion order
    // The name is matched without case, but IndexName gives it back as it was defined. Switching
    // keeps the current record: d.au was last and is now first.
    table.SetIndexName("dcall");
    EXPECT_EQ(table.IndexName(), UnicodeString("dCall"));
    EXPECT_EQ(table.FieldByName("FileName")->AsString(), UnicodeString("d.au"));

    // A name without an index leaves the index as it is.
    table.SetIndexName("Notes");
    EXPECT_EQ(table.IndexName(), UnicodeString("dCall"));
    EXPECT_EQ(column(table, "FileName"), (Names{"d.au", "c.au", "B.au", "a.au"}));

    // Clearing the definitions drops the active index too.
    table.IndexDefs()->Clear();
    EXPECT_EQ(table.IndexName(), UnicodeString());
    EXPECT_EQ(column(table, "FileName"), (Names{"c.au", "B.au", "a.au", "d.au"}));
}

TEST_F(IndexTest, RedefiningTheSameIndexesGivesTheSameSet)
{
    auto setup = [&] {
        table.IndexDefs()->Clear();
        table.IndexDefs()->Add("Key", "Key", TIndexOptions() << ixPrimary);
        table.IndexDefs()->Add("Line", "Line;TimeStamp", TIndexOptions() << ixCaseInsensitive);
        table.IndexDefs()->Add("dLine", "Line;TimeStamp", TIndexOptions() << ixCaseInsensitive << ixDescending);
        table.IndexDefs()->Add("FullPath", "FullPath", TIndexOptions() << ixCaseInsensitive << ixUnique);
    };
    setup();
    table.SetIndexName("dLine");
    // The second round clears the definitions while dLine is active, which drops the active index
    // as well. It has to be selected again below even though an index of that name exists once
    // more.
    setup();
    ASSERT_EQ(table.IndexDefs()->Count(), 4);
    EXPECT_EQ((*table.IndexDefs())[2].Name, UnicodeString("dLine"));
    table.SetIndexName("dLine");
    EXPECT_EQ(column(table, "FileName"), (Names{"d.au", "c.au", "B.au", "a.au"}));
    // The rebuilt unique index refuses this row because its path equals that of a.au apart from
    // capitals.
    EXPECT_THROW(appendCall(table, {"LINE1", 0, "A.AU"}), EDatabaseError);
}

TEST_F(IndexTest, BadDefinitionsRaiseAndAreNotKept)
{
    EXPECT_THROW(table.IndexDefs()->Add("x", "Line;Nothing"), EDatabaseError);
    // The rows already hold two equal lines (ignoring case).
    EXPECT_THROW(table.IndexDefs()->Add("u", "Line", TIndexOptions() << ixUnique << ixCaseInsensitive), EDatabaseError);
    EXPECT_EQ(table.IndexDefs()->Count(), 0);
    // The refused definition left the name "u" free. Compared exactly, "Line1" and "line1" are
    // different keys, so the same rows now satisfy a unique index.
    table.IndexDefs()->Add("u", "Line", TIndexOptions() << ixUnique);
    EXPECT_EQ(table.IndexDefs()->Count(), 1);
}

TEST_F(IndexTest, UniqueIndexRejectsAnEqualKeyAtPost)
{
    table.IndexDefs()->Add("FullPath", "FullPath", TIndexOptions() << ixCaseInsensitive << ixUnique);

    // The same path written with other capitals: the writer cancels and one row stays.
    table.Append();
    table.FieldByName("FullPath")->SetAsString("LINE1/A.AU");
    try {
        table.Post();
        FAIL() << "no key violation";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, UnicodeString("Key violation"));
    }
    // A refused post leaves the table inserting, so the caller can correct the value and post
    // again or give the record up.
    EXPECT_EQ(table.State(), dsInsert);
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 4);

    // Editing a row onto another's key fails the same way; its own key is no conflict.
    table.First();
    table.Edit();
    // The first row is c.au, and under a case-blind index its new path still equals its old one.
    // The check must leave out the row being edited, or this post would fail.
    table.FieldByName("FullPath")->SetAsString("line2/C.AU");
    table.Post();
    table.Edit();
    table.FieldByName("FullPath")->SetAsString("line3/d.au");
    EXPECT_THROW(table.Post(), EDatabaseError);
    table.Cancel();
    // Cancel returns to the values last posted, with the new capitals, not to those from before
    // the first edit.
    EXPECT_EQ(table.FieldByName("FullPath")->AsString(), UnicodeString("line2/C.AU"));
}

// A table and its cursors may keep unique indexes over the same fields; a
// key is refused while any of them calls it taken.
TEST(UniqueIndexes, EveryKindOfEqualityIsChecked)
{
    TkbmMemTable table, cursor;
    table.FieldDefs()->Add("FullPath", ftString, 256);
    table.Open();
    table.IndexDefs()->Add("exact", "FullPath", TIndexOptions() << ixUnique);
    cursor.SetAttachedTo(&table);
    cursor.Open();
    cursor.IndexDefs()->Add("exact", "FullPath", TIndexOptions() << ixUnique);
    // This index belongs to the cursor, yet it also restrains rows posted through the table for as
    // long as the cursor is open.
    cursor.IndexDefs()->Add("anyCase", "FullPath", TIndexOptions() << ixUnique << ixCaseInsensitive);
    auto post = [&](const char* path) {
        table.Append();
        table.FieldByName("FullPath")->SetAsString(path);
        try {
            table.Post();
            return true;
        } catch (const EDatabaseError&) {
            table.Cancel();
            return false;
        }
    };
    EXPECT_TRUE(post("line1/a.au"));
    EXPECT_FALSE(post("line1/a.au"));
    // Both exact indexes take this as a new key; the cursor's case-blind one alone refuses it.
    EXPECT_FALSE(post("LINE1/A.AU"));
    cursor.Close(); // only the table's exact index is left
    EXPECT_TRUE(post("LINE1/A.AU"));
    EXPECT_FALSE(post("line1/a.au"));
}

// A new record's number is skipped over in the check only while no record
// holds a number above the counter.
TEST(UniqueIndexes, NumberedKeysMeetKeysMovedAboveTheCounter)
{
    TkbmMemTable table;
    table.FieldDefs()->Add("Key", ftAutoInc);
    table.Open();
    table.IndexDefs()->Add("Key", "Key", TIndexOptions() << ixPrimary);
    for (int i = 0; i < 2; ++i) {
        table.Append();
        table.Post();
    }
    table.Edit();
    // The two posts were numbered 1 and 2, and the table is on the second. Changing its key to 3
    // by an edit doesn't move the counter, so the next new record is numbered 3 as well and
    // collides.
    table.FieldByName("Key")->SetAsInteger(3);
    table.Post();
    table.Append();
    EXPECT_THROW(table.Post(), EDatabaseError); // numbered 3
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(IndexTest, FindKeyMatchesLeadingKeyFields)
{
    table.IndexDefs()->Add("Line", "Line;TimeStamp;FileName", TIndexOptions() << ixCaseInsensitive);
    EXPECT_THROW(table.FindKey({"line1"}), EDatabaseError); // no active index
    table.SetIndexName("Line");

    // Keys may give fewer fields than the index has, and the first matching row is found: "LINE1"
    // alone lands on a.au, at time 1, before B.au at time 2. A given field must match in full, so
    // "line" finds nothing.
    const struct {
        std::vector<rtl::Variant> key;
        const char* found; // nullptr: not found
    } cases[] = {
        {{"LINE1"}, "a.au"},
        {{"line1", 2.0}, "B.au"},
        {{"line1", 2, "b.AU"}, "B.au"},
        {{"line3", 2.0, "d.au"}, "d.au"},
        {{"line1", 3.0}, nullptr},
        {{"line"}, nullptr},
    };
    for (const auto& c : cases) {
        // Starting from the second row, B.au, shows that a search without a match leaves the
        // current record where it was.
        table.First();
        table.Next();
        bool found = false;
        // The keys are passed as braced lists, whose length is fixed where they are written, so
        // each key size needs a call of its own.
        switch (c.key.size()) {
        case 1: found = table.FindKey({c.key[0]}); break;
        case 2: found = table.FindKey({c.key[0], c.key[1]}); break;
        default: found = table.FindKey({c.key[0], c.key[1], c.key[2]}); break;
        }
        EXPECT_EQ(found, c.found != nullptr) << (c.found ? c.found : "none");
        EXPECT_EQ(table.FieldByName("FileName")->AsString(), UnicodeString(c.found ? c.found : "B.au"));
    }
}

TEST_F(IndexTest, InsertWithoutIndexGoesBeforeTheCurrentRecord)
{
    table.First();
    table.Next();
    // The table is on B.au, second in the order of adding, and the new row takes its place,
    // between c.au and B.au. Append would have put it last.
    table.Insert();
    table.FieldByName("FileName")->SetAsString("new.au");
    table.Post();
    EXPECT_EQ(column(table, "FileName"), (Names{"c.au", "new.au", "B.au", "a.au", "d.au"}));
}

} // namespace
} // namespace memtable
