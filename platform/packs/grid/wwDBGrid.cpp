/*
 * Shows a dataset in a Qt table view and keeps the two in step: a row made current in the view
 * moves the dataset, and a move of the dataset queues syncCurrentRow(), which moves the view.
 * Selected rows are kept as bookmarks, not row numbers. Cell colours are worked out per row,
 * cached in colours_ and dropped by invalidate(). The flags syncing_ and writingWidths_ keep the
 * grid's own changes to the view from being taken for the user's. The column layout is loaded when
 * the dataset first opens and saved on destruction.
 */
#include "packs/grid/wwDBGrid.h"

#include "rtl/Registry.h"
#include "vcl/ImgList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

namespace grid {

using memtable::TBookmark;
using memtable::TkbmMemTable;
using rtl::UnicodeString;

namespace {

// std::bit_cast in keyOf() needs a trivially copyable type of the same size, so a change to
// TBookmark that breaks this stops the build here.
static_assert(std::is_trivially_copyable_v<TBookmark> && sizeof(TBookmark) == sizeof(std::uint64_t));

// Bookmarks are opaque; their bits name the record.
std::uint64_t keyOf(const TBookmark& bookmark) { return std::bit_cast<std::uint64_t>(bookmark); }

Qt::Alignment qtAlignment(memtable::TAlignment alignment)
{
    switch (alignment) {
    case memtable::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case memtable::taCenter: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Pixels added to the characters' width in applyWidths() and taken off again in userResized().
// Both must use the same value, or a width would drift each time it is converted.
constexpr int cellPadding = 8;
// Bounds the loop over stored columns in LoadFromIniFile().
constexpr int maxStoredColumns = 1000;
// Counted in characters, not pixels; a wider stored value is ignored on loading.
constexpr int maxDisplayWidth = 1000;

} // namespace

// ------------------------------------------------------------ presentation

// The dataset's rows as the grid paints them: check boxes, colours, title
// images and the current-row indicator.
class TwwDBGrid::GridModel : public DataSetModel {
public:
    explicit GridModel(TwwDBGrid& grid) : grid_(grid) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        TField* field = Field(index.column());
        // isCheckBox() accepts a null field, so a column without one falls through to the plain
        // text roles.
        const bool check = grid_.isCheckBox(field);
        switch (role) {
        case Qt::DisplayRole:
            // A check box cell has no text, or the view would paint "True" or "False" beside the
            // box.
            return check ? QVariant() : DataSetModel::data(index, role);
        case Qt::CheckStateRole:
            return check ? QVariant(checked(index, field) ? Qt::Checked : Qt::Unchecked) : QVariant();
        case Qt::BackgroundRole:
            return vcl::ColorToQt(colours(index).brush);
        case Qt::ForegroundRole:
            return vcl::ColorToQt(colours(index).font);
        case Qt::TextAlignmentRole:
            return field ? QVariant(qtAlignment(field->Alignment())) : QVariant();
        default:
            return DataSetModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical) {
            if (role != Qt::DisplayRole)
                return {};
            return grid_.isCurrent(Bookmark(section)) ? QStringLiteral("\u25B6") : QString();
        }
        if (role == Qt::DecorationRole)
            return titleImage(section);
        return DataSetModel::headerData(section, orientation, role);
    }

private:
    const CellColours& colours(const QModelIndex& index) const
    {
        const std::vector<CellColours>& row = grid_.rowColours(index.row());
        // Returned by reference, so it has to outlive the call. It serves a column that lies
        // beyond the cached row.
        static const CellColours none;
        return size_t(index.column()) < row.size() ? row[size_t(index.column())] : none;
    }

    // The record being edited shows its edited value.
    bool checked(const QModelIndex& index, TField* field) const
    {
        // While a record is edited, its current value is read from the field itself. Other rows
        // compare the model's text with "True", ignoring case, so an empty value shows as
        // unchecked.
        TkbmMemTable* table = grid_.DataSet();
        if (table && (table->State() == memtable::dsEdit) && grid_.isCurrent(Bookmark(index.row())))
            return field->AsBoolean();
        return DataSetModel::data(index, Qt::DisplayRole).toString().compare(u"True"_qs, Qt::CaseInsensitive) == 0;
    }

    QVariant titleImage(int section) const
    {
        TField* field = Field(section);
        if (!field || !grid_.titleImageList_ || !grid_.OnCalcTitleImage)
            return {};
        TwwTitleImageAttributes attributes;
        // The handler puts its choice in attributes, which the next line reads. An index without
        // an icon gives an empty QVariant, and the title is drawn without an image.
        vcl::Deliver(&grid_, [&] { grid_.OnCalcTitleImage(&grid_, field, attributes); });
        QIcon icon = grid_.titleImageList_->Icon(attributes.ImageIndex);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }

    TwwDBGrid& grid_;
};

// Follows the dataset's moves and edits for the grid (the model follows its
// rows on its own).
class TwwDBGrid::GridLink : public memtable::TDataLink {
public:
    explicit GridLink(TwwDBGrid& grid) : grid_(grid) {}

private:
    void ActiveChanged() override { grid_.activeChanged(); }
    void DataSetScrolled() override
    {
        // Colours depend on which record is current, so the cached ones go at once, while moving
        // the view waits for the event loop.
        grid_.invalidate();
        grid_.queueSync();
    }
    // Also what the end of a quiet walk reports, so it must not repaint.
    void DataSetChanged() override { grid_.queueSync(); }
    void RecordChanged(TField*) override { grid_.invalidate(); }
    void EditingChanged() override { grid_.invalidate(); }

