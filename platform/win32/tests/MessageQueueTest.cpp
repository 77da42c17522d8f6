/*
 * Exercises per-thread message queues: posting, sending between threads, timers, filtered peeks,
 * quit messages, waits on handles and input together, and calls handed to the main thread. Window
 * messages end in loggingProc, which records them in one shared log along with the thread it ran
 * on, and the tests read that log back through entries(). WindowThread supplies a second thread
 * with its own window and loop, and FakeToolkit plays the event loop behind the main-thread hook.
 * The test thread's queue outlives a single test, so the fixture empties it before and after each
 * one.
 */
#include "win32/WinUser.h"

#include "PeerProcess.h"
#include "WindowTestSupport.h"
#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/MainThreadHook.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace win32;
using namespace win32::testing;
using namespace std::chrono_literals;

namespace {

// None of these is below WM_USER, so loggingProc logs them and answers them itself instead of
// passing them on to DefWindowProcW.
constexpr UINT MsgPosted = WM_USER + 1;
constexpr UINT MsgSent = WM_USER + 2;
constexpr UINT MsgSendBack = WM_USER + 3; // lParam: the window to send to
constexpr UINT MsgAnswer = WM_USER + 4;

// One message as the window procedure saw it; thread is the one the procedure ran on, not the
// sender's.
struct Entry
{
    UINT msg;
    WPARAM wParam;
    DWORD thread;
};

// Guards log, to which window procedures on several threads append.
std::mutex logMutex;
std::vector<Entry> log;

// Returns a copy in order of arrival, so the caller can look through it without holding the lock.
std::vector<Entry> entries(UINT msg)
{
    std::lock_guard lock(logMutex);
    std::vector<Entry> out;
    for (const auto& e : log)
        if (e.msg == msg)
            out.push_back(e);
    return out;
}

// Messages from WM_USER up are answered with twice their wParam, so that a sender can tell its own
// result came back: 2 gives 4.
LRESULT loggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // WM_TIMER lies below WM_USER and has to be named separately; it is logged and then still goes
    // to DefWindowProcW.
    if (msg >= WM_USER || msg == WM_TIMER) {
        // The lock must be gone before the SendMessageW below. The receiving thread runs this same
        // procedure and would block on the mutex while this thread waits for its answer.
        std::lock_guard lock(logMutex);
        log.push_back({msg, wParam, GetCurrentThreadId()});
    }
    // The inner send yields 7 * 2 = 14 and the added 1 makes 15, which shows that the result went
    // through both procedures.
    if (msg == MsgSendBack)
        return SendMessageW(reinterpret_cast<HWND>(lParam), MsgAnswer, 7, 0) + 1;
    if (msg >= WM_USER)
        return static_cast<LRESULT>(wParam * 2);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A thread that owns one window and pumps its queue until WM_QUIT; it may
// be held back before it starts pumping.
class WindowThread
{
public:
    // Returns only once the thread has tried to create its window, so hwnd() and threadId() are
    // set from then on. A thread held back must be released before stop() or the destructor,
    // because their join waits for a loop that has not begun.
    explicit WindowThread(bool holdBeforePumping = false)
    {
        std::promise<HWND> created;
        auto ready = created.get_future();
        thread_ = std::thread([this, &created, holdBeforePumping] {
            // Stored before the promise is fulfilled, so the constructor's wait also makes it
            // visible to the creating thread.
            threadId_ = GetCurrentThreadId();
            created.set_value(CreateWindowExW(0, u"QueueTest", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
            if (holdBeforePumping)
                release_.get_future().wait();
            MSG msg;
            // GetMessageW gives 0 for WM_QUIT and -1 for a failure; the comparison ends the loop
            // on both.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
        });
        hwnd_ = ready.get();
    }

    ~WindowThread() { stop(); }

    // May be called once only: a second set_value on the same promise throws.
    void release() { release_.set_value(); }

    // Messages posted earlier are still dispatched before WM_QUIT ends the loop, so after the join
    // the log holds them all. The joinable check turns a second call, such as the destructor's
    // after an explicit stop, into nothing.
    void stop()
    {
        if (thread_.joinable()) {
            PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
            thread_.join();
        }
    }

    HWND hwnd() const { return hwnd_; }
    DWORD threadId() const { return threadId_; }

private:
    std::promise<void> release_;
    std::thread thread_;
    HWND hwnd_ = nullptr;
    DWORD threadId_ = 0;
};

class MessageQueues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drain();
        std::lock_guard lock(logMutex);
        log.clear();
    }
    void TearDown() override { drain(); }

