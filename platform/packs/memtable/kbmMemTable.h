// The in-memory dataset.
//
// A table owns its records; other tables attached to it (SetAttachedTo)
// share those records but keep their own fields, indexes, filter and current
// record. A record posted through any of them is seen by all at once, and
// every unique index of every one of them guards the posts.
//
// Protocol as with any dataset: Append or Edit, set values through the
// fields, Post (or Cancel). Moving to another record, changing the index or
// the filter, or refreshing posts a pending change first.
#pragma once

#include "packs/memtable/DataSource.h"
#include "packs/memtable/Field.h"
#include "packs/memtable/FilterExpression.h"
#include "packs/memtable/IndexDefs.h"
#include "packs/memtable/RecordStore.h"

#include "rtl/Closure.h"
#include "rtl/Component.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

namespace memtable {

class TkbmMemTable;
using TDataSetNotifyEvent = rtl::Closure<void(TkbmMemTable* DataSet)>;
using TFilterRecordEvent = rtl::Closure<void(TkbmMemTable* DataSet, bool& Accept)>;

class TkbmMemTable : public rtl::TComponent {
    RTL_CLASS(TkbmMemTable, rtl::TComponent)
public:
    explicit TkbmMemTable(rtl::TComponent* AOwner = nullptr);
    ~TkbmMemTable() override;

    // --- Definition ------------------------------------------------------------
    // Stored columns. A table whose field list is empty when it opens makes
    // its fields from these; one whose field definitions are empty takes them
    // from its data fields.
    TFieldDefs* FieldDefs() { return &fieldDefs_; }
    // Adds a field (data or calculated) to the field list of the closed
    // table, which owns it from then on.
    TField* AddField(std::unique_ptr<TField> field);
    TFields* Fields() { return &fields_; }
    TField* FieldByName(const UnicodeString& name) const { return fields_.FieldByName(name); }
    TField* FindField(const UnicodeString& name) const { return fields_.FindField(name); }
    TIndexDefs* IndexDefs() { return &indexDefs_; }

    // The table whose records this one shows. An attached table without
    // fields of its own copies the master's when it opens; the master must
    // be open first. Closing the master closes its attached tables.
    TkbmMemTable* AttachedTo() const { return master_; }
    void SetAttachedTo(TkbmMemTable* master);

    // --- Opening -------------------------------------------------------------
    void Open();
    // Closing the owning table discards its records. Fields the table made
    // when it opened go too; fields added with AddField stay.
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // --- Moving ------------------------------------------------------------
    // Rows come in the order of the active index (insertion order without
    // one) and only those the filter accepts.
    void First() { moveToEnd(true); }
    void Last() { moveToEnd(false); }
    void Next() { moveOne(true); }
    void Prior() { moveOne(false); }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const;
    // Rows the filter accepts.
    int RecordCount() const;

    // --- Editing -------------------------------------------------------------
    void Append();
    // Like Append; without an active index the record goes before the current one.
    void Insert();
    // Nothing happens while already editing; on an empty view it appends.
    void Edit();
    // Raises EDatabaseError "Key violation" when a unique index of this or an
    // attached table already holds the key; the record stays in edit.
    void Post();
    void Cancel();
    // Removes every record of the shared store.
    void EmptyTable();

    // --- Indexes -----------------------------------------------------------
    // Empty for insertion order. A name without an index leaves the index as
    // it is. The current record stays current.
    UnicodeString IndexName() const;
    void SetIndexName(const UnicodeString& name);
    // Moves to the first row whose leading key fields of the active index
    // equal `key`; false (and no move) when there is none.
    bool FindKey(std::initializer_list<rtl::Variant> key);

    // --- Filter ------------------------------------------------------------
    // With Filtered on, a row must match the filter text (if any) and be
    // accepted by OnFilterRecord (if assigned). Switching the filter or its
    // text moves to the first row.
    const UnicodeString& Filter() const { return filterText_; }
    void SetFilter(const UnicodeString& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);
    TFilterRecordEvent OnFilterRecord;

