/*
 * Puts the column-first cell interface over a QTableWidget, which stores the texts, the counts and
 * the current sizes; the object itself keeps only the fixed counts, the default sizes and the
 * options. Changes to the counts, the fixed part or the options end in prepareCells, which fills
 * empty places with items and renews flags and background. Reading and writing a text rely on
 * that, since they use the item without testing for null. Indexes pass through checkCell first,
 * which throws before the table is touched.
 */
#include "vcl/Grids.h"

#include <QHeaderView>

namespace vcl {

TStringGrid::TStringGrid(TComponent* AOwner) : TWinControl(AOwner, new QTableWidget(5, 5))
{
    QTableWidget* table = Table();
    // Headings are cells of the grid, not Qt's headers.
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // A minimum of 0 lets columns and rows become as narrow as the setters allow; otherwise Qt's
    // own minimum section size would apply. The hidden headers still govern the sizes.
    for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()}) {
        header->setMinimumSectionSize(0);
        header->setSectionResizeMode(QHeaderView::Interactive);
    }
    SetDefaultColWidth(defaultColWidth_);
    SetDefaultRowHeight(defaultRowHeight_);
    // This call runs prepareCells for the first time, so the 5 by 5 cells have no items before it.
    SetOptions(TGridOptions() << goFixedVertLine << goFixedHorzLine << goVertLine << goHorzLine << goRangeSelect);
    SetBounds(0, 0, 320, 120);
}

// Also checks a lone column or row index: the caller passes 0 for the other one, which is valid
// because the count setters keep at least one column and one row.
void TStringGrid::checkCell(int ACol, int ARow) const
{
    if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount())
        throw EInvalidGridOperation(u"Grid index out of range");
}

UnicodeString TStringGrid::Cells(int ACol, int ARow) const
{
    checkCell(ACol, ARow);
    // Qt takes the row first, the reverse of this class's order.
    return FromQString(Table()->item(ARow, ACol)->text());
}

void TStringGrid::SetCells(int ACol, int ARow, const UnicodeString& value)
{
    checkCell(ACol, ARow);
    Table()->item(ARow, ACol)->setText(ToQString(value));
}

int TStringGrid::ColCount() const { return Table()->columnCount(); }

void TStringGrid::SetColCount(int value)
{
    // At least one column stays, and at least one of them is not fixed: with 3 fixed columns, a
    // new count of 2 leaves 1 fixed, and a count of 1 leaves none.
    value = std::max(value, 1);
    fixedCols_ = std::min(fixedCols_, value - 1);
    int old = ColCount();
    Table()->setColumnCount(value);
    // Only added columns get the default width; going from 5 to 8 sizes columns 5, 6 and 7.
    // Shrinking skips the loop and discards the removed columns' items with their texts.
    for (int i = old; i < value; ++i)
        Table()->setColumnWidth(i, defaultColWidth_);
    prepareCells();
}

int TStringGrid::RowCount() const { return Table()->rowCount(); }

void TStringGrid::SetRowCount(int value)
{
    value = std::max(value, 1);
    fixedRows_ = std::min(fixedRows_, value - 1);
    int old = RowCount();
    Table()->setRowCount(value);
    for (int i = old; i < value; ++i)
        Table()->setRowHeight(i, defaultRowHeight_);
    // Needed after growing, because the new rows have no items yet, and after shrinking, because
    // the fixed part may have become smaller.
    prepareCells();
}

void TStringGrid::SetFixedCols(int value)
{
    // Unlike SetColCount this refuses instead of clamping: with 5 columns, 4 is accepted and 5
    // throws. To raise both counts, set ColCount first.
    if (value < 0 || value >= ColCount())
        throw EInvalidGridOperation(u"Fixed column count must be less than column count");
    fixedCols_ = value;
    prepareCells();
}

void TStringGrid::SetFixedRows(int value)
{
    if (value < 0 || value >= RowCount())
        throw EInvalidGridOperation(u"Fixed row count must be less than row count");
    fixedRows_ = value;
    prepareCells();
}