    // Takes messages out without dispatching them. A pending WM_QUIT is taken too and so cannot
    // end a loop in the next test.
    static void drain()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the class exists
    // for all windows made in a test body.
    ScopedClass cls{u"QueueTest", loggingProc};
};

// Keeps the order of the list, so one comparison checks number and sequence together.
std::vector<WPARAM> parameters(const std::vector<Entry>& list)
{
    std::vector<WPARAM> out;
    for (const auto& e : list)
        out.push_back(e.wParam);
    return out;
}

} // namespace

TEST_F(MessageQueues, PostedAndSentMessagesBetweenTwoThreadsKeepTheirOrder)
{
    WindowThread worker;
    for (WPARAM i = 0; i < 10; ++i) {
        ASSERT_TRUE(PostMessageW(worker.hwnd(), MsgPosted, i, 0));
        // Sends follow posts 0, 3, 6 and 9 and wait for the worker, which mixes both kinds while
        // it pumps. Each kind is checked for its own order below; the order between a post and a
        // send is not.
        if (i % 3 == 0) {
            EXPECT_EQ(SendMessageW(worker.hwnd(), MsgSent, i, 0), static_cast<LRESULT>(i * 2));
        }
    }
    // Joining here makes sure all ten posts have been handled before the log is read.
    worker.stop();

    EXPECT_EQ(parameters(entries(MsgPosted)), (std::vector<WPARAM>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(parameters(entries(MsgSent)), (std::vector<WPARAM>{0, 3, 6, 9}));
    // The worker has ended, so nothing else writes to log and it can be read without the mutex.
    for (const auto& e : log)
        EXPECT_EQ(e.thread, worker.threadId());
}

TEST_F(MessageQueues, ThreadsSendingToEachOtherDoNotDeadlock)
{
    // This window belongs to the test's thread, so MsgAnswer has to run here while the same thread
    // is blocked in SendMessageW. That works only if a waiting sender goes on serving messages
    // sent to it.
    ScopedWindow mine(u"QueueTest", u"");
    WindowThread worker;
    // The worker's procedure sends back to this thread while we wait for it.
    EXPECT_EQ(SendMessageW(worker.hwnd(), MsgSendBack, 0, reinterpret_cast<LPARAM>(mine.get())), 15);
    auto answers = entries(MsgAnswer);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].thread, GetCurrentThreadId());
}

TEST_F(MessageQueues, SendTimeoutDropsTheMessage)
{
    // Not pumping yet, so the first send has to use up its 50 ms.
    WindowThread worker(true);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutW(worker.hwnd(), MsgSent, 1, 0, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    worker.release();
    // The 5000 ms are only an upper bound; the call returns as soon as the worker has answered.
    EXPECT_NE(SendMessageTimeoutW(worker.hwnd(), MsgSent, 2, 0, SMTO_NORMAL, 5000, &result), 0);
    EXPECT_EQ(result, 4u);
    worker.stop();
    // Had the message that timed out stayed in the queue, the worker would have handled it after
    // its release and the list would also hold 1.
    EXPECT_EQ(parameters(entries(MsgSent)), std::vector<WPARAM>{2});
}

TEST_F(MessageQueues, TimersFireOnTheOwnerThread)
{
    // Static because the timer callback is a plain function pointer: its lambda can capture
    // nothing and could not reach locals.
    static std::atomic<int> procTicks;
    static std::atomic<DWORD> procThread;
    // Statics keep their value when the test is repeated in one process, so the count starts over
    // here.
    procTicks = 0;
    DWORD workerThread = 0;
    std::thread([&] {
        workerThread = GetCurrentThreadId();
        ScopedWindow w(u"QueueTest", u"");
        // A failed ASSERT leaves only this lambda; the test body goes on after the join.
        ASSERT_EQ(SetTimer(w, 7, 10, nullptr), 7u);
        UINT_PTR threadTimer = SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR, DWORD) {
            procThread = GetCurrentThreadId();
            ++procTicks;
        });
        ASSERT_NE(threadTimer, 0u);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageW(&msg);
            // The window timer is counted by its entries in the log, the thread timer by its
            // callback, as it has no window procedure. Both must have fired three times before
            // either is killed.
            if (procTicks >= 3 && entries(WM_TIMER).size() >= 3) {
                EXPECT_TRUE(KillTimer(w, 7));
                EXPECT_TRUE(KillTimer(nullptr, threadTimer));
                PostQuitMessage(0);
            }
        }
        // With both timers killed, no WM_TIMER may be left to retrieve.
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    }).join();

    EXPECT_EQ(procThread.load(), workerThread);
    for (const auto& tick : entries(WM_TIMER)) {
        // Only the window timer appears in the log; for the thread timer DispatchMessageW calls
        // the callback instead.
        EXPECT_EQ(tick.wParam, 7u);
        EXPECT_EQ(tick.thread, workerThread);
    }
}

