/*
 * Tests the handle guard, the scoped critical section, and the lock and sync policies built on
 * mutexes, events and critical sections. Leaks and double closes are found by comparing the count
 * of open handles with a base taken beforehand. Blocking is checked with a second thread, and for
 * named mutexes with a forked process, where flags or pipes make sure the other side really holds
 * the lock before the test tries it.
 */
#include "foundation/Krucslock.h"
#include "foundation/Kruhandleguard.h"
#include "foundation/Krulockpolicies.h"
#include "foundation/Krusyncpolicies.h"

#include "win32/Synch.h"
#include "win32/Time.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

using namespace Nkruaf;
using win32::HANDLE;
using win32::INVALID_HANDLE_VALUE;

namespace {
// Manual reset, not signalled, unnamed: just a cheap real handle to be counted.
HANDLE newEvent()
{
    return win32::CreateEventW(nullptr, true, false, nullptr);
}
} // namespace

TEST(KRUHandleGuard, TransitionsCloseEachHandleOnce)
{
    // Other handles may already be open in the process, so only differences from this count mean
    // anything.
    const size_t base = win32::OpenHandleCount();
    {
        TKRUHandleGuard empty;
        EXPECT_EQ(empty.Get(), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(win32::OpenHandleCount(), base);

    const HANDLE a = newEvent();
    const HANDLE b = newEvent();
    {
        TKRUHandleGuard guard(a);
        guard.Reset(a); // the same handle stays open
        EXPECT_EQ(win32::OpenHandleCount(), base + 2);
        guard.Reset(b); // closes a
        EXPECT_EQ(win32::OpenHandleCount(), base + 1);
        guard.Reset(nullptr); // closes b; null is never closed
        EXPECT_EQ(win32::OpenHandleCount(), base);
        // Like null, the invalid value is held but not closed, so the count is still the base
        // after the scope ends.
        guard.Reset(INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(win32::OpenHandleCount(), base);

    HANDLE kept;
    {
        TKRUHandleGuard guard(newEvent());
        // Release gives up ownership: the guard falls back to the invalid value and its destructor
        // leaves the handle open, so it is closed by hand below.
        kept = guard.Release();
        EXPECT_EQ(guard.Get(), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(win32::OpenHandleCount(), base + 1);
    win32::CloseHandle(kept);

    {
        TKRUHandleGuard guard(newEvent());
        // Filling the out-slot closes what was held instead of leaking it.
        HANDLE* slot = &guard;
        // Taking the address has already closed the held event, before anything is stored in the
        // slot.
        EXPECT_EQ(win32::OpenHandleCount(), base);
        *slot = newEvent();
        EXPECT_EQ(win32::OpenHandleCount(), base + 1);
    }
    EXPECT_EQ(win32::OpenHandleCount(), base);
}

TEST(KRUCSLock, ReleasesOnce)
{
    rtl::TCriticalSection section;
    {
        TKRUCSLock lock(&section);
        std::atomic<bool> entered{false};
        std::thread other([&] {
            section.Acquire();
            entered = true;
            section.Release();
        });
        // Gives the other thread time to reach the section and block there, so the check for not
        // having entered carries some weight.
        win32::Sleep(20);
        EXPECT_FALSE(entered);
        lock.Unlock();
        other.join();
        EXPECT_TRUE(entered);
        // A second unlock, and the destructor after it, must do nothing; a critical section left
        // more often than entered would have a broken count.
        lock.Unlock();
    }
    // Released once only: the section is free now and can be taken again.
    section.Acquire();
    section.Release();
    // A lock without a section is allowed, and unlocking it does nothing.
    TKRUCSLock none(nullptr);
    none.Unlock();
}

TEST(KRULockPolicies, NoLockAlwaysSucceeds)
{
    TKRUNoLockPolicy policy;
    EXPECT_TRUE(policy.Lock(0));
    EXPECT_TRUE(policy.Unlock());
    EXPECT_TRUE(policy.AttemptLock(0, 0));
}

TEST(KRULockPolicies, MutexAttemptsAgainstAnotherThread)
{
    TKRUMutexLockPolicy mutex;
    std::atomic<bool> held{false}, done{false};
    std::thread owner([&] {
        ASSERT_TRUE(mutex.Lock(0));
        held = true;
        while (!done)
            win32::Sleep(1);
        mutex.Unlock();
    });
    while (!held)
        win32::Sleep(1);

    struct Case {
        int retries;
        int minMs;
    };
    // Retries come on top of the first attempt: 2 retries make 3 waits of 15 ms, at least 45 ms.
    // With 0 or -1 there is still one wait.
    for (const Case c : {Case{2, 3 * 15}, Case{-1, 15}, Case{0, 15}}) {
        const auto start = win32::GetTickCount64();
        EXPECT_FALSE(mutex.AttemptLock(15, c.retries));
        const auto waited = int(win32::GetTickCount64() - start);
        EXPECT_GE(waited, c.minMs) << c.retries;
        // The ceiling only catches endless retrying: a busy machine stretches
        // every timed wait, so a tight one would fail sound runs.
        EXPECT_LT(waited, 10000) << c.retries;
    }
    EXPECT_FALSE(mutex.Unlock()); // not the owner
    done = true;
    owner.join();
    // The attempt takes the mutex and the Lock after it takes it again, so two unlocks are needed
    // to free it.
    EXPECT_TRUE(mutex.AttemptLock(0, 0));
    EXPECT_TRUE(mutex.Lock(0)); // recursive for the owner
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
}

TEST(KRULockPolicies, AbandonedMutexCountsAsAcquired)
{
    TKRUMutexLockPolicy mutex;
    std::thread([&] { mutex.Lock(0); }).join(); // ends holding it
    // The wait reports the mutex as abandoned, not as signalled, and the policy must treat both as
    // acquired.
    EXPECT_TRUE(mutex.Lock(100));
    EXPECT_TRUE(mutex.Unlock());
}

TEST(KRULockPolicies, MutexHeldByAnotherProcess)
{
    // The process id keeps parallel runs of the suite from sharing one mutex by name.
    const std::string text = "kru-lock-test-mutex-" + std::to_string(getpid());
    const rtl::UnicodeString name(text);
    // One pipe tells the parent that the child holds the mutex, the other tells the child to end.
    // Without them the outcome would depend on which process runs first.
    int held[2], finish[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Takes the mutex and ends without releasing it.
        TKRUMutexLockPolicy mutex(name, nullptr);
        char byte = mutex.Lock(0) ? 'y' : 'n';
        if (write(held[1], &byte, 1) != 1 || read(finish[0], &byte, 1) != 1)
            _exit(2);
        // Leaves at once, without running the exit handlers and destructors the child inherited
        // from the test program, and without releasing the mutex.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    TKRUMutexLockPolicy mutex(name, nullptr);
    // Held by the other process, so the first try and both retries fail at once with a wait of 0.
    EXPECT_FALSE(mutex.AttemptLock(0, 2));
    EXPECT_FALSE(mutex.Lock(10));
    ASSERT_EQ(write(finish[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Abandoned by the ended owner: the wait acquires it.
    EXPECT_TRUE(mutex.Lock(1000));
    EXPECT_TRUE(mutex.Unlock());
    for (int fd : {held[0], held[1], finish[0], finish[1]})
        close(fd);
}

TEST(KRULockPolicies, NamedEventsShareOneEvent)
{
    TKRUEventLockPolicy first(u"kru-lock-test-event", nullptr);
    TKRUEventLockPolicy second(u"kru-lock-test-event", nullptr);
    EXPECT_TRUE(first.Lock(0)); // starts signalled
    // The first lock used up the signal, so the second policy, which opened the same event by
    // name, finds it unsignalled.
    EXPECT_FALSE(second.Lock(0));
    EXPECT_TRUE(first.Unlock()); // any holder may unlock
    EXPECT_TRUE(second.Lock(0));
    EXPECT_FALSE(first.AttemptLock(0, 2));

    const size_t base = win32::OpenHandleCount();
    {
        TKRUEventLockPolicy a, b;
        EXPECT_TRUE(a.Lock(0));
        // Exchanges the events: a gets the signalled one and can lock again, b gets the one
        // already taken. The handle count afterwards shows that each was closed once.
        a.Swap(b);
        EXPECT_TRUE(a.Lock(0)); // b's untouched event
        EXPECT_FALSE(b.Lock(0));
    }
    EXPECT_EQ(win32::OpenHandleCount(), base);
}

TEST(KRUSyncPolicies, ExclusionAndNesting)
{
    TKRUMultiReadExclusiveWriteSyncPolicy mrew;
    mrew.BeginWrite();
    mrew.BeginRead(); // a writer may read
    mrew.BeginWrite(); // and nest
    mrew.EndWrite();
    mrew.EndRead();
    std::atomic<bool> read{false};
    std::thread reader([&] {
        mrew.BeginRead();
        read = true;
        mrew.EndRead();
    });
    // The reader is expected to be blocked by now, since one BeginWrite is still open after the
    // nested pair has ended.
    win32::Sleep(20);
    EXPECT_FALSE(read);
    mrew.EndWrite();
    reader.join();
    EXPECT_TRUE(read);

    TKRUMutexSyncPolicy mutex;
    mutex.BeginWrite();
    mutex.BeginRead(); // recursive
    mutex.EndRead();
    mutex.EndWrite();
    TKRUEventSyncPolicy event;
    event.BeginRead();
    event.EndRead();
    // Comes after EndRead, not nested as with the mutex above, so it also shows that ending the
    // read made the event available again.
    event.BeginWrite();
    event.EndWrite();
    TKRUCriticalSectionSyncPolicy section;
    section.BeginRead();
    section.EndRead();
}
