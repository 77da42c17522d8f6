/*
 * Hands out zeroed blocks from one private heap and counts those live and those freed. Heap,
 * counters and mutex sit in one process-wide object, made on first use and never destroyed.
 * Allocating and freeing change the heap and the counters under the same lock, so a snapshot of
 * the counters agrees with the heap.
 */
#include "win32/NetApiBuffer.h"

#include "win32/Errors.h"
#include "win32/Heap.h"

#include <mutex>

namespace win32 {

namespace {

struct NetBuffers {
    std::mutex mutex;
    HANDLE heap = HeapCreate(0, 0, 0);
    NetApiBufferCounters counters;
};

NetBuffers& Buffers()
{
    static NetBuffers* buffers = new NetBuffers; // buffers may be freed from static destructors
    return *buffers;
}

} // namespace

NET_API_STATUS NetApiBufferAllocate(DWORD byteCount, LPVOID* buffer)
{
    if (!buffer)
        return ERROR_INVALID_PARAMETER;
    NetBuffers& b = Buffers();
    std::lock_guard guard(b.mutex);
    *buffer = HeapAlloc(b.heap, HEAP_ZERO_MEMORY, byteCount);
    if (!*buffer)
        return ERROR_NOT_ENOUGH_MEMORY;
    ++b.counters.liveBuffers;
    return NERR_Success;
}

NET_API_STATUS NetApiBufferFree(LPVOID buffer)
{
    if (!buffer)
        return NERR_Success;
    NetBuffers& b = Buffers();
    std::lock_guard guard(b.mutex);
    // A refusal by HeapFree ends the call before the counters move, so a foreign or repeated
    // pointer is not counted as a free.
    if (!HeapFree(b.heap, 0, buffer))
        return ERROR_INVALID_PARAMETER;
    ++b.counters.freeCalls;
    --b.counters.liveBuffers;
    return NERR_Success;
}

NET_API_STATUS NetApiBufferSize(LPVOID buffer, DWORD* byteCount)
{
    if (!buffer || !byteCount)
        return ERROR_INVALID_PARAMETER;
    const SIZE_T size = HeapSize(Buffers().heap, 0, buffer);
    if (size == static_cast<SIZE_T>(-1))
        return ERROR_INVALID_PARAMETER;
    *byteCount = DWORD(size);
    return NERR_Success;
}

NetApiBufferCounters GetNetApiBufferCounters()
{
    NetBuffers& b = Buffers();
    std::lock_guard guard(b.mutex);
    return b.counters;
}

} // namespace win32
