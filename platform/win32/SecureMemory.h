// Clearing memory that held a secret, in a way the compiler may not drop
// because the memory is not read again.
#pragma once

#include <cstddef>

namespace win32 {

void* SecureZeroMemory(void* destination, std::size_t length) noexcept;

} // namespace win32
