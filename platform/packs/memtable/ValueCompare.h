// Stored values: their ordering, and the stored form of other values. Internal.
#pragma once

#include "packs/memtable/DB.h"

#include "rtl/Variant.h"

#include <string_view>

namespace memtable::detail {

// <0, 0 or >0. Null sorts first; numbers compare by value; text compares
// byte by byte in the ANSI code page, optionally with letters folded to
// capitals.
int compareValues(const FieldValue& a, const FieldValue& b, bool caseInsensitive);

int compareAnsi(std::string_view a, std::string_view b, bool caseInsensitive);

// `value` as a column of `type` stores it (text not cut). Null and Empty
// give null; a value with no such form raises EVariantTypeCastError.
FieldValue storedValue(const rtl::Variant& value, TFieldType type);

} // namespace memtable::detail
