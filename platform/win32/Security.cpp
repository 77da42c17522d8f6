/*
 * Hands out SIDs and LSA blocks from two private heaps and counts what is live and what was freed.
 * Each function takes the one shared state from Heaps() and holds its mutex, so a block and its
 * counter change together and a snapshot of the counters is consistent. A block has to go back
 * through the function for its own heap.
 */
#include "win32/Security.h"

#include "win32/Errors.h"
#include "win32/Heap.h"

#include <cstring>
#include <mutex>

namespace win32 {

namespace {

struct SecurityHeaps {
    std::mutex mutex;
    HANDLE sids = HeapCreate(0, 0, 0);
    HANDLE lsa = HeapCreate(0, 0, 0);
    SecurityMemoryCounters counters;
};

SecurityHeaps& Heaps()
{
    static SecurityHeaps* heaps = new SecurityHeaps; // blocks may be freed from static destructors
    return *heaps;
}

} // namespace

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0, DWORD sub1,
                              DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid)
{
    // The limit is 8, below SID_MAX_SUB_AUTHORITIES, because just eight sub-authority parameters
    // exist.
    if (!authority || !sid || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
    SecurityHeaps& h = Heaps();
    std::lock_guard guard(h.mutex);
    // The block has room for all eight sub-authorities whatever the count: 8 + 4 * 8 = 40 bytes.
    // With count 2, the last 24 stay zero.
    auto* block = static_cast<BYTE*>(HeapAlloc(h.sids, HEAP_ZERO_MEMORY, offsetof(SID, SubAuthority) + 4 * 8));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    block[offsetof(SID, Revision)] = SID_REVISION;
    block[offsetof(SID, SubAuthorityCount)] = count;
    std::memcpy(block + offsetof(SID, IdentifierAuthority), authority, sizeof *authority);
    std::memcpy(block + offsetof(SID, SubAuthority), subs, 4 * size_t(count));
    ++h.counters.liveSids;
    *sid = block;
    return TRUE;
}

PSID FreeSid(PSID sid)
{
    if (!sid)
        return nullptr;
    SecurityHeaps& h = Heaps();
    std::lock_guard guard(h.mutex);
    // Counters move only after the heap accepts the block, so a refused pointer leaves them
    // unchanged.
    if (!HeapFree(h.sids, 0, sid))
        return sid;
    ++h.counters.freeSidCalls;
    --h.counters.liveSids;
    return nullptr;
}

void* AllocateLsaMemory(size_t bytes)
{
    SecurityHeaps& h = Heaps();
    std::lock_guard guard(h.mutex);
    void* block = HeapAlloc(h.lsa, HEAP_ZERO_MEMORY, bytes);
    if (block)
        ++h.counters.liveLsaBlocks;
    return block;
}

NTSTATUS LsaFreeMemory(void* buffer)
{
    if (!buffer)
        return STATUS_SUCCESS;
    SecurityHeaps& h = Heaps();
    std::lock_guard guard(h.mutex);
    if (!HeapFree(h.lsa, 0, buffer))
        return STATUS_INVALID_PARAMETER;
    ++h.counters.lsaFreeCalls;
    --h.counters.liveLsaBlocks;
    return STATUS_SUCCESS;
}

SecurityMemoryCounters GetSecurityMemoryCounters()
{
    SecurityHeaps& h = Heaps();
    std::lock_guard guard(h.mutex);
    return h.counters;
}

} // namespace win32
