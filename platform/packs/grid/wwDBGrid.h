// TwwDBGrid: the grid that shows a dataset's rows, with multi-selection by
// bookmark, title buttons and images, per-cell colours, check-box columns,
// a column layout kept in the registry, and export of all or the selected
// rows.
//
// The rows are those of a DataSetModel (read in batches as the view needs
// them), so a table of 100,000 rows opens at once; a posted record updates
// one row. The grid's current row is the dataset's current record, both
// ways. The selection is a list of bookmarks kept by the grid, not rows of
// the view, so SelectAll never reads the whole table into the view.
//
// Mouse events (OnMouseDown, OnMouseUp, OnMouseMove) come in grid
// coordinates: (0, 0) is the top-left corner of the title row, before the
// indicator column, as MouseCoord expects.
#pragma once

#include "packs/grid/DataSetModel.h"
#include "packs/grid/GridExport.h"

#include "rtl/StringList.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QTableView;

namespace vcl {
class TImageList;
}

namespace grid {

// No colour: the grid's own.
constexpr vcl::TColor clNone = 0x1FFFFFFF;

using memtable::TDataSource;
using memtable::TField;
using rtl::TObject;

// The cell's background colour, for OnCalcCellColors.
class TBrush {
public:
    vcl::TColor Color() const { return color_; }
    void SetColor(vcl::TColor value) { color_ = value; }

private:
    vcl::TColor color_ = vcl::clWindow;
};

// dgTitles, dgIndicator, dgColumnResize (resizing and moving titles), the
// line options, dgTabs (Tab moves from cell to cell, leaving the grid past
// its last cell; without it Tab leaves at once), dgRowSelect, dgMultiSelect
// and dgEditing act; the others are kept as the form sets them and change
// nothing here. Ctrl+Tab and Ctrl+Shift+Tab always move to the next and
// previous control.
enum TwwDBGridOption {
    dgEditing,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgWordWrap,
    dgMultiSelect,
    dgDblClickColSizing,
};
using TwwDBGridOptions = rtl::Set<TwwDBGridOption, dgEditing, dgDblClickColSizing>;

// With msoAutoUnselect a plain click selects only the clicked row, and a
// plain arrow or page key only the row it moves to; without it a plain click
// adds the row to the selection (or takes it out) and keys move the current
// row alone. With msoShiftSelect a shift-click or shift-key selects the rows
// from the last click or plain move on. Ctrl with a key moves the current
// row alone.
enum TMultiSelectOption { msoAutoUnselect, msoShiftSelect };
using TMultiSelectOptions = rtl::Set<TMultiSelectOption, msoAutoUnselect, msoShiftSelect>;

// gdSelected: the row is highlighted (selected, or the current row of a
// row-select grid without dgMultiSelect); gdFocused: the row is the dataset's current record.
enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = rtl::Set<TGridDrawStateItem, gdSelected, gdFixed>;

// A cell of the grid: X counts the indicator column (when shown) as 0, Y
// the title row (when shown) as 0 and then the visible rows; -1 outside.
struct TGridCoord {
    int X = -1;
    int Y = -1;
};

struct TwwTitleImageAttributes {
    int ImageIndex = -1; // into the grid's TitleImageList; -1 for none
};

class TwwDBGrid;

// Called with the dataset positioned on the painted row, for each of its
// cells; Highlight tells whether the grid highlights it.
using TCalcCellColorsEvent = rtl::Closure<void(TObject* Sender, TField* Field, TGridDrawState State,
                                               bool Highlight, vcl::TFont* AFont, TBrush* ABrush)>;
using TTitleButtonClickEvent = rtl::Closure<void(TObject* Sender, const rtl::UnicodeString& AFieldName)>;
using TCalcTitleImageEvent =
    rtl::Closure<void(TObject* Sender, TField* Field, TwwTitleImageAttributes& TitleImageAttributes)>;
// Data column positions (0 the first data column) before and after the move.
using TMovedEvent = rtl::Closure<void(TObject* Sender, int FromIndex, int ToIndex)>;

// Where the grid keeps its column layout: the registry key FileName (below
// HKEY_CURRENT_USER), sub-key SectionName, one value per field.
struct TwwIniAttributes {
    bool Enabled = false;
    bool SaveToRegistry = true;
    rtl::UnicodeString FileName;
    rtl::UnicodeString SectionName;
    rtl::UnicodeString Delimiter = u";;";
};

enum TwwExportSaveOption { esoShowHeader, esoShowTitle, esoShowRecordNo, esoSaveSelectedOnly, esoDblQuoteFields };
using TwwExportSaveOptions = rtl::Set<TwwExportSaveOption, esoShowHeader, esoDblQuoteFields>;

// Writes the grid's rows (its visible columns) to FileName.
class TwwExportOptions {
public:
    TExportType ExportType = TExportType::Text;
    rtl::UnicodeString FileName;
    rtl::UnicodeString TitleName;
    TwwExportSaveOptions Options = TwwExportSaveOptions() << esoShowHeader << esoDblQuoteFields;

