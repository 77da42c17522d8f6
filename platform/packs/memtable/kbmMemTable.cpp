/*
 * Keeps a dataset's records in memory and moves a cursor over them. A table owns a RecordStore
 * while it is open, or works on that of the table it is attached to, with a current record, index
 * and filter of its own. Moves walk ids with step(), skip those accepts() refuses and settle
 * through land(). An edit lives in buffer_ until Post hands it to the store; afterChange then
 * resyncs the cursors before it sends deDataSetChange. Open binds fields to columns before it
 * builds indexes, and Close takes the indexes off the store before freeing it.
 */
#include "packs/memtable/kbmMemTable.h"

#include "packs/memtable/ValueCompare.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace memtable {

using detail::Record;
using detail::RecordIndex;
using detail::RecordValues;
using detail::RecordStore;

namespace {

// fieldValue returns a reference, so its null answer needs an object that outlives the call.
const FieldValue kNull;

// Puts back what a look at another row changed, also when a handler raises.
class ReadingScope {
public:
    // Holds references to the table's own members and copies of their old values, so scopes may
    // nest: each puts back what it found.
    ReadingScope(const FieldValue*& reading, TDataSetState& state, const FieldValue* record, TDataSetState during)
        : reading_(reading), state_(state), oldReading_(reading), oldState_(state)
    {
        reading_ = record;
        state_ = during;
    }
    ~ReadingScope()
    {
        reading_ = oldReading_;
        state_ = oldState_;
    }

private:
    const FieldValue*& reading_;
    TDataSetState& state_;
    const FieldValue* oldReading_;
    TDataSetState oldState_;
};

// Cuts a list at semicolons, trims each name and drops empty ones. "A; B;" gives "A" with " B;"
// left over, then "B" with nothing left, which ends the loop.
std::vector<UnicodeString> splitFieldList(const UnicodeString& list)
{
    std::vector<UnicodeString> names;
    UnicodeString rest = list;
    while (!rest.IsEmpty()) {
        int sep = rest.Pos(";");
        UnicodeString name = rtl::Trim(sep ? rest.SubString(1, sep - 1) : rest);
        if (!name.IsEmpty())
            names.push_back(name);
        // The count passed is larger than what remains after the separator; SubString stops at the
        // end of the text.
        rest = sep ? rest.SubString(sep + 1, rest.Length()) : UnicodeString();
    }
    return names;
}

} // namespace

RTL_IMPLEMENT_CLASS(TkbmMemTable, "kbmMemTable")

TkbmMemTable::TkbmMemTable(rtl::TComponent* AOwner) : TComponent(AOwner)
{
    // A change of the definitions while the table is open rebuilds the live indexes at once; while
    // it is closed syncIndexes returns and Open does the work.
    indexDefs_.changed_ = [this] { syncIndexes(); };
}

TkbmMemTable::~TkbmMemTable()
{
    // The callback holds `this`, so it goes first. Close must come before SetAttachedTo, which
    // raises on an open table, and while master_ is still set, because the indexes are taken off
    // the master's store.
    indexDefs_.changed_ = nullptr;
    Close();
    for (TkbmMemTable* table : attached_)
        table->master_ = nullptr;
    SetAttachedTo(nullptr);
    for (TDataSource* source : dataSources_)
        source->dataSet_ = nullptr;
}

// --- definition

TField* TkbmMemTable::AddField(std::unique_ptr<TField> field)
{
    // Slots are handed out by bindFields during Open, so a field added later would have none.
    if (Active())
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    if (fields_.FindField(field->FieldName()))
        throw EDatabaseError("Duplicate field name '" + field->FieldName() + "'");
    field->dataSet_ = this;
    return fields_.add(std::move(field));
}

