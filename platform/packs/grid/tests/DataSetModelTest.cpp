/*
 * Checks which rows a DataSetModel shows, and which signals it sends, while its table is sorted,
 * filtered, edited and filled. The fixture links a table of three records to the model through a
 * data source and reads whole columns back as strings. The model gathers changes until the event
 * loop runs, so the tests call processEvents between a change and the result they expect. Signals
 * tells a row put in place from a full reload, which the row texts alone would not show.
 */
#include "packs/grid/DataSetModel.h"

#include "CallRows.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>

namespace grid {
namespace {

// Queued changes need an application to be delivered.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    // QCoreApplication keeps references to argc and argv, so they are members that live as long as
    // it does; app_ is declared last and goes first.
    int argc_ = 1;
    char name_[10] = "grid";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
// Google Test takes ownership of the environment and deletes it. Registering it from a static
// initialiser has the application made before the first test runs.
[[maybe_unused]] auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// What the model told its views.
struct Signals {
    explicit Signals(DataSetModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int) { inserted.push_back(first); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int) { removed.push_back(first); });
    }
    int resets = 0;
    // The first row of each insertion or removal, not the number of rows in it: one block of 768
    // rows adds one entry.
    std::vector<int> inserted, removed;
};

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::defineFields(table);
        table.Open();
        // With Key hidden the model's columns are 0 Line, 1 Number and 2 Notes, the numbers the
        // tests use.
        table.FieldByName("Key")->SetVisible(false);
        // Out of order on purpose, so that the order of insertion differs from the order of the
        // Line index.
        test::appendRow(table, "L3", "300");
        test::appendRow(table, "L1", "100");
        test::appendRow(table, "L2", "200");
        source.SetDataSet(&table);
        model.SetDataSource(&source);
    }
    std::vector<std::string> column(int c)
    {
        std::vector<std::string> texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts.push_back(model.index(r, c).data().toString().toStdString());
        return texts;
    }
    // The order of these members matters: the model is destroyed first, then the source, then the
    // table, so a link ends while its other side still exists.
    memtable::TkbmMemTable table;
    memtable::TDataSource source;
    DataSetModel model;
};

using Texts = std::vector<std::string>;

TEST_F(DataSetModelTest, ShowsVisibleFieldsInFieldOrderUnderTheirLabels)
{
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(column(0), (Texts{"L3", "L1", "L2"}));

    // Number goes to the front, even before the hidden Key, which leaves Number, Line once Notes
    // is hidden too.
    table.FieldByName("Number")->SetIndex(0);
    table.FieldByName("Number")->SetDisplayLabel("Caller");
    table.FieldByName("Notes")->SetVisible(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Caller");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Line");
    EXPECT_EQ(column(0), (Texts{"300", "100", "200"}));
}

TEST_F(DataSetModelTest, TitleAndWidthChangesKeepTheRowsRead)
{
    Signals seen(model);
    int headers = 0;
    QObject::connect(&model, &QAbstractItemModel::headerDataChanged, [&] { ++headers; });
    table.FieldByName("Line")->SetDisplayLabel("Channel");
    table.FieldByName("Number")->SetDisplayWidth(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.resets, 0);
    // Two fields changed but one signal came, since both changes waited for the same turn of the
    // event loop.
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Channel");

    // Visibility changes the set of columns, and the stored row texts no longer fit it, so this
    // one does reset.
    table.FieldByName("Notes")->SetVisible(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.resets, 1);
}

