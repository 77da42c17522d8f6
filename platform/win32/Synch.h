// Events, mutexes, waits, critical sections and interlocked operations.
//
// Events and mutexes are handles in the process's handle table. Given a name
// they are shared with every process of the user that opens the same name
// (see NamedBlock.h for how names map to shared memory and how long a named
// object lives). A mutex belongs to the thread that acquired it, counts
// recursive acquisitions and becomes abandoned when its owner ends without
// releasing it, also when the owner was another process: the next wait then
// returns WAIT_ABANDONED and owns it.
//
// Waits can also watch a WaitSource, something that is not a kernel object
// (a thread's message queue, for instance): see WaitForObjectsOrSource.
#pragma once

#include "win32/WinTypes.h"

#include <atomic>
#include <mutex>

namespace win32 {

constexpr DWORD INFINITE = 0xFFFFFFFF;

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// --- Events -----------------------------------------------------------------

// Creates an event, or opens the existing one of that name (then the last
// error is ERROR_ALREADY_EXISTS and both flags are ignored). A name taken by
// another kind of object fails with ERROR_INVALID_HANDLE. Null or empty name:
// an event of this process alone.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);

// Signals the event: a manual-reset event lets every waiter through until it
// is reset; an auto-reset event lets exactly one through and resets.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Releases the threads waiting right now (one of them for an auto-reset
// event) and leaves the event reset; nobody waiting means nothing happens.
BOOL PulseEvent(HANDLE event);

// Test hook: how many waits watch the event right now (0 when the handle
// names no event), so a test can act once its waiters are waiting.
DWORD EventWaitersForTesting(HANDLE event);

// --- Mutexes ----------------------------------------------------------------

// Creates a mutex, owned by the calling thread when initialOwner is set, or
// opens the existing one of that name (ERROR_ALREADY_EXISTS; initialOwner is
// then ignored).
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name);

// Opens an existing named mutex; ERROR_FILE_NOT_FOUND when there is none.
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);

// Gives up one level of ownership. A thread that does not own the mutex
// fails with ERROR_NOT_OWNER.
BOOL ReleaseMutex(HANDLE mutex);

// --- Waits ------------------------------------------------------------------

// Waits until the object is signalled (an event set, a mutex free or owned by
// this thread) and takes it (resets an auto-reset event, owns the mutex).
// Returns WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended holding
// it: now ours), WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits for one of the objects (waitAll false: WAIT_OBJECT_0 + the lowest
// index that is signalled) or for all of them at once (waitAll true: nothing
// is taken until every one can be). WAIT_ABANDONED_0 + index names an
// abandoned mutex. 1 to MAXIMUM_WAIT_OBJECTS handles, each object once for
// waitAll; otherwise ERROR_INVALID_PARAMETER.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Something besides kernel objects that a wait can watch. The owner calls
// Signal() whenever the source may have become ready (after posting a
// message, say); every wait watching it then asks IsReady() again. IsReady()
// runs on the waiting thread and must not block.
class WaitSource {
public:
    virtual bool IsReady() = 0;
    void Signal();

protected:
    WaitSource() = default;
    ~WaitSource() = default;
    WaitSource(const WaitSource&) = delete;
    WaitSource& operator=(const WaitSource&) = delete;

private:
    friend class WaitSet;
    std::atomic<uint32_t> wakeCount_{0}; // bumped by Signal(); waits sleep on it
    std::atomic<uint32_t> waiters_{0};
};

// WaitForMultipleObjects that also returns when `source` is ready: then the
// result is WAIT_OBJECT_0 + count. The handles are checked first. waitAll
// applies to the handles; the source alone always ends the wait. count may be
// 0 to wait for the source only.
DWORD WaitForObjectsOrSource(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                             WaitSource& source);

// --- Critical sections ------------------------------------------------------

// A recursive lock for the threads of one process. Only the functions below
// touch it; it must not be copied or moved while initialised.
struct CRITICAL_SECTION {
    alignas(std::recursive_mutex) unsigned char Lock[sizeof(std::recursive_mutex)];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// Enters when that can be done without waiting; the owner always can.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// --- Interlocked operations (full barriers) ----------------------------------

// The new value.
inline LONG InterlockedIncrement(LONG volatile* target)
{
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

// The new value.
inline LONG InterlockedDecrement(LONG volatile* target)
{
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

// The value before the exchange.
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

} // namespace win32
