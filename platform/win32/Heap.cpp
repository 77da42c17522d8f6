/*
 * Provides separate heaps and the global, local and task allocators on top of the C allocator,
 * recording each block's size so that unknown pointers can be refused. Heap calls look up a Heap
 * by handle and work under its own recursive mutex; the other allocators share one FamilyBlocks
 * under a single mutex. Both keep their blocks in BlockSet, which does no locking itself. A heap's
 * limit is checked before each allocation or growth, and destroying a heap frees the blocks still
 * in it.
 */
#include "win32/Heap.h"

#include "win32/Errors.h"
#include "win32/Handles.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace win32 {

namespace {

// The blocks one allocator has handed out, with their sizes. Not locked: the
// owner serialises.
class BlockSet {
public:
    BlockSet() = default;
    BlockSet(const BlockSet&) = delete;
    BlockSet& operator=(const BlockSet&) = delete;
    // Frees what the callers left allocated, which is how HeapDestroy releases a whole heap at
    // once.
    ~BlockSet()
    {
        for (auto& [block, size] : blocks_)
            std::free(block);
    }

    void* Allocate(size_t bytes, bool zero)
    {
        // Larger sizes are refused up front, since pointer differences within such a block could
        // not be represented.
        if (bytes > PTRDIFF_MAX)
            return nullptr;
        // A request for 0 bytes still takes 1, so it yields a real, distinct pointer and null can
        // only mean failure. The size recorded stays 0.
        void* block = zero ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
        if (block) {
            blocks_.emplace(block, bytes);
            total_ += bytes;
        }
        return block;
    }

    // The moved block, or null when there was no memory (the old one stays).
    void* Resize(void* block, size_t bytes, bool zeroGrowth)
    {
        // at() throws for an unknown block, so the caller must have checked it first, as ReAlloc
        // does.
        size_t old = blocks_.at(block);
        if (bytes > PTRDIFF_MAX)
            return nullptr;
        // The entry goes before realloc may free the block, and comes back on failure.
        blocks_.erase(block);
        void* moved = std::realloc(block, bytes ? bytes : 1);
        if (!moved) {
            blocks_.emplace(block, old);
            return nullptr;
        }
        // realloc leaves the added bytes undefined. Growing from 10 to 16 clears the 6 bytes from
        // offset 10 on; shrinking clears nothing.
        if (zeroGrowth && bytes > old)
            std::memset(static_cast<char*>(moved) + old, 0, bytes - old);
        blocks_.emplace(moved, bytes);
        total_ = total_ - old + bytes;
        return moved;
    }

    bool Free(void* block)
    {
        auto it = blocks_.find(block);
        if (it == blocks_.end())
            return false;
        total_ -= it->second;
        blocks_.erase(it);
        std::free(block);
        return true;
    }

    std::optional<size_t> SizeOf(const void* block) const
    {
        auto it = blocks_.find(const_cast<void*>(block));
        if (it == blocks_.end())
            return std::nullopt;
        return it->second;
    }

    size_t Count() const { return blocks_.size(); }
    size_t TotalBytes() const { return total_; }

private:
    std::unordered_map<void*, size_t> blocks_;
    size_t total_ = 0;
};

// One heap with its limit and creation options. The mutex is recursive so that a thread holding
// HeapLock can still allocate and free, while other threads wait.
class Heap final : public HandleObject {
public:
    Heap(DWORD options, size_t maximum) : options_(options), maximum_(maximum) {}

    bool ClosedByCloseHandle() const override { return false; }

    void* Alloc(DWORD flags, size_t bytes)
    {
        std::lock_guard guard(mutex_);
        void* block = Fits(0, bytes) ? blocks_.Allocate(bytes, flags & HEAP_ZERO_MEMORY) : nullptr;
        return block ? block : OutOfMemory(flags);
    }

    void* ReAlloc(DWORD flags, void* block, size_t bytes)
    {
        std::lock_guard guard(mutex_);
        std::optional<size_t> old = blocks_.SizeOf(block);
        // An unknown block gives null without going through OutOfMemory, so it raises no exception
        // even on a heap created to raise them.
        if (!old)
            return nullptr;
        void* moved = Fits(*old, bytes) ? blocks_.Resize(block, bytes, flags & HEAP_ZERO_MEMORY) : nullptr;
        return moved ? moved : OutOfMemory(flags);
    }

    bool Free(void* block)
    {
        std::lock_guard guard(mutex_);
        return blocks_.Free(block);
    }

    std::optional<size_t> Size(const void* block)
    {
        std::lock_guard guard(mutex_);
        return blocks_.SizeOf(block);
    }

    void Lock()
    {
        mutex_.lock();
        // Set only once the mutex is held, so the owner and depth describe the thread that really
        // has the lock.
        lockOwner_ = std::this_thread::get_id();
        ++lockDepth_;
    }

    bool Unlock()
    {
        // This check runs without the mutex, which is why lockOwner_ is atomic. Unlocking a
        // recursive mutex from a thread that does not hold it would be undefined behaviour.
        if (lockOwner_.load() != std::this_thread::get_id())
            return false;
        // The owner is cleared before the mutex is released; afterwards another thread could
        // already have entered its own id, and this would wipe it out. After two locks, only the
        // second unlock clears it.
        if (--lockDepth_ == 0)
            lockOwner_ = std::thread::id();
        mutex_.unlock();
        return true;
    }

private:
    // Whether a block of `old` bytes may become `bytes` long.
    bool Fits(size_t old, size_t bytes) const
    {
        // A maximum of 0 means no limit, and shrinking is allowed even when the heap is full.
        if (maximum_ == 0 || bytes <= old)
            return true;
        // The total never exceeds the maximum, so the subtraction cannot wrap, and comparing
        // growth with the rest avoids an overflowing sum. With a maximum of 1000 and 900 in use, a
        // 200-byte block may grow to 300 (100 more) but not to 301.
        size_t rest = maximum_ - blocks_.TotalBytes();
        return bytes - old <= rest;
    }

