/*
 * Events and a read/write lock, each built from plain fields behind a mutex and one condition
 * variable on which waiting threads sleep until the fields allow them on. The mutex is held only
 * inside a call, never between a Begin and its End; what a thread holds is recorded in the fields
 * by thread id. So each Begin needs its End on the same thread, and a change that could let a
 * waiter through must be followed by a notify.
 */
#include "rtl/SyncObjs.h"

#include <chrono>

namespace rtl {

void TEvent::SetEvent()
{
    // Notified under the lock: a waiter may free the event as soon as it
    // sees it signalled, and it cannot see that before the lock is released.
    std::lock_guard lock(mutex_);
    signalled_ = true;
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

TWaitResult TEvent::WaitFor(win32::DWORD Timeout)
{
    std::unique_lock lock(mutex_);
    auto isSignalled = [this] { return signalled_; };
    if (Timeout == INFINITE)
        changed_.wait(lock, isSignalled);
    else if (!changed_.wait_for(lock, std::chrono::milliseconds(Timeout), isSignalled))
        return wrTimeout;
    // Still under the lock, so just one waiter consumes an auto-reset signal; a signal set before
    // the wait counts too.
    if (!manualReset_)
        signalled_ = false;
    return wrSignaled;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead()
{
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    auto mine = readers_.find(me);
    // A nested read must not wait: a queued writer waits for this thread's first read to end, and
    // both would hang.
    if (writer_ == me || mine != readers_.end()) {
        ++readers_[me];
        return;
    }
    // Waiting writers go first, so a stream of readers cannot starve them.
    changed_.wait(lock, [this] { return writer_ == std::thread::id() && waitingWriters_ == 0; });
    ++readers_[me];
}

void TMultiReadExclusiveWriteSynchronizer::EndRead()
{
    const auto me = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        auto mine = readers_.find(me);
        // An EndRead without a read held by this thread does nothing.
        if (mine == readers_.end())
            return;
        if (--mine->second > 0)
            return;
        readers_.erase(mine);
    }
    changed_.notify_all();
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite()
{
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (writer_ == me) {
        ++writeDepth_;
        return true;
    }
    int ownReads = 0;
    if (auto mine = readers_.find(me); mine != readers_.end()) {
        ownReads = mine->second;
        readers_.erase(mine);
        // Another writer may be waiting for just these reads to go.
        changed_.notify_all();
    }
    const win32::DWORD seen = revision_;
    ++waitingWriters_;
    changed_.wait(lock, [this] { return writer_ == std::thread::id() && readers_.empty(); });
    --waitingWriters_;
    writer_ = me;
    writeDepth_ = 1;
    // Two readers at revision 4 both ask to write: the first still finds 4, gets true and makes it
    // 5; the second saw 4, finds 5 and gets false, so it must read its data again.
    const bool untouched = revision_ == seen;
    ++revision_;
    if (ownReads > 0)
        readers_[me] = ownReads;
    return untouched;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite()
{
    {
        std::lock_guard lock(mutex_);
        if (writer_ != std::this_thread::get_id() || --writeDepth_ > 0)
            return;
        writer_ = std::thread::id();
    }
    // Readers and writers share the condition variable, so all are woken and each tests its own
    // condition.
    changed_.notify_all();
}

win32::DWORD TMultiReadExclusiveWriteSynchronizer::RevisionLevel() const
{
    std::lock_guard lock(mutex_);
    return revision_;
}

} // namespace rtl
