/*
 * Stores records in chunks and keeps sorted indexes over them. A RecordIndex encodes a record's
 * columns into one byte string, so that comparing bytes gives the index order, and holds the ids
 * in sorted blocks. Indexes work lazily: new and changed records wait until a read calls settle(),
 * which encodes and places them. RecordStore checks unique indexes before it stores anything; an
 * insert then hands the key encoded by that check straight to the index. Ids run on from firstId_
 * in slot order, and 0 stands for no record.
 */
#include "packs/memtable/RecordStore.h"

#include "packs/memtable/ValueCompare.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <tuple>

namespace memtable::detail {

namespace {

// Blocks split when they grow past kBlockMax ids; a rebuild fills them to kBlockFill.
constexpr std::size_t kBlockMax = 512;
constexpr std::size_t kBlockFill = 384;

// Compares a key with a probe over the probe's length. A probe holds whole
// columns, so a key that differs from it differs within both.
int comparePrefix(std::string_view key, std::string_view probe)
{
    return std::memcmp(key.data(), probe.data(), std::min(key.size(), probe.size()));
}

// A record waiting to be placed, with the first bytes of its key as one
// number: most comparisons of a sort end there.
struct Arrival {
    std::uint64_t head;
    // A view into the index's keyBytes_, so that buffer must not grow or be compacted while
    // arrivals exist.
    std::string_view key;
    RecordId id;

    Arrival(std::string_view k, RecordId i) : head(0), key(k), id(i)
    {
        // Bytes past the key's end read as zero; keys equal so far are told
        // apart by comparing them whole.
        unsigned char bytes[sizeof head] = {};
        std::memcpy(bytes, key.data(), std::min(key.size(), sizeof head));
        // The first byte ends up highest, so comparing numbers gives the order of the bytes: a key
        // of the two bytes 02 01 becomes 0x0201000000000000, above 0x01FF000000000000 for 01 FF.
        for (unsigned char b : bytes)
            head = head << 8 | b;
    }
    friend bool operator<(const Arrival& a, const Arrival& b)
    {
        if (a.head != b.head)
            return a.head < b.head;
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.id < b.id;
    }
};

// Sorts records waiting to be placed. They mostly come as a few ascending
// runs (a search adds each folder's rows in time order), which are merged
// pairwise; input in no useful order is sorted outright.
void sortArrivals(std::vector<Arrival>& arrivals)
{
    // Holds the start of every ascending run and, last, the end of the input, so neighbouring
    // entries enclose one run.
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        if (arrivals[i] < arrivals[i - 1])
            bounds.push_back(i);
    bounds.push_back(arrivals.size());
    const std::size_t runs = bounds.size() - 1;
    if (runs == 1)
        return;
    // Runs averaging fewer than 16 entries are not worth merging: 1000 arrivals in 62 runs are
    // merged (992), in 63 runs sorted (1008).
    if (runs * 16 > arrivals.size()) {
        std::sort(arrivals.begin(), arrivals.end());
        return;
    }
    // Each pass merges neighbouring runs into the other buffer, halving their number.
    std::vector<Arrival> merged;
    merged.reserve(arrivals.size());
    while (bounds.size() > 2) {
        merged.clear();
        std::vector<std::size_t> next{0};
        for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) {
            const auto first = arrivals.begin() + std::ptrdiff_t(bounds[i]);
            const auto middle = arrivals.begin() + std::ptrdiff_t(bounds[i + 1]);
            // With an odd number of runs the last has no partner; its second range is empty and it
            // is copied as it is. Five runs become three, then two, then one.
            const auto last = i + 2 < bounds.size() ? arrivals.begin() + std::ptrdiff_t(bounds[i + 2]) : middle;
            std::merge(first, middle, middle, last, std::back_inserter(merged));
            next.push_back(merged.size());
        }
        arrivals.swap(merged);
        bounds = std::move(next);
    }
}

} // namespace

RecordIndex::const_iterator& RecordIndex::const_iterator::operator++()
{
    // Moving on at once from a block's last id gives each position a single form, and makes the
    // end (number of blocks, 0), as end() builds it.
    if (++offset_ == (*blocks_)[block_].size()) {
        ++block_;
        offset_ = 0;
    }
    return *this;
}

