// TDBMemo: a memo showing one text field of a dataset's current record.
// When it is not read-only, what the user typed is written to the field
// (and posted) when the memo loses the focus.
#pragma once

#include "packs/memtable/DB.h"
#include "packs/memtable/DataSource.h"

#include "vcl/StdCtrls.h"

#include <memory>

namespace editors {

class TDBMemo : public vcl::TMemo {
    RTL_CLASS(TDBMemo, vcl::TMemo)
public:
    explicit TDBMemo(rtl::TComponent* AOwner);
    ~TDBMemo() override;

    memtable::TDataSource* DataSource() const;
    void SetDataSource(memtable::TDataSource* value);
    rtl::UnicodeString DataField() const { return dataField_; }
    void SetDataField(const rtl::UnicodeString& value);
    // The field shown, or null.
    memtable::TField* Field() const;

protected:
    void DoExit() override;
    void Change() override;

private:
    class MemoLink;
    friend class MemoLink;
    void showField();

    std::unique_ptr<MemoLink> link_;
    rtl::UnicodeString dataField_;
    memtable::TBookmark shownRecord_; // the record whose text is shown
    bool showing_ = false;
    bool modified_ = false;
};

} // namespace editors
