// TKRUDebugger: attaches to a running process as its debugger and hands the
// process's debug events to closures, one per event kind. The debug loop
// runs on a worker thread of its own, since only the thread that attached
// may wait for the events. The debugging functions are bound at run time
// through Kernel32.
//
// On Linux the DLL, debug-string and RIP events never come (see
// win32/Debugger.h); their closures are kept for callers written for both.
#pragma once

#include "foundation/Krudynkernel32.h"
#include "foundation/Kruhandleguard.h"
#include "rtl/Closure.h"
#include "system/kruThread.h"
#include "win32/Debugger.h"

#include <atomic>

namespace Nkruaf {

class TKRUDebugger;

// eventInfo points at the event's own part of the DEBUG_EVENT (its union),
// valid during the call only. continueStatus comes as DBG_CONTINUE; set it
// to DBG_EXCEPTION_NOT_HANDLED to pass an exception back to the process.
// Handles the events carry are the closure's to close; without a closure
// for the process's creation, its handles are closed here.
using TKRUDebugEventProc = rtl::Closure<void(TKRUDebugger* sender, win32::DWORD processId, win32::DWORD threadId,
                                             void* eventInfo, win32::DWORD& continueStatus)>;

class TKRUDebugger : public TKRUKernel32 {
public:
    TKRUDebugger();
    // Stops debugging first.
    ~TKRUDebugger() override;
    TKRUDebugger(const TKRUDebugger&) = delete;
    TKRUDebugger& operator=(const TKRUDebugger&) = delete;

    // Attaches and starts the debug loop; true when attached. False when
    // the debugging functions are missing or the system refuses (this
    // process, one already debugged). EKRUDebuggerException "Process already
    // being debugged" while debugging; EKRUWin32Exception when the process
    // cannot be opened.
    bool StartDebugProcess(unsigned long processId);
    // Lets go of the process, which runs on. Nothing happens while idle.
    void StopDebugProcess();
    // Ends the debug loop (within about 250 ms of the running closure's
    // return), then closes the process handle.
    void Cleanup();

    bool GetIsDebugging() const { return ProcessId.load() != 0; }
    // INVALID_HANDLE_VALUE before the first attach, null after a Cleanup.
    win32::HANDLE GetProcessHandle() const { return ProcessHandle.Get(); }

    // Run on the debug loop's thread, one event at a time; the thread of
    // the event waits meanwhile.
    TKRUDebugEventProc OnExceptionEvent;
    TKRUDebugEventProc OnCreateThreadEvent;
    TKRUDebugEventProc OnCreateProcessEvent;
    TKRUDebugEventProc OnExitThreadEvent;
    TKRUDebugEventProc OnExitProcessEvent;
    TKRUDebugEventProc OnLoadDllEvent;
    TKRUDebugEventProc OnUnloadDllEvent;
    TKRUDebugEventProc OnOutputDebugStringEvent;
    TKRUDebugEventProc OnRipEvent;

protected:
    // The debug loop: attaches, tells StartDebugProcess through the event in
    // data, then hands on events until the thread is terminated.
    void OnDebugProcess(TKRUThread* thread, void* data);

private:
    const TKRUDebugEventProc* ClosureOf(win32::DWORD eventCode) const;
    static void CloseEventHandles(const win32::CREATE_PROCESS_DEBUG_INFO& info);

    std::atomic<win32::DWORD> ProcessId{0}; // 0: none
    TKRUHandleGuard ProcessHandle;
    TKRUThread* DebuggerThread = nullptr;
};

} // namespace Nkruaf
