// The grid control and the navigator on a small call table, driven as the
// user drives them.
#include "packs/grid/SortArrows.h"
#include "packs/grid/wwDBGrid.h"
#include "packs/grid/wwDBNavigator.h"

#include "CallRows.h"

#include "rtl/Registry.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace grid {
namespace {

using memtable::TBookmark;
using memtable::TField;
using Texts = std::vector<std::string>;

// Puts a grid on a shown form over five records. The tests drive it with mouse and key events and
// then compare three things that have to agree: the table's current record, the grid's selection
// and what the view displays.
class GridControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::defineFields(table);
        table.FieldDefs()->Add("Check", memtable::ftBoolean);
        table.Open();
        table.FieldByName("Key")->SetVisible(false);
        // Check goes to the front and Key is hidden, so the view's columns are 0 Check, 1 Line, 2
        // Number and 3 Notes. The tests use these numbers directly.
        table.FieldByName("Check")->SetIndex(0);
        // The order of insertion is unlike the sorted order, so rows 0 to 4 are L3 L1 L4 L2 L5
        // until a test picks an index. Number is the line with "00" behind it, as in "L300".
        for (const char* line : {"L3", "L1", "L4", "L2", "L5"})
            test::appendRow(table, line, (std::string(line) + "00").c_str());
        table.First();
        source.SetDataSet(&table);
        form = std::make_unique<vcl::TForm>(nullptr);
        form->SetBounds(0, 0, 800, 400);
        // The form owns the grid, so the fixture does not delete it. The layout test deletes it
        // early and makes another.
        gridControl = new TwwDBGrid(form.get());
        gridControl->SetParent(form.get());
        gridControl->SetAlign(vcl::alClient);
        gridControl->ControlType()->Add("Check;CheckBox;True;False");
        gridControl->SetDataSource(&source);
        form->Show();
        vcl::test::ProcessPending();
    }

    QTableView* view() const { return gridControl->View(); }
    // Searches the rows the view has read so far, in the Line column, and gives the first match.
    // The result is -1 for a line that is filtered out or not read yet, and a row found before a
    // sort is stale after it.
    int rowOf(const char* line) const
    {
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            if (view()->model()->index(r, 1).data().toString() == line)
                return r;
        return -1;
    }
    void click(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        // visualRect answers in viewport coordinates, so the click is sent to the viewport and not
        // to the view. The cell has to be scrolled into view for its centre to be hit.
        const QRect cell = view()->visualRect(view()->model()->index(row, column));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers, cell.center());
        vcl::test::ProcessPending();
    }
    // The lines of the given records, in the given order.
    Texts lines(const std::vector<TBookmark>& records)
    {
        Texts result;
        // Reading the records means standing on them, so the current row is noted here and put
        // back at the end. Going through the table rather than the view also reaches records the
        // view has not read.
        const TBookmark current = table.GetBookmark();
        for (const TBookmark& record : records) {
            table.GotoBookmark(record);
            result.push_back(table.FieldByName("Line")->AsString().ToUtf8());
        }
        table.GotoBookmark(current);
        return result;
    }
    std::string currentLine() { return table.FieldByName("Line")->AsString().ToUtf8(); }

    // Declared in this order so that the form, and the grid on it, is destroyed before the source
    // and the table the grid is linked to.
    memtable::TkbmMemTable table;
    memtable::TDataSource source;
    std::unique_ptr<vcl::TForm> form;
    TwwDBGrid* gridControl = nullptr;
};

TEST_F(GridControl, SelectAllFollowsTheIndexAndTheFilterAndKeepsTheCurrentRow)
{
    table.SetIndexName("Line");
    table.SetFilter("Line <> 'L3'");
    table.SetFiltered(true);
    // Makes L5 current, away from the first row, so the checks below would notice if selecting the
    // rows left the table somewhere else.
    table.Last();
    vcl::test::ProcessPending();

    gridControl->SelectAll();
    EXPECT_EQ(lines(gridControl->SelectedList()), (Texts{"L1", "L2", "L4", "L5"}));
    EXPECT_EQ(currentLine(), "L5");
    EXPECT_EQ(view()->currentIndex().row(), rowOf("L5"));

    gridControl->UnselectAll();
    EXPECT_TRUE(gridControl->SelectedList().empty());
    // Takes the table's current record, which is still L5 after the selection was cleared.
    gridControl->SelectRecord();
    EXPECT_EQ(lines(gridControl->SelectedList()), (Texts{"L5"}));
}