RecordIndex::const_iterator& RecordIndex::const_iterator::operator--()
{
    // Also steps back from end(). It relies on blocks never being empty, and the first position
    // must not be decremented.
    if (offset_ == 0)
        offset_ = (*blocks_)[--block_].size();
    --offset_;
    return *this;
}

RecordIndex::RecordIndex(const RecordStore& store, std::vector<int> columns, TIndexOptions options)
    : store_(store), columns_(std::move(columns)), options_(options)
{
}

void RecordIndex::encode(RecordValues values, std::size_t fields, std::string& out) const
{
    const std::size_t start = out.size();
    const bool caseInsensitive = options_.Contains(ixCaseInsensitive);
    for (std::size_t i = 0; i < fields; ++i)
        detail::appendKey(out, values[std::size_t(columns_[i])], caseInsensitive);
    // Inverting the bytes reverses their order: 01 < 02 becomes FE > FD. Searches thus need no
    // case for descending indexes. Bytes before start belong to other keys in the same buffer and
    // must stay untouched.
    if (options_.Contains(ixDescending))
        for (std::size_t i = start; i < out.size(); ++i)
            out[i] = char(~out[i]);
}

bool RecordIndex::less(RecordId a, RecordId b) const
{
    const int c = key(a).compare(key(b));
    // The id breaks ties, so records with equal keys follow each other in id order and each has
    // exactly one place that locate() can find.
    return c != 0 ? c < 0 : a < b;
}

RecordIndex::KeySpan RecordIndex::storeKey(RecordValues values) const
{
    // The key is remembered by offset, not by pointer, because keyBytes_ may move when it grows.
    // The offset is taken before encode() appends.
    KeySpan span{keyBytes_.size(), 0};
    encode(values, columns_.size(), keyBytes_);
    span.length = keyBytes_.size() - span.offset;
    return span;
}

void RecordIndex::compactKeys() const
{
    std::string bytes;
    bytes.reserve(keyBytes_.size() - oldKeyBytes_);
    for (KeySpan& span : keys_) {
        // A record in pending_ has no key at the moment; settle() stores a new one.
        if (span.offset == KeySpan::kNone)
            continue;
        const std::string_view key = keyOf(span);
        span.offset = bytes.size();
        bytes.append(key);
    }
    keyBytes_ = std::move(bytes);
    oldKeyBytes_ = 0;
}

void RecordIndex::update(RecordId id)
{
    const std::size_t slot = store_.slot(id);
    // Returning here also keeps an id from entering pending_ twice when its record changes
    // repeatedly between reads.
    if (slot >= keys_.size() || keys_[slot].offset == KeySpan::kNone)
        return; // waiting: encoded from its values when placed
    KeySpan& span = keys_[slot];
    checked_ = false;
    scratch_.clear();
    encode(store_.record(id), columns_.size(), scratch_);
    if (scratch_ == keyOf(span))
        return;
    // The block order still follows the old key, so the id must be found and removed before the
    // span is reset. That way every id left in a block has a stored key to compare.
    auto [block, offset] = locate(keyOf(span), id);
    blocks_[block].erase(blocks_[block].begin() + std::ptrdiff_t(offset));
    if (blocks_[block].empty())
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(block));
    oldKeyBytes_ += span.length;
    span = KeySpan();
    pending_.push_back(id);
}

void RecordIndex::clear()
{
    keyBytes_.clear();
    oldKeyBytes_ = 0;
    keys_.clear();
    blocks_.clear();
    pending_.clear();
}

RecordIndex::const_iterator RecordIndex::begin() const
{
    settle();
    return const_iterator(&blocks_, 0, 0);
}

RecordIndex::const_iterator RecordIndex::end() const
{
    settle();
    return const_iterator(&blocks_, blocks_.size(), 0);
}

RecordIndex::const_iterator RecordIndex::at(std::pair<std::size_t, std::size_t> position) const
{
    // A position past a block's last id becomes the start of the next block, the form operator++
    // gives, so that iterators compare equal.
    if (position.first < blocks_.size() && position.second == blocks_[position.first].size())
        return const_iterator(&blocks_, position.first + 1, 0);
    return const_iterator(&blocks_, position.first, position.second);
}

