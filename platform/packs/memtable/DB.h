// Common types of the in-memory dataset: states, field kinds, errors,
// stored values and bookmarks.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/UString.h"

#include <cstdint>
#include <string>
#include <variant>

namespace memtable {

using rtl::AnsiString;
using rtl::UnicodeString;

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsCalcFields, // OnCalcFields is running
    dsFilter,     // OnFilterRecord is running
};

enum TFieldType {
    ftUnknown,
    ftString, // 8-bit text in the ANSI code page, at most Size characters
    ftBoolean,
    ftDateTime,
    ftInteger,
    ftLargeint,
    ftAutoInc,
    ftWideString, // UTF-16 text, at most Size characters (no limit when Size is 0)
};

enum TFieldKind { fkData, fkCalculated };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Errors of the dataset protocol (wrong state, unknown field or index,
// key violations).
class EDatabaseError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// One stored value: null, boolean, integer (all integer kinds), date-time
// or float, ANSI text, or UTF-16 text.
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::u16string>;

// Records keep their id for their whole life; ids are never reused, so a
// bookmark of a record that was emptied away stays invalid.
using RecordId = std::uint64_t;

// A position in the shared records, valid on every cursor of the table.
class TBookmark {
public:
    TBookmark() = default;
    bool IsNull() const { return id_ == 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;

private:
    friend class TkbmMemTable;
    explicit TBookmark(RecordId id) : id_(id) {}
    RecordId id_ = 0;
};

} // namespace memtable