    void* OutOfMemory(DWORD flags) const
    {
        // The flag counts whether it was given to HeapCreate or to this one call. The exception
        // leaves through the caller's lock guard, which releases the mutex.
        if ((options_ | flags) & HEAP_GENERATE_EXCEPTIONS)
            throw HeapException(STATUS_NO_MEMORY);
        return nullptr;
    }

    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> lockOwner_{};
    size_t lockDepth_ = 0; // HeapLock depth, changed by the lock holder only
    BlockSet blocks_;
    DWORD options_;
    size_t maximum_;
};

// The process heap is created on first use, without a limit, and keeps the same handle from then
// on because HeapDestroy refuses it.
HANDLE ProcessHeapHandle()
{
    static const HANDLE handle = RegisterHandle(std::make_shared<Heap>(0, 0));
    return handle;
}

// Global/local blocks and task blocks, each family in one set.
struct FamilyBlocks {
    std::mutex mutex;
    BlockSet globalBlocks;
    BlockSet taskBlocks;
    MemoryCounters counters;
};

FamilyBlocks& Families()
{
    static FamilyBlocks* families = new FamilyBlocks; // blocks may be freed from static destructors
    return *families;
}

HANDLE AllocateGlobal(UINT flags, SIZE_T bytes)
{
    // Zeroing is the one option accepted; any other flag fails. The handle returned is the block's
    // address itself.
    if (flags & ~GMEM_ZEROINIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FamilyBlocks& f = Families();
    std::lock_guard guard(f.mutex);
    void* block = f.globalBlocks.Allocate(bytes, flags & GMEM_ZEROINIT);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Shared by GlobalFree and LocalFree, so either can release a block from GlobalAlloc or
// LocalAlloc; calls picks the counter of the function used. Success returns null and failure
// returns the block. Freeing null succeeds without being counted.
HANDLE FreeGlobal(HANDLE block, size_t MemoryCounters::*calls)
{
    if (!block)
        return nullptr;
    FamilyBlocks& f = Families();
    std::lock_guard guard(f.mutex);
    if (!f.globalBlocks.Free(block)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    ++(f.counters.*calls);
    return nullptr;
}

} // namespace

HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize)
{
    // initialSize is only checked against the maximum; nothing is reserved for it.
    if ((options & HEAP_CREATE_ENABLE_EXECUTE) || (maximumSize != 0 && initialSize > maximumSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return RegisterHandle(std::make_shared<Heap>(options, maximumSize));
}

BOOL HeapDestroy(HANDLE heap)
{
    if (heap == ProcessHeapHandle()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The heap's memory goes when the last reference does, so a call still running in another
    // thread keeps the heap alive until it returns.
    return RemoveHandleAs<Heap>(heap) ? TRUE : FALSE;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    auto object = LookupHandleAs<Heap>(heap);
    return object ? object->Alloc(flags, bytes) : nullptr;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes)
{
    auto object = LookupHandleAs<Heap>(heap);
    return object ? object->ReAlloc(flags, block, bytes) : nullptr;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block)
{
    auto object = LookupHandleAs<Heap>(heap);
    if (!object)
        return FALSE;
    // Freeing null succeeds, but only after the heap handle itself has been found valid.
    if (block && !object->Free(block)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID block)
{
    auto object = LookupHandleAs<Heap>(heap);
    std::optional<size_t> size = object ? object->Size(block) : std::nullopt;
    // Failure is the largest SIZE_T value because 0 is a proper answer for a block allocated with
    // 0 bytes.
    return size ? *size : static_cast<SIZE_T>(-1);
}

BOOL HeapLock(HANDLE heap)
{
    auto object = LookupHandleAs<Heap>(heap);
    if (!object)
        return FALSE;
    object->Lock();
    return TRUE;
}

BOOL HeapUnlock(HANDLE heap)
{
    auto object = LookupHandleAs<Heap>(heap);
    if (!object)
        return FALSE;
    if (!object->Unlock()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetProcessHeap()
{
    return ProcessHeapHandle();
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    return AllocateGlobal(flags, bytes);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    return AllocateGlobal(flags, bytes);
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    return FreeGlobal(block, &MemoryCounters::globalFreeCalls);
}

HLOCAL LocalFree(HLOCAL block)
{
    return FreeGlobal(block, &MemoryCounters::localFreeCalls);
}

LPVOID CoTaskMemAlloc(SIZE_T bytes)
{
    FamilyBlocks& f = Families();
    std::lock_guard guard(f.mutex);
    return f.taskBlocks.Allocate(bytes, false);
}

void CoTaskMemFree(LPVOID block)
{
    FamilyBlocks& f = Families();
    std::lock_guard guard(f.mutex);
    // Null and pointers that are not live task blocks are ignored, so the counter reflects blocks
    // really released.
    if (block && f.taskBlocks.Free(block))
        ++f.counters.coTaskFreeCalls;
}

MemoryCounters GetMemoryCounters()
{
    FamilyBlocks& f = Families();
    std::lock_guard guard(f.mutex);
    // The live counts are filled into a copy from the sets' current sizes, all under one lock, so
    // that they match the call counters.
    MemoryCounters counters = f.counters;
    counters.liveGlobalBlocks = f.globalBlocks.Count();
    counters.liveCoTaskBlocks = f.taskBlocks.Count();
    return counters;
}

} // namespace win32
