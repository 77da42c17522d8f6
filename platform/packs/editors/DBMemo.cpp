/*
 * Keeps a memo's text in step with one field of a dataset's current record, in both directions.
 * Dataset events arrive through a link object and end in showField, which loads the text and
 * remembers the record it came from. Typing only sets a flag; the text is written and posted when
 * the memo loses the focus. A second flag marks the memo's own loading, so that it is not taken
 * for typing.
 */
#include "packs/editors/DBMemo.h"

#include "packs/memtable/kbmMemTable.h"

#include <QPlainTextEdit>

namespace editors {

using rtl::UnicodeString;

class TDBMemo::MemoLink : public memtable::TDataLink {
public:
    explicit MemoLink(TDBMemo& memo) : memo_(memo) {}

private:
    void ActiveChanged() override { memo_.showField(); }
    void DataSetChanged() override
    {
        // Rows posted elsewhere (a search appending) leave the shown row as it was.
        memtable::TkbmMemTable* table = DataSet();
        const memtable::TBookmark posted = table ? table->ChangedRecord() : memtable::TBookmark();
        // With row A shown and the cursor still on A, a post to row B returns here and text being
        // typed in A survives. If the cursor has moved, or no single record is named, the memo is
        // loaded again.
        if (!posted.IsNull() && posted != memo_.shownRecord_ && table->GetBookmark() == memo_.shownRecord_)
            return;
        memo_.showField();
    }
    void DataSetScrolled() override { memo_.showField(); }
    void RecordChanged(memtable::TField* field) override
    {
        // A null field names no particular one, so the shown field may be affected too.
        if (!field || field == memo_.Field())
            memo_.showField();
    }
    void LayoutChanged() override { memo_.showField(); }
    TDBMemo& memo_;
};

TDBMemo::TDBMemo(rtl::TComponent* AOwner) : TMemo(AOwner), link_(std::make_unique<MemoLink>(*this)) {}

TDBMemo::~TDBMemo()
{
    // Must come before the link is detached: detaching can call back into showField, which returns
    // at once while the component is being destroyed.
    Destroying();
    link_->SetDataSource(nullptr);
}

memtable::TDataSource* TDBMemo::DataSource() const { return link_->DataSource(); }
void TDBMemo::SetDataSource(memtable::TDataSource* value) { link_->SetDataSource(value); }

void TDBMemo::SetDataField(const UnicodeString& value)
{
    dataField_ = value;
    showField();
}

memtable::TField* TDBMemo::Field() const
{
    memtable::TkbmMemTable* table = link_->DataSet();
    return table && !dataField_.IsEmpty() ? table->FindField(dataField_) : nullptr;
}

void TDBMemo::showField()
{
    if (ComponentState().Contains(rtl::csDestroying))
        return;
    memtable::TField* field = Field();
    memtable::TkbmMemTable* table = link_->DataSet();
    // Noted before the text is compared, so that moving to a row with the same text still changes
    // the remembered record.
    shownRecord_ = table ? table->GetBookmark() : memtable::TBookmark();
    const UnicodeString text = field && table->Active() ? field->AsString() : UnicodeString();
    // The memo keeps lines as Qt does; the same text in other line breaks is no change.
    QString shown = vcl::ToQString(text).replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    if (shown == As<QPlainTextEdit>()->toPlainText())
        return;
    // SetTextValue leads to Change, which would otherwise mark the loaded text as the user's.
    showing_ = true;
    SetTextValue(text);
    showing_ = false;
    modified_ = false;
}

void TDBMemo::Change()
{
    if (!showing_)
        modified_ = true;
    TMemo::Change();
}

void TDBMemo::DoExit()
{
    memtable::TField* field = Field();
    if (modified_ && !ReadOnly() && field) {
        modified_ = false;
        // Not null here, because Field() found its field in this same table.
        memtable::TkbmMemTable* table = link_->DataSet();
        table->Edit();
        field->SetAsString(Text());
        table->Post();
    }
    // Runs after the post, so an exit handler finds the field already written.
    TMemo::DoExit();
}

RTL_PUBLISHED(TDBMemo, "DBCtrls")
{
    p.Property("DataSource", &TDBMemo::DataSource, &TDBMemo::SetDataSource);
    p.Property("DataField", &TDBMemo::DataField, &TDBMemo::SetDataField);
}

} // namespace editors