    // All rows, or the selected ones with esoSaveSelectedOnly; either in the
    // grid's order. Raises
    // rtl::Exception when the file cannot be written.
    void Save();

private:
    friend class TwwDBGrid;
    explicit TwwExportOptions(TwwDBGrid& grid) : grid_(grid) {}
    TwwDBGrid& grid_;
};

class TwwDBGrid : public vcl::TWinControl {
    RTL_CLASS(TwwDBGrid, vcl::TWinControl)
public:
    explicit TwwDBGrid(rtl::TComponent* AOwner);
    ~TwwDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    memtable::TDataSet* DataSet() const { return DataSource() ? DataSource()->DataSet() : nullptr; }

    TwwDBGridOptions Options() const { return options_; }
    void SetOptions(TwwDBGridOptions value);
    TMultiSelectOptions MultiSelectOptions() const { return multiSelectOptions_; }
    void SetMultiSelectOptions(TMultiSelectOptions value) { multiSelectOptions_ = value; }
    // Check boxes toggle only while the grid has dgEditing and is not read-only.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    // Titles click as buttons (OnTitleButtonClick).
    bool TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(bool value);
    vcl::TImageList* TitleImageList() const { return titleImageList_; }
    void SetTitleImageList(vcl::TImageList* value);

    // Every other row is painted in this colour (clNone: no alternation);
    // the current row's cells in ActiveRecordColor when not highlighted (its
    // text only in a multi-select grid, where a fill would look selected).
    vcl::TColor AlternatingRowColor() const { return alternatingRowColor_; }
    void SetAlternatingRowColor(vcl::TColor value);
    vcl::TColor ActiveRecordColor() const { return activeRecordColor_; }
    void SetActiveRecordColor(vcl::TColor value);

    // Lines "FieldName;CheckBox;True;False" show a boolean field as a check
    // box that one click toggles (the dataset goes into edit; posting is
    // left to the dataset's next move or the caller).
    rtl::TStrings* ControlType() const { return controlType_.get(); }
    void SetControlType(rtl::TStrings* value) { controlType_->Assign(value); }

    // --- Selection --------------------------------------------------------
    // The selected records, in the order they were selected.
    const std::vector<memtable::TBookmark>& SelectedList() const { return selected_; }
    // The selected records in the order the grid shows them (the dataset's
    // index order), then those its filter now hides, in the order they were
    // selected. What is handed on goes in this order, as the user sees it.
    std::vector<memtable::TBookmark> SelectedInGridOrder();
    bool IsSelected(const memtable::TBookmark& bookmark) const;
    // Select or unselect the dataset's current record.
    void SelectRecord();
    void UnselectRecord();
    // Every row the dataset shows (its index order, after its filter).
    void SelectAll();
    void UnselectAll();

    // --- Display ----------------------------------------------------------
    // The horizontal scroll bar shown always, not only while the columns
    // are wider than the grid (then new columns do not relayout it again).
    bool ShowHorzScrollBar() const;
    void SetShowHorzScrollBar(bool value);
    // Paints every row again, asking OnCalcCellColors afresh.
    void RefreshDisplay();
    // Fits every data column's width to its title and the rows read so far;
    // the fields' display widths follow.
    void AutoSizeColumns();
    TGridCoord MouseCoord(int X, int Y) const;
    // The field of a grid column as MouseCoord counts it; null for the
    // indicator and outside the data columns.
    TField* ColumnField(int Col) const;
    // Pixel widths of grid column Col (counted as ColumnField counts): the
    // width it has, the width its title needs and the width its widest
    // cell needs.
    int ColWidths(int Col) const;
    int TitleWidth(int Col) const;
    int ContentWidth(int Col) const;
    int IndicatorOffset() const { return options_.Contains(dgIndicator) ? 1 : 0; }
    int TitleOffset() const { return options_.Contains(dgTitles) ? 1 : 0; }

