// Stored values: their ordering, and the stored form of other values. Internal.
#pragma once

#include "packs/memtable/DB.h"

#include "rtl/Variant.h"

#include <string>
#include <string_view>

namespace memtable::detail {

// <0, 0 or >0. Null sorts first; numbers compare by value; text compares
// byte by byte in the ANSI code page, optionally with letters folded to
// capitals.
int compareValues(const FieldValue& a, const FieldValue& b, bool caseInsensitive);

int compareAnsi(std::string_view a, std::string_view b, bool caseInsensitive);

// Appends `value` to `key` so that keys compare byte by byte (shorter first
// on a common start) as compareValues orders their values, column after
// column. A column holds one kind of number: booleans and integers order
// among themselves, floats among themselves.
void appendKey(std::string& key, const FieldValue& value, bool caseInsensitive);

// `value` as a column of `type` stores it (text not cut). Null and Empty
// give null; a value with no such form raises EVariantTypeCastError.
FieldValue storedValue(const rtl::Variant& value, TFieldType type);

} // namespace memtable::detail
