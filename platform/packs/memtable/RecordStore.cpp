#include "packs/memtable/RecordStore.h"

#include "packs/memtable/ValueCompare.h"

#include <algorithm>

namespace memtable::detail {

bool RecordIndex::Less::operator()(RecordId a, RecordId b) const
{
    int c = index->compare(index->store_.record(a), index->store_.record(b), index->columns_.size());
    return c != 0 ? c < 0 : a < b;
}

bool RecordIndex::Less::operator()(RecordId a, const Probe& p) const
{
    return index->compare(index->store_.record(a), *p.record, p.fields) < 0;
}

bool RecordIndex::Less::operator()(const Probe& p, RecordId a) const
{
    return index->compare(*p.record, index->store_.record(a), p.fields) < 0;
}

RecordIndex::RecordIndex(const RecordStore& store, std::vector<int> columns, TIndexOptions options)
    : store_(store), columns_(std::move(columns)), options_(options), set_(Less{this})
{
}

void RecordIndex::build()
{
    std::vector<RecordId> ids(store_.order());
    Less less{this};
    std::sort(ids.begin(), ids.end(), less);
    set_.clear();
    for (RecordId id : ids)
        set_.insert(set_.end(), id);
}

RecordIndex::const_iterator RecordIndex::lowerBound(const Record& key, std::size_t fields) const
{
    return set_.lower_bound(Probe{&key, std::min(fields, columns_.size())});
}

int RecordIndex::compare(const Record& a, const Record& b, std::size_t fields) const
{
    const bool caseInsensitive = options_.Contains(ixCaseInsensitive);
    const bool descending = options_.Contains(ixDescending);
    for (std::size_t i = 0; i < fields; ++i) {
        size_t column = size_t(columns_[i]);
        if (int c = compareValues(a[column], b[column], caseInsensitive))
            return descending ? -c : c;
    }
    return 0;
}

RecordId RecordIndex::findEqual(const Record& values, RecordId except) const
{
    // A unique index holds at most `except` and one other record with this key.
    for (auto it = lowerBound(values, columns_.size()); it != set_.end(); ++it) {
        if (!sameKey(store_.record(*it), values))
            break;
        if (*it != except)
            return *it;
    }
    return 0;
}

RecordStore::RecordStore(std::vector<TFieldDef> layout) : layout_(std::move(layout))
{
    for (size_t i = 0; i < layout_.size(); ++i)
        if (layout_[i].DataType == ftAutoInc)
            autoIncColumn_ = int(i);
}

int RecordStore::column(const UnicodeString& name) const
{
    for (size_t i = 0; i < layout_.size(); ++i)
        if (rtl::SameText(layout_[i].Name, name))
            return int(i);
    return -1;
}

void RecordStore::checkUnique(const Record& values, RecordId except) const
{
    for (const RecordIndex* index : indexes_)
        if (index->unique() && index->findEqual(values, except))
            throw EDatabaseError("Key violation");
}

RecordId RecordStore::insert(Record values, RecordId before)
{
    values.resize(layout_.size());
    std::int64_t autoInc = lastAutoInc_;
    if (autoIncColumn_ >= 0) {
        FieldValue& v = values[size_t(autoIncColumn_)];
        if (std::holds_alternative<std::monostate>(v))
            v = ++autoInc;
        else if (auto* given = std::get_if<std::int64_t>(&v))
            autoInc = std::max(autoInc, *given);
    }
    checkUnique(values, 0);

    lastAutoInc_ = autoInc;
    const RecordId id = firstId_ + records_.size();
    records_.push_back(std::move(values));
    auto at = before ? std::find(order_.begin(), order_.end(), before) : order_.end();
    order_.insert(at, id);
    for (RecordIndex* index : indexes_)
        index->insert(id);
    return id;
}

void RecordStore::update(RecordId id, Record values)
{
    values.resize(layout_.size());
    checkUnique(values, id);

    // Take the record out of the indexes whose key changes while the old
    // values are still there to find it by.
    Record& stored = records_[id - firstId_];
    std::vector<RecordIndex*> moved;
    for (RecordIndex* index : indexes_) {
        if (!index->sameKey(stored, values)) {
            index->erase(id);
            moved.push_back(index);
        }
    }
    stored = std::move(values);
    for (RecordIndex* index : moved)
        index->insert(id);
}

void RecordStore::clear()
{
    firstId_ += records_.size();
    records_.clear();
    order_.clear();
    for (RecordIndex* index : indexes_)
        index->clear();
}

void RecordStore::removeIndex(RecordIndex* index)
{
    indexes_.erase(std::remove(indexes_.begin(), indexes_.end(), index), indexes_.end());
}

} // namespace memtable::detail
