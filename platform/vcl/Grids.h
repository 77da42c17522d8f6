// TStringGrid: a table of texts.
//
// The first FixedRows rows and FixedCols columns are headings: shown grey,
// never selected or edited. The other cells take typing while Options
// holds goEditing. The widget's cells are the one store of the texts, so
// what the user typed is what Cells reads.
#pragma once

#include "vcl/Controls.h"

#include "rtl/SysUtils.h"

#include <QTableWidget>

namespace vcl {

enum TGridOption { goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goEditing, goRowSelect };
using TGridOptions = rtl::Set<TGridOption, goFixedVertLine, goRowSelect>;

class EInvalidGridOperation : public rtl::Exception {
public:
    using Exception::Exception;
};

class TStringGrid : public TWinControl {
    RTL_CLASS(TStringGrid, TWinControl)
public:
    explicit TStringGrid(TComponent* AOwner);

    // EInvalidGridOperation outside the grid.
    UnicodeString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const UnicodeString& value);

    int ColCount() const;
    void SetColCount(int value);
    // Fewer rows than fixed rows leaves one row less fixed.
    int RowCount() const;
    void SetRowCount(int value);
    // EInvalidGridOperation unless below ColCount / RowCount.
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int value);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int value);

    // Setting a default sizes every column (row) to it.
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int value);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int value);
    int ColWidths(int Index) const;
    void SetColWidths(int Index, int value);
    int RowHeights(int Index) const;
    void SetRowHeights(int Index, int value);

    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions value);

private:
    QTableWidget* Table() const { return As<QTableWidget>(); }
    void checkCell(int ACol, int ARow) const;
    // Gives every cell an item with the flags and colours of its kind.
    void prepareCells();

    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    TGridOptions options_;
};

} // namespace vcl

RTL_ENUM_TYPEINFO(vcl::TGridOption, "Grids", goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                  goEditing, goRowSelect)
RTL_SET_TYPEINFO(vcl::TGridOptions, "Grids")