    // --- Layout and export ------------------------------------------------
    TwwIniAttributes& IniAttributes() { return iniAttributes_; }
    // Field order, display widths, titles and visibility, to and from the
    // registry as IniAttributes say (nothing when it is not enabled). A
    // stored layout that names unknown fields or bad widths is read as far
    // as it makes sense. With IniAttributes enabled the grid loads the
    // layout when it first shows an open dataset, and saves it when it is
    // destroyed.
    void SaveToIniFile();
    void LoadFromIniFile();
    TwwExportOptions& ExportOptions() { return exportOptions_; }

    QTableView* View() const;
    DataSetModel* Model() const { return model_; }

    TCalcCellColorsEvent OnCalcCellColors;
    TTitleButtonClickEvent OnTitleButtonClick;
    TCalcTitleImageEvent OnCalcTitleImage;
    TMovedEvent OnColumnMoved;

private:
    class GridModel;
    class GridLink;
    class MouseFilter;
    class KeyView;
    friend class GridModel;
    friend class GridLink;
    friend class MouseFilter;
    friend class TwwExportOptions;

    struct CellColours {
        vcl::TColor font = vcl::clWindowText;
        vcl::TColor brush = vcl::clWindow;
    };
    const std::vector<CellColours>& rowColours(int row);
    bool isCheckBox(const TField* field) const;
    bool canToggle() const;
    memtable::TBookmark currentBookmark() const;
    bool isCurrent(const memtable::TBookmark& bookmark) const;

    // Mouse over the rows, in view coordinates.
    void press(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers);
    void select(int row, Qt::KeyboardModifiers modifiers);
    void keyMoved(int row, const memtable::TBookmark& from, Qt::KeyboardModifiers modifiers);
    bool selectRange(int row, Qt::KeyboardModifiers modifiers);
    void toggleCheck(TField* field);
    void goToRow(int row);
    void setSelected(const memtable::TBookmark& bookmark, bool value);
    void clearSelection();

    // Following the dataset.
    void activeChanged();
    void queueSync();
    void syncCurrentRow();
    void currentRowChanged(int row);
    void applyOptions();
    void applyWidths();
    void userResized(int column, int width);
    void titleClicked(int column);
    void sectionMoved(int logical, int from, int to);
    void invalidate();
    int charWidth() const;

    DataSetModel* model_; // a GridModel
    std::unique_ptr<GridLink> link_;
    MouseFilter* mouse_;
    TwwDBGridOptions options_;
    TMultiSelectOptions multiSelectOptions_;
    bool readOnly_ = false;
    bool titleButtons_ = false;
    vcl::TImageList* titleImageList_ = nullptr;
    vcl::TColor alternatingRowColor_ = clNone;
    vcl::TColor activeRecordColor_ = clNone;
    std::unique_ptr<rtl::TStringList> controlType_;
    TwwIniAttributes iniAttributes_;
    TwwExportOptions exportOptions_;

    std::vector<memtable::TBookmark> selected_;
    std::unordered_set<std::uint64_t> selectedKeys_;
    memtable::TBookmark anchor_; // where a shift-click range starts

    std::unordered_map<int, std::vector<CellColours>> colours_; // rows painted since the last change
    bool syncQueued_ = false;
    bool syncing_ = false;      // the view follows the dataset: not a user's move
    bool titlePressed_ = false; // a title is held down: the view's moves are not the user's
    bool writingWidths_ = false; // the grid sets widths: not a user's resize
    bool layoutLoaded_ = false;
};

} // namespace grid

RTL_ENUM_TYPEINFO(grid::TwwDBGridOption, "wwDBGrid", dgEditing, dgTitles, dgIndicator,
                  dgColumnResize, dgColLines, dgRowLines, dgTabs, dgRowSelect,
                  dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgWordWrap,
                  dgMultiSelect, dgDblClickColSizing)
RTL_SET_TYPEINFO(grid::TwwDBGridOptions, "wwDBGrid")
RTL_ENUM_TYPEINFO(grid::TMultiSelectOption, "wwDBGrid", msoAutoUnselect, msoShiftSelect)
RTL_SET_TYPEINFO(grid::TMultiSelectOptions, "wwDBGrid")
RTL_METHOD_TYPEINFO(grid::TTitleButtonClickEvent, "wwDBGrid", "Sender", "AFieldName")
RTL_METHOD_TYPEINFO(grid::TMovedEvent, "wwDBGrid", "Sender", "FromIndex", "ToIndex")