// Finds the first entry not below (key, id) with two binary searches: by the last id of each
// block, then inside the block. It must not call settle(), which itself gets here through place().
std::pair<std::size_t, std::size_t> RecordIndex::locate(std::string_view key, RecordId id) const
{
    auto below = [&](RecordId entry) {
        const int c = this->key(entry).compare(key);
        return c != 0 ? c < 0 : entry < id;
    };
    auto block = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) { return below(b.back()); });
    if (block == blocks_.end())
        return {blocks_.size(), 0};
    auto offset = std::partition_point(block->begin(), block->end(), below);
    return {std::size_t(block - blocks_.begin()), std::size_t(offset - block->begin())};
}

RecordIndex::const_iterator RecordIndex::find(RecordId id) const
{
    settle();
    if (!store_.contains(id) || store_.slot(id) >= keys_.size())
        return end();
    auto it = at(locate(key(id), id));
    return it != end() && *it == id ? it : end();
}

RecordIndex::Probe RecordIndex::probe(RecordValues key, std::size_t fields) const
{
    Probe probe;
    // Fewer fields than the index has columns give a probe over the leading ones; a larger number
    // is cut to the column count.
    encode(key, std::min(fields, columns_.size()), probe.bytes_);
    return probe;
}

RecordIndex::const_iterator RecordIndex::lowerBound(const Probe& probe) const
{
    settle();
    // Ids play no part here, so the result is the first of all entries that share the probed
    // columns. They are adjacent, and a caller can walk on while matches() holds.
    auto below = [&](RecordId entry) { return comparePrefix(key(entry), probe.bytes_) < 0; };
    auto block = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) { return below(b.back()); });
    if (block == blocks_.end())
        return end();
    auto offset = std::partition_point(block->begin(), block->end(), below);
    return at({std::size_t(block - blocks_.begin()), std::size_t(offset - block->begin())});
}

bool RecordIndex::matches(RecordId id, const Probe& probe) const
{
    return comparePrefix(key(id), probe.bytes_) == 0;
}

RecordId RecordIndex::findEqual(RecordValues values, RecordId except) const
{
    // A unique index holds at most `except` and one other record with this key.
    scratch_.clear();
    encode(values, columns_.size(), scratch_);
    settle();
    checked_ = false;
    // A key above the last one cannot be present: with 10, 20, 30 stored, 40 needs no search.
    // Otherwise id 0, below every record's id, leads locate() to the first entry with an equal
    // key.
    if (!blocks_.empty() && !(key(blocks_.back().back()) < std::string_view(scratch_))) {
        for (auto it = at(locate(scratch_, 0)); it != end() && key(*it) == scratch_; ++it)
            if (*it != except)
                return *it;
    } // else the usual case: keys arrive in order
    // For a new record scratch_ now holds the key that addChecked() can take over. In a check for
    // an update, which names the record itself in except, nothing may be taken over.
    checked_ = except == 0;
    return 0;
}

void RecordIndex::addChecked(RecordId id)
{
    // The key goes in directly only when no other record waits before it.
    const bool next = checked_ && store_.slot(id) == keys_.size() && pending_.empty();
    checked_ = false;
    if (!next)
        return;
    keys_.push_back(KeySpan{keyBytes_.size(), scratch_.size()});
    keyBytes_.append(scratch_);
    place(id);
}

bool RecordIndex::hasEqualKeys() const
{
    settle();
    // Equal keys are neighbours in the order, so comparing adjacent pairs is enough.
    for (auto it = begin(), next = it; it != end() && ++next != end(); it = next)
        if (key(*it) == key(*next))
            return true;
    return false;
}

// One id into its block; a full block splits in two.
void RecordIndex::place(RecordId id) const
{
    if (blocks_.empty()) {
        blocks_.emplace_back().push_back(id);
        return;
    }
    // Most posts come in key order: the end is tried first.
    std::size_t block = blocks_.size() - 1;
    std::size_t offset = blocks_.back().size();
    if (less(id, blocks_.back().back()))
        std::tie(block, offset) = locate(key(id), id);
    Block& b = blocks_[block];
    b.insert(b.begin() + std::ptrdiff_t(offset), id);
    // The 513th id splits the block into 256 and 257. Inserting the upper half may move the
    // blocks, so b must not be used after it.
    if (b.size() > kBlockMax) {
        Block upper(b.begin() + std::ptrdiff_t(b.size() / 2), b.end());
        b.resize(b.size() / 2);
        blocks_.insert(blocks_.begin() + std::ptrdiff_t(block + 1), std::move(upper));
    }
}

