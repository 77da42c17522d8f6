// Data sources and data links: how controls (a grid, a memo, a navigator)
// follow a dataset. A control owns a TDataLink subclass, points it at a
// TDataSource, and is told when the dataset changes.
#pragma once

#include "rtl/Component.h"

#include <vector>

namespace memtable {

class TkbmMemTable;
class TField;
class TDataSource;

enum TDataEvent {
    deActiveChange,  // opened or closed
    deDataSetChange, // records added, changed, emptied, reordered or filtered
    deDataSetScroll, // the current record moved
    deRecordChange,  // a field of the record being edited was set
    deUpdateState,   // edit or insert began or ended
    deLayoutChange,  // fields shown, hidden, moved, relabelled or resized
};

class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TkbmMemTable* DataSet() const;
    bool Active() const;

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled() {}
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void EditingChanged() {}
    virtual void LayoutChanged() {}

private:
    friend class TDataSource;
    void dataEvent(TDataEvent event, TField* field);
    TDataSource* dataSource_ = nullptr;
};

class TDataSource : public rtl::TComponent {
    RTL_CLASS(TDataSource, rtl::TComponent)
public:
    explicit TDataSource(rtl::TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    ~TDataSource() override;

    TkbmMemTable* DataSet() const { return dataSet_; }
    void SetDataSet(TkbmMemTable* dataSet);

private:
    friend class TDataLink;
    friend class TkbmMemTable;
    void dataEvent(TDataEvent event, TField* field);

    TkbmMemTable* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

} // namespace memtable
