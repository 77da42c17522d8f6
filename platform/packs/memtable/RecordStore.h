// The records a table and its attached cursors share, and the ordered
// indexes kept over them. Internal to the dataset.
#pragma once

#include "packs/memtable/Field.h"
#include "packs/memtable/IndexDefs.h"

#include <deque>
#include <set>
#include <vector>

namespace memtable::detail {

// One record's values, one per stored column.
using Record = std::vector<FieldValue>;

class RecordStore;

// Record ids in the order of a key. Equal keys keep the order in which
// their records were added.
class RecordIndex {
    // A key to look for: the first `fields` key columns of `record`.
    struct Probe {
        const Record* record;
        std::size_t fields;
    };
    struct Less {
        using is_transparent = void;
        const RecordIndex* index;
        bool operator()(RecordId a, RecordId b) const;
        bool operator()(RecordId a, const Probe& p) const;
        bool operator()(const Probe& p, RecordId a) const;
    };

public:
    using Set = std::set<RecordId, Less>;
    using const_iterator = Set::const_iterator;

    // `columns` are the stored columns of the key, most significant first.
    RecordIndex(const RecordStore& store, std::vector<int> columns, TIndexOptions options);
    RecordIndex(const RecordIndex&) = delete;
    RecordIndex& operator=(const RecordIndex&) = delete;

    const std::vector<int>& columns() const { return columns_; }
    bool unique() const { return options_.Contains(ixPrimary) || options_.Contains(ixUnique); }

    // Adds every record of the store, sorted once.
    void build();
    void insert(RecordId id) { set_.insert(id); }
    void erase(RecordId id) { set_.erase(id); }
    void clear() { set_.clear(); }

    const_iterator begin() const { return set_.begin(); }
    const_iterator end() const { return set_.end(); }
    const_iterator find(RecordId id) const { return set_.find(id); }
    // First record whose leading `fields` key columns are not below those of `key`.
    const_iterator lowerBound(const Record& key, std::size_t fields) const;

    // The first `fields` key columns of a and b compared: <0, 0 or >0.
    int compare(const Record& a, const Record& b, std::size_t fields) const;
    bool sameKey(const Record& a, const Record& b) const { return compare(a, b, columns_.size()) == 0; }
    // A record other than `except` whose key equals that of `values`; 0 if none.
    RecordId findEqual(const Record& values, RecordId except) const;

private:
    const RecordStore& store_;
    std::vector<int> columns_;
    TIndexOptions options_;
    Set set_;
};

// Records with stable ids, their natural (insertion) order, and the indexes
// of every cursor over them, kept up to date on each change.
class RecordStore {
public:
    explicit RecordStore(std::vector<TFieldDef> layout);

    const std::vector<TFieldDef>& layout() const { return layout_; }
    int column(const UnicodeString& name) const; // -1 when missing

    bool contains(RecordId id) const { return id >= firstId_ && id < firstId_ + records_.size(); }
    const Record& record(RecordId id) const { return records_[id - firstId_]; }
    std::size_t size() const { return records_.size(); }
    // Record ids in insertion order (an Insert places its record before another).
    const std::vector<RecordId>& order() const { return order_; }

    // Adds a record (before `before` in natural order, at the end when 0)
    // and numbers its auto-increment column. Raises "Key violation" and
    // changes nothing when a unique index already holds its key.
    RecordId insert(Record values, RecordId before = 0);
    // Replaces a record's values, with the same check.
    void update(RecordId id, Record values);
    // Removes every record; their ids are not used again.
    void clear();

    void addIndex(RecordIndex* index) { indexes_.push_back(index); }
    void removeIndex(RecordIndex* index);

private:
    void checkUnique(const Record& values, RecordId except) const;

    std::vector<TFieldDef> layout_;
    int autoIncColumn_ = -1;
    std::int64_t lastAutoInc_ = 0;
    std::deque<Record> records_;
    RecordId firstId_ = 1;
    std::vector<RecordId> order_;
    std::vector<RecordIndex*> indexes_;
};

} // namespace memtable::detail
