// Scope guards for COM initialisation: a thread uninitialises COM only when
// its own initialisation counted.
#pragma once

#include "win32/WinTypes.h"

#include <memory>

namespace Nkruaf {

class TKRUCOMInitGuard {
public:
    // CoInitializeEx for a single-threaded apartment or the multithreaded
    // one, with the speed-over-memory flag when asked.
    static win32::HRESULT Initialize(bool apartmentThreaded, bool speedOverMemory);
    static void UnInitialize();

    TKRUCOMInitGuard(bool apartmentThreaded, bool speedOverMemory);
    TKRUCOMInitGuard(const TKRUCOMInitGuard&) = delete;
    TKRUCOMInitGuard& operator=(const TKRUCOMInitGuard&) = delete;
    ~TKRUCOMInitGuard() { Reset(); }

    win32::HRESULT GetInitResult() const { return InitResult; }
    // Still owes a CoUninitialize: it initialised with S_OK or S_FALSE and
    // was neither reset nor released.
    bool GetCanUnInitialize() const;
    // Uninitialises now when owed.
    void Reset();
    // Leaves COM initialised on the thread after the guard is gone.
    void Release() { MustUnInitialize = false; }

private:
    win32::HRESULT InitResult = 0;
    bool MustUnInitialize = true;
};

// A TKRUCOMInitGuard unless the calling thread is the one to skip (usually
// the main thread, whose COM the application initialised).
class TKRUScopedCOMGuard {
public:
    TKRUScopedCOMGuard(win32::DWORD skipThreadId, bool apartmentThreaded, bool speedOverMemory);
    TKRUScopedCOMGuard(const TKRUScopedCOMGuard&) = delete;
    TKRUScopedCOMGuard& operator=(const TKRUScopedCOMGuard&) = delete;
    ~TKRUScopedCOMGuard() { Reset(); }

    // 0 (S_OK) when no guard was made.
    win32::HRESULT GetInitResult() const { return InitResult; }
    bool GetCanUnInitialize() const { return Guard && Guard->GetCanUnInitialize(); }
    // Drops the inner guard, which uninitialises when it owes it.
    void Reset() { Guard.reset(); }
    // Drops the inner guard leaving COM initialised.
    void Release();

private:
    win32::HRESULT InitResult = 0;
    std::unique_ptr<TKRUCOMInitGuard> Guard;
};

} // namespace Nkruaf