// Places the changed records and those added since the last read: a few one
// by one, many by one sort and merge.
void RecordIndex::settle() const
{
    const std::size_t seen = keys_.size();
    const std::size_t stored = store_.size();
    if (pending_.empty() && seen == stored)
        return;
    // Compacts once more than half of the bytes belong to replaced keys, before new keys are
    // appended.
    if (oldKeyBytes_ > keyBytes_.size() / 2)
        compactKeys();
    // Every waiting record gets its key before the first is placed, since placing compares stored
    // keys.
    for (RecordId id : pending_)
        keys_[store_.slot(id)] = storeKey(store_.record(id));
    keys_.resize(stored);
    for (std::size_t slot = seen; slot < stored; ++slot)
        keys_[slot] = storeKey(store_.record(store_.idAt(slot)));

    const std::size_t placed = seen - pending_.size();
    const std::size_t arrived = pending_.size() + (stored - seen);
    // With 1000 records placed, 62 arrivals go in singly (992) and 63 are sorted and merged
    // (1008); fewer than 8 always go in singly.
    if (arrived * 16 < placed || arrived < 8) {
        for (RecordId id : pending_)
            place(id);
        for (std::size_t slot = seen; slot < stored; ++slot)
            place(store_.idAt(slot));
    } else {
        // Sorted with their keys at hand, not looked up on each comparison.
        std::vector<Arrival> keyed;
        keyed.reserve(arrived);
        for (RecordId id : pending_)
            keyed.emplace_back(key(id), id);
        for (std::size_t slot = seen; slot < stored; ++slot)
            keyed.emplace_back(keyOf(keys_[slot]), store_.idAt(slot));
        sortArrivals(keyed);
        std::vector<RecordId> all;
        all.reserve(placed + arrived);
        for (const Block& b : blocks_)
            all.insert(all.end(), b.begin(), b.end());
        const std::size_t middle = all.size();
        for (const Arrival& arrival : keyed)
            all.push_back(arrival.id);
        // Both halves are already sorted by key and id, so one merge orders the whole.
        std::inplace_merge(all.begin(), all.begin() + std::ptrdiff_t(middle), all.end(),
                           [this](RecordId a, RecordId b) { return less(a, b); });
        blocks_.clear();
        // 1000 ids give blocks of 384, 384 and 232. The room left in a full one takes 128 more ids
        // before it splits.
        for (std::size_t i = 0; i < all.size(); i += kBlockFill)
            blocks_.emplace_back(all.begin() + std::ptrdiff_t(i), all.begin() + std::ptrdiff_t(std::min(i + kBlockFill, all.size())));
    }
    pending_.clear();
}

RecordStore::RecordStore(std::vector<TFieldDef> layout) : layout_(std::move(layout))
{
    for (size_t i = 0; i < layout_.size(); ++i)
        if (layout_[i].DataType == ftAutoInc)
            autoIncColumn_ = int(i);
}

RecordStore::~RecordStore()
{
    destroyRecords();
}

void RecordStore::destroyRecords()
{
    // Chunks are raw memory, so the values in used slots must be destroyed by hand before the
    // memory is released; slots from size_ on hold none.
    for (std::size_t slot = 0; slot < size_; ++slot)
        std::destroy_n(values(slot), layout_.size());
    chunks_.clear();
    size_ = 0;
}

int RecordStore::column(const UnicodeString& name) const
{
    for (size_t i = 0; i < layout_.size(); ++i)
        if (rtl::SameText(layout_[i].Name, name))
            return int(i);
    return -1;
}

