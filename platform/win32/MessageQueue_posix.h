// Per-thread message queues (internal to the window manager).
#pragma once

#include "win32/MainThreadHook.h"
#include "win32/Synch.h"
#include "win32/WinUser.h"
#include "win32/WindowDirectory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace win32::detail {

using Clock = std::chrono::steady_clock;

class ThreadQueue;

// A call that another thread's queue runs: a sent message or a thread call.
struct PendingCall
{
    enum State { Waiting, Running, Done, Failed, Abandoned };

    std::function<LRESULT()> fn;
    std::shared_ptr<ThreadQueue> waiter; // null when nobody waits for it
    std::atomic<int> state{Waiting};
    LRESULT result = 0;
    std::exception_ptr error;
};

struct QueueTimer
{
    HWND hwnd;
    UINT_PTR id;
    UINT elapseMs;
    TIMERPROC proc;
    Clock::time_point due;
};

// Which messages a Peek/Get call takes.
struct MessageFilter
{
    bool threadOnly = false;       // (HWND)-1
    std::vector<HWND> windows;     // empty: any window
    UINT min = 0;
    UINT max = 0;

    bool acceptsWindow(HWND hwnd) const;
    bool acceptsMessage(UINT msg) const { return (min == 0 && max == 0) || (msg >= min && msg <= max); }
};

class ThreadQueue
{
public:
    explicit ThreadQueue(DWORD threadId) : threadId_(threadId) {}

    DWORD threadId() const { return threadId_; }

    // From any thread; false once the owner thread has ended.
    bool post(const MSG& msg);
    bool postCall(std::shared_ptr<PendingCall> call);
    void postQuit(int exitCode);

    // Owner thread only.
    // Returns how many calls ran.
    int runCalls();
    bool take(MSG* msg, const MessageFilter& filter, bool remove);
    // Waits until there is input or the deadline passes; false on time-out.
    // With a filter, input is what arrived since the last take() and the
    // filter's due timers; without one, anything waiting.
    bool waitForInput(const MessageFilter* filter, Clock::time_point deadline);
    // A posted message, WM_QUIT or a due timer is waiting.
    bool hasInput();
    void dropWindow(HWND hwnd);

    UINT_PTR setTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    bool killTimer(HWND hwnd, UINT_PTR id);
    bool isTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);

    // Waits for `call`, sent by this thread, running the calls sent here
    // meanwhile unless `block`. False on time-out (the call is then dropped
    // unless it already runs).
    bool waitForCall(PendingCall& call, Clock::time_point deadline, bool block);

    // Waits for the objects or for input of the QS_* kinds in `mask` that
    // arrived since the thread last looked at its queue (or for a call to
    // run); WAIT_OBJECT_0 + count for the queue, as WaitForObjectsOrSource.
    DWORD waitWithObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD mask);
    bool inputReady(DWORD mask);
    // The earliest due time of the timers, or time_point::max().
    Clock::time_point nextTimerDue();

    // Wakes the owner when it waits for a call it sent.
    void signal();

    // The owner thread ended: fail what waits for it, refuse what comes.
    void retire();

private:
    // Wakes MsgWaitForMultipleObjects; its mask is that of the running wait.
    class Source final : public WaitSource
    {
    public:
        explicit Source(ThreadQueue& queue) : queue_(queue) {}
        bool IsReady() override;
        DWORD mask = 0;

    private:
        ThreadQueue& queue_;
    };

    void notifyLocked();
    void wakeHook();

    const DWORD threadId_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<PendingCall>> calls_;
    std::vector<QueueTimer> timers_;
    Source source_{*this};
    UINT_PTR nextTimerId_ = 1;
    bool quit_ = false;
    int quitCode_ = 0;
    bool alive_ = true;
    uint64_t seq_ = 0;     // every arrival
    uint64_t seenSeq_ = 0; // seq_ when the owner last looked
    uint64_t postSeq_ = 0; // posted messages and WM_QUIT only
    uint64_t seenPostSeq_ = 0;
};

// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueuePtr();
// The queue of a thread that has one, else null. The main thread has one
// from the first call addressed to it until it ends.
std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId);

// Runs `call` on the owner thread of `queue` and waits for it.
// Returns the call's state (Done, Failed or Abandoned).
int SendCall(const std::shared_ptr<ThreadQueue>& target, std::shared_ptr<PendingCall> call,
             Clock::time_point deadline, bool block);

// The installed hook when called on the main thread, else null.
MainThreadHook* ActiveHook();

// Milliseconds since boot, the time stamp of messages and timers.
DWORD TickCount();

// Provided by the window manager: a thread's windows go with it.
void DropThreadWindows(DWORD threadId);

// ---- Between processes (WindowDirectory_posix.cpp) ----

// Replaces this process's published list of top-level windows.
void PublishWindows(const std::vector<windowdir::WindowEntry>& windows);
// The live windows other processes have published, with their process ids.
// The last error is ERROR_ACCESS_DENIED when the directory cannot be used
// (none can be seen then), else ERROR_SUCCESS.
std::vector<std::pair<DWORD, windowdir::WindowEntry>> ForeignWindows();
// Sets the last error when it fails.
BOOL PostToForeignWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Provided by the window manager: a message from another process for one of
// this process's top-level windows.
windowdir::Answer DeliverForeignMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win32::detail
