/*
 * Passes dataset events on to the links of controls. The dataset tells a TDataSource, which hands
 * the event to each attached TDataLink, where it becomes a call of one virtual method. Source and
 * link point at each other, so both sides of a connection change together, and either side's
 * destructor undoes it.
 */
#include "packs/memtable/DataSource.h"

#include "packs/memtable/kbmMemTable.h"

#include <algorithm>

namespace memtable {

TDataLink::~TDataLink()
{
    // By now the subclass part is gone, so the ActiveChanged call made here reaches the empty base
    // version.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == dataSource_)
        return;
    if (dataSource_) {
        auto& links = dataSource_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    dataSource_ = source;
    if (dataSource_)
        dataSource_->links_.push_back(this);
    // Told after both lists are right, so that an override sees the new source, or none.
    ActiveChanged();
}

TkbmMemTable* TDataLink::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    TkbmMemTable* dataSet = DataSet();
    return dataSet && dataSet->Active();
}

void TDataLink::dataEvent(TDataEvent event, TField* field)
{
    switch (event) {
    case deActiveChange: ActiveChanged(); break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(); break;
    case deRecordChange: RecordChanged(field); break;
    case deUpdateState: EditingChanged(); break;
    case deLayoutChange: LayoutChanged(); break;
    }
}

RTL_IMPLEMENT_CLASS(TDataSource, "DB")

TDataSource::~TDataSource()
{
    // Comes before the links are cut, so they still hear that the dataset has gone.
    SetDataSet(nullptr);
    // Walks a copy, because each SetDataSource(nullptr) removes its link from links_.
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TkbmMemTable* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->removeDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addDataSource(this);
    dataEvent(deActiveChange, nullptr);
}

void TDataSource::dataEvent(TDataEvent event, TField* field)
{
    // A link may detach itself while being told.
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->dataEvent(event, field);
}

} // namespace memtable
