// The call list's filter: which listed calls stay visible for a text to look
// for, a minimum length and a call direction, and the small rules of its
// controls (the typed number's clean-up, the direction button's cycle).
#pragma once

#include "packs/memtable/kbmMemTable.h"

#include "rtl/UString.h"

using rtl::UnicodeString;

// The row values the filter reads, in the order a reader is asked for them.
enum class TCallFilterField { Length, CallerIDRaw, NumberRaw, DTMFRawModified, CIDName, Notes, Direction };

// One row as the filter sees it.
class TCallFilterRow {
public:
    virtual ~TCallFilterRow() = default;
    virtual UnicodeString Value(TCallFilterField field) const = 0;
};

// The current row of a call-table cursor; the fields are looked up once.
class TCallTableFilterRow : public TCallFilterRow {
public:
    explicit TCallTableFilterRow(memtable::TkbmMemTable& table);
    UnicodeString Value(TCallFilterField field) const override;

private:
    memtable::TField* fields_[7];
};

class TCallListFilter {
public:
    // text: what to look for, already in capitals; minLength: seconds;
    // direction: "", "IN" or "OUT"; searchNotes: look in the notes too.
    TCallListFilter(const UnicodeString& text, int minLength, const UnicodeString& direction, bool searchNotes);

    // An empty text, no minimum and every direction keep every row.
    bool KeepsEverything() const { return keepsEverything_; }
    // "0:mm:ss" of the minimum, which lengths are compared with as text.
    const UnicodeString& MinLengthText() const { return minLengthText_; }

    bool Accepts(const TCallFilterRow& row) const;
    // Built from these criteria (so a caller can keep it while they stand).
    bool HasCriteria(const UnicodeString& text, int minLength, const UnicodeString& direction, bool searchNotes) const;

private:
    UnicodeString text_;
    UnicodeString minLengthText_;
    int minLength_;
    UnicodeString direction_;
    bool searchNotes_;
    bool keepsEverything_;
};

// A number typed with brackets, hyphens and blanks keeps only its digits;
// text that does not begin with a digit or "(" stays as it is.
UnicodeString NormaliseFilterText(const UnicodeString& text);

// The direction button's next choice: "" -> "IN" -> "OUT" -> "".
UnicodeString NextDirectionFilter(const UnicodeString& current);
// The button's caption for a choice: the choice itself, "ALL" for none.
UnicodeString DirectionFilterCaption(const UnicodeString& direction);
