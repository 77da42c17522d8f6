#include "packs/grid/DataSetModel.h"

#include "packs/grid/CurrentRow.h"

#include <algorithm>

namespace grid {

using memtable::TBookmark;
using memtable::TField;
using memtable::TkbmMemTable;

namespace {

bool contains(const std::vector<TBookmark>& list, const TBookmark& bookmark)
{
    return std::find(list.begin(), list.end(), bookmark) != list.end();
}

} // namespace

DataSetModel::QuietWalk::QuietWalk(DataSetModel& model) : flag_(model.walking_), guard_(*model.table()) {}

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel() = default;

void DataSetModel::SetDataSource(memtable::TDataSource* source)
{
    TDataLink::SetDataSource(source);
    reload();
}

TBookmark DataSetModel::Bookmark(int row) const
{
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].bookmark : TBookmark();
}

int DataSetModel::RowOf(const TBookmark& bookmark) const
{
    if (bookmark.IsNull())
        return -1;
    // Posts mostly land near the end, so look there first.
    auto it = std::find_if(rows_.rbegin(), rows_.rend(), [&](const Row& row) { return row.bookmark == bookmark; });
    return it == rows_.rend() ? -1 : int(rows_.rend() - it) - 1;
}

TField* DataSetModel::Field(int column) const
{
    return column >= 0 && size_t(column) < columns_.size() ? columns_[size_t(column)].field : nullptr;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= rows_.size())
        return {};
    const std::vector<rtl::UnicodeString>& texts = shownRow(size_t(index.row())).texts;
    return size_t(index.column()) < texts.size() ? QVariant(QString::fromStdU16String(texts[size_t(index.column())].str()))
                                                 : QVariant();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    TField* field = Field(section);
    return field ? QVariant(QString::fromStdU16String(field->DisplayLabel().str())) : QVariant();
}

// --- reading

bool DataSetModel::canWalk() const
{
    return table() && table()->Active() && table()->State() == memtable::dsBrowse;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !atEnd_ && canWalk() && !reloadPending_ && posted_.empty();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<Row> batch;
    {
        QuietWalk walk(*this);
        TkbmMemTable& t = *table();
        if (rows_.empty()) {
            t.First();
        } else {
            t.GotoBookmark(rows_.back().bookmark);
            t.Next();
        }
        while (!t.Eof() && batch.size() < size_t(FetchBatch)) {
            batch.push_back(readRow());
            t.Next();
        }
        atEnd_ = t.Eof();
    }
    if (batch.empty())
        return;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + batch.size()) - 1);
    std::move(batch.begin(), batch.end(), std::back_inserter(rows_));
    endInsertRows();
}

DataSetModel::Row DataSetModel::readRow() const
{
    Row row{table()->GetBookmark(), {}};
    row.texts.reserve(columns_.size());
    for (const Column& column : columns_)
        row.texts.push_back(column.field->DisplayText());
    return row;
}

// A walk cannot start while an edit is open: the row shows blank until the
// edit ends.
const DataSetModel::Row& DataSetModel::shownRow(std::size_t at) const
{
    Row& row = rows_[at];
    if (row.read)
        return row;
    if (!canWalk()) {
        unreadShown_ = true;
        return row;
    }
    QuietWalk walk(*const_cast<DataSetModel*>(this));
    if (table()->BookmarkValid(row.bookmark)) {
        table()->GotoBookmark(row.bookmark);
        row = readRow();
    }
    row.read = true;
    return row;
}

std::vector<DataSetModel::Column> DataSetModel::visibleColumns() const
{
    std::vector<Column> columns;
    if (!table())
        return columns;
    for (int i = 0; i < table()->Fields()->Count(); ++i) {
        TField* field = (*table()->Fields())[i];
        if (!field->Visible())
            continue;
        auto* dateTime = dynamic_cast<memtable::TDateTimeField*>(field);
        columns.push_back({field, dateTime ? dateTime->DisplayFormat() : rtl::UnicodeString()});
    }
    return columns;
}

void DataSetModel::readColumns()
{
    columns_ = visibleColumns();
}

void DataSetModel::reload()
{
    beginResetModel();
    readColumns();
    rows_.clear();
    atEnd_ = !(table() && table()->Active());
    reloadPending_ = false;
    headersPending_ = false;
    posted_.clear();
    postedAllNew_ = true;
    endResetModel();
    fetchMore();
}

// --- changes

