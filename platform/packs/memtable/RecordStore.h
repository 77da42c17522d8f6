// The records a table and its attached cursors share, and the ordered
// indexes kept over them. Internal to the dataset.
#pragma once

#include "packs/memtable/Field.h"
#include "packs/memtable/IndexDefs.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace memtable::detail {

// One record's values, one per stored column.
using Record = std::vector<FieldValue>;
// The values of a stored record, or of a record in the making.
using RecordValues = std::span<const FieldValue>;

class RecordStore;

// Starts loading the cache line at `address`.
inline void prefetchLine(const char* address)
{
#if defined(__x86_64__) || defined(__i386__)
    // GCC drops __builtin_prefetch from a loop that does nothing else.
    asm volatile("prefetcht0 %0" : : "m"(*address));
#else
    __builtin_prefetch(address);
#endif
}

// Record ids in the order of a key. Equal keys keep the order in which
// their records were added.
//
// Each record's key is encoded once into bytes whose plain byte order is the
// order of the key, so keeping the order never reads the records' values
// again. Ids sit in short sorted blocks, so placing one moves only a block's
// worth of ids.
//
// Records added or changed while nobody reads the index wait, unencoded and
// unsorted, until the next read: an index that no cursor shows costs next to
// nothing per post, and a large batch is placed by one sort and merge. The
// store only ever adds records at its end, so the index needs no word of an
// addition: every record above those it has seen is waiting.
class RecordIndex {
    using Block = std::vector<RecordId>;

public:
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = RecordId;
        using difference_type = std::ptrdiff_t;
        using pointer = const RecordId*;
        using reference = const RecordId&;

        reference operator*() const { return (*blocks_)[block_][offset_]; }
        const_iterator& operator++();
        const_iterator& operator--();
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.block_ == b.block_ && a.offset_ == b.offset_;
        }

    private:
        friend class RecordIndex;
        const_iterator(const std::vector<Block>* blocks, std::size_t block, std::size_t offset)
            : blocks_(blocks), block_(block), offset_(offset)
        {
        }
        const std::vector<Block>* blocks_;
        std::size_t block_;
        std::size_t offset_;
    };

    // The leading key columns of a record to look for.
    class Probe {
        friend class RecordIndex;
        std::string bytes_;
    };

    // `columns` are the stored columns of the key, most significant first.
    RecordIndex(const RecordStore& store, std::vector<int> columns, TIndexOptions options);
    RecordIndex(const RecordIndex&) = delete;
    RecordIndex& operator=(const RecordIndex&) = delete;

    const std::vector<int>& columns() const { return columns_; }
    bool unique() const { return options_.Contains(ixPrimary) || options_.Contains(ixUnique); }
    // Whether both indexes call the same keys equal.
    bool sameEquality(const RecordIndex& other) const
    {
        return columns_ == other.columns_ &&
               options_.Contains(ixCaseInsensitive) == other.options_.Contains(ixCaseInsensitive);
    }

    // Takes in every record of the store, as it does each record added later.
    void build() { clear(); }
    // A record whose values the store replaced: it moves when its key changed.
    void update(RecordId id);
    // Forgets every record, as when the store is emptied.
    void clear();

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator find(RecordId id) const;

    // The first `fields` key columns of `key`.
    Probe probe(RecordValues key, std::size_t fields) const;
    // First record whose leading key columns are not below the probe's.
    const_iterator lowerBound(const Probe& probe) const;
    // Whether the record's leading key columns equal the probe's.
    bool matches(RecordId id, const Probe& probe) const;

    // A record other than `except` whose key equals that of `values`; 0 if none.
    RecordId findEqual(RecordValues values, RecordId except) const;
    // Takes in the record just added with the values a findEqual for a new
    // record (`except` 0) last found free, without encoding its key again.
    void addChecked(RecordId id);
    // Forgets that key: the record it was checked for was not added.
    void dropChecked() { checked_ = false; }
    // Whether two records have equal keys.
    bool hasEqualKeys() const;