void TkbmMemTable::SetAttachedTo(TkbmMemTable* master)
{
    // Attaching to an attached table attaches to that one's master, since store() looks only one
    // step up. A table attached to this one therefore resolves to this one and is refused below.
    if (master && master->master_)
        master = master->master_;
    // Comes before the checks, so naming the present master again is harmless even while the table
    // is open.
    if (master == master_)
        return;
    if (master == this || Active())
        throw EDatabaseError("Cannot attach an open table or a table to itself");
    if (master_)
        master_->attached_.erase(std::remove(master_->attached_.begin(), master_->attached_.end(), this),
                                 master_->attached_.end());
    master_ = master;
    if (master_)
        master_->attached_.push_back(this);
}

RecordStore* TkbmMemTable::store() const
{
    // Null while the owning table is closed: the store is made in Open and freed in Close.
    return master_ ? master_->ownStore_.get() : ownStore_.get();
}

// --- opening

void TkbmMemTable::Open()
{
    if (Active())
        return;
    if (master_) {
        if (!master_->Active())
            throw EDatabaseError("Cannot open a table attached to a closed table");
        if (fields_.Count() == 0) {
            for (int i = 0; i < master_->fields_.Count(); ++i)
                AddField(master_->fields_[i]->Clone());
            // Marks the fields as made by Open, so that Close drops them and the next Open copies
            // the master's fields afresh.
            dynamicFields_ = true;
        }
    } else {
        if (fields_.Count() == 0) {
            if (fieldDefs_.Count() == 0)
                throw EDatabaseError("No fields defined");
            for (int i = 0; i < fieldDefs_.Count(); ++i)
                AddField(CreateField(fieldDefs_[i].DataType, fieldDefs_[i].Name, fieldDefs_[i].Size));
            dynamicFields_ = true;
        } else if (fieldDefs_.Count() == 0) {
            // Fields without definitions: the layout is derived from them. Calculated fields are
            // left out because they take no column in the store.
            for (int i = 0; i < fields_.Count(); ++i)
                if (fields_[i]->FieldKind() == fkData)
                    fieldDefs_.Add(fields_[i]->FieldName(), fields_[i]->DataType(), fields_[i]->Size());
        }
        std::vector<TFieldDef> layout;
        for (int i = 0; i < fieldDefs_.Count(); ++i)
            layout.push_back(fieldDefs_[i]);
        // Must exist before bindFields, which asks it for column numbers. Being made anew, it
        // starts without records.
        ownStore_ = std::make_unique<RecordStore>(std::move(layout));
    }

    try {
        bindFields();
        // syncIndexes does nothing on an inactive table, so the state changes before it is called,
        // and after the fields are bound.
        state_ = dsBrowse;
        syncIndexes();
        applyFilterText();
    } catch (...) {
        // The indexes refer to the store and are registered in it, so they go before it does. For
        // an attached table ownStore_ is already null and the master's records stay untouched.
        state_ = dsInactive;
        dropIndexes();
        ownStore_.reset();
        throw;
    }
    First();
    notify(deActiveChange);
}

void TkbmMemTable::bindFields()
{
    // The meaning of slot_ depends on the kind of field: an index into calcValues_ for a
    // calculated one, a store column for the others. With fields A, T, B, U where T and U are
    // calculated, T gets 0 and U gets 1, while A and B get the columns of their names.
    int calcSlots = 0;
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* field = fields_[i];
        if (field->FieldKind() == fkCalculated) {
            field->slot_ = calcSlots++;
            continue;
        }
        field->slot_ = store()->column(field->FieldName());
        if (field->slot_ < 0)
            throw EDatabaseError("Field '" + field->FieldName() + "' not found");
    }
    calcValues_.assign(size_t(calcSlots), FieldValue());
}

void TkbmMemTable::Close()
{
    if (!Active())
        return;
    if (state_ == dsEdit || state_ == dsInsert)
        Cancel();
    // Attached tables have indexes in this store, so they close before it is freed. The loop runs
    // over a copy because a handler told of the closing may detach its table and so change
    // attached_.
    for (TkbmMemTable* table : std::vector<TkbmMemTable*>(attached_))
        table->Close();
    dropIndexes();
    state_ = dsInactive;
    current_ = 0;
    eof_ = bof_ = true;
    // Points into fields_, which may be cleared below. The parsed expression stays, and
    // applyFilterText finds the field again on the next Open.
    filterField_ = nullptr;
    ownStore_.reset();
    if (dynamicFields_) {
        fields_.clear();
        dynamicFields_ = false;
    }
    notify(deActiveChange);
}