void RecordStore::checkUnique(RecordValues values, RecordId except, bool freshAutoInc) const
{
    for (const RecordIndex* index : uniqueChecks_) {
        const std::vector<int>& columns = index->columns();
        if (freshAutoInc && std::find(columns.begin(), columns.end(), autoIncColumn_) != columns.end())
            continue; // no stored record has that value
        if (index->findEqual(values, except))
            throw EDatabaseError("Key violation");
    }
}

void RecordStore::chooseUniqueChecks()
{
    uniqueChecks_.clear();
    for (RecordIndex* index : indexes_)
        if (index->unique() && std::none_of(uniqueChecks_.begin(), uniqueChecks_.end(),
                                             [&](const RecordIndex* kept) { return kept->sameEquality(*index); }))
            uniqueChecks_.push_back(index);
}

RecordId RecordStore::insert(Record& values, RecordId before)
{
    values.resize(layout_.size());
    // Counted in a local copy, so a failed insert uses up no number. A given value above the last
    // one moves the numbering on: after 5, a record with 9 makes the next 10.
    std::int64_t autoInc = lastAutoInc_;
    FieldValue* autoIncValue = autoIncColumn_ >= 0 ? &values[std::size_t(autoIncColumn_)] : nullptr;
    const bool numbered = autoIncValue && std::holds_alternative<std::monostate>(*autoIncValue);
    if (numbered)
        *autoIncValue = ++autoInc;
    else if (auto* given = autoIncValue ? std::get_if<std::int64_t>(autoIncValue) : nullptr)
        autoInc = std::max(autoInc, *given);
    const RecordId id = firstId_ + size_;
    try {
        checkUnique(values, 0, numbered && !autoIncAbove_);
        if (size_ == chunks_.size() * kChunkRecords) {
            // Owned before the list grows, which may fail too.
            Chunk chunk(static_cast<FieldValue*>(::operator new(kChunkRecords * layout_.size() * sizeof(FieldValue))));
            chunks_.push_back(std::move(chunk));
        }
        // A `before` that is 0 or not found puts the record at the end.
        auto at = before ? std::find(order_.begin(), order_.end(), before) : order_.end();
        order_.insert(at, id);
    } catch (...) {
        // On failure the caller gets the null back, and the indexes forget the checked key so that
        // no later record takes it over. A chunk added by then stays for the next insert.
        if (numbered)
            *autoIncValue = std::monostate();
        for (RecordIndex* index : uniqueChecks_)
            index->dropChecked();
        throw;
    }
    lastAutoInc_ = autoInc;
    // Nothing was stored until here. The slot is raw memory, so values are constructed in it, and
    // the caller's record is left moved from.
    std::uninitialized_move(values.begin(), values.end(), this->values(size_++));
    // The unique indexes just encoded this record's key.
    for (RecordIndex* index : uniqueChecks_)
        index->addChecked(id);
    return id;
}

void RecordStore::update(RecordId id, Record& values)
{
    values.resize(layout_.size());
    // Checked before anything changes; passing id keeps the record from colliding with itself.
    checkUnique(values, id);
    if (autoIncColumn_ >= 0)
        if (auto* given = std::get_if<std::int64_t>(&values[std::size_t(autoIncColumn_)]); given && *given > lastAutoInc_)
            autoIncAbove_ = true;
    std::move(values.begin(), values.end(), this->values(slot(id)));
    // Runs after the values are stored, since the index encodes the new key from the store.
    for (RecordIndex* index : indexes_)
        index->update(id);
}

void RecordStore::clear()
{
    // Must come before destroyRecords() resets size_. Ids are not used again: after records 1 to 3
    // the next one is 4. Automatic numbering goes on as well, since lastAutoInc_ is kept.
    firstId_ += size_;
    autoIncAbove_ = false;
    destroyRecords();
    order_.clear();
    for (RecordIndex* index : indexes_)
        index->clear();
}

void RecordStore::addIndex(RecordIndex* index)
{
    // The store keeps a plain pointer and never deletes the index. Records already stored are not
    // checked for equal keys here; hasEqualKeys() finds them.
    indexes_.push_back(index);
    chooseUniqueChecks();
}

void RecordStore::removeIndex(RecordIndex* index)
{
    indexes_.erase(std::remove(indexes_.begin(), indexes_.end(), index), indexes_.end());
    chooseUniqueChecks();
}

} // namespace memtable::detail
