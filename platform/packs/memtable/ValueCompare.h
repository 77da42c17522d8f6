// Ordering and equality of stored values and of names. Internal.
#pragma once

#include "packs/memtable/DB.h"

#include <string_view>

namespace memtable::detail {

// <0, 0 or >0. Null sorts first; numbers compare by value; text compares
// byte by byte in the ANSI code page, optionally with letters folded to
// capitals.
int compareValues(const FieldValue& a, const FieldValue& b, bool caseInsensitive);

int compareAnsi(std::string_view a, std::string_view b, bool caseInsensitive);

} // namespace memtable::detail