void TkbmMemTable::checkActive() const
{
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TkbmMemTable::checkBrowseMode()
{
    // Every move and change of view comes through here first. A changed record is posted, and if
    // Post raises, the caller stops before it has moved; an unchanged one is dropped.
    if (state_ == dsEdit || state_ == dsInsert) {
        if (modified_)
            Post();
        else
            Cancel();
    }
}

// --- indexes

std::unique_ptr<TkbmMemTable::LiveIndex> TkbmMemTable::buildIndex(const TIndexDef& def)
{
    // Turns the names into store columns, keeping their order, as the first is the most
    // significant part of the key.
    std::vector<int> columns;
    for (const UnicodeString& name : splitFieldList(def.Fields)) {
        int column = store()->column(name);
        if (column < 0)
            throw EDatabaseError("Field '" + name + "' not found");
        columns.push_back(column);
    }
    auto live = std::make_unique<LiveIndex>();
    live->def = def;
    live->index = std::make_unique<RecordIndex>(*store(), std::move(columns), def.Options);
    live->index->build();
    // Records already stored may break a new unique index. It is refused here, before the store
    // has been given a pointer to it.
    if (live->index->unique() && live->index->hasEqualKeys())
        throw EDatabaseError("Key violation");
    return live;
}

void TkbmMemTable::syncIndexes()
{
    if (!Active())
        return;
    // Build what is new first, so a failure leaves the indexes as they were.
    std::vector<std::unique_ptr<LiveIndex>> built(size_t(indexDefs_.Count()));
    // For each definition, the position of the live index that already serves it; indexes_.size()
    // means there is none and one must be built.
    std::vector<size_t> kept(built.size(), indexes_.size());
    for (size_t i = 0; i < built.size(); ++i) {
        const TIndexDef& def = indexDefs_[int(i)];
        for (size_t j = 0; j < indexes_.size(); ++j) {
            const TIndexDef& have = indexes_[j]->def;
            // A changed field list or option makes it a different index even under the same name,
            // so it is built again.
            if (have.Name == def.Name && have.Fields == def.Fields && have.Options == def.Options)
                kept[i] = j;
        }
        if (kept[i] == indexes_.size())
            built[i] = buildIndex(def);
    }
    std::vector<std::unique_ptr<LiveIndex>> next;
    for (size_t i = 0; i < built.size(); ++i) {
        if (built[i]) {
            store()->addIndex(built[i]->index.get());
            next.push_back(std::move(built[i]));
        } else {
            // Moving leaves a null pointer behind, which is how the loop below tells the indexes
            // no longer wanted from those carried over.
            next.push_back(std::move(indexes_[kept[i]]));
        }
    }
    for (auto& old : indexes_)
        if (old)
            store()->removeIndex(old->index.get());
    // The indexes left over are freed here, after the store has let go of its raw pointers to
    // them.
    indexes_ = std::move(next);

    // The old pointer may lead to an index just freed, so the active one is looked up again by
    // name. If its definition is gone, the name is cleared and the cursor falls back to insertion
    // order.
    activeIndex_ = nullptr;
    for (auto& live : indexes_) {
        if (!indexName_.IsEmpty() && rtl::SameText(live->def.Name, indexName_)) {
            activeIndex_ = live->index.get();
            indexName_ = live->def.Name;
        }
    }
    if (!activeIndex_)
        indexName_ = UnicodeString();
}

void TkbmMemTable::dropIndexes()
{
    if (RecordStore* s = store())
        for (auto& live : indexes_)
            s->removeIndex(live->index.get());
    indexes_.clear();
    activeIndex_ = nullptr;
}

UnicodeString TkbmMemTable::IndexName() const
{
    return indexName_;
}

void TkbmMemTable::SetIndexName(const UnicodeString& name)
{
    if (!Active()) {
        // Taken unchecked, as there are no live indexes yet; syncIndexes resolves it on Open.
        indexName_ = name;
        return;
    }
    checkBrowseMode();
    if (name.IsEmpty()) {
        indexName_ = name;
        activeIndex_ = nullptr;
    } else {
        auto live = std::find_if(indexes_.begin(), indexes_.end(),
                                 [&](const auto& l) { return rtl::SameText(l->def.Name, name); });
        // An unknown name leaves the present order in force. A known one changes only the order:
        // the current record stays, and the next step follows the new index from it.
        if (live == indexes_.end())
            return;
        indexName_ = (*live)->def.Name;
        activeIndex_ = (*live)->index.get();
    }
    notify(deDataSetChange);
}

bool TkbmMemTable::FindKey(std::initializer_list<rtl::Variant> key)
{
    checkActive();
    checkBrowseMode();
    if (!activeIndex_)
        throw EDatabaseError("No index currently active");
    const std::vector<int>& columns = activeIndex_->columns();
    // Fewer values than key columns search on the leading columns; surplus values are ignored. On
    // an index over (A, B), one value gives fields = 1 and finds the first shown record with that
    // A.
    const size_t fields = std::min(key.size(), columns.size());
    // As wide as a stored record, because the index picks the key values out by store column, not
    // by their position in `key`.
    Record probe(store()->layout().size());
    auto value = key.begin();
    for (size_t i = 0; i < fields; ++i, ++value) {
        const size_t column = size_t(columns[i]);
        // Converted to the column's own kind first: an integer and a float get different tags in
        // an encoded key and would never match.
        probe[column] = detail::storedValue(*value, store()->layout()[column].DataType);
    }
    const RecordIndex::Probe wanted = activeIndex_->probe(probe, fields);
    // Walks the run of equal keys until a record passes the filter. When none does, the cursor and
    // its end flags stay as they are.
    for (auto it = activeIndex_->lowerBound(wanted); it != activeIndex_->end() && activeIndex_->matches(*it, wanted); ++it) {
        if (accepts(*it)) {
            eof_ = bof_ = false;
            land(*it);
            return true;
        }
    }
    return false;
}

// --- order and filter

RecordId TkbmMemTable::edge(bool first) const
{
    // First or last id in the cursor's order, whether or not the filter shows it. 0 means none, as
    // ids start at 1.
    if (activeIndex_) {
        if (activeIndex_->begin() == activeIndex_->end())
            return 0;
        return first ? *activeIndex_->begin() : *std::prev(activeIndex_->end());
    }
    const auto& order = store()->order();
    if (order.empty())
        return 0;
    // Remembers the place in order(), so that a walk started here need not search for it in
    // step().
    naturalPos_ = first ? 0 : order.size() - 1;
    return order[naturalPos_];
}

RecordId TkbmMemTable::step(RecordId id, bool forward) const
{
    if (activeIndex_) {
        auto it = activeIndex_->find(id);
        if (it == activeIndex_->end())
            return 0;
        if (forward)
            return ++it == activeIndex_->end() ? 0 : *it;
        return it == activeIndex_->begin() ? 0 : *--it;
    }
    const auto& order = store()->order();
    // naturalPos_ is only a hint: inserts, clears or a jump elsewhere make it stale. It counts
    // only if it still holds `id`; otherwise one linear search sets it right, and further steps
    // cost nothing extra.
    if (naturalPos_ >= order.size() || order[naturalPos_] != id) {
        auto it = std::find(order.begin(), order.end(), id);
        if (it == order.end())
            return 0;
        naturalPos_ = size_t(it - order.begin());
    }
    // With order 4, 6, 5 and the cursor on 6, naturalPos_ is 1; a step forward makes it 2 and
    // gives 5. From there 2 + 1 reaches the size, so the answer is 0.
    if (forward ? naturalPos_ + 1 >= order.size() : naturalPos_ == 0)
        return 0;
    naturalPos_ = forward ? naturalPos_ + 1 : naturalPos_ - 1;
    return order[naturalPos_];
}

RecordId TkbmMemTable::nextVisible(RecordId from, bool forward) const
{
    // The starting record itself is not tested, and it may be one the filter hides: resync relies
    // on this to leave a record that dropped out of view.
    for (RecordId id = step(from, forward); id; id = step(id, forward))
        if (accepts(id))
            return id;
    return 0;
}

bool TkbmMemTable::accepts(RecordId id) const
{
    if (!filtered_)
        return true;
    const RecordValues record = store()->record(id);
    // The filter may read calculated fields, so they are worked out for this row first.
    // calcValues_ then belongs to this row, which calcFor_ records for fieldValue.
    calculate(id);
    // Makes fieldValue read the row under test instead of the current one. The dsFilter state also
    // makes setFieldValue refuse any write from the handler.
    ReadingScope scope(reading_, state_, record.data(), dsFilter);
    bool accept = true;
    if (filterExpression_ && filterField_)
        accept = filterExpression_->matches(fieldValue(*filterField_));
    // Asked only about records the filter text let through, with `accept` already true.
    if (accept && OnFilterRecord)
        OnFilterRecord(const_cast<TkbmMemTable*>(this), accept);
    return accept;
}

void TkbmMemTable::calculate(RecordId id) const
{
    if (calcValues_.empty())
        return;
    calcFor_ = id;
    // Emptied before the handler runs, so a field it leaves alone reads as null and not as the
    // value of the row before.
    std::fill(calcValues_.begin(), calcValues_.end(), FieldValue());
    if (!id || !OnCalcFields || !store()->contains(id))
        return;
    ReadingScope scope(reading_, state_, store()->record(id).data(), dsCalcFields);
    OnCalcFields(const_cast<TkbmMemTable*>(this));
}

void TkbmMemTable::land(RecordId id)
{
    // Set before the data sources hear of the scroll, so that they read the new row and its
    // calculated values.
    current_ = id;
    calculate(id);
    notify(deDataSetScroll);
}

// First or last: the flag of that end is set, the other only when nothing is shown.
void TkbmMemTable::moveToEnd(bool first)
{
    checkActive();
    checkBrowseMode();
    // Looked up only after checkBrowseMode, since posting can add a record or move one in the
    // order.
    RecordId id = firstVisible(first);
    (first ? bof_ : eof_) = true;
    (first ? eof_ : bof_) = id == 0;
    land(id);
}

// Next or prior: at the end in that direction only the flag of that end is set.
void TkbmMemTable::moveOne(bool forward)
{
    checkActive();
    checkBrowseMode();
    bool& atEnd = forward ? eof_ : bof_;
    if (atEnd)
        return;
    // At the last shown record a Next finds nothing: eof_ is set, the cursor stays where it is and
    // no scroll is sent. A further Next returns above, though still after posting a pending edit.
    RecordId id = current_ ? nextVisible(current_, forward) : 0;
    if (!id) {
        atEnd = true;
        return;
    }
    (forward ? bof_ : eof_) = false;
    land(id);
}

RecordId TkbmMemTable::firstVisible(bool first) const
{
    RecordId id = edge(first);
    // `first` doubles as the direction: from the first record the search goes forward, from the
    // last it goes backward.
    return id && !accepts(id) ? nextVisible(id, first) : id;
}

bool TkbmMemTable::IsEmpty() const
{
    if (!Active())
        return true;
    return firstVisible(true) == 0;
}

int TkbmMemTable::RecordCount() const
{
    if (!Active())
        return 0;
    if (!filtered_)
        return int(store()->size());
    // The filter handler reads several values of each record; records a few
    // steps ahead are fetched while it runs.
    constexpr std::size_t ahead = 8;
    // A count does not depend on the order, so the walk uses insertion order even when an index is
    // active. While filtered, each call tests every record.
    const std::vector<RecordId>& order = store()->order();
    int count = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + ahead < order.size())
            store()->prefetch(order[i + ahead]);
        count += accepts(order[i]);
    }
    return count;
}

