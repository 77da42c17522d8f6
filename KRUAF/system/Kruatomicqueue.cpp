/*
 * Passes bytes between threads through a locked buffer and an event. A Get that finds too few
 * bytes notes its count in RequestedSize and waits without the lock, so that Put can append; the
 * Put that reaches the count sets the event. CurrentSize is refreshed with each change of Buffer,
 * so the size can be read without locking.
 */
#include "system/Kruatomicqueue.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include <algorithm>

namespace Nkruaf {

namespace {
constexpr int cInfinite = int(win32::INFINITE);
}

// Auto-reset and initially unset: a wait that succeeds uses up the signal.
TKRUAtomicQueue::TKRUAtomicQueue() : DataEvent(win32::CreateEventW(nullptr, win32::FALSE, win32::FALSE, nullptr)) {}

TKRUAtomicQueue::~TKRUAtomicQueue()
{
    if (DataEvent)
        win32::CloseHandle(DataEvent);
}

void TKRUAtomicQueue::Put(const void* data, unsigned count)
{
    TKRUScopedTimeOutLock<TKRUProcessMutexLockPolicy> lock(&QueueLock, cInfinite, 0);
    const auto* bytes = static_cast<const unsigned char*>(data);
    Buffer.insert(Buffer.end(), bytes, bytes + count);
    const unsigned size = unsigned(Buffer.size());
    CurrentSize.store(size, std::memory_order_relaxed);
    if (RequestedSize != 0 && size >= RequestedSize) {
        // Released once: the Puts that come before the Get takes its bytes
        // would only set the set event again, each a wake-up call.
        RequestedSize = 0;
        win32::SetEvent(DataEvent);
    }
    // Checked last, so a waiting Get has been woken before the exception leaves.
    if (MaxSize != 0 && size > MaxSize)
        throw EKRUException(rtl::LoadResString(E_AtomicQueueMaxStackSizeReached));
}

bool TKRUAtomicQueue::Get(void* dest, unsigned count)
{
    {
        TKRUScopedTimeOutLock<TKRUProcessMutexLockPolicy> lock(&QueueLock, cInfinite, 0);
        if (Buffer.size() >= count) {
            TakeFront(dest, count);
            return true;
        }
        // A signal left from an earlier request would end this wait at once. Clearing it and
        // noting the count under one lock keeps a Put from coming in between.
        win32::ResetEvent(DataEvent);
        RequestedSize = count;
    }
    if (win32::WaitForSingleObject(DataEvent, WaitTimeout) != win32::WAIT_OBJECT_0)
        return false;

    TKRUScopedTimeOutLock<TKRUProcessMutexLockPolicy> lock(&QueueLock, cInfinite, 0);
    // A second consumer may have taken the bytes the event announced.
    if (Buffer.size() < count)
        return false;
    TakeFront(dest, count);
    return true;
}

void TKRUAtomicQueue::TakeFront(void* dest, unsigned count)
{
    std::copy_n(Buffer.begin(), count, static_cast<unsigned char*>(dest));
    Buffer.erase(Buffer.begin(), Buffer.begin() + count);
    RequestedSize = 0;
    CurrentSize.store(unsigned(Buffer.size()), std::memory_order_relaxed);
}

void TKRUAtomicQueue::GetIterators(const_iterator* first, const_iterator* last) const
{
    *first = Buffer.cbegin();
    *last = Buffer.cend();
}

} // namespace Nkruaf
