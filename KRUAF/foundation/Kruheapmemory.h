// Owners of Win32 heap resources: a private heap, a heap lock and one block.
//
// Each holds at most one resource, refuses to take a second one while it
// holds the first (EKRUHeapMemoryException), and frees what it holds when it
// is destroyed. None of them can be copied. Heap failures come back as false
// or null; with the generateExceptions option the heap raises instead.
#pragma once

#include "win32/WinTypes.h"

namespace Nkruaf {

class TKRUPrivateHeap {
public:
    TKRUPrivateHeap() = default;
    TKRUPrivateHeap(const TKRUPrivateHeap&) = delete;
    TKRUPrivateHeap& operator=(const TKRUPrivateHeap&) = delete;
    // Destroys the heap with every block in it; a failure is swallowed.
    ~TKRUPrivateHeap();

    bool Create(win32::DWORD initialSize, win32::DWORD maximumSize, bool noSerialize, bool enableExecute,
                bool generateExceptions);
    // Raises EKRUWin32Exception and keeps the handle when the heap cannot be
    // destroyed.
    void Destroy();

    win32::HANDLE HeapHandle = nullptr;
};

class TKRUHeapLock {
public:
    TKRUHeapLock() = default;
    TKRUHeapLock(const TKRUHeapLock&) = delete;
    TKRUHeapLock& operator=(const TKRUHeapLock&) = delete;
    ~TKRUHeapLock();

    bool Lock(win32::HANDLE heap);
    // True without a lock; otherwise the heap is forgotten whatever the result.
    bool Unlock();
    // Forgets the heap without unlocking it: the caller unlocks.
    void Release();

    win32::HANDLE LockedHeap = nullptr;
};

class TKRUHeapMemory {
public:
    TKRUHeapMemory();
    TKRUHeapMemory(const TKRUHeapMemory&) = delete;
    TKRUHeapMemory& operator=(const TKRUHeapMemory&) = delete;
    ~TKRUHeapMemory();

    // Another heap while a block is held raises.
    void SetHeap(win32::HANDLE heap);
    void SetHeap(const TKRUPrivateHeap& heap);

    // Null when the heap has no room.
    void* Allocate(win32::DWORD bytes, bool noSerialize, bool zeroMemory, bool generateExceptions);
    void* Allocate(win32::DWORD bytes);
    void* Allocate(const TKRUPrivateHeap& heap, win32::DWORD bytes);

    // The new block, or null when it could not be resized; then the old
    // block stays held as it was.
    void* ReAllocate(win32::DWORD bytes, bool noSerialize, bool zeroMemory, bool generateExceptions);
    void* ReAllocate(win32::DWORD bytes);
    // heap must be the one the block came from.
    void* ReAllocate(const TKRUPrivateHeap& heap, win32::DWORD bytes);

    // True without a block; the block stays held when it cannot be freed.
    bool Release();

    bool Lock();
    bool Unlock();

    win32::DWORD GetHeapSize() const;

    win32::HANDLE Heap;
    void* Block = nullptr;
    win32::DWORD BlockSize = 0;

private:
    void* ReAllocateIn(win32::HANDLE heap, win32::DWORD options, win32::DWORD bytes);
};

} // namespace Nkruaf