    TwwDBGrid& grid_;
};

// The view tells the grid which keys moved its current row, so that a move
// by keyboard selects as a click would. Tab keeps the keyboard in the grid
// only while there is a cell to go to: past the last cell (before the first
// with Shift+Tab) it moves on to the next control instead of wrapping round,
// and Ctrl+Tab always does, so the controls after the grid can be reached.
class TwwDBGrid::KeyView : public QTableView {
public:
    // The modifiers of the key being handled; none between keys.
    std::optional<Qt::KeyboardModifiers> Moving;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && (event->modifiers() & Qt::ControlModifier)) {
            // QWidget's version is named outright because the override below could send the focus
            // to another cell. Backtab, or Tab with Shift, goes to the previous control.
            QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
            event->accept();
            return;
        }
        // Set just around the base call: the view changes its current cell inside it, and
        // currentRowChanged() then finds the modifiers here. Left set, a later move by mouse or by
        // the dataset would count as a key move.
        Moving = event->modifiers();
        QTableView::keyPressEvent(event);
        Moving.reset();
    }

    bool focusNextPrevChild(bool next) override
    {
        if (tabKeyNavigation() && !tabWraps(next))
            return QTableView::focusNextPrevChild(next);
        return QWidget::focusNextPrevChild(next);
    }

private:
    // Whether the cell Tab (Shift+Tab) goes to lies before (after) the
    // current one: the view would wrap round to the first (last) cell.
    bool tabWraps(bool next)
    {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return true;
        // moveCursor() works out the target cell without going there.
        const QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier);
        if (!to.isValid() || to == current)
            return true;
        // Orders cells by row, then by the column's place on screen. From the end of row 2, Tab
        // goes to the start of row 3, which is later, so it stays in the grid. From the last cell
        // of row 9 it would go to row 0, which is earlier, so that is a wrap.
        const auto place = [this](const QModelIndex& index) {
            return std::pair(index.row(), horizontalHeader()->visualIndex(index.column()));
        };
        return next ? place(to) < place(current) : place(current) < place(to);
    }
};

// The rows' mouse events are the grid's (selection, check boxes), the
// titles' are Qt's (clicks, moves, resizing); the control hears both in
// grid coordinates.
class TwwDBGrid::MouseFilter : public QObject {
public:
    explicit MouseFilter(TwwDBGrid& grid) : grid_(grid) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        // These types arrive as QMouseEvent, which the cast below relies on.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        default:
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        const bool rows = widget == grid_.View()->viewport();
        // Remembers that the left button is held on a title, for currentRowChanged(). A mouse move
        // reports no button of its own, so it leaves the flag as it is during a drag.
        if (widget == grid_.View()->horizontalHeader()->viewport() && mouse->button() == Qt::LeftButton)
            grid_.titlePressed_ = event->type() == QEvent::MouseButtonPress;
        const QPoint local = mouse->position().toPoint();
        // press() needs the viewport's own coordinates. The mouse events get the view's, so titles
        // and rows share one origin.
        const QPoint pos = widget->mapTo(grid_.View(), local);
        const vcl::TMouseButton button = mouse->button() == Qt::RightButton    ? vcl::mbRight
                                         : mouse->button() == Qt::MiddleButton ? vcl::mbMiddle
                                                                               : vcl::mbLeft;
        // On release, Qt's buttons() no longer holds the button let go; adding button() keeps it
        // in the shift state the handler sees.
        const vcl::TShiftState shift = vcl::ShiftFromQt(mouse->modifiers(), mouse->buttons() | mouse->button());
        TwwDBGrid* grid = &grid_;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Comes before MouseDown, so a handler finds the clicked record current and the
            // selection already changed.
            if (rows && button == vcl::mbLeft)
                vcl::Deliver(grid, [&] { grid->press(local, mouse->modifiers()); });
            vcl::Deliver(grid, [&] { grid->MouseDown(button, shift, pos.x(), pos.y()); });
            // True keeps a press on the rows from Qt's view, whose own handling would move the
            // current cell a second time. Titles go on to Qt for clicks, moves and resizing.
            return rows;
        case QEvent::MouseButtonRelease:
            vcl::Deliver(grid, [&] { grid->MouseUp(button, shift, pos.x(), pos.y()); });
            // A button released outside the rows is no click, even if it was pressed on one.
            if (rows && button == vcl::mbLeft && widget->rect().contains(local))
                vcl::Deliver(grid, [&] { grid->Click(); });
            return rows;
        case QEvent::MouseButtonDblClick:
            if (!rows)
                return false;
            // The second press of a double click does not reach press(), so it neither changes the
            // selection nor toggles a check box again.
            vcl::Deliver(grid, [&] { grid->DblClick(); });
            return true;
        default:
            vcl::Deliver(grid, [&] { grid->MouseMove(shift, pos.x(), pos.y()); });
            return false;
        }
    }

private:
    TwwDBGrid& grid_;
};

// ------------------------------------------------------------------ grid

