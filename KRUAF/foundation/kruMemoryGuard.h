// TKRUBaseMemoryGuard: owns one buffer that the system allocated and gives
// it back through its FreePolicy (a class with a static Free(T*)).
#pragma once

#include "com/ComMemory.h"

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
    // The slot for a system call's out-parameter; use it on an empty guard.
    T** operator&() { return &Pointer; }

private:
    T* Pointer;
};

// Memory from the COM task allocator.
struct TKRUCoTaskMemFreePolicy {
    static void Free(void* p) { com::CoTaskMemFree(p); }
};

template <typename T>
using TKRUCoTaskMemoryGuard = TKRUBaseMemoryGuard<T, TKRUCoTaskMemFreePolicy>;

} // namespace Nkrugenerics