// The current record may have left this cursor's view (filtered out, or
// emptied away): stay on it while it is shown, else take the next shown
// record, else the one before it (at the end), else none. When only the
// record `changed` changed, an empty view can only have gained that one, so
// no walk over the other records is needed.
void TkbmMemTable::resync(RecordId changed)
{
    // A cursor in the middle of an edit keeps its buffer and its place; it catches up when Post or
    // Cancel brings it back to browsing.
    if (!Active() || state_ != dsBrowse)
        return;
    RecordId id = 0;
    if (!current_ && changed) {
        if (!accepts(changed))
            return;
        id = changed;
        bof_ = true;
        eof_ = false;
    } else if (current_ && store()->contains(current_)) {
        if (accepts(current_)) {
            // When only another record changed, the current one's calculated
            // values stand: a search posting thousands of rows through one
            // cursor need not calculate the grid's row again for each.
            if (!changed || changed == current_ || calcFor_ != current_)
                calculate(current_);
            return;
        }
        // The hidden record is still in the store and the index, so it serves as the starting
        // point for finding its neighbours.
        if ((id = nextVisible(current_, true))) {
            eof_ = bof_ = false;
        } else if ((id = nextVisible(current_, false))) {
            eof_ = true;
            bof_ = false;
        } else {
            eof_ = bof_ = true;
        }
    } else {
        // Reached when the current record is no longer stored, or when there was none and no
        // single change is known: start again at the first shown record.
        id = firstVisible(true);
        bof_ = true;
        eof_ = id == 0;
    }
    // Sends no notice itself, so that afterChange can put all the cursors right before it tells
    // any data source.
    current_ = id;
    calculate(id);
}

