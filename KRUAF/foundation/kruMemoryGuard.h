// TKRUBaseMemoryGuard: owns one buffer that the system allocated and gives
// it back through its FreePolicy (a class with a static Free(T*)), and the
// guards for the buffers of the security, network and adapter queries, each
// bound to the one function that releases its kind of buffer.
#pragma once

#include "com/ComMemory.h"
#include "win32/Heap.h"
#include "win32/NetApiBuffer.h"
#include "win32/NetworkRecords.h"
#include "win32/Security.h"

#include <cstdlib>

namespace Nkrugenerics {

template <typename T, typename FreePolicy>
class TKRUBaseMemoryGuard {
public:
    explicit TKRUBaseMemoryGuard(T* p = nullptr) : Pointer(p) {}
    TKRUBaseMemoryGuard(const TKRUBaseMemoryGuard&) = delete;
    TKRUBaseMemoryGuard& operator=(const TKRUBaseMemoryGuard&) = delete;
    virtual ~TKRUBaseMemoryGuard() { Reset(nullptr); }

    // Releases the held buffer (unless it is p) and holds p.
    void Reset(T* p)
    {
        if (p == Pointer)
            return;
        if (Pointer)
            FreePolicy::Free(Pointer);
        Pointer = p;
    }
    T* Get() const { return Pointer; }
    // The slot for a system call's out-parameter. A buffer still held is
    // released first, so refilling the guard cannot leak it.
    T** operator&()
    {
        Reset(nullptr);
        return &Pointer;
    }

private:
    T* Pointer;
};

// Memory from the COM task allocator.
struct TKRUCoTaskMemFreePolicy {
    static void Free(void* p) { com::CoTaskMemFree(p); }
};

template <typename T>
using TKRUCoTaskMemoryGuard = TKRUBaseMemoryGuard<T, TKRUCoTaskMemFreePolicy>;

// SIDs from AllocateAndInitializeSid.
struct TKRUSIDMemoryFreePolicy {
    static void Free(win32::SID* p) { win32::FreeSid(p); }
};
using TKRUSIDMemoryGuard = TKRUBaseMemoryGuard<win32::SID, TKRUSIDMemoryFreePolicy>;

// Blocks of the process heap.
struct TKRUHeapMemoryFreePolicy {
    static void Free(void* p) { win32::HeapFree(win32::GetProcessHeap(), 0, p); }
};
// The heap and network guards start empty: a system call fills them.
template <typename T>
class TKRUHeapMemoryGuard : public TKRUBaseMemoryGuard<T, TKRUHeapMemoryFreePolicy> {
public:
    TKRUHeapMemoryGuard() = default;
    ~TKRUHeapMemoryGuard() override = default;
};

// Results of the LSA functions.
struct TKRULSAMemoryFreePolicy {
    static void Free(void* p) { win32::LsaFreeMemory(p); }
};
template <typename T>
using TKRULSAMemoryGuard = TKRUBaseMemoryGuard<T, TKRULSAMemoryFreePolicy>;

// Blocks from GlobalAlloc.
struct TKRUGlobalMemoryFreePolicy {
    static void Free(void* p) { win32::GlobalFree(p); }
};
template <typename T>
using TKRUGlobalMemoryGuard = TKRUBaseMemoryGuard<T, TKRUGlobalMemoryFreePolicy>;

// Results of the network management functions.
struct TKRUNetApiBufferFreePolicy {
    static void Free(void* p) { win32::NetApiBufferFree(p); }
};
template <typename T>
class TKRUNetApiBufferGuard : public TKRUBaseMemoryGuard<T, TKRUNetApiBufferFreePolicy> {
public:
    TKRUNetApiBufferGuard() = default;
    ~TKRUNetApiBufferGuard() override = default;
};

// Blocks from malloc.
struct TKRUMallocMemoryFreePolicy {
    static void Free(void* p) { std::free(p); }
};
template <typename T>
using TKRUMallocMemoryGuard = TKRUBaseMemoryGuard<T, TKRUMallocMemoryFreePolicy>;

} // namespace Nkrugenerics