// Rows selected as 5, 2, 4 go on as the grid shows them; one the filter
// hides since follows them.
TEST_F(GridControl, TheSelectionInTheGridsOrder)
{
    // FindKey looks the value up in the active index, so the Line index has to be set before the
    // loop.
    table.SetIndexName("Line");
    for (const char* line : {"L5", "L2", "L4"}) {
        ASSERT_TRUE(table.FindKey({rtl::Variant(rtl::UnicodeString(line))}));
        gridControl->SelectRecord();
    }
    // SelectedList keeps the order in which the records were picked; SelectedInGridOrder sorts
    // them by the rows of the grid and leaves the current record on L4, the last one found.
    EXPECT_EQ(lines(gridControl->SelectedList()), (Texts{"L5", "L2", "L4"}));
    EXPECT_EQ(lines(gridControl->SelectedInGridOrder()), (Texts{"L2", "L4", "L5"}));
    EXPECT_EQ(currentLine(), "L4");

    table.SetIndexName(""); // the order of insertion: L3 L1 L4 L2 L5
    // In the order L3 L1 L4 L2 L5, leaving out the unselected L3 and L1 gives L4 L2 L5.
    EXPECT_EQ(lines(gridControl->SelectedInGridOrder()), (Texts{"L4", "L2", "L5"}));
    table.SetFilter("Line <> 'L4'");
    table.SetFiltered(true);
    const std::vector<TBookmark> ordered = gridControl->SelectedInGridOrder();
    ASSERT_EQ(ordered.size(), 3u);
    // The hidden L4 is not passed to lines(), which would have to go to a row the filter leaves
    // out. Its bookmark is compared instead: L4 was picked third, hence index 2 of the selection.
    EXPECT_EQ(lines({ordered[0], ordered[1]}), (Texts{"L2", "L5"}));
    EXPECT_EQ(ordered[2], gridControl->SelectedList()[2]) << "the hidden L4 last";
}

TEST_F(GridControl, ClicksSelectAsTheMultiSelectOptionsSay)
{
    struct Case {
        const char* name;
        TMultiSelectOptions options;
        Qt::KeyboardModifiers second;
        Texts selected;
    };
    // The two sets differ in msoAutoUnselect, which makes a plain click replace the selection
    // instead of adding to it.
    const TMultiSelectOptions standard = TMultiSelectOptions() << msoAutoUnselect << msoShiftSelect;
    const TMultiSelectOptions shiftOnly = TMultiSelectOptions() << msoShiftSelect;
    // No index is set, so L3, L1 and L4 are rows 0, 1 and 2. A range from L3 to L4 therefore takes
    // in L1, though L1 sorts before both.
    const Case cases[] = {
        {"plain click replaces", standard, {}, {"L4"}},
        {"plain click adds", shiftOnly, {}, {"L3", "L4"}},
        {"ctrl-click adds", standard, Qt::ControlModifier, {"L3", "L4"}},
        {"shift-click takes the range", standard, Qt::ShiftModifier, {"L3", "L1", "L4"}},
    };
    gridControl->SetOptions(gridControl->Options() << dgRowSelect << dgMultiSelect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gridControl->UnselectAll();
        gridControl->SetMultiSelectOptions(c.options);
        // The first click is plain in each case; the modifiers under test go with the second.
        click(rowOf("L3"), 1);
        click(rowOf("L4"), 1, c.second);
        EXPECT_EQ(lines(gridControl->SelectedList()), c.selected);
        EXPECT_EQ(currentLine(), "L4");
    }
    // Without auto-unselect a second plain click takes the row out again.
    gridControl->UnselectAll();
    gridControl->SetMultiSelectOptions(shiftOnly);
    click(rowOf("L3"), 1);
    click(rowOf("L4"), 1);
    click(rowOf("L4"), 1);
    EXPECT_EQ(lines(gridControl->SelectedList()), (Texts{"L3"}));
}

