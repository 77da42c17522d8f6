// Synchronisation objects of the runtime: critical section, events and the
// multi-read exclusive-write synchroniser.
#pragma once

#include "win32/WinTypes.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace rtl {

// Time-out value meaning "wait without limit".
constexpr win32::DWORD INFINITE = 0xFFFFFFFF;

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

// A critical section: recursive, as a Windows one is; the owning thread may
// enter it again and must leave it as often.
class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }
    void Enter() { Acquire(); }
    void Leave() { Release(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// An event within the process. A manual-reset event stays signalled until
// ResetEvent; an auto-reset one lets one waiter through and resets itself.
class TEvent {
public:
    // Manual reset, not signalled: the VCL's default event.
    TEvent() : TEvent(true, false) {}
    TEvent(bool ManualReset, bool InitialState) : manualReset_(ManualReset), signalled_(InitialState) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits up to Timeout milliseconds (INFINITE: no limit).
    TWaitResult WaitFor(win32::DWORD Timeout = INFINITE);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool signalled_;
};

// Manual reset, initially not signalled.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent() : TEvent(true, false) {}
};

// Many readers or one writer. Re-entrant as the VCL's: a thread may nest
// reads, nest writes, read while it writes and ask to write while it reads
// (its read locks are set aside while it waits for the write lock, so two
// readers asking to write at once do not deadlock).
class TMultiReadExclusiveWriteSynchronizer {
public:
    TMultiReadExclusiveWriteSynchronizer() = default;
    TMultiReadExclusiveWriteSynchronizer(const TMultiReadExclusiveWriteSynchronizer&) = delete;
    TMultiReadExclusiveWriteSynchronizer& operator=(const TMultiReadExclusiveWriteSynchronizer&) = delete;

    void BeginRead();
    void EndRead();
    // True when no other thread took the write lock between this call and
    // the moment this thread got it (protected data read before is still valid).
    bool BeginWrite();
    void EndWrite();
    // Counts the write locks granted so far.
    win32::DWORD RevisionLevel() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<std::thread::id, int> readers_;
    std::thread::id writer_;
    int writeDepth_ = 0;
    int waitingWriters_ = 0;
    win32::DWORD revision_ = 0;
};

} // namespace rtl
