/*
 * Zero-fills the buffer and returns the destination pointer; a null pointer or zero length writes
 * nothing.
 */
#include "win32/SecureMemory.h"

#include <string.h>

namespace win32 {

void* SecureZeroMemory(void* destination, std::size_t length) noexcept
{
    if (destination && length)
        explicit_bzero(destination, length);
    return destination;
}

} // namespace win32
