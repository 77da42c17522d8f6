// The rows of a dataset as a Qt table model, for the grid.
//
// Rows are those the dataset shows, in its order (the active index, after
// the filter); columns are its visible fields in field order, titled by
// their display labels. Rows are read in batches as the view asks for more
// (canFetchMore/fetchMore), so a large table opens at once. Changes are
// gathered and applied once control returns to the event loop: records
// appended behind the last row in the grid's order join it as one
// insertion (a search filling the table) and are read when first shown, a
// few other posted records move, appear or leave as single rows; any other
// change reloads.
#pragma once

#include "packs/grid/CurrentRow.h"
#include "packs/memtable/DataSource.h"
#include "packs/memtable/kbmMemTable.h"

#include <QAbstractTableModel>

#include <utility>
#include <vector>

namespace grid {

class DataSetModel : public QAbstractTableModel, private memtable::TDataLink {
    Q_OBJECT
public:
    static constexpr int FetchBatch = 256;

    explicit DataSetModel(QObject* parent = nullptr);
    ~DataSetModel() override;

    // A walk over the table (reading rows, positioning on one) that the
    // model does not take for a change: the table's current row is kept and
    // its controls stay quiet until the walk ends. The table must be open.
    class QuietWalk {
    public:
        explicit QuietWalk(DataSetModel& model);

    private:
        // Raised before the table is quieted and lowered after it speaks
        // again, so the change its end reports is not taken for an edit.
        struct Flag {
            explicit Flag(bool& f) : flag(f), outer(std::exchange(f, true)) {}
            ~Flag() { flag = outer; }
            Flag(const Flag&) = delete;
            Flag& operator=(const Flag&) = delete;
            bool& flag;
            bool outer;
        } flag_;
        CurrentRowGuard guard_; // ends before the flag
    };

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
        std::vector<rtl::UnicodeString> texts; // turned into Qt's strings only when shown
        bool read = true; // appended rows wait to be shown
    };

    // What a column shows; a change of it needs the rows read again.
    struct Column {
        memtable::TField* field;
        rtl::UnicodeString format;
        friend bool operator==(const Column&, const Column&) = default;
    };

    // Data link.
    void ActiveChanged() override { changed(true); }
    void DataSetChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void changed(bool reload);

    memtable::TkbmMemTable* table() const { return DataSet(); }
    bool canWalk() const;
    Row readRow() const;
    // The row with its texts, read now when it was appended unread.
    const Row& shownRow(std::size_t at) const;
    void reload();
    // Puts a posted record where the dataset now shows it, or waits for the
    // posted record before it; Lost when the rows no longer match the table.
    enum class Placement { Done, Wait, Lost };
    Placement place(const memtable::TBookmark& record, const std::vector<memtable::TBookmark>& unplaced);
    bool appendPosted();
    std::vector<Column> visibleColumns() const;
    void readColumns();

    std::vector<Column> columns_;
    mutable std::vector<Row> rows_; // appended rows are read as they are shown
    mutable bool unreadShown_ = false; // shown blank while an edit kept them unread
    bool atEnd_ = true;
    bool walking_ = false; // our own walks over the table are not changes
    bool applyQueued_ = false;
    bool reloadPending_ = false;
    bool headersPending_ = false; // only titles, widths or alignment changed
    std::vector<memtable::TBookmark> posted_;
    bool postedAllNew_ = true; // every posted record was added, none edited
};

} // namespace grid