// Every cursor over the shared records follows a change at once.
void TkbmMemTable::afterChange(RecordId changed, bool isNew)
{
    // The cursors as they are now: a handler may attach or detach one. Kept
    // on the stack, as every post comes here.
    TkbmMemTable* table = owner();
    const std::size_t count = 1 + table->attached_.size();
    TkbmMemTable* few[8];
    // With 7 attached tables the count is 8 and `few` is enough; with 8 it is 9 and the vector is
    // used instead.
    std::vector<TkbmMemTable*> many(count > std::size(few) ? count : 0);
    const std::span<TkbmMemTable*> cursors(many.empty() ? few : many.data(), count);
    cursors[0] = table;
    std::copy(table->attached_.begin(), table->attached_.end(), cursors.begin() + 1);
    for (TkbmMemTable* cursor : cursors)
        cursor->resync(changed);
    for (TkbmMemTable* cursor : cursors) {
        // A handler run for an earlier cursor may have closed this one.
        if (!cursor->Active())
            continue;
        // changedRecord_ and changedRecordIsNew_ hold only while this notice is sent. The
        // destructor resets them even when a handler raises, so a later notice does not carry an
        // old id.
        struct Clear {
            RecordId& id;
            bool& isNew;
            ~Clear()
            {
                id = 0;
                isNew = false;
            }
        } clear{cursor->changedRecord_ = changed, cursor->changedRecordIsNew_ = changed && isNew};
        cursor->notify(deDataSetChange);
    }
}