// What the user sees and what the commands take are one: the highlighted
// rows are the selected ones, after clicks and keys alike.
TEST_F(GridControl, KeysSelectAsClicksDoAndOnlySelectedRowsAreHighlighted)
{
    struct Step {
        // A step such as {Qt::Key_Down} leaves the line null and the modifiers empty. The line is
        // read for clicks alone.
        int key; // 0: a click on the row of line
        const char* line;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        TMultiSelectOptions options;
        std::vector<Step> steps;
        Texts selected; // in view order
        const char* current;
    };
    const TMultiSelectOptions standard = TMultiSelectOptions() << msoAutoUnselect << msoShiftSelect;
    const TMultiSelectOptions shiftOnly = TMultiSelectOptions() << msoShiftSelect;
    // Rows are L3 L1 L4 L2 L5. In the shift-up case the click on L4 and Down reach L2, where the
    // range starts; two shifted steps up pass L4 and end on L1, which selects L1 L4 L2. In the
    // last case the L5 clicked first stays selected, since nothing unselects it, and comes last in
    // view order.
    const Case cases[] = {
        {"no click: nothing", standard, {}, {}, "L3"},
        {"keys move the selection", standard, {{0, "L3", {}}, {Qt::Key_Down}, {Qt::Key_Down}}, {"L4"}, "L4"},
        {"shift-keys stretch it", standard, {{0, "L3", {}}, {Qt::Key_Down, nullptr, Qt::ShiftModifier},
                                             {Qt::Key_Down, nullptr, Qt::ShiftModifier}}, {"L3", "L1", "L4"}, "L4"},
        {"shift-up from a plain move", standard,
         {{0, "L4", {}}, {Qt::Key_Down}, {Qt::Key_Up, nullptr, Qt::ShiftModifier},
          {Qt::Key_Up, nullptr, Qt::ShiftModifier}}, {"L1", "L4", "L2"}, "L1"},
        {"ctrl-keys move alone", standard, {{0, "L3", {}}, {Qt::Key_Down, nullptr, Qt::ControlModifier}}, {"L3"}, "L1"},
        {"page down takes the last row", standard, {{0, "L3", {}}, {Qt::Key_PageDown}}, {"L5"}, "L5"},
        {"keys leave it without auto-unselect", shiftOnly, {{0, "L3", {}}, {Qt::Key_Down}, {Qt::Key_Down}}, {"L3"}, "L4"},
        {"shift-keys add without auto-unselect", shiftOnly,
         {{0, "L5", {}}, {0, "L3", {}}, {Qt::Key_Down, nullptr, Qt::ShiftModifier}}, {"L3", "L1", "L5"}, "L1"},
    };
    gridControl->SetOptions(gridControl->Options() << dgRowSelect << dgMultiSelect);
    // Gives the current row a colour of its own, so a selected current row may be filled in either
    // colour. A current row that is not selected, as L1 after Ctrl+Down, must have neither.
    gridControl->SetActiveRecordColor(vcl::clNavy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left another record current. Back to L3, because the case without steps
        // expects it there.
        table.First();
        vcl::test::ProcessPending();
        gridControl->UnselectAll();
        gridControl->SetMultiSelectOptions(c.options);
        for (const Step& step : c.steps) {
            if (step.key == 0)
                click(rowOf(step.line), 1);
            else
                QTest::keyClick(view(), Qt::Key(step.key), step.modifiers);
            vcl::test::ProcessPending();
        }
        Texts highlighted; // filled in the highlight colour, or in the current row's
        Texts selected;
        // Both lists are filled from the same walk down the view, so they can be compared as they
        // are, whatever order the records were picked in.
        for (int r = 0; r < view()->model()->rowCount(); ++r) {
            const std::string line = view()->model()->index(r, 1).data().toString().toStdString();
            const QColor fill = view()->model()->index(r, 1).data(Qt::BackgroundRole).value<QColor>();
            if (fill == vcl::ColorToQt(vcl::clHighlight) || fill == vcl::ColorToQt(vcl::clNavy))
                highlighted.push_back(line);
            if (gridControl->IsSelected(gridControl->Model()->Bookmark(r)))
                selected.push_back(line);
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(highlighted, selected);
        // The selection is in picking order, so its size is compared, not its lines. A record
        // listed twice, or one the view does not show, would make it differ.
        EXPECT_EQ(lines(gridControl->SelectedList()).size(), selected.size());
        EXPECT_EQ(currentLine(), c.current);
    }
}

// Tab walks the cells and, past the last one (before the first with
// Shift+Tab), leaves the grid for the next (previous) control instead of
// wrapping round; Ctrl+Tab leaves from any cell, and so does Tab without
// dgTabs.
TEST_F(GridControl, TabWalksTheCellsAndLeavesTheGridAtItsEnds)
{
    // Two controls after the grid, not one: with a single one, leaving forwards and leaving
    // backwards would end on the same control.
    auto* after = new vcl::TEdit(form.get());
    after->SetParent(form.get());
    auto* beyond = new vcl::TEdit(form.get());
    beyond->SetParent(form.get());
    // The tab order: the grid, after, beyond and round to the grid.
    const int lastRow = view()->model()->rowCount() - 1;
    const int lastColumn = view()->model()->columnCount() - 1;
    struct Case {
        const char* name;
        bool tabs;
        int row, column;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focused; // "grid", "after" or "beyond"
        // A row of -1 means that the focus leaves the grid, and the current cell is not checked.
        int toRow = -1, toColumn = -1; // the cell the grid then has
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Qt reports Shift+Tab as the key Backtab with the shift modifier, so the backward cases send
    // that key. From the first cell the way back goes round the tab order to the control called
    // beyond.
    const Case cases[] = {
        {"Tab moves to the next cell", true, 0, 1, Qt::Key_Tab, {}, "grid", 0, 2},
        {"Tab at a row's end moves to the next row", true, 0, lastColumn, Qt::Key_Tab, {}, "grid", 1, 0},
        {"Tab past the last cell leaves", true, lastRow, lastColumn, Qt::Key_Tab, {}, "after"},
        {"Shift+Tab moves to the cell before", true, 1, 0, Qt::Key_Backtab, shift, "grid", 0, lastColumn},
        {"Shift+Tab before the first cell leaves", true, 0, 0, Qt::Key_Backtab, shift, "beyond"},
        {"Ctrl+Tab leaves from any cell", true, 1, 1, Qt::Key_Tab, ctrl, "after"},
        {"Ctrl+Shift+Tab leaves backwards", true, 1, 1, Qt::Key_Backtab, ctrl | shift, "beyond"},
        {"without dgTabs Tab leaves at once", false, 1, 1, Qt::Key_Tab, {}, "after"},
    };
    const std::map<std::string, QWidget*> widgets{
        {"grid", view()}, {"after", after->Widget()}, {"beyond", beyond->Widget()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the present options, in which dgTabs alone is put in or taken out.
        TwwDBGridOptions options = gridControl->Options();
        gridControl->SetOptions(c.tabs ? options << dgTabs : options >> dgTabs);
        // The case before may have left the focus on one of the edits, so it is brought back
        // before the start cell is set.
        view()->setFocus();
        view()->setCurrentIndex(view()->model()->index(c.row, c.column));
        vcl::test::ProcessPending();
        QTest::keyClick(view(), c.key, c.modifiers);
        vcl::test::ProcessPending();
        // Asks the form for its focus widget instead of asking a control whether it has focus, as
        // the answer then does not depend on the window being active.
        EXPECT_EQ(form->Widget()->focusWidget(), widgets.at(c.focused));
        if (c.toRow >= 0) {
            EXPECT_EQ(view()->currentIndex().row(), c.toRow);
            EXPECT_EQ(view()->currentIndex().column(), c.toColumn);
        }
    }
}

TEST_F(GridControl, ACheckBoxClickEditsTheRecordAndThePostReachesTheGrid)
{
    // Stands in for a form that posts a check box change at once. By the time the mouse is
    // released, the grid has to have moved to the clicked record and opened the edit, and the
    // handler notes whether it did.
    struct Handler {
        void MouseUp(rtl::TObject* Sender, vcl::TMouseButton, vcl::TShiftState, int X, int Y)
        {
            auto* g = static_cast<TwwDBGrid*>(Sender);
            // Turns the mouse position into a grid column and then into its field. Both calls
            // count columns the same way, so the indicator column needs no correction here.
            field = g->ColumnField(g->MouseCoord(X, Y).X);
            editing = g->DataSet()->State() == memtable::dsEdit;
            if (editing)
                g->DataSet()->Post();
        }
        TField* field = nullptr;
        bool editing = false;
    } handler;
    gridControl->OnMouseUp = rtl::MakeClosure<&Handler::MouseUp>(&handler);
    const int row = rowOf("L4");
    const QModelIndex check = view()->model()->index(row, 0);
    ASSERT_EQ(check.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    click(row, 0);
    EXPECT_EQ(handler.field, table.FieldByName("Check"));
    EXPECT_TRUE(handler.editing);
    EXPECT_EQ(currentLine(), "L4");
    // The table holds the posted value; the next check asks the view for it, which shows that the
    // post also reached the grid.
    EXPECT_TRUE(table.FieldByName("Check")->AsBoolean());
    EXPECT_EQ(view()->model()->index(row, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Read-only: the click only moves.
    gridControl->SetReadOnly(true);
    // The handler is still connected, so had this click opened an edit, it would have been posted
    // and L1 would now be checked.
    click(rowOf("L1"), 0);
    EXPECT_EQ(currentLine(), "L1");
    EXPECT_FALSE(table.FieldByName("Check")->AsBoolean());
}

TEST_F(GridControl, TitlesClickAndShowTheImagesTheHandlerChooses)
{
    struct Handler {
        void TitleClick(rtl::TObject*, const rtl::UnicodeString& name) { clicked.push_back(name.ToUtf8()); }
        void TitleImage(rtl::TObject*, TField* field, TwwTitleImageAttributes& attributes)
        {
            // Sets an image for one field. The others keep the attributes as the grid passed them,
            // and the Number title is expected to have no image.
            if (field->FieldName() == u"Line")
                attributes.ImageIndex = 1;
        }
        Texts clicked;
    } handler;
    vcl::TImageList images(nullptr);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    // Added twice because the handler asks for image 1, so the list needs two.
    images.Add(pixmap);
    images.Add(pixmap);
    gridControl->SetTitleImageList(&images);
    gridControl->OnTitleButtonClick = rtl::MakeClosure<&Handler::TitleClick>(&handler);
    gridControl->OnCalcTitleImage = rtl::MakeClosure<&Handler::TitleImage>(&handler);

    QHeaderView* titles = view()->horizontalHeader();
    // A point a little inside the left edge of section 1, the Line title, in coordinates of the
    // header's viewport.
    const QPoint lineTitle(titles->sectionViewportPosition(1) + 5, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, lineTitle);
    EXPECT_TRUE(handler.clicked.empty()); // titles are no buttons yet
    gridControl->SetTitleButtons(true);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, lineTitle);
    EXPECT_EQ(handler.clicked, Texts{"Line"});

    EXPECT_FALSE(view()->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(view()->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isValid());
    // The list is local and is destroyed when the test ends, while the grid lives on until the
    // fixture goes, so it is taken off the grid first.
    gridControl->SetTitleImageList(nullptr);
}

// A title click sorts as the handler says; the call the user was on stays
// the current record and in view, whatever row was on top before the sort.
TEST_F(GridControl, SortingKeepsTheCurrentRecordCurrentAndInView)
{
    const memtable::TIndexOptions descending = memtable::TIndexOptions() << memtable::ixDescending;
    // The descending indexes are named as the ascending ones with a "d" in front, which the sorter
    // below relies on. The ascending index on Line comes from defineFields.
    table.IndexDefs()->Add("dLine", "Line", descending);
    table.IndexDefs()->Add("Number", "Number");
    table.IndexDefs()->Add("dNumber", "Number", descending);
    // Pads to two digits, so that these texts sort as the numbers do: "07" before "10".
    auto twoDigits = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    // Since 37 and 60 share no factor, i * 37 % 60 gives each number from 0 to 59 once, in an
    // order unlike that of the lines: M01 gets 37 and M02 gets 14. Sorting by Number thus really
    // moves the rows.
    for (int i = 0; i < 60; ++i)
        test::appendRow(table, ("M" + twoDigits(i)).c_str(), twoDigits(i * 37 % 60).c_str());
    struct Sorter {
        void TitleClick(rtl::TObject*, const rtl::UnicodeString& name)
        {
            // A second click on the same title turns the order round: from "Line" to "dLine". A
            // click while "dLine" is active goes back to "Line".
            table->SetIndexName(table->IndexName() == name ? u"d" + name : name);
        }
        memtable::TkbmMemTable* table;
    } sorter{&table};
    gridControl->SetTitleButtons(true);
    gridControl->OnTitleButtonClick = rtl::MakeClosure<&Sorter::TitleClick>(&sorter);
    vcl::test::ProcessPending();

    struct Case {
        const char* call;
        int title; // column
        const char* index;
    };
    // The order of the cases counts: "dLine" is reached because the case before left "Line"
    // active, and "dNumber" follows "Number" in the same way.
    for (const Case& c : {Case{"M30", 1, "Line"}, Case{"M45", 1, "dLine"}, Case{"M07", 2, "Number"},
                          Case{"M52", 2, "dNumber"}}) {
        SCOPED_TRACE(c.index);
        const int row = rowOf(c.call);
        ASSERT_GE(row, 3);
        // Puts the row three above on top, so the clicked row is in view but is not the top one. A
        // grid that kept its top row instead of its current record would be noticed.
        view()->scrollTo(view()->model()->index(row - 3, 1), QAbstractItemView::PositionAtTop);
        click(row, 2);
        ASSERT_EQ(currentLine(), c.call);

        QHeaderView* titles = view()->horizontalHeader();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(c.title) + 5, titles->height() / 2));
        vcl::test::ProcessPending();

        EXPECT_EQ(table.IndexName().ToUtf8(), c.index);
        EXPECT_EQ(currentLine(), c.call);
        // Looked up again, because the sort has given the record another row.
        const QModelIndex shown = view()->model()->index(rowOf(c.call), 1);
        EXPECT_EQ(view()->currentIndex().row(), shown.row());
        // The whole cell has to lie inside the viewport; a row cut off at the edge does not count
        // as in view.
        EXPECT_TRUE(view()->viewport()->rect().contains(view()->visualRect(shown)));
    }
}

// Image 0 points up (wide at the bottom), image 1 down, in the list's size.
TEST(SortArrows, AscendingThenDescendingInTheListsSize)
{
    vcl::TImageList images(nullptr);
    images.Width = images.Height = 12;
    AddSortArrowImages(images);
    ASSERT_EQ(images.Count(), 2);
    auto inkWidth = [&](int index, double at) {
        const QImage image = images.Icon(index).pixmap(12, 12).toImage();
        EXPECT_EQ(image.size(), QSize(12, 12));
        int ink = 0;
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, int(at * image.height()))) > 128;
        return ink;
    };
    EXPECT_GT(inkWidth(0, 0.65), inkWidth(0, 0.35));
    EXPECT_LT(inkWidth(1, 0.65), inkWidth(1, 0.35));
}

TEST_F(GridControl, CellColoursAreAskedWithTheDataSetOnThePaintedRow)
{
    struct Handler {
        void Colours(rtl::TObject* Sender, TField* Field, TGridDrawState State, bool, vcl::TFont* AFont,
                     TBrush* ABrush)
        {
            auto* g = static_cast<TwwDBGrid*>(Sender);
            // Asks the dataset for the line, not the Field it was handed. The row of L2 turns red
            // just when the dataset stands on the row being painted.
            if (g->DataSet()->FieldByName("Line")->AsString() == u"L2")
                ABrush->SetColor(vcl::clRed);
            if (State.Contains(gdFocused) && (Field->FieldName() == u"Check" || Field->FieldName() == u"Line")) {
                ABrush->SetColor(vcl::clYellow);
                AFont->SetColor(vcl::clBlack);
            }
        }
    } handler;
    gridControl->OnCalcCellColors = rtl::MakeClosure<&Handler::Colours>(&handler);
    table.Last(); // L5 is current
    vcl::test::ProcessPending();
    // The cells were shown before the handler was connected, so they are asked for again.
    gridControl->RefreshDisplay();

    auto brush = [&](const char* line, int column) {
        return view()->model()->index(rowOf(line), column).data(Qt::BackgroundRole).value<QColor>();
    };
    EXPECT_EQ(brush("L2", 2), QColor(Qt::red));
    EXPECT_EQ(brush("L5", 0), QColor(Qt::yellow));
    EXPECT_EQ(brush("L5", 1), QColor(Qt::yellow));
    // The handler leaves Number out for the focused row, so a colour set for one cell must not
    // carry over to the next.
    EXPECT_NE(brush("L5", 2), QColor(Qt::yellow));
    EXPECT_NE(brush("L1", 2), QColor(Qt::red));
    // Painting went through other rows, yet the table is back on the record it had.
    EXPECT_EQ(currentLine(), "L5");
}

TEST_F(GridControl, MovingAColumnMovesItsField)
{
    struct Handler {
        void Moved(rtl::TObject*, int from, int to) { moves.push_back({from, to}); }
        std::vector<std::pair<int, int>> moves;
    } handler;
    gridControl->OnColumnMoved = rtl::MakeClosure<&Handler::Moved>(&handler);
    // From Check, Line, Number, Notes to Check, Number, Notes, Line.
    view()->horizontalHeader()->moveSection(1, 3); // Line after Notes
    vcl::test::ProcessPending();

    // Reported once, though the fields are then put in the new order and the header follows them.
    EXPECT_EQ(handler.moves, (std::vector<std::pair<int, int>>{{1, 3}}));
    // Asks the model, not the header: the fields themselves have moved, not merely the sections on
    // screen.
    EXPECT_EQ(view()->model()->headerData(3, Qt::Horizontal).toString(), "Line");
    EXPECT_EQ(view()->model()->headerData(1, Qt::Horizontal).toString(), "Number");
}

// A column narrower than its title still shows the title; Auto-size fits
// every cell, and the display widths it leaves keep them whole.
TEST_F(GridControl, TitlesAndAutoSizedCellsAreNotCut)
{
    // One character is far less than the title "Line" needs, so the title has to widen the column.
    table.FieldByName("Line")->SetDisplayWidth(1);
    test::appendRow(table, "A line with a long name", "(961) 755-5012 5555 5555");
    vcl::test::ProcessPending();
    auto expectFits = [&](bool cells) {
        // Starts behind the indicator column, if the grid shows one, and ends at the first column
        // without a field.
        for (int c = gridControl->IndicatorOffset(); gridControl->ColumnField(c); ++c) {
            SCOPED_TRACE(gridControl->ColumnField(c)->FieldName().ToUtf8());
            EXPECT_GE(gridControl->ColWidths(c), gridControl->TitleWidth(c));
            if (cells)
                EXPECT_GE(gridControl->ColWidths(c), gridControl->ContentWidth(c));
        }
    };
    // Before the auto-size the titles alone have to fit; the long texts may still be cut.
    expectFits(false);
    gridControl->AutoSizeColumns();
    vcl::test::ProcessPending();
    expectFits(true);
}

TEST_F(GridControl, LayoutRoundTripsThroughTheRegistry)
{
    // Keeps what the grid saves out of the real registry for as long as this test runs.
    const testsupport::RegistrySandbox registry;
    TwwIniAttributes& settings = gridControl->IniAttributes();
    settings.Enabled = true;
    settings.FileName = u"Software\\Vornak, Inc.\\Ringsift";
    settings.SectionName = u"Call List";
    // A copy, because the grid and its settings are deleted further down and the next grid needs
    // the same ones.
    const TwwIniAttributes ini = settings;

    table.FieldByName("Notes")->SetIndex(1);
    table.FieldByName("Number")->SetDisplayWidth(33);
    // The label contains ";;", which also separates the parts of a stored column, so it shows that
    // a label cannot break its own entry.
    table.FieldByName("Line")->SetDisplayLabel("Line;;name");
    gridControl->SaveToIniFile();

    // Changes what was saved, so that the values checked after the load can have come from the
    // registry alone.
    table.FieldByName("Number")->SetIndex(1);
    table.FieldByName("Number")->SetDisplayWidth(5);
    table.FieldByName("Line")->SetDisplayLabel("Line");
    table.FieldByName("Notes")->SetVisible(false);
    gridControl->LoadFromIniFile();
    EXPECT_EQ(table.FieldByName("Notes")->Index(), 1);
    EXPECT_TRUE(table.FieldByName("Notes")->Visible());
    EXPECT_EQ(table.FieldByName("Number")->DisplayWidth(), 33);
    EXPECT_EQ(table.FieldByName("Line")->DisplayLabel(), u"Line;;name");
    vcl::test::ProcessPending();
    // Widths in characters become pixels in proportion.
    auto pixels = [&](const char* name) {
        // Finds the field's column in the model, since its position has changed by now. The fixed
        // 8 pixels are taken off because they do not grow with the number of characters.
        for (int c = 0; c < gridControl->Model()->columnCount(); ++c)
            if (gridControl->Model()->Field(c) == table.FieldByName(name))
                return view()->horizontalHeader()->sectionSize(c) - 8;
        return -1;
    };
    EXPECT_EQ(pixels("Number") * 40, pixels("Line") * 33);

    // A damaged layout: unknown fields, bad widths and values of another
    // type are passed over.
    {
        rtl::TRegistry registry;
        // Opened without creating it, so this also checks that the save above made the key.
        ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift\\Call List", false));
        registry.WriteString(u"Column0", u"Nothing;;12;;1;;x");
        registry.WriteString(u"Column1", u"Notes;;-4;;maybe");
        registry.WriteInteger(u"Column2", 7);
    }
    const int notesWidth = table.FieldByName("Notes")->DisplayWidth();
    gridControl->LoadFromIniFile();
    // The unknown field in Column0 takes no place, so Notes becomes the first. The position is
    // used although the width and the visibility beside it are not, and those two stay as they
    // were.
    EXPECT_EQ(table.FieldByName("Notes")->Index(), 0);
    EXPECT_EQ(table.FieldByName("Notes")->DisplayWidth(), notesWidth);
    EXPECT_TRUE(table.FieldByName("Notes")->Visible());

    // A grid saves its layout when it goes and loads it when it first shows
    // an open dataset.
    table.FieldByName("Number")->SetDisplayWidth(21);
    // Deleting the grid saves the width of 21. The 5 set next would remain if the new grid did not
    // load its layout.
    delete gridControl;
    table.FieldByName("Number")->SetDisplayWidth(5);
    gridControl = new TwwDBGrid(form.get());
    // The settings have to be there before the data source, as connecting the open dataset is what
    // makes the grid load its layout.
    gridControl->IniAttributes() = ini;
    gridControl->SetDataSource(&source);
    EXPECT_EQ(table.FieldByName("Number")->DisplayWidth(), 21);
    // The sandbox ends with this test, but the grid lives until the fixture destroys the form;
    // saving then would go past the sandbox.
    gridControl->IniAttributes().Enabled = false; // nothing reaches the user's registry
}

TEST_F(GridControl, ExportsAllOrTheSelectedRows)
{
    const testsupport::TempFolder folder("grid-export");
    const auto file = folder.path("calls.csv");
    // Leaves Line and Number as the exported columns, so the expected text stays short.
    table.FieldByName("Check")->SetVisible(false);
    table.FieldByName("Notes")->SetVisible(false);
    vcl::test::ProcessPending();
    TwwExportOptions& exporter = gridControl->ExportOptions();
    exporter.ExportType = TExportType::Text;
    exporter.FileName = rtl::UnicodeString(file.u16string());
    exporter.Options = TwwExportSaveOptions() << esoSaveSelectedOnly;

    // Picks L5 before L3, the reverse of the grid's order, which the written file must not follow.
    table.Last();
    gridControl->SelectRecord();
    table.First();
    gridControl->SelectRecord();
    exporter.Save();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str(), "L3,L300\r\nL5,L500\r\n") << "the grid's order, not the selection's";
    EXPECT_EQ(currentLine(), "L3");

    exporter.Options = TwwExportSaveOptions() << esoShowHeader;
    exporter.Save();
    // The stream is used again, so the text of the first file is dropped first.
    text.str({});
    text << std::ifstream(file).rdbuf();
    const std::string all = text.str();
    // One header line and five records. The two records are still selected, but without
    // esoSaveSelectedOnly that makes no difference.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 6);
}

TEST_F(GridControl, SelectAllOnALargeTableReadsOnlyWhatTheViewShows)
{
    const int total = 100000;
    table.DisableControls();
    // Starts at 5, as the fixture has already added five records.
    for (int i = 5; i < total; ++i)
        test::appendRow(table, "L", std::to_string(i).c_str());
    table.EnableControls();
    table.First();
    vcl::test::ProcessPending();

    gridControl->SelectAll();
    EXPECT_EQ(gridControl->SelectedList().size(), size_t(total));
    // The selection covers the whole table while the view has read a part of it, so selecting
    // cannot depend on the rows in the model.
    EXPECT_LT(view()->model()->rowCount(), total);
    EXPECT_TRUE(gridControl->IsSelected(table.GetBookmark()));

    // A posted row joins without the rows being read again.
    int resets = 0;
    QObject::connect(view()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    table.First();
    table.Edit();
    // The record is already selected and keeps its place, so the selection must neither lose it
    // nor take it a second time.
    table.FieldByName("Notes")->SetAsString("noted");
    table.Post();
    vcl::test::ProcessPending();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(gridControl->SelectedList().size(), size_t(total));
}

TEST_F(GridControl, NavigatorMovesByRowsAndPagesAndFollowsTheEnds)
{
    TwwDBNavigator navigator(nullptr);
    navigator.SetDataSource(&source);
    navigator.SetPageSize(2);
    table.First();
    EXPECT_FALSE(navigator.ButtonEnabled(nbPrior));
    EXPECT_TRUE(navigator.ButtonEnabled(nbNext));

    struct Step {
        TNavigateBtn button;
        const char* line;
    };
    // Along L3 L1 L4 L2 L5 with pages of two: L1, then two on to L2, then L5, where the page is
    // cut short by the end of the table. One back is L2, two more back are L1, and the last two
    // buttons jump to the ends.
    const Step steps[] = {{nbNext, "L1"}, {nbNextPage, "L2"}, {nbNextPage, "L5"}, {nbPrior, "L2"},
                          {nbPriorPage, "L1"}, {nbLast, "L5"}, {nbFirst, "L3"}};
    for (const Step& step : steps) {
        navigator.BtnClick(step.button);
        EXPECT_EQ(currentLine(), step.line);
    }
    table.Last();
    // Checked without pumping messages: a move of the table reaches the buttons at once, while the
    // view is asked after the pump.
    EXPECT_FALSE(navigator.ButtonEnabled(nbNext));
    EXPECT_TRUE(navigator.ButtonEnabled(nbFirst));
    vcl::test::ProcessPending();
    EXPECT_EQ(view()->currentIndex().row(), rowOf("L5"));
}

// Rows posted one by one, as a search posts them, reach the buttons once the
// messages are pumped; a move or an emptied table reaches them at once.
TEST_F(GridControl, NavigatorButtonsFollowPostedRowsAfterThePump)
{
    memtable::TkbmMemTable calls;
    test::defineFields(calls);
    calls.Open();
    memtable::TkbmMemTable shown;
    // A second cursor on the same records. The rows are posted through calls while the navigator
    // watches shown, so the buttons must follow posts that its own table did not make.
    shown.SetAttachedTo(&calls);
    shown.Open();
    memtable::TDataSource shownSource;
    shownSource.SetDataSet(&shown);
    TwwDBNavigator navigator(nullptr);
    navigator.SetDataSource(&shownSource);
    // On an empty table there is nowhere to go, so the four buttons start disabled.
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
        EXPECT_FALSE(navigator.ButtonEnabled(b));

    for (const char* line : {"L1", "L2", "L3"})
        test::appendRow(calls, line, "100");
    vcl::test::ProcessPending();
    EXPECT_TRUE(navigator.ButtonEnabled(nbLast));
    shown.First();
    EXPECT_FALSE(navigator.ButtonEnabled(nbPrior));
    EXPECT_TRUE(navigator.ButtonEnabled(nbNext));
    // No pump between this move and the checks: the buttons have to answer at once.
    shown.Last();
    EXPECT_TRUE(navigator.ButtonEnabled(nbFirst));
    EXPECT_FALSE(navigator.ButtonEnabled(nbLast));

    calls.EmptyTable();
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
        EXPECT_FALSE(navigator.ButtonEnabled(b));
}

} // namespace
} // namespace grid
