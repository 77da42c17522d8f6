/*
 * Checks that COM initialisation is undone exactly as often as it is owed, for both guard classes
 * and for the COM thread. The guard cases each run on a new thread and use probe() to read the
 * state: S_OK means nothing was initialised, S_FALSE the same model already was, and
 * RPC_E_CHANGED_MODE the other one was. The last test probes from inside the thread's own work
 * method.
 */
#include "system/Krucomhelpers.h"

#include "com/ComBase.h"
#include "system/kruCOMThread.h"
#include "win32/ThreadIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace Nkruaf;

namespace {

// COM state is per thread: each case runs on a fresh one.
void onFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

// Whether the calling thread has COM initialised in the model, by the
// answer of one more initialisation (which is undone again).
win32::HRESULT probe(bool apartmentThreaded)
{
    const win32::HRESULT result = TKRUCOMInitGuard::Initialize(apartmentThreaded, false);
    // Both successful answers add one to the thread's count and must be paid back, or the probe
    // would change what it measures. A refused model adds nothing, so undoing it would take away
    // someone else's initialisation.
    if (result == win32::S_OK || result == win32::S_FALSE)
        com::CoUninitialize();
    return result;
}

TEST(KRUCOMInitGuard, FirstInitialisationIsUndoneByTheGuard)
{
    onFreshThread([] {
        {
            TKRUCOMInitGuard guard(true, true);
            EXPECT_EQ(guard.GetInitResult(), win32::S_OK);
            EXPECT_TRUE(guard.GetCanUnInitialize());
            EXPECT_EQ(probe(true), win32::S_FALSE);
        }
        EXPECT_EQ(probe(false), win32::S_OK); // nothing left: any model is free
    });
}

TEST(KRUCOMInitGuard, SameModelAgainCountsAndIsUndoneOnce)
{
    onFreshThread([] {
        // The count goes to 1 here and to 2 in the guard, and the guard's end takes it back to 1.
        // The explicit UnInitialize brings it to 0, after which the other model is accepted.
        ASSERT_EQ(TKRUCOMInitGuard::Initialize(false, false), win32::S_OK);
        {
            TKRUCOMInitGuard guard(false, false);
            EXPECT_EQ(guard.GetInitResult(), win32::S_FALSE);
            EXPECT_TRUE(guard.GetCanUnInitialize());
        }
        EXPECT_EQ(probe(false), win32::S_FALSE); // the outer one still holds
        TKRUCOMInitGuard::UnInitialize();
        EXPECT_EQ(probe(true), win32::S_OK);
    });
}

TEST(KRUCOMInitGuard, OtherModelOwesNothing)
{
    onFreshThread([] {
        ASSERT_EQ(TKRUCOMInitGuard::Initialize(true, false), win32::S_OK);
        {
            // If this guard uninitialised in spite of its failure, the outer initialisation would
            // be gone and the probe after the block would answer S_OK.
            TKRUCOMInitGuard guard(false, false);
            EXPECT_EQ(guard.GetInitResult(), com::RPC_E_CHANGED_MODE);
            EXPECT_FALSE(guard.GetCanUnInitialize());
        }
        EXPECT_EQ(probe(true), win32::S_FALSE); // untouched
        TKRUCOMInitGuard::UnInitialize();
    });
}

TEST(KRUCOMInitGuard, ReleaseLeavesCOMInitialised)
{
    onFreshThread([] {
        {
            TKRUCOMInitGuard guard(true, false);
            guard.Release();
            EXPECT_FALSE(guard.GetCanUnInitialize());
        }
        EXPECT_EQ(probe(true), win32::S_FALSE);
        {
            TKRUScopedCOMGuard scoped(0, true, false);
            EXPECT_EQ(scoped.GetInitResult(), win32::S_FALSE);
            // Each released guard leaves its count behind, so two are open by now and two
            // UnInitialize calls are needed at the end.
            scoped.Release();
            EXPECT_FALSE(scoped.GetCanUnInitialize());
        }
        EXPECT_EQ(probe(true), win32::S_FALSE);
        TKRUCOMInitGuard::UnInitialize();
        TKRUCOMInitGuard::UnInitialize();
        EXPECT_EQ(probe(false), win32::S_OK);
    });
}

TEST(KRUScopedCOMGuard, SkippedThreadMakesNoCOMCall)
{
    onFreshThread([] {
        {
            // The first argument names a thread to leave alone. Here it is the current one, so the
            // result stays 0 and Release and Reset have nothing to undo.
            TKRUScopedCOMGuard guard(win32::GetCurrentThreadId(), true, false);
            EXPECT_EQ(guard.GetInitResult(), 0);
            EXPECT_FALSE(guard.GetCanUnInitialize());
            EXPECT_EQ(probe(false), win32::S_OK); // not initialised
            guard.Release();
            guard.Reset();
        }
        {
            TKRUScopedCOMGuard guard(win32::GetCurrentThreadId() + 1, true, false);
            EXPECT_EQ(guard.GetInitResult(), win32::S_OK);
            EXPECT_TRUE(guard.GetCanUnInitialize());
            // Reset uninitialises at once, so the destructor must not do it a second time.
            guard.Reset();
            EXPECT_FALSE(guard.GetCanUnInitialize());
            EXPECT_EQ(probe(false), win32::S_OK);
        }
    });
}

// Both results start at -1, which neither expected answer equals, so a Work that never ran fails
// the test.
struct ComWork {
    win32::HRESULT sameModel = -1;
    win32::HRESULT otherModel = -1;
    void Work(TKRUThread*, void*)
    {
        sameModel = probe(false);
        otherModel = probe(true);
    }
};

TEST(KRUCOMThread, RunsInsideTheApartmentItAskedFor)
{
    ComWork work;
    TKRUCOMThread thread(false, false, false, rtl::MakeClosure<&ComWork::Work>(&work), nullptr);
    thread.AfterConstruction();
    // The fields are written by the other thread and may be read only after this wait. The work
    // object is declared before the thread and so outlives it.
    thread.WaitFor();
    EXPECT_EQ(work.sameModel, win32::S_FALSE);
    EXPECT_EQ(work.otherModel, com::RPC_E_CHANGED_MODE);
    EXPECT_TRUE(thread.GetIsDone());
}

} // namespace
