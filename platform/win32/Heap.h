// Heaps and the other allocators that Windows functions hand blocks out of.
//
// A heap is a handle (HeapDestroy closes it, CloseHandle refuses it) that
// knows every block it gave out: freeing, resizing or measuring a pointer it
// did not give out fails instead of corrupting memory. HeapLock gives the
// calling thread the heap to itself; its own allocations still work.
#pragma once

#include "win32/WinTypes.h"

#include <new>

namespace win32 {

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_CREATE_ENABLE_EXECUTE = 0x00040000;

constexpr DWORD STATUS_NO_MEMORY = 0xC0000017;

// Raised instead of returning null by a heap made with, or a call given,
// HEAP_GENERATE_EXCEPTIONS when memory runs out (the heap's maximum size
// included).
class HeapException : public std::bad_alloc {
public:
    explicit HeapException(DWORD code) : code_(code) {}
    DWORD Code() const { return code_; }
    const char* what() const noexcept override { return "heap allocation failed (STATUS_NO_MEMORY)"; }

private:
    DWORD code_;
};

// maximumSize 0: the heap grows as needed; otherwise its blocks together may
// not exceed it. HEAP_CREATE_ENABLE_EXECUTE is refused with
// ERROR_INVALID_PARAMETER: heaps never hold executable memory.
HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);

// Frees the heap with every block still in it. The process heap cannot be
// destroyed.
BOOL HeapDestroy(HANDLE heap);

// Null when the heap has no room (no last error, as on Windows).
// HEAP_ZERO_MEMORY clears the block.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);

// Resizes a block of this heap, keeping its contents; the block may move.
// HEAP_ZERO_MEMORY clears the part it grew by. On failure null, and the old
// block stays as it was.
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);

// Freeing null succeeds; a pointer this heap did not give out fails with
// ERROR_INVALID_PARAMETER.
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// The size the block was asked with; (SIZE_T)-1 for a foreign pointer.
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);

// Recursive for the locking thread; HeapUnlock by a thread that does not hold
// the lock fails with ERROR_NOT_OWNER.
BOOL HeapLock(HANDLE heap);
BOOL HeapUnlock(HANDLE heap);

HANDLE GetProcessHeap();

// --- Global, local and task memory -------------------------------------------

using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Fixed blocks only: the handle is the block's address. As on Windows, global
// and local blocks are one kind, either function frees both.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);

// Null on success (and for null); a block not from GlobalAlloc/LocalAlloc is
// handed back with ERROR_INVALID_HANDLE.
HGLOBAL GlobalFree(HGLOBAL block);
HLOCAL LocalFree(HLOCAL block);

// Blocks that COM-style functions return to their caller.
LPVOID CoTaskMemAlloc(SIZE_T bytes);
// Null and foreign pointers are ignored.
void CoTaskMemFree(LPVOID block);

// What the functions above have done so far, so that tests can see an owner
// released its block, and through the right function.
struct MemoryCounters {
    size_t globalFreeCalls = 0;  // successful GlobalFree
    size_t localFreeCalls = 0;   // successful LocalFree
    size_t coTaskFreeCalls = 0;  // CoTaskMemFree of a task block
    size_t liveGlobalBlocks = 0; // GlobalAlloc/LocalAlloc blocks not yet freed
    size_t liveCoTaskBlocks = 0;
};
MemoryCounters GetMemoryCounters();

} // namespace win32
