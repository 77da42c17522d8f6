// The framework's small shared types: container typedefs, the string list
// that can own its objects and its value holder, the double-NUL multi-string,
// the base component, the component notification sink and the resource-type
// enumeration.
#pragma once

#include "rtl/UString.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Nkruaf {

// Growing it fills the new bytes with zero.
using TKRUByteArray = std::vector<unsigned char>;
using TKRUStringQ = std::deque<rtl::UnicodeString>;
using TKRUWStringQ = std::deque<rtl::WideString>;

} // namespace Nkruaf