void DataSetModel::DataSetChanged()
{
    if (walking_)
        return;
    const TBookmark record = table()->ChangedRecord();
    if (record.IsNull()) {
        reloadPending_ = true;
    } else {
        posted_.push_back(record);
        postedAllNew_ = postedAllNew_ && table()->ChangedRecordIsNew();
    }
    changed(false);
}

void DataSetModel::LayoutChanged()
{
    if (!walking_)
        headersPending_ = true;
    changed(false);
}

void DataSetModel::EditingChanged()
{
    if (unreadShown_ && canWalk() && !rows_.empty()) {
        unreadShown_ = false;
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, std::max(int(columns_.size()) - 1, 0)));
    }
    // Changes wait while a record is edited; an edit that is cancelled
    // reports nothing else.
    if (reloadPending_ || !posted_.empty())
        changed(false);
}

void DataSetModel::changed(bool reload)
{
    if (walking_)
        return;
    reloadPending_ = reloadPending_ || reload;
    if (applyQueued_)
        return;
    applyQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { ApplyPendingChanges(); }, Qt::QueuedConnection);
}

void DataSetModel::ApplyPendingChanges()
{
    applyQueued_ = false;
    if (std::exchange(headersPending_, false)) {
        // Titles, widths and alignment are read as the view asks; other
        // changes of what a column shows need the rows read again.
        if (visibleColumns() == columns_ && !columns_.empty())
            emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
        else
            reloadPending_ = true;
    }
    if (!reloadPending_ && posted_.empty())
        return;
    if (!canWalk()) {
        if (!table() || !table()->Active())
            reload();
        return; // an edit is open: its end brings the changes back
    }
    if (!reloadPending_ && appendPosted())
        return;
    // Many posts at once cost more to place one by one than a reload, which
    // reads only the first batch again.
    if (reloadPending_ || posted_.size() > size_t(FetchBatch)) {
        reload();
        return;
    }
    std::vector<TBookmark> unplaced = std::move(posted_);
    posted_.clear();
    postedAllNew_ = true;
    bool lost = false;
    {
        QuietWalk walk(*this);
        // A record placed after another posted one waits for it.
        while (!unplaced.empty() && !lost) {
            std::vector<TBookmark> waiting;
            for (const TBookmark& record : unplaced) {
                switch (place(record, unplaced)) {
                case Placement::Done: break;
                case Placement::Wait: waiting.push_back(record); break;
                case Placement::Lost: lost = true; break;
                }
                if (lost)
                    break;
            }
            lost = lost || waiting.size() == unplaced.size();
            unplaced = std::move(waiting);
        }
    }
    if (lost)
        reload();
}

// Records added in the grid's order behind everything read (a search
// appending to the table) become one insertion, however many there are:
// the view lays out and repaints once, not once per row. Their texts are
// read when they are shown, most of them never while the search runs, and
// the check moves over none of them, so none is calculated before then.
bool DataSetModel::appendPosted()
{
    if (!postedAllNew_ || !atEnd_ || posted_.empty())
        return false;
    if (!table()->RowsFollow(rows_.empty() ? TBookmark() : rows_.back().bookmark, posted_))
        return false;
    std::vector<Row> batch;
    batch.reserve(posted_.size());
    for (const TBookmark& record : posted_)
        batch.push_back({record, {}, false});
    posted_.clear();
    postedAllNew_ = true;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + batch.size()) - 1);
    std::move(batch.begin(), batch.end(), std::back_inserter(rows_));
    endInsertRows();
    return true;
}

DataSetModel::Placement DataSetModel::place(const TBookmark& record, const std::vector<TBookmark>& unplaced)
{
    if (int old = RowOf(record); old >= 0) {
        beginRemoveRows({}, old, old);
        rows_.erase(rows_.begin() + old);
        endRemoveRows();
    }
    TkbmMemTable& t = *table();
    if (!t.BookmarkValid(record))
        return Placement::Done; // filtered out, or gone
    t.GotoBookmark(record);
    Row row = readRow();
    t.Prior();
    int at = 0;
    if (!t.Bof()) { // there is a row before it
        const TBookmark previous = t.GetBookmark();
        const int before = RowOf(previous);
        if (before < 0) {
            if (contains(unplaced, previous))
                return Placement::Wait;
            // Past the rows read so far, where reading on will find it; when
            // everything was read, the rows no longer match the table.
            return atEnd_ ? Placement::Lost : Placement::Done;
        }
        at = before + 1;
    }
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, std::move(row));
    endInsertRows();
    return Placement::Done;
}

} // namespace grid