private:
    // Appends the first `fields` key columns of `values` to `out`.
    void encode(RecordValues values, std::size_t fields, std::string& out) const;
    std::string_view key(RecordId id) const;
    bool less(RecordId a, RecordId b) const;
    // Position of the first id not below (key, id).
    std::pair<std::size_t, std::size_t> locate(std::string_view key, RecordId id) const;
    const_iterator at(std::pair<std::size_t, std::size_t> position) const;
    void place(RecordId id) const;
    void settle() const;

    const RecordStore& store_;
    std::vector<int> columns_;
    TIndexOptions options_;
    // Every record's key, side by side in one buffer, so that adding a
    // record allocates nothing; a key that changes is written anew and the
    // buffer compacted when half of it is old keys. Kept up to date on reads.
    struct KeySpan {
        static constexpr std::size_t kNone = std::size_t(-1); // a pending record's key is not encoded yet
        std::size_t offset = kNone;
        std::size_t length = 0;
    };
    std::string_view keyOf(KeySpan span) const { return std::string_view(keyBytes_).substr(span.offset, span.length); }
    KeySpan storeKey(RecordValues values) const;
    void compactKeys() const;
    mutable std::string keyBytes_;
    mutable std::size_t oldKeyBytes_ = 0;
    // By the record's slot in the store; the slots above are records added
    // since the last read.
    mutable std::vector<KeySpan> keys_;
    mutable std::vector<Block> blocks_;
    mutable std::vector<RecordId> pending_; // changed records among the seen ones, not yet placed again
    mutable std::string scratch_;           // a key being compared, kept for its capacity
    mutable bool checked_ = false;          // scratch_ is the key of a record about to be added
};

// Records with stable ids, their natural (insertion) order, and the indexes
// of every cursor over them, kept up to date on each change.
class RecordStore {
public:
    explicit RecordStore(std::vector<TFieldDef> layout);
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    ~RecordStore();

    const std::vector<TFieldDef>& layout() const { return layout_; }
    int column(const UnicodeString& name) const; // -1 when missing

    bool contains(RecordId id) const { return id >= firstId_ && id < firstId_ + size_; }
    RecordValues record(RecordId id) const { return RecordValues(values(slot(id)), layout_.size()); }
    // Asks the processor to start loading a record's values, so that a walk
    // over many records does not wait on memory for each one in turn.
    void prefetch(RecordId id) const
    {
        if (!contains(id))
            return;
        const char* bytes = reinterpret_cast<const char*>(values(slot(id)));
        const std::size_t size = layout_.size() * sizeof(FieldValue);
        for (std::size_t offset = 0; offset < size; offset += 64)
            prefetchLine(bytes + offset);
    }
    // Position of a record among those stored, from 0.
    std::size_t slot(RecordId id) const { return std::size_t(id - firstId_); }
    RecordId idAt(std::size_t slot) const { return firstId_ + slot; }
    std::size_t size() const { return size_; }
    // Record ids in insertion order (an Insert places its record before another).
    const std::vector<RecordId>& order() const { return order_; }

    // Adds a record (before `before` in natural order, at the end when 0)
    // and numbers its auto-increment column. Raises "Key violation" and
    // changes nothing when a unique index already holds its key.
    // The values are moved into the store; they are left as they were when
    // it raises.
    RecordId insert(Record& values, RecordId before = 0);
    // Replaces a record's values, with the same check.
    void update(RecordId id, Record& values);
    // Removes every record; their ids are not used again.
    void clear();

    void addIndex(RecordIndex* index);
    void removeIndex(RecordIndex* index);

private:
    // `freshAutoInc`: the record was just numbered above every stored value.
    void checkUnique(RecordValues values, RecordId except, bool freshAutoInc = false) const;
    void chooseUniqueChecks();
    void destroyRecords();
    FieldValue* values(std::size_t slot) const
    {
        return chunks_[slot / kChunkRecords].get() + slot % kChunkRecords * layout_.size();
    }

    std::vector<TFieldDef> layout_;
    int autoIncColumn_ = -1;
    std::int64_t lastAutoInc_ = 0;
    bool autoIncAbove_ = false; // an update stored a value above lastAutoInc_
    // Records side by side in chunks of kChunkRecords, so that adding one
    // allocates nothing of its own, and emptying frees a few large blocks.
    // A chunk's values come to life as records move in: the store never
    // writes a value twice.
    static constexpr std::size_t kChunkRecords = 64;
    struct FreeChunk {
        void operator()(FieldValue* chunk) const { ::operator delete(chunk); }
    };
    using Chunk = std::unique_ptr<FieldValue, FreeChunk>;
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
    RecordId firstId_ = 1;
    std::vector<RecordId> order_;
    std::vector<RecordIndex*> indexes_;
    // The unique indexes a new key is checked against: one of each kind of
    // equality (a table and its cursors often keep the same unique index).
    std::vector<RecordIndex*> uniqueChecks_;
};

inline std::string_view RecordIndex::key(RecordId id) const
{
    return keyOf(keys_[store_.slot(id)]);
}

} // namespace memtable::detail
