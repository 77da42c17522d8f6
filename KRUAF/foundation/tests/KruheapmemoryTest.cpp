/*
 * Exercises the owners of heap blocks, private heaps and heap locks against the real heap
 * functions. The common rule is that an object holds one thing at a time: taking a second raises
 * an exception with a fixed message, releasing when nothing is held succeeds quietly, and after a
 * release the object can be used again. Where an operation fails, the tests also check that the
 * earlier state is still there.
 */
#include "foundation/Kruheapmemory.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/Heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

using namespace Nkruaf;
using namespace win32;

namespace {

// Passes only if the action throws the heap exception with exactly this text. Returning normally
// is recorded as a failure, and an exception of another type is not caught here, so it reaches the
// test framework.
void expectHeapError(const std::function<void()>& action, const char16_t* message)
{
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const EKRUHeapMemoryException& e) {
        EXPECT_EQ(e.Message, message);
    }
}

} // namespace

TEST(TKRUHeapMemory, OneBlockAtATime)
{
    TKRUHeapMemory memory;
    EXPECT_EQ(memory.Heap, GetProcessHeap());
    EXPECT_TRUE(memory.Release());
    expectHeapError([&] { memory.ReAllocate(200); }, u"Heap memory is not yet allocated");

    ASSERT_NE(memory.Allocate(100), nullptr);
    // The refused call leaves the first block in place, as the size of 100 on the next line shows.
    expectHeapError([&] { memory.Allocate(50); }, u"Heap memory is already allocated");
    EXPECT_EQ(memory.BlockSize, 100u);

    EXPECT_TRUE(memory.Release());
    EXPECT_EQ(memory.GetHeapSize(), 0u);
    EXPECT_EQ(memory.BlockSize, 0u);
    EXPECT_NE(memory.Allocate(50), nullptr);
}

TEST(TKRUHeapMemory, ZeroedBlockAndResizeKeepContents)
{
    TKRUHeapMemory memory;
    auto* block = static_cast<unsigned char*>(memory.Allocate(100, false, true, false));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + 100, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(memory.GetHeapSize(), 100u);

    // A distinct value per byte, 0 to 99, so that a lost or shifted byte shows up after the block
    // has grown and possibly moved.
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);
    auto* grown = static_cast<unsigned char*>(memory.ReAllocate(200));
    ASSERT_EQ(grown, memory.Block);
    EXPECT_EQ(memory.BlockSize, 200u);
    EXPECT_EQ(memory.GetHeapSize(), 200u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(grown[i], i);
}

TEST(TKRUHeapMemory, FailedResizeKeepsTheOldBlock)
{
    TKRUPrivateHeap heap;
    // The limit of 4096 bytes makes the 1 MiB requests below fail for certain, without using up
    // real memory.
    ASSERT_TRUE(heap.Create(0, 4096, false, false, false));
    TKRUHeapMemory memory;
    void* block = memory.Allocate(heap, 100);
    ASSERT_NE(block, nullptr);

    // The three overloads are separate ways into a resize, so each must return null and leave
    // pointer and size alone. If the block were dropped on failure, its contents would be lost to
    // the caller.
    for (auto resize : {std::function<void*()>([&] { return memory.ReAllocate(1 << 20); }),
                        std::function<void*()>([&] { return memory.ReAllocate(1 << 20, false, false, false); }),
                        std::function<void*()>([&] { return memory.ReAllocate(heap, 1 << 20); })}) {
        EXPECT_EQ(resize(), nullptr);
        EXPECT_EQ(memory.Block, block);
        EXPECT_EQ(memory.BlockSize, 100u);
    }
}

TEST(TKRUHeapMemory, SetHeapWhileHoldingABlock)
{
    TKRUPrivateHeap heap;
    ASSERT_TRUE(heap.Create(0, 0, false, false, false));
    TKRUHeapMemory memory;
    ASSERT_NE(memory.Allocate(10), nullptr);
    memory.SetHeap(GetProcessHeap()); // the same heap: nothing changes
    // Switching heaps now would make a later release go to a heap that does not own the block.
    expectHeapError([&] { memory.SetHeap(heap); }, u"Heap memory is already allocated");
    EXPECT_EQ(memory.Heap, GetProcessHeap());
}

TEST(TKRUHeapMemory, BlockOfAPrivateHeapIsFreedThere)
{
    // Declared before the memory object and therefore destroyed after it, so the block goes before
    // its heap does.
    TKRUPrivateHeap heap;
    ASSERT_TRUE(heap.Create(0, 0, false, false, false));
    TKRUHeapMemory memory;
    void* block = memory.Allocate(heap, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memory.Heap, heap.HeapHandle);
    EXPECT_EQ(HeapSize(heap.HeapHandle, 0, block), 64u);
    EXPECT_TRUE(memory.Release());
    // The heap no longer knows the block.
    EXPECT_EQ(HeapSize(heap.HeapHandle, 0, block), SIZE_T(-1));
}

TEST(TKRUPrivateHeap, CreateAndDestroy)
{
    TKRUPrivateHeap heap;
    ASSERT_TRUE(heap.Create(0, 0, true, false, false));
    expectHeapError([&] { heap.Create(0, 0, false, false, false); }, u"A private heap already exists");
    heap.Destroy();
    EXPECT_EQ(heap.HeapHandle, nullptr);
    heap.Destroy(); // nothing held: nothing to do

    // Executable heaps are refused by the system.
    EXPECT_FALSE(heap.Create(0, 0, false, true, false));
    EXPECT_EQ(heap.HeapHandle, nullptr);

    // A handle the system cannot destroy stays held.
    heap.HeapHandle = GetProcessHeap();
    EXPECT_THROW(heap.Destroy(), EKRUWin32Exception);
    EXPECT_EQ(heap.HeapHandle, GetProcessHeap());
    // Cleared by hand so that the object does not end its life holding the process heap.
    heap.HeapHandle = nullptr;
}

TEST(TKRUHeapLock, LockOnce)
{
    TKRUPrivateHeap heap;
    ASSERT_TRUE(heap.Create(0, 0, false, false, false));
    TKRUHeapLock lock;
    EXPECT_TRUE(lock.Unlock());
    ASSERT_TRUE(lock.Lock(heap.HeapHandle));
    expectHeapError([&] { lock.Lock(heap.HeapHandle); }, u"Heap memory is already locked");
    EXPECT_TRUE(lock.Unlock());
    EXPECT_EQ(lock.LockedHeap, nullptr);

    // Release hands the unlock over to the caller.
    ASSERT_TRUE(lock.Lock(heap.HeapHandle));
    lock.Release();
    // The first unlock succeeds and the second fails, so exactly one lock was still outstanding
    // after Release.
    EXPECT_TRUE(HeapUnlock(heap.HeapHandle));
    EXPECT_FALSE(HeapUnlock(heap.HeapHandle));
}
