/*
 * Gives a Win32 heap, a heap lock and an allocated block one owner each. A handle or block pointer
 * that is not null marks the resource as held; that test stops a second one from being taken and
 * makes a repeated release harmless. TKRUHeapMemory only refers to its heap, the process heap
 * until SetHeap names another, so a private heap must outlive the blocks taken from it.
 */
#include "foundation/Kruheapmemory.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/Heap.h"

namespace Nkruaf {

using namespace win32;

namespace {

DWORD option(bool set, DWORD flag)
{
    return set ? flag : 0;
}

[[noreturn]] void raise(const rtl::TResStringRec& message)
{
    throw EKRUHeapMemoryException(LoadResString(message));
}

} // namespace

// ------------------------------------------------------------ private heap

TKRUPrivateHeap::~TKRUPrivateHeap()
{
    // Destroy can raise, and an exception that leaves a destructor ends the program.
    try {
        Destroy();
    } catch (...) {
    }
}

bool TKRUPrivateHeap::Create(DWORD initialSize, DWORD maximumSize, bool noSerialize, bool enableExecute,
                             bool generateExceptions)
{
    if (HeapHandle)
        raise(E_HeapMemoryAlreadyExists);
    const DWORD options = option(noSerialize, HEAP_NO_SERIALIZE) | option(enableExecute, HEAP_CREATE_ENABLE_EXECUTE) |
                          option(generateExceptions, HEAP_GENERATE_EXCEPTIONS);
    HeapHandle = HeapCreate(options, initialSize, maximumSize);
    return HeapHandle != nullptr;
}

void TKRUPrivateHeap::Destroy()
{
    if (!HeapHandle)
        return;
    if (!HeapDestroy(HeapHandle))
        throw EKRUWin32Exception();
    HeapHandle = nullptr;
}

// ------------------------------------------------------------ heap lock

TKRUHeapLock::~TKRUHeapLock()
{
    Unlock();
}

bool TKRUHeapLock::Lock(HANDLE heap)
{
    if (LockedHeap)
        raise(E_HeapMemoryAlreadyLocked);
    // LockedHeap was null on entry, so a failed HeapLock leaves it null and the result is false.
    if (HeapLock(heap))
        LockedHeap = heap;
    return LockedHeap != nullptr;
}

bool TKRUHeapLock::Unlock()
{
    if (!LockedHeap)
        return true;
    const bool unlocked = HeapUnlock(LockedHeap) != FALSE;
    // Cleared even after a failure, so the destructor does not try to unlock again.
    LockedHeap = nullptr;
    return unlocked;
}

void TKRUHeapLock::Release()
{
    LockedHeap = nullptr;
}

// ------------------------------------------------------------ heap block

namespace {

DWORD allocationOptions(bool noSerialize, bool zeroMemory, bool generateExceptions)
{
    return option(noSerialize, HEAP_NO_SERIALIZE) | option(zeroMemory, HEAP_ZERO_MEMORY) |
           option(generateExceptions, HEAP_GENERATE_EXCEPTIONS);
}

} // namespace

TKRUHeapMemory::TKRUHeapMemory() : Heap(GetProcessHeap()) {}

TKRUHeapMemory::~TKRUHeapMemory()
{
    Release();
}

void TKRUHeapMemory::SetHeap(HANDLE heap)
{
    if (heap == Heap)
        return;
    // HeapFree needs the heap the block came from, so Heap must not change under a held block.
    if (Block)
        raise(E_HeapMemoryAlreadyAllocated);
    Heap = heap;
}

void TKRUHeapMemory::SetHeap(const TKRUPrivateHeap& heap)
{
    SetHeap(heap.HeapHandle);
}

void* TKRUHeapMemory::Allocate(DWORD bytes, bool noSerialize, bool zeroMemory, bool generateExceptions)
{
    if (Block)
        raise(E_HeapMemoryAlreadyAllocated);
    Block = HeapAlloc(Heap, allocationOptions(noSerialize, zeroMemory, generateExceptions), bytes);
    // A zero-byte request can also yield a block, so Block, not BlockSize, tells whether one is
    // held.
    if (Block)
        BlockSize = bytes;
    return Block;
}

void* TKRUHeapMemory::Allocate(DWORD bytes)
{
    return Allocate(bytes, false, false, false);
}

void* TKRUHeapMemory::Allocate(const TKRUPrivateHeap& heap, DWORD bytes)
{
    // The choice of heap lasts for later calls, even when this allocation fails.
    SetHeap(heap);
    return Allocate(bytes);
}

void* TKRUHeapMemory::ReAllocateIn(HANDLE heap, DWORD options, DWORD bytes)
{
    if (!Block)
        raise(E_HeapMemoryNotAllocated);
    // Kept apart from Block until the result is known: on null the old block is still valid, and
    // overwriting Block would lose it.
    void* resized = HeapReAlloc(heap, options, Block, bytes);
    if (resized) {
        Block = resized;
        BlockSize = bytes;
    }
    return resized;
}

void* TKRUHeapMemory::ReAllocate(DWORD bytes, bool noSerialize, bool zeroMemory, bool generateExceptions)
{
    return ReAllocateIn(Heap, allocationOptions(noSerialize, zeroMemory, generateExceptions), bytes);
}

void* TKRUHeapMemory::ReAllocate(DWORD bytes)
{
    return ReAllocateIn(Heap, 0, bytes);
}

void* TKRUHeapMemory::ReAllocate(const TKRUPrivateHeap& heap, DWORD bytes)
{
    // Heap is left as it is, and Release will free the resized block through Heap.
    return ReAllocateIn(heap.HeapHandle, 0, bytes);
}

bool TKRUHeapMemory::Release()
{
    if (!Block)
        return true;
    if (!HeapFree(Heap, 0, Block))
        return false;
    Block = nullptr;
    BlockSize = 0;
    return true;
}

// Nothing here records the lock and the destructor does not undo it, so each successful Lock needs
// its own Unlock on the same thread.
bool TKRUHeapMemory::Lock()
{
    return HeapLock(Heap) != FALSE;
}

bool TKRUHeapMemory::Unlock()
{
    return HeapUnlock(Heap) != FALSE;
}

DWORD TKRUHeapMemory::GetHeapSize() const
{
    return Block ? static_cast<DWORD>(HeapSize(Heap, 0, Block)) : 0;
}

} // namespace Nkruaf