void TkbmMemTable::SetFilter(const UnicodeString& text)
{
    // A text that does not parse, or names no field, leaves the filter as it was.
    std::optional<detail::FilterExpression> expression;
    if (!rtl::Trim(text).IsEmpty())
        expression = detail::FilterExpression::parse(text);
    // While the table is closed there may be no fields to search yet; Open looks the field up
    // through applyFilterText.
    TField* field = expression && Active() ? FieldByName(expression->fieldName()) : nullptr;
    if (Active())
        checkBrowseMode();
    // The members change only after parsing, lookup and posting, each of which may raise. A
    // pending edit is thus also posted under the old filter.
    filterText_ = text;
    filterExpression_ = std::move(expression);
    filterField_ = field;
    if (Active() && filtered_) {
        First();
        notify(deDataSetChange);
    }
}

void TkbmMemTable::applyFilterText()
{
    filterField_ = filterExpression_ ? FieldByName(filterExpression_->fieldName()) : nullptr;
}

void TkbmMemTable::SetFiltered(bool filtered)
{
    // Setting the same value again must not send the cursor back to the first record.
    if (filtered == filtered_)
        return;
    if (Active())
        checkBrowseMode();
    filtered_ = filtered;
    if (Active()) {
        First();
        notify(deDataSetChange);
    }
}