TwwDBGrid::TwwDBGrid(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new KeyView),
      model_(new GridModel(*this)),
      link_(std::make_unique<GridLink>(*this)),
      mouse_(new MouseFilter(*this)),
      controlType_(std::make_unique<rtl::TStringList>()),
      exportOptions_(*this)
{
    // Both become children of the view and are deleted with it, so the destructor does not delete
    // them.
    model_->setParent(Widget());
    mouse_->setParent(Widget());
    options_ << dgEditing << dgTitles << dgIndicator << dgColumnResize << dgColLines << dgRowLines << dgTabs
             << dgConfirmDelete << dgCancelOnExit;
    QTableView* view = View();
    view->setModel(model_);
    // Qt's selection is switched off because selected rows are the grid's own bookmarks, painted
    // through rowColours().
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    QHeaderView* rowsHeader = view->verticalHeader();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    // One line of text plus four pixels; with word wrap off, rows need no more.
    rowsHeader->setDefaultSectionSize(view->fontMetrics().height() + 4);
    rowsHeader->setFixedWidth(view->fontMetrics().height());
    QHeaderView* titles = view->horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setHighlightSections(false);
    // Mouse events go to the viewports, not to the view or its headers, so the filter has to sit
    // there. Tracking makes moves arrive with no button held.
    for (QWidget* widget : {view->viewport(), titles->viewport(), rowsHeader->viewport()}) {
        widget->installEventFilter(mouse_);
        widget->setMouseTracking(true);
    }

    // Must come after setModel(), which gives the view a new selection model; a connection made
    // before would stay with the old one.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     [this](const QModelIndex& current) {
                         vcl::Deliver(this, [&] { currentRowChanged(current.row()); });
                     });
    QObject::connect(titles, &QHeaderView::sectionClicked,
                     [this](int column) { vcl::Deliver(this, [&] { titleClicked(column); }); });
    QObject::connect(titles, &QHeaderView::sectionMoved, [this](int logical, int from, int to) {
        vcl::Deliver(this, [&] { sectionMoved(logical, from, to); });
    });
    QObject::connect(titles, &QHeaderView::sectionResized, [this](int column, int, int width) {
        vcl::Deliver(this, [&] { userResized(column, width); });
    });
    // The cache is keyed by row number, so rows that come, go or change make its entries wrong.
    auto changed = [this] { colours_.clear(); };
    QObject::connect(model_, &QAbstractItemModel::modelReset, changed);
    QObject::connect(model_, &QAbstractItemModel::rowsInserted, changed);
    QObject::connect(model_, &QAbstractItemModel::rowsRemoved, changed);
    QObject::connect(model_, &QAbstractItemModel::dataChanged, changed);
    // A reset also loses the view's column widths and current cell, so both are restored: the
    // widths from the fields, the cell from the dataset's current record.
    QObject::connect(model_, &QAbstractItemModel::modelReset, [this] {
        applyWidths();
        queueSync();
    });
    QObject::connect(model_, &QAbstractItemModel::rowsInserted, [this] { queueSync(); });
    QObject::connect(model_, &QAbstractItemModel::headerDataChanged, [this] { applyWidths(); });
    applyOptions();
}

QTableView* TwwDBGrid::View() const
{
    return As<QTableView>();
}

TwwDBGrid::~TwwDBGrid()
{
    // Comes first because queueSync() posts nothing once csDestroying is set.
    Destroying();
    try {
        // Needs the dataset, so it runs before the link lets go of it. An exception must not leave
        // a destructor, hence the catch.
        SaveToIniFile();
    } catch (const std::exception&) {
        // The layout is a convenience; a grid going away has no one to tell.
    }
    // The link calls back into the grid, so it is detached while the grid's members still exist.
    link_->SetDataSource(nullptr);
}

void TwwDBGrid::activeChanged()
{
    TkbmMemTable* table = DataSet();
    // Happens once per grid: when the dataset is closed and opened again, the columns stay as the
    // user has arranged them since. The flag is set before loading, so a nested call does not load
    // again.
    if (!layoutLoaded_ && iniAttributes_.Enabled && table && table->Active()) {
        layoutLoaded_ = true;
        vcl::Deliver(this, [this] { LoadFromIniFile(); });
    }
    queueSync();
}

TDataSource* TwwDBGrid::DataSource() const { return link_->DataSource(); }

void TwwDBGrid::SetDataSource(TDataSource* value)
{
    // Bookmarks belong to the old dataset and would name nothing, or the wrong record, in the new
    // one.
    selected_.clear();
    selectedKeys_.clear();
    anchor_ = TBookmark();
    model_->SetDataSource(value);
    link_->SetDataSource(value);
}

void TwwDBGrid::SetOptions(TwwDBGridOptions value)
{
    options_ = value;
    applyOptions();
}

void TwwDBGrid::SetTitleButtons(bool value)
{
    titleButtons_ = value;
    applyOptions();
}

void TwwDBGrid::SetTitleImageList(vcl::TImageList* value)
{
    titleImageList_ = value;
    // Title images are asked for while the titles are painted, so a repaint is enough to show the
    // new list.
    View()->horizontalHeader()->viewport()->update();
}

void TwwDBGrid::SetAlternatingRowColor(vcl::TColor value)
{
    alternatingRowColor_ = value;
    invalidate();
}

void TwwDBGrid::SetActiveRecordColor(vcl::TColor value)
{
    activeRecordColor_ = value;
    invalidate();
}

