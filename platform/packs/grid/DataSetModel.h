// The rows of a dataset as a Qt table model, for the grid.
//
// Rows are those the dataset shows, in its order (the active index, after
// the filter); columns are its visible fields in field order, titled by
// their display labels. Rows are read in batches as the view asks for more
// (canFetchMore/fetchMore), so a large table opens at once. Changes are
// gathered and applied once control returns to the event loop: a posted
// record moves, appears or leaves as one row; any other change reloads.
#pragma once

#include "packs/memtable/DataSource.h"
#include "packs/memtable/kbmMemTable.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace grid {

class DataSetModel : public QAbstractTableModel, private memtable::TDataLink {
    Q_OBJECT
public:
    static constexpr int FetchBatch = 256;

    explicit DataSetModel(QObject* parent = nullptr);
    ~DataSetModel() override;

    memtable::TDataSource* DataSource() const { return TDataLink::DataSource(); }
    // Reads the columns and the first batch of rows.
    void SetDataSource(memtable::TDataSource* source);

    // The record shown in a row; null outside the rows read so far.
    memtable::TBookmark Bookmark(int row) const;
    // The row of a record, -1 when it has not been read (or is not shown).
    int RowOf(const memtable::TBookmark& bookmark) const;
    memtable::TField* Field(int column) const;

    // Applies the gathered changes now instead of at the next turn of the
    // event loop.
    void ApplyPendingChanges();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

private:
    struct Row {
        memtable::TBookmark bookmark;
        QStringList texts;
    };

    // Data link.
    void ActiveChanged() override { changed(true); }
    void DataSetChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override { changed(true); }
    void changed(bool reload);

    memtable::TkbmMemTable* table() const { return DataSet(); }
    bool canWalk() const;
    Row readRow() const;
    void reload();
    // Puts a posted record where the dataset now shows it, or waits for the
    // posted record before it; Lost when the rows no longer match the table.
    enum class Placement { Done, Wait, Lost };
    Placement place(const memtable::TBookmark& record, const std::vector<memtable::TBookmark>& unplaced);
    void readColumns();

    std::vector<memtable::TField*> columns_;
    std::vector<Row> rows_;
    bool atEnd_ = true;
    bool walking_ = false; // our own walks over the table are not changes
    bool applyQueued_ = false;
    bool reloadPending_ = false;
    std::vector<memtable::TBookmark> posted_;
};

} // namespace grid