TEST_F(DataSetModelTest, FollowsTheIndexAndTheFilter)
{
    table.SetIndexName("Line");
    QCoreApplication::processEvents();
    EXPECT_EQ(column(0), (Texts{"L1", "L2", "L3"}));

    // Number is a string field, so this compares texts: "100" drops out, "200" and "300" stay.
    table.SetFilter("Number > '150'");
    table.SetFiltered(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(column(0), (Texts{"L2", "L3"}));

    table.Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(DataSetModelTest, PostedRecordsMoveAsSingleRowsWithoutAReload)
{
    table.SetIndexName("Line");
    QCoreApplication::processEvents();
    table.SetFilter("Number < '900'");
    table.SetFiltered(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(column(0), (Texts{"L1", "L2", "L3"}));
    table.FindKey({"L3"});
    const memtable::TBookmark current = table.GetBookmark();

    // Created after the index and the filter are in place, so the resets those cause are not
    // counted.
    Signals seen(model);
    memtable::TkbmMemTable other; // posts through another cursor reach the grid too
    other.SetAttachedTo(&table);
    other.Open();
    test::appendRow(table, "L0", "50");
    test::appendRow(other, "L25", "250");
    test::appendRow(table, "L26", "260");
    for (other.First(); !other.Eof(); other.Next())
        if (other.FieldByName("Line")->AsString() == "L1") {
            other.Edit();
            other.FieldByName("Line")->SetAsString("L9");
            other.Post();
            break;
        }
    for (other.First(); !other.Eof(); other.Next())
        if (other.FieldByName("Line")->AsString() == "L2") {
            other.Edit();
            other.FieldByName("Number")->SetAsString("999"); // filtered out of the grid
            other.Post();
            break;
        }
    // The appends moved the table's current row. It is put back on L3 before the event loop runs,
    // so the last check shows that placing the rows did not move it.
    table.GotoBookmark(current);
    EXPECT_EQ(model.rowCount(), 3); // nothing until the event loop runs
    QCoreApplication::processEvents();

    EXPECT_EQ(seen.resets, 0);
    // From L1 L2 L3: L0, L25 and L26 come in, L1 moves to the end as L9, and L2 leaves because
    // "999" is not below "900".
    EXPECT_EQ(column(0), (Texts{"L0", "L25", "L26", "L3", "L9"}));
    // Three appended records and L9, whose move is a removal at the old row and an insertion at
    // the new one.
    EXPECT_EQ(seen.inserted.size(), 4u);
    EXPECT_EQ(table.GetBookmark(), current);
}

// A search appends far more rows between two turns of the event loop than
// are worth placing one by one; appended in the grid's order they join it
// as one insertion, through another cursor too.
TEST_F(DataSetModelTest, RowsAppendedInTheGridsOrderJoinAsOneInsertion)
{
    // More than one batch, so the row count checked below also shows that the joined rows do not
    // wait for fetchMore.
    const int appended = 3 * DataSetModel::FetchBatch;
    memtable::TkbmMemTable search;
    search.SetAttachedTo(&table);
    search.Open();
    Signals seen(model);
    for (int i = 0; i < appended; ++i)
        test::appendRow(search, "L", std::to_string(i).c_str());
    QCoreApplication::processEvents();

    EXPECT_EQ(seen.resets, 0);
    // A single insertion that starts behind the three rows of the fixture.
    EXPECT_EQ(seen.inserted, std::vector<int>{3});
    ASSERT_EQ(model.rowCount(), 3 + appended);
    EXPECT_EQ(model.index(3, 1).data().toString(), "0");
    // The rows run from 3 to 770 for 768 appended records, and the last one carries the number
    // 767.
    EXPECT_EQ(model.index(2 + appended, 1).data().toString(), QString::number(appended - 1));

    // Not in the grid's order, or a record edited among them: placed or
    // reloaded as before, never out of order.
    struct Case {
        const char* name;
        std::function<void()> change;
        Texts lines;
    };
    // The cases run in order on the same table, so the L0 added by the first is still expected in
    // the second.
    const Case cases[] = {
        {"an append before the end", [&] { test::appendRow(search, "L0", "x"); }, Texts{"L0", "L1", "L2", "L3"}},
        {"an append then its edit",
         [&] {
             // Both posts happen within one turn of the event loop. The record has to show once,
             // at the place of its final value L4, not at that of L5.
             test::appendRow(search, "L5", "y");
             search.Edit();
             search.FieldByName("Line")->SetAsString("L4");
             search.Post();
         },
         Texts{"L0", "L1", "L2", "L3", "L4"}},
    };
    table.SetIndexName("Line");
    // Hides the 768 rows appended above, which leaves the expected lists short.
    table.SetFilter("Line <> 'L'");
    table.SetFiltered(true);
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(column(0), c.lines);
    }
}

// Joining the appended rows moves over none of them, so the table's
// calculated-fields handler runs for no row the grid has not shown.
TEST(DataSetModelCalculation, JoiningAppendedRowsCalculatesNone)
{
    memtable::TkbmMemTable table;
    test::defineFields(table);
    // The fields are made from the definitions by hand, so that a calculated field can join them
    // before the table opens.
    for (int i = 0; i < table.FieldDefs()->Count(); ++i) {
        const memtable::TFieldDef& def = (*table.FieldDefs())[i];
        table.AddField(memtable::CreateField(def.DataType, def.Name, def.Size));
    }
    auto calc = memtable::CreateField(memtable::ftBoolean, "Calc");
    calc->SetFieldKind(memtable::fkCalculated);
    calc->SetVisible(false);
    table.AddField(std::move(calc));
    struct Calculations {
        int count = 0;
        void calc(memtable::TkbmMemTable*) { ++count; }
    } calculations;
    table.OnCalcFields = memtable::TDataSetNotifyEvent::Bind<&Calculations::calc>(&calculations);
    table.Open();
    test::appendRow(table, "L", "first");
    table.First();
    memtable::TDataSource source;
    source.SetDataSet(&table);
    DataSetModel model;
    model.SetDataSource(&source);
    memtable::TkbmMemTable search;
    search.SetAttachedTo(&table);
    search.Open();

    // Cleared after the first record has been shown. The records are then appended through another
    // cursor without this handler, so a count above zero would come from the table the model
    // reads.
    calculations.count = 0;
    const int appended = 3 * DataSetModel::FetchBatch;
    for (int i = 0; i < appended; ++i)
        test::appendRow(search, "L", std::to_string(i).c_str());
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 1 + appended);
    EXPECT_EQ(calculations.count, 0);
}

// Rows appended in one insertion are read as they are shown: from the
// record they name, leaving the table's current row where it was. While an
// edit is open they cannot be read; they show blank and are shown again
// when the edit ends.
TEST_F(DataSetModelTest, AppendedRowsAreReadWhenShown)
{
    const int appended = 2 * DataSetModel::FetchBatch;
    memtable::TkbmMemTable search;
    search.SetAttachedTo(&table);
    search.Open();
    for (int i = 0; i < appended; ++i)
        test::appendRow(search, "L", std::to_string(i).c_str());
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3 + appended);

    table.First();
    const memtable::TBookmark current = table.GetBookmark();
    // Record i sits in row 3 + i, behind the three rows of the fixture.
    EXPECT_EQ(model.index(3 + 100, 1).data().toString(), "100");
    EXPECT_EQ(table.GetBookmark(), current);

    int changedFrom = -1;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex&) { changedFrom = first.row(); });
    table.Edit();
    table.FieldByName("Notes")->SetAsString("edited");
    // Row 203 has not been shown yet, so it has no stored texts to fall back on while the edit is
    // open.
    EXPECT_EQ(model.index(3 + 200, 1).data().toString(), "");
    table.Post();
    // The signal comes with the Post itself, with no processEvents in between, and covers the rows
    // from the first one on.
    EXPECT_EQ(changedFrom, 0);
    EXPECT_EQ(model.index(3 + 200, 1).data().toString(), "200");
    EXPECT_EQ(model.index(3 + 200, 0).data().toString(), "L");
}

