// Stored values: their ordering, and the stored form of other values. Internal.
#pragma once

#include "packs/memtable/DB.h"

#include "rtl/Variant.h"

#include <string>
#include <string_view>

namespace memtable::detail {

// <0, 0 or >0. Null sorts first; numbers compare by value; text compares
// byte by byte in the ANSI code page, or UTF-16 code unit by code unit,
// optionally with letters folded to capitals. ANSI text met by UTF-16 text
// compares as UTF-16.
int compareValues(const FieldValue& a, const FieldValue& b, bool caseInsensitive);

int compareAnsi(std::string_view a, std::string_view b, bool caseInsensitive);
int compareWide(std::u16string_view a, std::u16string_view b, bool caseInsensitive);

// Appends `value` to `key` so that keys compare byte by byte (shorter first
// on a common start) as compareValues orders their values, column after
// column. A column holds one kind of number: booleans and integers order
// among themselves, floats among themselves.
void appendKey(std::string& key, const FieldValue& value, bool caseInsensitive);

// `value` as a column of `type` stores it (text not cut). Null and Empty
// give null; a value with no such form raises EVariantTypeCastError.
FieldValue storedValue(const rtl::Variant& value, TFieldType type);

} // namespace memtable::detail