// --- editing

void TkbmMemTable::Append()
{
    checkActive();
    checkBrowseMode();
    // Empty values made in place: cheaper than copying one into each.
    buffer_.clear();
    buffer_.resize(store()->layout().size());
    editing_ = 0;
    // 0 adds the record at the end; Insert overwrites this after calling Append.
    insertBefore_ = 0;
    // Precedes the defaults, as setFieldValue accepts stored values only in an edit or insert
    // state.
    state_ = dsInsert;
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* field = fields_[i];
        if (field->FieldKind() != fkData || field->DefaultExpression().IsEmpty())
            continue;
        UnicodeString expression = field->DefaultExpression();
        // Strips the quotes of a literal; positions count from 1. For 'abc' the length is 5, so 3
        // characters from position 2 give abc; for '' the result is empty.
        if (expression.Length() >= 2 && expression[1] == u'\'' && expression[expression.Length()] == u'\'')
            expression = expression.SubString(2, expression.Length() - 2);
        field->SetAsString(expression);
    }
    // Defaults do not count as a change, so a new record nobody has filled in is dropped, not
    // posted, when the cursor moves on.
    modified_ = false;
    notify(deUpdateState);
}

void TkbmMemTable::Insert()
{
    // Only insertion order can place a record before another; under an active index the key
    // decides where it shows, so it is stored at the end.
    RecordId before = activeIndex_ ? 0 : current_;
    Append();
    insertBefore_ = before;
}

void TkbmMemTable::Edit()
{
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // Without a record to edit, Edit starts a new one.
    if (!current_ || !store()->contains(current_)) {
        Append();
        return;
    }
    const RecordValues values = store()->record(current_);
    // Works on a copy: other cursors go on seeing the stored values until Post, and Cancel only
    // has to drop the buffer.
    buffer_.assign(values.begin(), values.end());
    editing_ = current_;
    modified_ = false;
    state_ = dsEdit;
    notify(deUpdateState);
}

void TkbmMemTable::Post()
{
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError("Dataset not in edit or insert mode");
    RecordId id;
    const bool isNew = state_ == dsInsert;
    if (isNew) {
        // When a unique index refuses the key this raises with buffer_ intact and the state
        // unchanged, so the user can correct the values and post again.
        id = store()->insert(buffer_, insertBefore_);
    } else {
        // Another cursor may have emptied the table since Edit.
        if (!store()->contains(editing_))
            throw EDatabaseError("Record not found");
        id = editing_;
        store()->update(id, buffer_);
    }
    state_ = dsBrowse;
    buffer_.clear();
    modified_ = false;
    // Set before afterChange, so that resync keeps this cursor on the posted record while the
    // filter shows it and otherwise moves on from there.
    current_ = id;
    notify(deUpdateState);
    afterChange(id, isNew);
    // If resync moved the cursor elsewhere, the flags it set stand.
    if (current_ == id)
        eof_ = bof_ = false;
}

void TkbmMemTable::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    state_ = dsBrowse;
    buffer_.clear();
    modified_ = false;
    notify(deUpdateState);
    // Changes made through other cursors passed this one by while it was editing, so its current
    // record may be hidden or gone.
    resync();
}

void TkbmMemTable::EmptyTable()
{
    checkActive();
    Cancel();
    store()->clear();
    // Called without an id. Old ids are not used again, so no cursor finds its record: each ends
    // with none and both end flags set.
    afterChange();
}

// --- bookmarks

TBookmark TkbmMemTable::GetBookmark() const
{
    return Active() && current_ && store()->contains(current_) ? TBookmark(current_) : TBookmark();
}