TEST_F(DataSetModelTest, ReadsALargeTableInBatches)
{
    const int total = 100000;
    // Keeps the table from reporting 99997 appends one by one; the model hears of them together.
    table.DisableControls();
    for (int i = 0; i < total - 3; ++i)
        test::appendRow(table, "L", std::to_string(i).c_str());
    table.EnableControls();
    table.Last();
    const memtable::TBookmark current = table.GetBookmark();
    QCoreApplication::processEvents();

    // Standing on the last record does not make the model read that far: it stops after one batch.
    EXPECT_EQ(model.rowCount(), DataSetModel::FetchBatch);
    EXPECT_TRUE(model.canFetchMore());
    while (model.canFetchMore())
        model.fetchMore();
    ASSERT_EQ(model.rowCount(), total);
    // Three records were there before, so the numbers run from 0 to total - 4, that is 99996.
    EXPECT_EQ(model.index(total - 1, 1).data().toString(), QString::number(total - 4));
    EXPECT_EQ(model.Bookmark(total - 1), current);
    EXPECT_EQ(table.GetBookmark(), current);

    // One more posted row is placed, not reloaded.
    Signals seen(model);
    // The loop above has read the rows to the end, so the new record can go in right behind the
    // last one, at row 100000.
    test::appendRow(table, "L", "last");
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.resets, 0);
    EXPECT_EQ(seen.inserted, std::vector<int>{total});
}

} // namespace
} // namespace grid
