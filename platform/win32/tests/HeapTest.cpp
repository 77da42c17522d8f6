/*
 * Tests private heaps, the process heap and the global, local and task allocators. The heap tests
 * follow blocks through allocation, resizing and freeing, and check that each heap accepts only
 * its own live blocks, keeps to its maximum and can be locked by one thread. The last test reads
 * process-wide counters before, during and after, to show which allocators share a kind of memory
 * and which calls are counted.
 */
#include "win32/Heap.h"

#include "win32/Errors.h"
#include "win32/Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace win32;
using namespace std::chrono_literals;

namespace {

// Checks the half-open range from up to but not including to, so an empty range passes.
bool AllBytes(const void* block, size_t from, size_t to, unsigned char value)
{
    auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

} // namespace

TEST(Heaps, ZeroMemoryClearsNewBlocksAndTheGrownPart)
{
    // The same steps run on the shared process heap and on a new heap whose maximum of 0 means no
    // limit.
    for (HANDLE heap : {GetProcessHeap(), HeapCreate(0, 0, 0)}) {
        void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, 100);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AllBytes(block, 0, 100, 0));
        EXPECT_EQ(HeapSize(heap, 0, block), 100u);
        // A non-zero fill lets the next checks tell kept bytes from cleared ones: after growing,
        // bytes 0 to 99 must still be 0xAB and bytes 100 to 199 must be 0.
        std::memset(block, 0xAB, 100);

        block = HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 200);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(HeapSize(heap, 0, block), 200u);
        EXPECT_TRUE(AllBytes(block, 0, 100, 0xAB));
        EXPECT_TRUE(AllBytes(block, 100, 200, 0));

        block = HeapReAlloc(heap, 0, block, 50);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(HeapSize(heap, 0, block), 50u);
        EXPECT_TRUE(AllBytes(block, 0, 50, 0xAB));

        // A request for 0 bytes still gives a real block, which has a size of 0 and must be freed.
        void* empty = HeapAlloc(heap, 0, 0);
        EXPECT_NE(empty, nullptr);
        EXPECT_EQ(HeapSize(heap, 0, empty), 0u);
        EXPECT_TRUE(HeapFree(heap, 0, empty));
        EXPECT_TRUE(HeapFree(heap, 0, block));
        if (heap != GetProcessHeap()) {
            EXPECT_TRUE(HeapDestroy(heap));
        }
    }
}

TEST(Heaps, RefuseForeignPointers)
{
    HANDLE heap = HeapCreate(0, 0, 0);
    HANDLE other = HeapCreate(0, 0, 0);
    void* mine = HeapAlloc(heap, 0, 16);
    void* theirs = HeapAlloc(other, 0, 16);
    void* plain = std::malloc(16);

    // Covers a block of another heap, one from malloc, and an address one byte into a valid block.
    // Only the exact start of a block in this heap counts.
    for (void* foreign : {theirs, plain, static_cast<void*>(static_cast<char*>(mine) + 1)}) {
        SetLastError(0);
        EXPECT_FALSE(HeapFree(heap, 0, foreign));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        // Failure is reported as the largest value, since 0 is a valid block size.
        EXPECT_EQ(HeapSize(heap, 0, foreign), static_cast<SIZE_T>(-1));
        EXPECT_EQ(HeapReAlloc(heap, 0, foreign, 32), nullptr);
    }
    // Unlike the C realloc, resizing null does not allocate. Freeing null, however, succeeds and
    // does nothing.
    EXPECT_EQ(HeapReAlloc(heap, 0, nullptr, 32), nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(HeapSize(other, 0, theirs), 16u) << "still the other heap's";
    std::free(plain);

    EXPECT_TRUE(HeapFree(heap, 0, mine));
    SetLastError(0);
    EXPECT_FALSE(HeapFree(heap, 0, mine)) << "freed twice";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_TRUE(HeapDestroy(other)); // with its block still in it
}

TEST(Heaps, StayWithinTheirMaximumSize)
{
    HANDLE heap = HeapCreate(0, 0, 1000);
    ASSERT_NE(heap, nullptr);
    void* first = HeapAlloc(heap, 0, 600);
    ASSERT_NE(first, nullptr);
    // 600 bytes are in use, and another 600 would make 1200, over the limit of 1000.
    EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
    // The flag on this one call turns the same failure into an exception.
    EXPECT_THROW(HeapAlloc(heap, HEAP_GENERATE_EXCEPTIONS, 600), std::bad_alloc);
    std::memset(first, 0x5A, 600);
    EXPECT_EQ(HeapReAlloc(heap, 0, first, 1001), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, first), 600u) << "a failed resize keeps the block";
    EXPECT_TRUE(AllBytes(first, 0, 600, 0x5A));
    // Growing from 600 to 1000 fits only if the old size is given back in the sum; counting both
    // would make 1600.
    EXPECT_NE(first = HeapReAlloc(heap, 0, first, 1000), nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, first));
    EXPECT_NE(HeapAlloc(heap, 0, 1000), nullptr) << "freed room is usable again";
    EXPECT_TRUE(HeapDestroy(heap));

    // Here the flag is given at creation and applies to later calls that do not pass it.
    HANDLE raising = HeapCreate(HEAP_GENERATE_EXCEPTIONS, 0, 100);
    try {
        HeapAlloc(raising, 0, 101);
        ADD_FAILURE() << "no exception";
    } catch (const HeapException& e) {
        EXPECT_EQ(e.Code(), STATUS_NO_MEMORY);
    }
    EXPECT_TRUE(HeapDestroy(raising));
}

