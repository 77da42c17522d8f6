// Filter texts of the form  <field> <operator> <literal>, e.g. "Check = true"
// or "Number > ''". Internal.
#pragma once

#include "packs/memtable/DB.h"

namespace memtable::detail {

class FilterExpression {
public:
    enum Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

    // Operators: = <> < <= > >=. Literals: 'text' (a doubled quote stands
    // for one), true, false, or a decimal number. Anything else raises
    // EDatabaseError.
    static FilterExpression parse(const UnicodeString& text);

    const UnicodeString& fieldName() const { return fieldName_; }
    // Text compares case-sensitively; a null value sorts below every literal.
    bool matches(const FieldValue& value) const;

private:
    UnicodeString fieldName_;
    Op op_ = Equal;
    FieldValue literal_;
};

} // namespace memtable::detail
