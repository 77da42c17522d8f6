// The buffers that the network management functions hand their results out
// in, and that the caller gives back with NetApiBufferFree.
//
// They come from one private heap: freeing a pointer that did not come from
// NetApiBufferAllocate fails instead of corrupting memory.
#pragma once

#include "win32/WinTypes.h"

#include <cstddef>

namespace win32 {

using NET_API_STATUS = DWORD;

constexpr NET_API_STATUS NERR_Success = 0;

// *buffer receives a zeroed block of byteCount bytes, or null with
// ERROR_NOT_ENOUGH_MEMORY. A null out-argument gives ERROR_INVALID_PARAMETER.
NET_API_STATUS NetApiBufferAllocate(DWORD byteCount, LPVOID* buffer);

// Freeing null succeeds; a pointer NetApiBufferAllocate did not give out
// (or gave out and got back already) gives ERROR_INVALID_PARAMETER.
NET_API_STATUS NetApiBufferFree(LPVOID buffer);

// *byteCount receives the size the buffer was asked with.
NET_API_STATUS NetApiBufferSize(LPVOID buffer, DWORD* byteCount);

// What the functions above have done so far, so that tests can see an owner
// gave its buffers back, each once.
struct NetApiBufferCounters {
    size_t freeCalls = 0;   // successful NetApiBufferFree of a buffer
    size_t liveBuffers = 0; // allocated and not yet freed
};
NetApiBufferCounters GetNetApiBufferCounters();

} // namespace win32