TEST_F(MessageQueues, AWindowRunsOnlyOnItsOwnThread)
{
    WindowThread worker;
    // Filled in by hand, because this thread's own queue would not hand out a message for the
    // worker's window.
    MSG foreign{worker.hwnd(), MsgPosted, 1, 0, 0, {}};
    EXPECT_EQ(DispatchMessageW(&foreign), 0);
    EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
    EXPECT_FALSE(DestroyWindow(worker.hwnd()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetTimer(worker.hwnd(), 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The refused dispatch must not have run the procedure on either thread.
    EXPECT_TRUE(entries(MsgPosted).empty());

    // Sending is the permitted way in: the procedure runs on the worker while the caller waits.
    SendMessageW(worker.hwnd(), MsgSent, 1, 0);
    worker.stop();
    auto sent = entries(MsgSent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].thread, worker.threadId());
}

TEST_F(MessageQueues, QuitEndsGetMessageAfterWhatWasPostedBefore)
{
    ScopedWindow w(u"QueueTest", u"");
    PostThreadMessageW(GetCurrentThreadId(), MsgPosted, 1, 0);
    // The quit waits until no posted message is left. The order is therefore 1, 2 and then WM_QUIT
    // with 3, although 2 is posted after this call.
    PostQuitMessage(3);
    PostMessageW(w, MsgPosted, 2, 0);

    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, w, WM_QUIT, WM_QUIT, PM_NOREMOVE)); // a window filter never takes it
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // WM_QUIT is handed out once; after that the queue is empty again.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueues, PeekFiltersByWindowAndRange)
{
    ScopedWindow a(u"QueueTest", u"a");
    ScopedWindow child(u"QueueTest", u"child", WS_CHILD, a);
    ScopedWindow b(u"QueueTest", u"b");
    PostMessageW(child, MsgPosted, 1, 0);
    PostMessageW(b, MsgPosted, 2, 0);
    PostThreadMessageW(GetCurrentThreadId(), MsgPosted, 3, 0);
    PostMessageW(a, WM_APP, 4, 0);

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_NOREMOVE)); // the window's children count
    EXPECT_EQ(msg.hwnd, child.get());
    ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    // A window of -1 selects only messages posted to the thread itself, without a window.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4u);

    std::vector<WPARAM> rest;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        rest.push_back(msg.wParam);
    // The peeks with PM_NOREMOVE took nothing and the range filter pulled 4 out from behind the
    // others, which leaves the first three in posting order.
    EXPECT_EQ(rest, (std::vector<WPARAM>{1, 2, 3}));

    // Messages still queued for a window go with it.
    PostMessageW(b, MsgPosted, 5, 0);
    DestroyWindow(b);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueues, AnEndedThreadReleasesItsSendersAndTakesItsWindows)
{
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::promise<void> created;
    std::thread worker([&] {
        threadId = GetCurrentThreadId();
        hwnd = CreateWindowExW(0, u"QueueTest", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // Both variables are written before this, and the wait on the future orders the test's
        // reads after them.
        created.set_value();
        std::this_thread::sleep_for(100ms); // ends without ever taking a message
    });
    created.get_future().wait();
    // The worker has no loop, so the send is released only when the thread ends. The result is
    // then 0, where loggingProc would have answered 2.
    EXPECT_EQ(SendMessageW(hwnd, MsgSent, 1, 0), 0); // returns instead of hanging
    worker.join();

    // Checked after the join, when the thread's window and queue must both be gone.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostThreadMessageW(threadId, MsgPosted, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    EXPECT_TRUE(entries(MsgSent).empty());
}

TEST_F(MessageQueues, WorkerCallsRunOnTheMainThreadWhileItWaits)
{
    DWORD mainThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    bool queuedRan = false;
    std::thread worker([&] {
        // Waits until the call has run, so the lambda can refer to locals and ranOn is set before
        // the worker goes on.
        EXPECT_TRUE(SendThreadCall(mainThread, [&] { ranOn = GetCurrentThreadId(); }));
        // An exception from the call comes out of SendThreadCall on the worker instead of
        // unwinding the main thread's loop.
        EXPECT_THROW(SendThreadCall(mainThread, [] { throw std::runtime_error("on the main thread"); }),
                     std::runtime_error);
        // The call has to run before the loop below ends, and WM_QUIT is posted only after it.
        EXPECT_TRUE(QueueThreadCall(mainThread, [&] { queuedRan = true; }));
        PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    worker.join();
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_TRUE(queuedRan);
}

TEST(MainThreadQueue, ACallQueuedBeforeTheMainThreadTookAMessageRunsAtItsFirst)
{
    // Only a fresh process has a main thread that never touched its queue.
    EXPECT_EQ(RunPeer({"early-call"}).exitCode, 0);
}

namespace {

// Stands in for the GUI toolkit's event loop.
class FakeToolkit : public MainThreadHook
{
public:
    // May be called from a different thread than processEvents. A wake that comes before the wait
    // begins is kept in woken_ and ends that wait at once.
    void wake() override
    {
        std::lock_guard lock(m_);
        woken_ = true;
        ++wakes;
        cv_.notify_all();
    }

    // Waits up to waitMs for a wake; 0 does not wait. WaitForever is cut to 10 seconds, so a
    // missing wake cannot block here for good.
    void processEvents(DWORD waitMs) override
    {
        // The post comes before the mutex is taken, because it may call wake() on this same
        // thread, which locks m_ too. With postOnRun at 0 nothing is posted, as runs is at least 1
        // when compared.
        if (++runs == postOnRun)
            PostThreadMessageW(GetCurrentThreadId(), MsgPosted, 0, 0);
        std::unique_lock lock(m_);
        if (waitMs != 0)
            cv_.wait_for(lock, std::chrono::milliseconds(waitMs == WaitForever ? 10000 : waitMs), [&] { return woken_; });
        // Several wakes before this point count as one.
        woken_ = false;
    }

    std::atomic<int> wakes{0};
    std::atomic<int> runs{0};
    int postOnRun = 0; // the run that posts a message to the waiting thread

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool woken_ = false;
};

} // namespace

TEST_F(MessageQueues, TheMainThreadWaitsInTheToolkitWithAHook)
{
    ASSERT_TRUE(IsMainThread());
    FakeToolkit toolkit;
    SetMainThreadHook(&toolkit);
    DWORD mainThread = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(toolkit.runs, 1); // Peek lets the toolkit process its events

    std::thread worker([&] {
        // Gives the main thread time to be waiting in GetMessageW, so that the post has to wake
        // the toolkit.
        std::this_thread::sleep_for(20ms);
        PostThreadMessageW(mainThread, MsgPosted, 9, 0);
    });
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    worker.join();
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_GE(toolkit.wakes, 1);
    // The first run was the peek's; the wait adds at least one more.
    EXPECT_GE(toolkit.runs, 2);

    // A long wait keeps the toolkit running too: this one ends only through
    // the message the toolkit posts on its second run inside the wait.
    toolkit.postOnRun = toolkit.runs + 2;
    // If 3 runs have been made so far, postOnRun is 5, the second run of this wait. With no
    // handles, WAIT_OBJECT_0 itself stands for input.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_GE(toolkit.runs, toolkit.postOnRun);
    // Removes the toolkit's message, so that the next wait finds nothing and times out.
    drain();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    // The hook points to a local and has to be taken out before toolkit goes out of scope.
    SetMainThreadHook(nullptr);

    std::thread([] { EXPECT_FALSE(IsMainThread()); }).join();
}

TEST_F(MessageQueues, MsgWaitWakesForObjectsAndForTheKindsOfInputAsked)
{
    // Not signalled until the setter thread runs, so up to then only input in the queue can end a
    // wait.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DWORD self = GetCurrentThreadId();
    MSG msg;

    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);

    PostThreadMessageW(self, MsgPosted, 1, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_TIMER), WAIT_TIMEOUT); // not a kind asked for
    // With one handle, WAIT_OBJECT_0 is the handle and WAIT_OBJECT_0 + 1 the queue.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // Seen once, a waiting message no longer counts as new; it is still there.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_POSTMESSAGE), WAIT_TIMEOUT);
    // This flag still counts a message that has already been seen, unlike QS_POSTMESSAGE.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLPOSTMESSAGE), WAIT_OBJECT_0 + 1);
    drain();

    UINT_PTR timer = SetTimer(nullptr, 0, 30, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_TIMER), WAIT_OBJECT_0 + 1);
    KillTimer(nullptr, timer);

    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        SetEvent(event);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    setter.join();

    HANDLE bogus = reinterpret_cast<HANDLE>(0x4321);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    CloseHandle(event);
}

TEST_F(MessageQueues, AWorkersCallRunsWhileTheMainThreadWaitsForIt)
{
    // As TThread::Synchronize while the main thread waits for the worker.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD mainThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    std::thread worker([&] {
        SendThreadCall(mainThread, [&] { ranOn = GetCurrentThreadId(); });
        SetEvent(done);
    });
    // A mask of 0 asks for no input, yet the worker's call must still run inside this wait. Were
    // it held back, the worker would not reach SetEvent and the wait would time out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &done, FALSE, 5000, 0), WAIT_OBJECT_0);
    worker.join();
    EXPECT_EQ(ranOn, mainThread);
    CloseHandle(done);
}
