// What a wait needs from a kernel object, for this layer's own waitable
// objects (events and mutexes in Synch_posix.cpp, processes and threads in
// Process_posix.cpp).
#pragma once

#include "win32/Handles.h"

#include <atomic>
#include <cstdint>

namespace win32::detail {

// Every waitable object keeps a wake counter: whoever changes the object's
// state bumps it (NotifyWaiters) and wakes the threads sleeping on it. A wait
// reads the counters, checks its objects, then sleeps on all counters at
// once, so it can never miss a change made between check and sleep.
using WakeWord = std::atomic<uint32_t>;
static_assert(sizeof(WakeWord) == sizeof(uint32_t) && WakeWord::is_always_lock_free);

void NotifyWaiters(WakeWord& word, const std::atomic<uint32_t>& waiters);

enum class Taken { No, Yes, Abandoned };

// What a wait remembers about one object between its checks.
struct WaitToken {
    uint32_t pulseGeneration = 0;
};

class SyncObject : public HandleObject {
public:
    virtual WakeWord& Word() = 0;
    // Brackets one wait's interest in the object.
    virtual void BeginWait(WaitToken& token) = 0;
    virtual void EndWait() = 0;
    virtual Taken TryTake(const WaitToken& token) = 0;
    // Gives back what TryTake took, when a wait for all objects cannot finish.
    virtual void Untake() = 0;
    // True when the object can become ready without anybody bumping its
    // counter: waits then look at it again every few milliseconds.
    virtual bool ChangesUnseen() const = 0;
};

} // namespace win32::detail