    // Called for each row the table reads (the current row and each row the
    // filter looks at); it may set the calculated fields.
    TDataSetNotifyEvent OnCalcFields;

    // --- Bookmarks ---------------------------------------------------------
    TBookmark GetBookmark() const;
    // Raises EDatabaseError "Record not found" when this table does not show the record.
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    // While the data links hear of a change: the record that was posted when
    // only that one changed, so a control can update one row instead of
    // reloading; null for any other change.
    TBookmark ChangedRecord() const { return TBookmark(changedRecord_); }
    // Whether that record was added (appended or inserted) rather than edited.
    bool ChangedRecordIsNew() const { return changedRecordIsNew_; }
    // Whether the rows shown after `after` (from the first row when it is
    // null) are exactly `records`, in this order, the last of them ending
    // the view. Moves nothing, so rows are calculated only where the filter
    // looks at them: a control checks this way that records were added at
    // the end of what it showed.
    bool RowsFollow(const TBookmark& after, std::span<const TBookmark> records) const;

    // --- Controls ------------------------------------------------------------
    // While disabled, data links hear nothing; enabling tells them the data changed.
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    // Computes the current row again and tells the controls.
    void Refresh();

private:
    friend class TField;
    friend class TDataSource;
    struct LiveIndex {
        TIndexDef def;
        std::unique_ptr<detail::RecordIndex> index;
    };

    detail::RecordStore* store() const;
    TkbmMemTable* owner() { return master_ ? master_ : this; }
    void checkActive() const;
    void checkBrowseMode();
    void bindFields();
    void syncIndexes();
    std::unique_ptr<LiveIndex> buildIndex(const TIndexDef& def);
    void dropIndexes();
    void applyFilterText();

    // Order and filter.
    RecordId edge(bool first) const;
    RecordId step(RecordId id, bool forward) const;
    RecordId nextVisible(RecordId from, bool forward) const;
    RecordId firstVisible(bool first) const;
    void moveToEnd(bool first);
    void moveOne(bool forward);
    bool accepts(RecordId id) const;
    void calculate(RecordId id) const;
    void land(RecordId id);
    void resync(RecordId changed = 0);
    void afterChange(RecordId changed = 0, bool isNew = false);

    // Field access.
    const FieldValue& fieldValue(const TField& field) const;
    void setFieldValue(TField& field, FieldValue&& value);

    // Controls.
    void addDataSource(TDataSource* source) { dataSources_.push_back(source); }
    void removeDataSource(TDataSource* source);
    void notify(TDataEvent event, TField* field = nullptr);

    TFieldDefs fieldDefs_;
    TFields fields_;
    bool dynamicFields_ = false;
    TIndexDefs indexDefs_;
    std::vector<std::unique_ptr<LiveIndex>> indexes_;
    detail::RecordIndex* activeIndex_ = nullptr;
    UnicodeString indexName_;

    TkbmMemTable* master_ = nullptr;
    std::vector<TkbmMemTable*> attached_;
    std::unique_ptr<detail::RecordStore> ownStore_;

    mutable TDataSetState state_ = dsInactive;
    RecordId current_ = 0;
    mutable std::size_t naturalPos_ = 0; // cached position of a record in insertion order
    bool eof_ = true;
    bool bof_ = true;
    detail::Record buffer_; // the record being edited or inserted; keeps its capacity from one to the next
    RecordId editing_ = 0;
    RecordId insertBefore_ = 0;
    bool modified_ = false;
    mutable detail::Record calcValues_;
    mutable RecordId calcFor_ = 0;
    mutable const FieldValue* reading_ = nullptr; // values of the row the filter or OnCalcFields looks at

    UnicodeString filterText_;
    std::optional<detail::FilterExpression> filterExpression_;
    TField* filterField_ = nullptr;
    bool filtered_ = false;

    std::vector<TDataSource*> dataSources_;
    RecordId changedRecord_ = 0;
    bool changedRecordIsNew_ = false;
    int disableCount_ = 0;
    bool changedWhileDisabled_ = false;
};

// The dataset type the controls work with.
using TDataSet = TkbmMemTable;

} // namespace memtable