bool TkbmMemTable::BookmarkValid(const TBookmark& bookmark) const
{
    // A record the filter hides counts as invalid too, so GotoBookmark cannot land outside the
    // view.
    return Active() && !bookmark.IsNull() && store()->contains(bookmark.id_) && accepts(bookmark.id_);
}

bool TkbmMemTable::RowsFollow(const TBookmark& after, std::span<const TBookmark> records) const
{
    if (!Active())
        return false;
    if (!after.IsNull() && !BookmarkValid(after))
        return false;
    // True only when `records` are exactly the rest of the view. With 3, 5, 8 shown and `after` on
    // 3, the list 5, 8 leaves id at 0 and passes; the list 5 alone leaves 8 and fails.
    RecordId id = after.IsNull() ? firstVisible(true) : nextVisible(after.id_, true);
    for (const TBookmark& record : records) {
        if (!id || id != record.id_)
            return false;
        id = nextVisible(id, true);
    }
    return id == 0;
}

void TkbmMemTable::GotoBookmark(const TBookmark& bookmark)
{
    checkActive();
    checkBrowseMode();
    // Checked after a pending edit is posted, because that may take the record out of the view.
    if (!BookmarkValid(bookmark))
        throw EDatabaseError("Record not found");
    eof_ = bof_ = false;
    land(bookmark.id_);
}

// --- fields

const FieldValue& TkbmMemTable::fieldValue(const TField& field) const
{
    // The sources are tried in a fixed order: the row being filtered or calculated, then the edit
    // buffer, then the current record. The result is a reference into one of them and holds only
    // until that one changes.
    if (field.slot_ < 0 || !Active())
        return kNull;
    const size_t slot = size_t(field.slot_);
    if (field.FieldKind() == fkCalculated) {
        // The filter may have computed them for other rows since.
        if (!reading_ && calcFor_ != current_)
            calculate(current_);
        return calcValues_[slot];
    }
    if (reading_)
        return reading_[slot];
    if (state_ == dsEdit || state_ == dsInsert)
        return buffer_[slot];
    if (current_ && store()->contains(current_))
        return store()->record(current_)[slot];
    return kNull;
}

void TkbmMemTable::setFieldValue(TField& field, FieldValue&& value)
{
    if (field.slot_ < 0 || !Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    const size_t slot = size_t(field.slot_);
    if (field.FieldKind() == fkCalculated) {
        // Only an OnCalcFields handler run by calculate() may write these; anything written
        // elsewhere would be lost at the next calculation.
        if (state_ != dsCalcFields)
            throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
        calcValues_[slot] = std::move(value);
        return;
    }
    // Also keeps filter and calculation handlers from changing stored fields, since the state is
    // dsFilter or dsCalcFields while they run.
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError("Dataset not in edit or insert mode");
    buffer_[slot] = std::move(value);
    modified_ = true;
    notify(deRecordChange, &field);
}

// --- controls

void TkbmMemTable::Refresh()
{
    checkActive();
    checkBrowseMode();
    resync();
    notify(deDataSetChange);
}

void TkbmMemTable::EnableControls()
{
    // From a count of 2 the first call leaves 1 and stays silent; the second reaches 0 and sends
    // one deDataSetChange for everything held back. A surplus call at 0 does nothing.
    if (disableCount_ > 0 && --disableCount_ == 0 && changedWhileDisabled_) {
        changedWhileDisabled_ = false;
        notify(deDataSetChange);
    }
}

void TkbmMemTable::removeDataSource(TDataSource* source)
{
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
}

void TkbmMemTable::notify(TDataEvent event, TField* field)
{
    if (disableCount_ > 0) {
        // The event itself is not kept, only the fact that there was one.
        changedWhileDisabled_ = true;
        return;
    }
    if (dataSources_.empty())
        return; // the usual case while a search fills the table
    // Iterates over a copy, as a source's handler may add or remove data sources.
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
        source->dataEvent(event, field);
}

} // namespace memtable
