/*
 * Checks the locking types of rtl by letting two threads meet on one object. Most tests hold a
 * lock or event on the test thread, probe it from a helper thread, and join that thread before its
 * plain results are read. Sleeps only give a wrongly admitted thread time to show itself.
 */
#include "rtl/SyncObjs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace rtl;
using namespace std::chrono_literals;

TEST(SyncObjs, CriticalSectionIsRecursiveAndExcludesOthers)
{
    TCriticalSection section;
    section.Enter();
    section.Acquire();
    bool otherGotIn = true;
    // The probe needs its own thread, because the section is recursive and would let its owner in
    // again.
    std::thread([&] { otherGotIn = section.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIn);
    section.Release();
    section.Leave();
    std::thread([&] {
        otherGotIn = section.TryEnter();
        if (otherGotIn)
            section.Leave();
    }).join();
    EXPECT_TRUE(otherGotIn);
}

TEST(SyncObjs, ManualAndAutoResetEvents)
{
    TSimpleEvent manual;
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(10), wrTimeout);

    TEvent autoReset(false, true);
    // The event starts signaled; the first wait consumes that signal, so the second finds none.
    EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
    EXPECT_EQ(autoReset.WaitFor(0), wrTimeout);

    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        autoReset.SetEvent();
    });
    EXPECT_EQ(autoReset.WaitFor(), wrSignaled);
    setter.join();
}

// As with a Windows event, the waiter may free the event once it is through:
// the setter touches nothing after that (a fault here shows under the
// sanitizers).
TEST(SyncObjs, AWaiterMayFreeTheEventItWasLetThrough)
{
    for (int round = 0; round < 200; ++round) {
        auto* event = new TSimpleEvent;
        std::thread setter([event] { event->SetEvent(); });
        EXPECT_EQ(event->WaitFor(), wrSignaled);
        delete event;
        setter.join();
    }
}

TEST(SyncObjs, SynchronizerNestsReadsWritesAndReadInsideWrite)
{
    TMultiReadExclusiveWriteSynchronizer sync;
    sync.BeginRead();
    sync.BeginRead();
    EXPECT_TRUE(sync.BeginWrite()); // promotion with no other writer
    EXPECT_TRUE(sync.BeginWrite());
    sync.BeginRead();
    sync.EndRead();
    sync.EndWrite();
    sync.EndWrite();
    sync.EndRead();
    sync.EndRead();
    // The nested write pair counts as one revision, not two.
    EXPECT_EQ(sync.RevisionLevel(), 1u);

    // All released: another thread writes at once.
    std::thread([&] {
        EXPECT_TRUE(sync.BeginWrite());
        sync.EndWrite();
    }).join();
}

TEST(SyncObjs, ReadersShareAndWritersExclude)
{
    TMultiReadExclusiveWriteSynchronizer sync;
    sync.BeginRead();
    std::atomic<bool> otherRead{false}, otherWrote{false};
    std::thread reader([&] {
        sync.BeginRead();
        otherRead = true;
        sync.EndRead();
    });
    reader.join();
    EXPECT_TRUE(otherRead);

    std::thread writer([&] {
        sync.BeginWrite();
        otherWrote = true;
        sync.EndWrite();
    });
    // A writer that starts late still leaves the flag false, so a slow machine cannot break the
    // check.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(otherWrote);
    sync.EndRead();
    writer.join();
    EXPECT_TRUE(otherWrote);
}

TEST(SyncObjs, TwoReadersAskingToWriteDoNotDeadlock)
{
    TMultiReadExclusiveWriteSynchronizer sync;
    std::atomic<int> ready{0};
    std::atomic<int> untouched{0};
    int shared = 0;
    auto promote = [&] {
        sync.BeginRead();
        ++ready;
        // Both threads must hold the read lock before either asks to write. Otherwise one could
        // finish first and both calls would return true, giving 2 instead of 1.
        while (ready < 2)
            std::this_thread::yield();
        // A false result still means the write lock is held, so the increment and EndWrite run
        // either way.
        if (sync.BeginWrite())
            ++untouched;
        ++shared;
        sync.EndWrite();
        sync.EndRead();
    };
    std::thread a(promote), b(promote);
    a.join();
    b.join();
    EXPECT_EQ(shared, 2);
    // The second writer learns that the first wrote while it waited.
    EXPECT_EQ(untouched, 1);
}
