// The string grid: cells, headings, sizes and typing.
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/testing/VclTesting.h"

#include "rtl/TypInfo.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;

namespace {

// The recording-paths window's grid: a number column and a path column.
struct PathsGrid {
    // The form must stay declared before the grid: members are initialised in this order, and the
    // grid takes the form as its owner.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TStringGrid* grid = new TStringGrid(form.get());

    PathsGrid()
    {
        grid->SetParent(form.get());
        grid->SetBounds(8, 8, 280, 150);
        grid->SetColCount(2);
        grid->SetDefaultRowHeight(24);
        grid->SetColWidths(0, 20);
        grid->SetColWidths(1, 242);
        grid->SetOptions(grid->Options() << goEditing);
        // The rows have to exist before the cells below are set, since a cell outside the grid
        // raises. Row 0 and column 0 are headings, which leaves (1, 1) and (1, 2) for typing.
        grid->SetRowCount(3);
        grid->SetCells(1, 0, u"Path");
        grid->SetCells(0, 1, u"1");
        grid->SetCells(1, 1, u"/srv/Logger Audio");
        form->Show();
    }
    // Qt counts row first, the grid column first: Cells(1, 2) is item(2, 1) here.
    QTableWidget* table() const { return static_cast<QTableWidget*>(grid->Widget()); }
};

} // namespace

TEST(StringGrid, CellsSizesAndHeadings)
{
    PathsGrid g;
    EXPECT_EQ(g.grid->Cells(1, 0), u"Path");
    EXPECT_EQ(g.grid->Cells(1, 1), u"/srv/Logger Audio");
    EXPECT_EQ(g.grid->Cells(1, 2), u"");
    EXPECT_EQ(g.grid->ColWidths(0), 20);
    EXPECT_EQ(g.grid->ColWidths(1), 242);
    EXPECT_EQ(g.grid->RowHeights(2), 24);

    // Headings take no typing; the other cells do.
    EXPECT_FALSE(g.table()->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(g.table()->item(2, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(g.table()->item(2, 1)->flags() & Qt::ItemIsEditable);
    // Taking the option away must reach the cells that already exist, not only those made later.
    g.grid->SetOptions(g.grid->Options() >> goEditing);
    EXPECT_FALSE(g.table()->item(2, 1)->flags() & Qt::ItemIsEditable);
}

TEST(StringGrid, CellsOutsideTheGridRaise)
{
    PathsGrid g;
    // Column, then row. With two columns and three rows, 2 and 3 are the first indexes past the
    // end.
    const int outside[][2] = {{2, 0}, {0, 3}, {-1, 1}, {1, -1}};
    for (const auto& cell : outside) {
        EXPECT_THROW(g.grid->Cells(cell[0], cell[1]), EInvalidGridOperation);
        EXPECT_THROW(g.grid->SetCells(cell[0], cell[1], u"x"), EInvalidGridOperation);
    }
    // Fixing all three rows would leave none to scroll or edit.
    EXPECT_THROW(g.grid->SetFixedRows(3), EInvalidGridOperation);
}

TEST(StringGrid, RowsComeAndGoWithTheirTexts)
{
    PathsGrid g;
    g.grid->SetRowCount(5);
    EXPECT_EQ(g.grid->Cells(1, 1), u"/srv/Logger Audio");
    g.grid->SetCells(1, 4, u"/mnt/cd");
    EXPECT_EQ(g.grid->RowHeights(4), 24);
    g.grid->SetRowCount(2);
    EXPECT_THROW(g.grid->Cells(1, 4), EInvalidGridOperation);
    // Rows that come back are new: "/mnt/cd" went with row 4 when the count fell to 2.
    g.grid->SetRowCount(5);
    EXPECT_EQ(g.grid->Cells(1, 4), u"");

    // One row cannot keep a fixed row.
    g.grid->SetRowCount(1);
    EXPECT_EQ(g.grid->FixedRows(), 0);
    rtl::SetPropValue(g.grid, u"RowCount", rtl::Variant(3));
    EXPECT_EQ(g.grid->RowCount(), 3);
}

TEST(StringGrid, WhatTheUserTypesIsWhatCellsReads)
{
    PathsGrid g;
    QTableWidget* table = g.table();
    // Opens the cell's editor as a child of the table's viewport, where the next line looks for
    // it.
    table->editItem(table->item(2, 1));
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    // Stops the test here, as the key clicks below need a real editor.
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "/data");
    QTest::keyClick(editor, Qt::Key_Return);
    test::ProcessPending(); // Qt commits the edit from its queue
    EXPECT_EQ(g.grid->Cells(1, 2), u"/data");
}