bool TwwDBGrid::ShowHorzScrollBar() const
{
    return View()->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void TwwDBGrid::SetShowHorzScrollBar(bool value)
{
    View()->setHorizontalScrollBarPolicy(value ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void TwwDBGrid::applyOptions()
{
    QTableView* view = View();
    view->horizontalHeader()->setVisible(options_.Contains(dgTitles));
    view->verticalHeader()->setVisible(options_.Contains(dgIndicator));
    // Qt has a single switch for the lines in both directions, so either option turns on both.
    view->setShowGrid(options_.Contains(dgColLines) || options_.Contains(dgRowLines));
    QHeaderView* titles = view->horizontalHeader();
    // One option governs both resizing and moving of columns.
    const bool resizable = options_.Contains(dgColumnResize);
    titles->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    titles->setSectionsMovable(resizable);
    // Qt emits sectionClicked only for clickable titles, so without title buttons titleClicked()
    // is not reached by mouse.
    titles->setSectionsClickable(titleButtons_);
    view->setTabKeyNavigation(options_.Contains(dgTabs));
    invalidate();
}

// --- selection

bool TwwDBGrid::IsSelected(const TBookmark& bookmark) const
{
    return !bookmark.IsNull() && selectedKeys_.count(keyOf(bookmark)) != 0;
}

// Keeps selected_, in the order chosen, and selectedKeys_, for quick lookup, holding the same
// records. The early return rules out duplicates and also guarantees that the find() below meets
// its bookmark, since erasing end() is undefined.
void TwwDBGrid::setSelected(const TBookmark& bookmark, bool value)
{
    if (bookmark.IsNull() || IsSelected(bookmark) == value)
        return;
    if (value) {
        selected_.push_back(bookmark);
        selectedKeys_.insert(keyOf(bookmark));
    } else {
        selected_.erase(std::find(selected_.begin(), selected_.end(), bookmark));
        selectedKeys_.erase(keyOf(bookmark));
    }
}

void TwwDBGrid::clearSelection()
{
    selected_.clear();
    selectedKeys_.clear();
}

void TwwDBGrid::SelectRecord()
{
    // With no current record the bookmark is null, which setSelected() ignores.
    setSelected(currentBookmark(), true);
    invalidate();
}

void TwwDBGrid::UnselectRecord()
{
    setSelected(currentBookmark(), false);
    invalidate();
}

// Walks the dataset rather than the model, which may have fetched just part of the rows. Outside
// browse state the walk is left out, as it would move off the record being edited, and the
// selection ends up empty.
void TwwDBGrid::SelectAll()
{
    clearSelection();
    TkbmMemTable* table = DataSet();
    if (table && table->Active() && table->State() == memtable::dsBrowse) {
        DataSetModel::QuietWalk walk(*model_);
        for (table->First(); !table->Eof(); table->Next())
            setSelected(table->GetBookmark(), true);
    }
    invalidate();
}

// Gives the selection from top to bottom instead of in the order of clicking. Say the grid shows
// A, B, C and the user selected C, X, A, with X now filtered out: the result is A, C, X. With
// fewer than two rows, or when the dataset cannot be walked, the order of selection is returned.
std::vector<TBookmark> TwwDBGrid::SelectedInGridOrder()
{
    TkbmMemTable* table = DataSet();
    if (selected_.size() < 2 || !table || !table->Active() || table->State() != memtable::dsBrowse)
        return selected_;
    std::vector<TBookmark> ordered;
    ordered.reserve(selected_.size());
    std::unordered_set<std::uint64_t> shown;
    {
        DataSetModel::QuietWalk walk(*model_);
        // Stops as soon as each selected record has been met, so a selection near the top does not
        // cost a walk through the whole table.
        for (table->First(); !table->Eof() && ordered.size() < selected_.size(); table->Next()) {
            const TBookmark bookmark = table->GetBookmark();
            if (IsSelected(bookmark)) {
                ordered.push_back(bookmark);
                shown.insert(keyOf(bookmark));
            }
        }
    }
    // Selected records the walk did not meet follow at the end, in the order they were selected,
    // so none is lost.
    if (ordered.size() < selected_.size())
        for (const TBookmark& bookmark : selected_)
            if (!shown.count(keyOf(bookmark)))
                ordered.push_back(bookmark);
    return ordered;
}

void TwwDBGrid::UnselectAll()
{
    clearSelection();
    invalidate();
}

// --- mouse

void TwwDBGrid::press(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers)
{
    // A press below the last row or beside the last column hits no cell and leaves selection and
    // current record alone.
    const QModelIndex index = View()->indexAt(viewportPos);
    if (!index.isValid())
        return;
    if (View()->focusPolicy() != Qt::NoFocus)
        View()->setFocus(Qt::MouseFocusReason);
    // The dataset moves first, because toggleCheck() further down works on its current record.
    goToRow(index.row());
    syncing_ = true; // the dataset is there already
    View()->setCurrentIndex(index);
    syncing_ = false;
    if (options_.Contains(dgMultiSelect))
        select(index.row(), modifiers);
    // With Shift or Ctrl held the click is about selecting, so it does not change the value.
    TField* field = model_->Field(index.column());
    if (isCheckBox(field) && canToggle() && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
        toggleCheck(field);
}

// When no range is made, Ctrl flips the row. A plain click with dgRowSelect replaces the selection
// under msoAutoUnselect and flips the row otherwise; without dgRowSelect it just sets the anchor.
// A range leaves the anchor in place, so a second Shift click stretches from the same row as the
// first.
void TwwDBGrid::select(int row, Qt::KeyboardModifiers modifiers)
{
    const TBookmark bookmark = model_->Bookmark(row);
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (!selectRange(row, modifiers)) {
        if (ctrl)
            setSelected(bookmark, !IsSelected(bookmark));
        else if (options_.Contains(dgRowSelect) && multiSelectOptions_.Contains(msoAutoUnselect)) {
            clearSelection();
            setSelected(bookmark, true);
        } else if (options_.Contains(dgRowSelect)) {
            setSelected(bookmark, !IsSelected(bookmark));
        }
        anchor_ = bookmark;
    }
    invalidate();
}

// A key moved the current row to row from the row before. With
// auto-unselect the selection moves along, with Shift it stretches from the
// anchor; a move with Ctrl, or without auto-unselect, leaves it as it is.
void TwwDBGrid::keyMoved(int row, const TBookmark& from, Qt::KeyboardModifiers modifiers)
{
    const TBookmark bookmark = model_->Bookmark(row);
    // With no anchor, or one whose row the model does not have, the range starts at the row the
    // key left: the first Shift+Down from row 4 selects rows 4 and 5.
    if (anchor_.IsNull() || model_->RowOf(anchor_) < 0)
        anchor_ = from;
    if (selectRange(row, modifiers)) {
        invalidate();
        return;
    }
    // Returns before the anchor moves, so a later Shift still stretches from where it was before
    // the Ctrl move.
    if (modifiers & Qt::ControlModifier)
        return;
    if (options_.Contains(dgRowSelect) && multiSelectOptions_.Contains(msoAutoUnselect)) {
        clearSelection();
        setSelected(bookmark, true);
        invalidate();
    }
    anchor_ = bookmark;
}

// Shift with msoShiftSelect: the rows from the anchor to row, instead of
// the selection with auto-unselect (unless Ctrl is held), else beside it.
bool TwwDBGrid::selectRange(int row, Qt::KeyboardModifiers modifiers)
{
    // RowOf() is negative for a bookmark without a row; then there is no range, and the caller
    // treats the move as a single row.
    const int anchorRow = model_->RowOf(anchor_);
    if (!(modifiers & Qt::ShiftModifier) || !multiSelectOptions_.Contains(msoShiftSelect) || anchorRow < 0)
        return false;
    // Clearing first lets a range shrink. With the anchor on row 2, Shift to row 5 and then to row
    // 3 leaves rows 2 and 3; without auto-unselect, rows 4 and 5 stay selected as well.
    if (multiSelectOptions_.Contains(msoAutoUnselect) && !(modifiers & Qt::ControlModifier))
        clearSelection();
    // Runs upwards whichever side the anchor is on, both ends included: anchor 5 and row 2 select
    // rows 2 to 5.
    for (int r = std::min(row, anchorRow); r <= std::max(row, anchorRow); ++r)
        setSelected(model_->Bookmark(r), true);
    return true;
}

// Looks for a line that starts with the field's name, a semicolon and "CheckBox". Positions count
// from 1, and 0 means not found. In "Active;CheckBox;1;0" the separator is at 7, so characters 1
// to 6 are the name and the 8 from position 8 the control type; the rest is not read.
bool TwwDBGrid::isCheckBox(const TField* field) const
{
    if (!field || field->DataType() != memtable::ftBoolean)
        return false;
    for (int i = 0; i < controlType_->Count(); ++i) {
        const UnicodeString line = controlType_->Strings(i);
        const int separator = line.Pos(u";");
        if (separator > 0 && rtl::SameText(line.SubString(1, separator - 1), field->FieldName()) &&
            rtl::SameText(line.SubString(separator + 1, 8), u"CheckBox"))
            return true;
    }
    return false;
}

bool TwwDBGrid::canToggle() const
{
    TkbmMemTable* table = DataSet();
    return options_.Contains(dgEditing) && !readOnly_ && table && table->Active();
}

// The caller checks canToggle() first, since the dataset is used here without a null test. The
// record is left in edit state, not posted, and GridModel::checked() shows the new value
// meanwhile.
void TwwDBGrid::toggleCheck(TField* field)
{
    TkbmMemTable* table = DataSet();
    table->Edit();
    field->SetAsBoolean(!field->AsBoolean());
}

// --- following the dataset

TBookmark TwwDBGrid::currentBookmark() const
{
    TkbmMemTable* table = DataSet();
    // Null for a missing, closed or empty dataset, so callers need just one test.
    return table && table->Active() && !table->IsEmpty() ? table->GetBookmark() : TBookmark();
}

bool TwwDBGrid::isCurrent(const TBookmark& bookmark) const
{
    return !bookmark.IsNull() && bookmark == currentBookmark();
}

void TwwDBGrid::goToRow(int row)
{
    const TBookmark bookmark = model_->Bookmark(row);
    TkbmMemTable* table = DataSet();
    // A row that is already current is left alone, so the dataset does not report a move that did
    // not happen. A bookmark it no longer accepts is skipped.
    if (table && !bookmark.IsNull() && !isCurrent(bookmark) && table->BookmarkValid(bookmark))
        table->GotoBookmark(bookmark);
}

void TwwDBGrid::currentRowChanged(int row)
{
    if (syncing_)
        return;
    // Qt's view moves to the column's top row when a title is pressed; the
    // user stays on the record they were on.
    if (titlePressed_) {
        // The view has already moved to another row, so the sync is what brings it back to the
        // dataset's record.
        queueSync();
        return;
    }
    // Read before goToRow(), because afterwards the dataset no longer knows the row it came from,
    // which keyMoved() may need as its anchor.
    const TBookmark from = currentBookmark();
    goToRow(row);
    const auto* view = static_cast<const KeyView*>(View());
    // Moving is empty for moves that do not come from a key, so those leave the selection alone
    // here.
    if (view->Moving && options_.Contains(dgMultiSelect))
        keyMoved(row, from, *view->Moving);
}

// A burst of dataset moves ends in one sync, run from the event loop when the moves are over. The
// view is the call's context object, so Qt drops a waiting call if the view is destroyed first.
void TwwDBGrid::queueSync()
{
    if (syncQueued_ || ComponentState().Contains(rtl::csDestroying))
        return;
    syncQueued_ = true;
    QMetaObject::invokeMethod(
        View(),
        [this] {
            // Cleared before the sync runs, so a change that happens during it can queue another.
            syncQueued_ = false;
            vcl::Deliver(this, [this] { syncCurrentRow(); });
        },
        Qt::QueuedConnection);
}

// The current record's row is read when it was not yet (the dataset went
// to its last row, say).
void TwwDBGrid::syncCurrentRow()
{
    const TBookmark current = currentBookmark();
    if (current.IsNull())
        return;
    // The model may hold changes it has not applied yet, and RowOf() has to answer for the rows as
    // they are now.
    model_->ApplyPendingChanges();
    int row = model_->RowOf(current);
    // Fetches batch by batch until the record turns up or nothing is left. A record the model does
    // not have keeps row negative, and the view stays where it is.
    while (row < 0 && model_->canFetchMore()) {
        model_->fetchMore();
        row = model_->RowOf(current);
    }
    if (row < 0 || View()->currentIndex().row() == row)
        return;
    // The column is -1 when the view has no current cell; the first column is used then.
    const int column = std::max(View()->currentIndex().column(), 0);
    // The dataset is already on this record, so currentRowChanged() must not treat the step as the
    // user's.
    syncing_ = true;
    View()->setCurrentIndex(model_->index(row, column));
    View()->scrollTo(model_->index(row, column));
    syncing_ = false;
    View()->verticalHeader()->viewport()->update();
}

// --- display

void TwwDBGrid::invalidate()
{
    // Clearing the cache is the essential part: a repaint alone would show the old colours again.
    colours_.clear();
    View()->viewport()->update();
    View()->verticalHeader()->viewport()->update();
}

void TwwDBGrid::RefreshDisplay() { invalidate(); }

// Works out a row's colours once per repaint. Highlight wins over the active record's colour,
// which wins over the alternating one, and OnCalcCellColors may then change each cell. The
// reference points into colours_ and is good until the next invalidate() or model change.
const std::vector<TwwDBGrid::CellColours>& TwwDBGrid::rowColours(int row)
{
    if (auto found = colours_.find(row); found != colours_.end())
        return found->second;
    const TBookmark bookmark = model_->Bookmark(row);
    const bool current = isCurrent(bookmark);
    // A multi-select grid highlights exactly the rows its commands take.
    const bool highlight = IsSelected(bookmark) ||
                           (current && options_.Contains(dgRowSelect) && !options_.Contains(dgMultiSelect));
    CellColours base;
    // Rows count from 0, so the second, fourth and later even rows on screen get the colour.
    if (alternatingRowColor_ != clNone && row % 2 == 1)
        base.brush = alternatingRowColor_;
    if (highlight) {
        base.brush = vcl::clHighlight;
        base.font = vcl::clHighlightText;
    } else if (current && activeRecordColor_ != clNone && options_.Contains(dgMultiSelect)) {
        base.font = activeRecordColor_; // filled, it would look selected
    } else if (current && activeRecordColor_ != clNone) {
        base.brush = activeRecordColor_;
        base.font = vcl::clWhite;
    }
    std::vector<CellColours> cells(size_t(model_->columnCount()), base);
    TkbmMemTable* table = DataSet();
    // The handler needs the dataset moved to the painted row, which must not happen during an
    // edit; until that ends, cells keep the colours worked out so far.
    if (OnCalcCellColors && table && table->Active() && table->State() == memtable::dsBrowse &&
        table->BookmarkValid(bookmark)) {
        TGridDrawState state;
        if (highlight)
            state << gdSelected;
        if (current)
            state << gdFocused;
        vcl::TFont font;
        TBrush brush;
        vcl::Deliver(this, [&] {
            // The handler reads field values from the dataset's current record, so the dataset
            // stands on the painted row while it runs. The end of the walk arrives as
            // DataSetChanged(), which only queues a sync; a repaint there would clear the cache
            // and lead back here without end.
            DataSetModel::QuietWalk walk(*model_);
            table->GotoBookmark(bookmark);
            for (size_t c = 0; c < cells.size(); ++c) {
                // Font and brush are set afresh for each cell, so a colour the handler gives one
                // cell does not run on into the next.
                font.SetColor(cells[c].font);
                brush.SetColor(cells[c].brush);
                OnCalcCellColors(this, model_->Field(int(c)), state, highlight, &font, &brush);
                cells[c] = {font.Color(), brush.Color()};
            }
        });
    }
    return colours_.emplace(row, std::move(cells)).first->second;
}

// At least 1, because userResized() divides by it.
int TwwDBGrid::charWidth() const { return std::max(View()->fontMetrics().horizontalAdvance(u'0'), 1); }

void TwwDBGrid::applyWidths()
{
    QHeaderView* titles = View()->horizontalHeader();
    // resizeSection() emits sectionResized. Without the flag, userResized() would store a width
    // widened for the title as the field's own DisplayWidth.
    writingWidths_ = true;
    for (int c = 0; c < model_->columnCount(); ++c)
        if (TField* field = model_->Field(c))
            // A column never cuts its title, as the two title lines of
            // the original grid would not.
            titles->resizeSection(c, std::max(field->DisplayWidth() * charWidth() + cellPadding,
                                              titles->sectionSizeHint(c)));
    writingWidths_ = false;
}

// Turns pixels back into characters for the field. With 7 pixels a character, a width of 80 gives
// (80 - 8 + 6) / 7 = 11 characters, which applyWidths() makes 85 pixels, not less than 80. A width
// set by applyWidths(), such as 78 for 10 characters, comes back as 10.
void TwwDBGrid::userResized(int column, int width)
{
    TField* field = model_->Field(column);
    if (writingWidths_ || !field)
        return;
    // Rounded up: the width given back from the characters must not cut
    // what the user or Auto-size made room for.
    const int characters = std::max(1, (width - cellPadding + charWidth() - 1) / charWidth());
    // A drag too small to change the number of characters leaves the field alone.
    if (characters != field->DisplayWidth())
        field->SetDisplayWidth(characters);
}

// The new widths come back through sectionResized and userResized(), so the fields take them over
// and they are saved with the layout.
void TwwDBGrid::AutoSizeColumns() { View()->resizeColumnsToContents(); }

void TwwDBGrid::titleClicked(int column)
{
    TField* field = model_->Field(column);
    if (titleButtons_ && field && OnTitleButtonClick)
        OnTitleButtonClick(this, field->FieldName());
}

// The view's columns are the fields' order: a moved title moves its field.
void TwwDBGrid::sectionMoved(int logical, int from, int to)
{
    // The header has already moved the title on its own. That is undone, with signals blocked so
    // the undoing does not come back here, and the field is moved instead. Otherwise the column
    // would be displaced twice, once in the header and once in the model.
    QHeaderView* titles = View()->horizontalHeader();
    {
        QSignalBlocker quiet(titles);
        titles->moveSection(to, from);
    }
    TField* moved = model_->Field(logical);
    // With the header back in field order, a place on screen and a column number are the same, so
    // to can be used as a column.
    TField* target = model_->Field(to);
    if (moved && target && moved != target)
        moved->SetIndex(target->Index());
    if (OnColumnMoved)
        OnColumnMoved(this, from, to);
}

// Turns a position in the view into a cell, counting the indicator column and the title row when
// they are shown. Rows count from the topmost visible one: with row 20 at the top and a
// TitleOffset() of 1, a point on row 23 gives Y = 23 - 20 + 1 = 4.
TGridCoord TwwDBGrid::MouseCoord(int X, int Y) const
{
    const QTableView* view = View();
    // The viewport begins right of the indicator and below the titles, so its left and top edges
    // separate those areas from the cells.
    const QRect rows = view->viewport()->geometry();
    TGridCoord coord;
    if (X >= 0 && X < rows.left())
        coord.X = IndicatorOffset() ? 0 : -1;
    else if (X >= rows.left() && X <= rows.right())
        if (int column = view->columnAt(X - rows.left()); column >= 0)
            coord.X = column + IndicatorOffset();
    if (Y >= 0 && Y < rows.top())
        coord.Y = TitleOffset() ? 0 : -1;
    else if (Y >= rows.top() && Y <= rows.bottom())
        if (int row = view->rowAt(Y - rows.top()); row >= 0)
            coord.Y = row - view->rowAt(0) + TitleOffset();
    // If one coordinate hits nothing, the other is dropped too, so a caller does not get half a
    // cell.
    if (coord.X < 0 || coord.Y < 0)
        return TGridCoord();
    return coord;
}

// Col counts the indicator column, the model does not: with an indicator offset of 1, Col 1 is
// model column 0.
TField* TwwDBGrid::ColumnField(int Col) const { return model_->Field(Col - IndicatorOffset()); }

int TwwDBGrid::ColWidths(int Col) const { return View()->columnWidth(Col - IndicatorOffset()); }

// The width the title needs, which may differ from the column's present width in ColWidths().
int TwwDBGrid::TitleWidth(int Col) const { return View()->horizontalHeader()->sectionSizeHint(Col - IndicatorOffset()); }

int TwwDBGrid::ContentWidth(int Col) const
{
    // Public in the base class, where Qt's sizing asks it too.
    const QAbstractItemView* view = View();
    return view->sizeHintForColumn(Col - IndicatorOffset());
}

// --- layout

namespace {

UnicodeString layoutKey(const TwwIniAttributes& ini) { return ini.FileName + u"\\" + ini.SectionName; }

// Saving numbers the values from 0 without gaps, and loading relies on that by stopping at the
// first missing number.
UnicodeString columnValueName(int i) { return rtl::Format(u"Column%d", {i}); }

// "Name;;Width;;Visible;;Label": the label last, so it may hold anything.
std::vector<UnicodeString> splitLayout(UnicodeString text, const UnicodeString& delimiter, int parts)
{
    // Cuts at most parts - 1 times, so "Num;;12;;1;;a;;b" in 4 parts gives "Num", "12", "1" and
    // "a;;b". The result has at least one element, even for an empty text, so parts[0] exists for
    // the caller. Both callers of the layout code refuse an empty delimiter beforehand.
    std::vector<UnicodeString> result;
    while (int(result.size()) < parts - 1) {
        const int at = text.Pos(delimiter);
        if (at == 0)
            break;
        result.push_back(text.SubString(1, at - 1));
        text = text.SubString(at + delimiter.Length(), text.Length());
    }
    result.push_back(text);
    return result;
}

} // namespace

void TwwDBGrid::SaveToIniFile()
{
    TkbmMemTable* table = DataSet();
    if (!iniAttributes_.Enabled || !iniAttributes_.SaveToRegistry || !table || iniAttributes_.Delimiter.IsEmpty())
        return;
    rtl::TRegistry registry;
    if (!registry.OpenKey(layoutKey(iniAttributes_), true))
        throw rtl::ERegistryException(rtl::Format(rtl::SRegCreateFailed, {layoutKey(iniAttributes_)}));
    // All old values go first: after saving five fields over eight, Column5 to Column7 would
    // otherwise be loaded again. The key must therefore hold nothing but the layout. The names are
    // collected before deleting, so the list does not change while it is walked.
    rtl::TStringList old;
    registry.GetValueNames(&old);
    for (int i = 0; i < old.Count(); ++i)
        registry.DeleteValue(old.Strings(i));
    const UnicodeString& d = iniAttributes_.Delimiter;
    // Hidden fields are stored too, with "0" for visible. The field order is not written out; it
    // is the number in the value's name.
    for (int i = 0; i < table->Fields()->Count(); ++i) {
        TField* field = (*table->Fields())[i];
        registry.WriteString(columnValueName(i), field->FieldName() + d + rtl::IntToStr(field->DisplayWidth()) + d +
                                                     (field->Visible() ? u"1" : u"0") + d + field->DisplayLabel());
    }
}

void TwwDBGrid::LoadFromIniFile()
{
    TkbmMemTable* table = DataSet();
    if (!iniAttributes_.Enabled || !iniAttributes_.SaveToRegistry || !table || iniAttributes_.Delimiter.IsEmpty())
        return;
    rtl::TRegistry registry(win32::KEY_READ);
    // Without a stored layout the fields simply stay as they are, whereas saving throws when it
    // cannot open the key.
    if (!registry.OpenKeyReadOnly(layoutKey(iniAttributes_)))
        return;
    // Counts the fields placed, not the values read, so an unknown name leaves no gap: with A, a
    // field since removed, and B stored, A gets index 0 and B index 1.
    int position = 0;
    for (int i = 0; i < maxStoredColumns; ++i) {
        const UnicodeString name = columnValueName(i);
        if (!registry.ValueExists(name))
            break;
        // A value of another type is passed over without ending the loop, so the columns after it
        // still load.
        if (registry.GetDataType(name) != rtl::rdString)
            continue;
        const std::vector<UnicodeString> parts = splitLayout(registry.ReadString(name), iniAttributes_.Delimiter, 4);
        TField* field = table->FindField(parts[0]);
        if (!field)
            continue;
        field->SetIndex(position++);
        int width = 0;
        // Each part is checked by itself: a width of 0, 1001 or "abc" leaves the field's own
        // width, while visibility and label are still read.
        if (parts.size() > 1 && rtl::TryStrToInt(parts[1], width) && width > 0 && width <= maxDisplayWidth)
            field->SetDisplayWidth(width);
        if (parts.size() > 2 && (parts[2] == u"1" || parts[2] == u"0"))
            field->SetVisible(parts[2] == u"1");
        if (parts.size() > 3)
            field->SetDisplayLabel(parts[3]);
    }
}

// --- export

void TwwExportOptions::Save()
{
    TkbmMemTable* table = grid_.DataSet();
    // Checked before the selection is gathered or anything is written, so a closed dataset leads
    // to this message and not to an empty file.
    if (!table || !table->Active())
        throw memtable::EDatabaseError(u"Cannot perform this operation on a closed dataset");
    TExportOptions options;
    options.ExportType = ExportType;
    options.ShowTitle = Options.Contains(esoShowTitle);
    options.TitleName = TitleName;
    options.ShowHeader = Options.Contains(esoShowHeader);
    options.ShowRecordNo = Options.Contains(esoShowRecordNo);
    options.QuoteFields = Options.Contains(esoDblQuoteFields);
    const bool selectedOnly = Options.Contains(esoSaveSelectedOnly);
    // Gathered before the walk below starts, since SelectedInGridOrder() does a quiet walk of its
    // own.
    const std::vector<TBookmark> selected = selectedOnly ? grid_.SelectedInGridOrder() : std::vector<TBookmark>();
    DataSetModel::QuietWalk walk(*grid_.model_);
    // With esoSaveSelectedOnly and nothing selected, the list passed is empty but not null, as
    // null would mean all rows.
    ExportRows(*table, options, FileName, selectedOnly ? &selected : nullptr);
}

// --- publishing

RTL_PUBLISHED(TwwDBGrid, "wwDBGrid")
{
    p.Property("DataSource", &TwwDBGrid::DataSource, &TwwDBGrid::SetDataSource);
    p.Property("Options", &TwwDBGrid::Options, &TwwDBGrid::SetOptions);
    p.Property("MultiSelectOptions", &TwwDBGrid::MultiSelectOptions, &TwwDBGrid::SetMultiSelectOptions);
    p.Property("ReadOnly", &TwwDBGrid::ReadOnly, &TwwDBGrid::SetReadOnly).Default(false);
    p.Property("TitleButtons", &TwwDBGrid::TitleButtons, &TwwDBGrid::SetTitleButtons).Default(false);
    p.Property("TitleImageList", &TwwDBGrid::TitleImageList, &TwwDBGrid::SetTitleImageList);
    // An event is a plain member, so the same member pointer serves for reading and for writing
    // it.
    p.Property("OnTitleButtonClick", &TwwDBGrid::OnTitleButtonClick, &TwwDBGrid::OnTitleButtonClick);
    p.Property("OnColumnMoved", &TwwDBGrid::OnColumnMoved, &TwwDBGrid::OnColumnMoved);
}

} // namespace grid
