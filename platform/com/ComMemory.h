// The COM task allocator: memory that one side of a COM call allocates and
// the other frees.
#pragma once

#include <cstddef>

namespace com {

// Null when the memory cannot be had.
void* CoTaskMemAlloc(std::size_t size);
// Accepts null.
void CoTaskMemFree(void* memory);

} // namespace com