TEST(Heaps, CreateAndDestroyFailures)
{
    struct Case {
        DWORD options;
        SIZE_T initial;
        SIZE_T maximum;
    };
    // The second case asks for an initial size of 2000 above a maximum of 1000.
    for (Case c : {Case{HEAP_CREATE_ENABLE_EXECUTE, 0, 0}, Case{0, 2000, 1000}}) {
        SetLastError(0);
        EXPECT_EQ(HeapCreate(c.options, c.initial, c.maximum), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }

    // An initial size with a maximum of 0 is valid, as 0 sets no limit to exceed.
    HANDLE heap = HeapCreate(0, 4096, 0);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(heap)) << "heaps close through HeapDestroy";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(HeapDestroy(heap));
    SetLastError(0);
    EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(HeapDestroy(heap));
    // The process heap is shared by the whole program, so it cannot be destroyed.
    EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
    EXPECT_EQ(GetProcessHeap(), GetProcessHeap());
}

TEST(Heaps, LockGivesTheHeapToOneThread)
{
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_TRUE(HeapLock(heap));
    // The lock is counted per owner: two locks need two unlocks before another thread gets in.
    ASSERT_TRUE(HeapLock(heap));
    void* own = HeapAlloc(heap, 0, 8); // the holder still allocates
    EXPECT_NE(own, nullptr);

    std::atomic<bool> allocated = false;
    // Plain variables are enough here, because they are read only after the join. The flag above
    // is read while the thread runs and so must be atomic.
    BOOL foreignUnlock = TRUE;
    DWORD foreignError = 0;
    std::thread other([&] {
        // The refused unlock returns at once, and the allocation after it is what waits. The error
        // is saved here because each thread has its own last error.
        foreignUnlock = HeapUnlock(heap);
        foreignError = GetLastError();
        HeapFree(heap, 0, HeapAlloc(heap, 0, 8));
        allocated = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(allocated);
    EXPECT_TRUE(HeapUnlock(heap));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(allocated) << "locked twice, unlocked once";
    EXPECT_TRUE(HeapUnlock(heap));
    other.join();
    EXPECT_TRUE(allocated);
    EXPECT_FALSE(foreignUnlock);
    EXPECT_EQ(foreignError, ERROR_NOT_OWNER);
    // The count is back to 0, so even the former owner has nothing to unlock.
    EXPECT_FALSE(HeapUnlock(heap));
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(GlobalMemory, BlocksAreCountedAndFreedOnlyByTheirFamily)
{
    // The counters cover the whole process, so only differences from this snapshot mean anything.
    MemoryCounters before = GetMemoryCounters();
    void* global = GlobalAlloc(GPTR, 64);
    void* local = LocalAlloc(LMEM_FIXED, 8);
    void* task = CoTaskMemAlloc(32);
    ASSERT_TRUE(global && local && task);
    EXPECT_TRUE(AllBytes(global, 0, 64, 0));
    MemoryCounters during = GetMemoryCounters();
    // The global and the local block share one counter, hence 2, while the task block has its own.
    EXPECT_EQ(during.liveGlobalBlocks, before.liveGlobalBlocks + 2);
    EXPECT_EQ(during.liveCoTaskBlocks, before.liveCoTaskBlocks + 1);

    SetLastError(0);
    // These calls return null on success and hand the block back on failure, so the caller still
    // owns it.
    EXPECT_EQ(GlobalFree(task), task) << "a task block is not global memory";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LocalFree(task), task);
    CoTaskMemFree(global); // ignored
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalAlloc(0x0002 /* moveable */, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(LocalFree(global), nullptr) << "local and global memory are one kind";
    EXPECT_EQ(GlobalFree(local), nullptr);
    CoTaskMemFree(task);
    MemoryCounters after = GetMemoryCounters();
    // Each family made several free calls, but only those that released a block are counted. For
    // GlobalFree, the refused task block and the null do not count, which leaves 1.
    EXPECT_EQ(after.localFreeCalls, before.localFreeCalls + 1);
    EXPECT_EQ(after.globalFreeCalls, before.globalFreeCalls + 1);
    EXPECT_EQ(after.coTaskFreeCalls, before.coTaskFreeCalls + 1);
    EXPECT_EQ(after.liveGlobalBlocks, before.liveGlobalBlocks);
    EXPECT_EQ(after.liveCoTaskBlocks, before.liveCoTaskBlocks);
}
