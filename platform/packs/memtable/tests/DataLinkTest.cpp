/*
 * Checks which notices a data link receives through its data source, by recording the callbacks in
 * a list and comparing that list after a few table operations. The fixture posts two rows, joins
 * table, source and link in that order, then clears the list so that the notices of setting up
 * don't count. A second cursor attached to the table posts rows too, though the link is joined to
 * the table alone.
 */
#include "CallTable.h"

#include <gtest/gtest.h>

namespace memtable {
namespace {

// Writes down what a control would be told.
class RecordingLink : public TDataLink {
public:
    std::vector<std::string> events;

protected:
    void ActiveChanged() override { events.push_back("active"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled() override { events.push_back("scrolled"); }
    void RecordChanged(TField* field) override { events.push_back("record " + field->FieldName().ToUtf8()); }
    void EditingChanged() override { events.push_back("editing"); }
    void LayoutChanged() override { events.push_back("layout"); }
};

class DataLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::defineCallFields(table);
        search.SetAttachedTo(&table);
        table.Open();
        search.Open();
        test::appendCall(table, {"line1", 1, "a.au"});
        test::appendCall(table, {"line1", 2, "b.au"});
        source.SetDataSet(&table);
        link.SetDataSource(&source);
        link.events.clear();
    }
    TkbmMemTable table, search;
    TDataSource source;
    RecordingLink link;
};

TEST_F(DataLinkTest, ControlsHearMovesEditsAndLayout)
{
    table.First();
    table.Edit();
    table.FieldByName("Line")->SetAsString("line2");
    table.Post();
    table.FieldByName("Number")->SetVisible(false);
    // First gives "scrolled", Edit "editing", the assignment "record Line", Post "editing" then
    // "changed", and hiding the column "layout".
    EXPECT_EQ(link.events, (std::vector<std::string>{"scrolled", "editing", "record Line", "editing", "changed",
                                                     "layout"}));
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(link.DataSet(), &table);
}

TEST_F(DataLinkTest, PostsThroughAnAttachedCursorReachTheTablesControls)
{
    test::appendCall(search, {"line1", 3, "c.au"});
    EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));
}

// Notes which record each change was about (null when not one posted record).
class ChangeLink : public TDataLink {
public:
    std::vector<TBookmark> changes;

protected:
    // The bookmark has to be taken inside the callback, since ChangedRecord is null again once the
    // notice is over.
    void DataSetChanged() override { changes.push_back(DataSet()->ChangedRecord()); }
};

TEST_F(DataLinkTest, AChangeNamesThePostedRecordOnlyWhenItIsTheOneChange)
{
    ChangeLink changes;
    changes.SetDataSource(&source);
    test::appendCall(search, {"line1", 3, "c.au"});
    const TBookmark posted = search.GetBookmark();
    table.Refresh();
    table.EmptyTable();
    ASSERT_EQ(changes.changes.size(), 3u);
    EXPECT_EQ(changes.changes[0], posted);
    EXPECT_TRUE(changes.changes[1].IsNull());
    EXPECT_TRUE(changes.changes[2].IsNull());
    EXPECT_TRUE(table.ChangedRecord().IsNull());
}

TEST_F(DataLinkTest, DisabledControlsHearOneChangeWhenEnabledAgain)
{
    // Disabling nests: two calls need two EnableControls. The first leaves the list empty, the
    // second reports both posted rows as one "changed".
    table.DisableControls();
    table.DisableControls();
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        table.FieldByName("Check")->SetAsBoolean(true);
        table.Post();
    }
    table.EnableControls();
    EXPECT_TRUE(link.events.empty());
    table.EnableControls();
    EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));
    EXPECT_FALSE(table.ControlsDisabled());
}

TEST_F(DataLinkTest, EitherSideMayGoFirst)
{
    {
        // Locals die in reverse order, so here the link goes before its source, and the source
        // before the table. Below, the table goes first and must clear the source's pointer.
        TDataSource shortLived;
        shortLived.SetDataSet(&table);
        RecordingLink other;
        other.SetDataSource(&shortLived);
    }
    auto doomed = std::make_unique<TkbmMemTable>();
    test::defineCallFields(*doomed);
    doomed->Open();
    source.SetDataSet(doomed.get());
    doomed.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    table.First(); // no longer linked
}

} // namespace
} // namespace memtable