void TStringGrid::SetDefaultColWidth(int value)
{
    // A negative width counts as 0. The loop also overwrites widths set one by one through
    // SetColWidths.
    defaultColWidth_ = std::max(value, 0);
    for (int i = 0; i < ColCount(); ++i)
        Table()->setColumnWidth(i, defaultColWidth_);
}

void TStringGrid::SetDefaultRowHeight(int value)
{
    defaultRowHeight_ = std::max(value, 0);
    for (int i = 0; i < RowCount(); ++i)
        Table()->setRowHeight(i, defaultRowHeight_);
}

int TStringGrid::ColWidths(int Index) const
{
    checkCell(Index, 0);
    return Table()->columnWidth(Index);
}

void TStringGrid::SetColWidths(int Index, int value)
{
    checkCell(Index, 0);
    Table()->setColumnWidth(Index, std::max(value, 0));
}

int TStringGrid::RowHeights(int Index) const
{
    checkCell(0, Index);
    return Table()->rowHeight(Index);
}

void TStringGrid::SetRowHeights(int Index, int value)
{
    checkCell(0, Index);
    Table()->setRowHeight(Index, std::max(value, 0));
}

void TStringGrid::SetOptions(TGridOptions value)
{
    // Stored before prepareCells runs, which reads goEditing from the member.
    options_ = value;
    QTableWidget* table = Table();
    // Qt has one switch for both directions, so either option shows the lines of both.
    table->setShowGrid(value.Contains(goVertLine) || value.Contains(goHorzLine));
    // The triggers decide how editing starts, the item flags where: typing needs goEditing here
    // and an editable cell from prepareCells.
    table->setEditTriggers(value.Contains(goEditing)
                               ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed
                               : QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(value.Contains(goRowSelect) ? QAbstractItemView::SelectRows
                                                            : QAbstractItemView::SelectItems);
    table->setSelectionMode(value.Contains(goRangeSelect) ? QAbstractItemView::ExtendedSelection
                                                          : QAbstractItemView::SingleSelection);
    prepareCells();
}

// Can be repeated at will: existing items keep their texts, and only their flags and background
// are set again. It visits the whole grid, so its cost grows with rows times columns.
void TStringGrid::prepareCells()
{
    QTableWidget* table = Table();
    QBrush fixedBrush = table->palette().button();
    for (int row = 0; row < RowCount(); ++row) {
        for (int col = 0; col < ColCount(); ++col) {
            QTableWidgetItem* item = table->item(row, col);
            if (!item) {
                item = new QTableWidgetItem;
                table->setItem(row, col, item);
            }
            // One fixed direction is enough: with one fixed row and one fixed column, both column
            // 3 of row 0 and column 0 of row 3 are headings.
            bool fixed = row < fixedRows_ || col < fixedCols_;
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (!fixed)
                flags |= Qt::ItemIsSelectable;
            if (!fixed && options_.Contains(goEditing))
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            // The empty brush takes the heading colour off a cell that is no longer fixed.
            item->setBackground(fixed ? fixedBrush : QBrush());
        }
    }
}

RTL_PUBLISHED(TStringGrid, "Grids")
{
    // The defaults repeat the initial values in the constructor and the header, so a change to one
    // belongs in both.
    p.Property("ColCount", &TStringGrid::ColCount, &TStringGrid::SetColCount).Default(5);
    p.Property("RowCount", &TStringGrid::RowCount, &TStringGrid::SetRowCount).Default(5);
    p.Property("FixedCols", &TStringGrid::FixedCols, &TStringGrid::SetFixedCols).Default(1);
    p.Property("FixedRows", &TStringGrid::FixedRows, &TStringGrid::SetFixedRows).Default(1);
    p.Property("DefaultColWidth", &TStringGrid::DefaultColWidth, &TStringGrid::SetDefaultColWidth).Default(64);
    p.Property("DefaultRowHeight", &TStringGrid::DefaultRowHeight, &TStringGrid::SetDefaultRowHeight).Default(24);
    p.Property("Options", &TStringGrid::Options, &TStringGrid::SetOptions);
}

} // namespace vcl
