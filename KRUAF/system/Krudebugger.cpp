/*
 * Attaches to a process as its debugger and passes its debug events to closures. StartDebugProcess
 * opens the process, starts a worker thread on OnDebugProcess and waits until that thread has
 * tried to attach. The worker then loops over the events until Cleanup terminates it. Both threads
 * share ProcessId: it is set before the worker starts and zeroed by the worker when attaching
 * fails or the loop ends.
 */
#include "system/Krudebugger.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "rtl/SyncObjs.h"
#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Process.h"
#include "win32/Synch.h"

#include <limits>

namespace Nkruaf {

namespace {

// How long one wait for an event lasts before the loop looks at its
// terminated flag again.
constexpr win32::DWORD kEventWaitMs = 250;

} // namespace

TKRUDebugger::TKRUDebugger() = default;

TKRUDebugger::~TKRUDebugger()
{
    // The worker uses this object's closures and functions, so it must have ended before the
    // members go.
    Cleanup();
}

bool TKRUDebugger::StartDebugProcess(unsigned long processId)
{
    if (ProcessId.load() != 0)
        throw EKRUDebuggerException(rtl::LoadResString(E_DebuggerProcessAlreadyAttached));
    // A loop that ended by itself has zeroed ProcessId but left its thread object and the process
    // handle, which are released here.
    Cleanup();
    // A number past a process id would name another process once cut short.
    if (processId > std::numeric_limits<win32::DWORD>::max()) {
        win32::SetLastError(win32::ERROR_INVALID_PARAMETER);
        throw EKRUWin32Exception();
    }
    const auto id = static_cast<win32::DWORD>(processId);
    TKRUHandleGuard process(win32::OpenProcess(win32::PROCESS_ALL_ACCESS, win32::FALSE, id));
    if (!process.Get())
        throw EKRUWin32Exception();

    rtl::TSimpleEvent attached;
    auto* thread = new TKRUThread(true, TKRUThreadProc::Bind<&TKRUDebugger::OnDebugProcess>(this), &attached);
    // Stored before the thread starts, because the worker reads the id from here to attach.
    ProcessId.store(id);
    thread->Start();
    attached.WaitFor(win32::INFINITE);
    if (ProcessId.load() != 0) {
        DebuggerThread = thread;
        ProcessHandle.Reset(process.Release());
    } else {
        thread->WaitFor();
        delete thread;
    }
    return ProcessId.load() != 0;
}

void TKRUDebugger::StopDebugProcess()
{
    Cleanup();
}

void TKRUDebugger::Cleanup()
{
    if (DebuggerThread) {
        // The flag is set before the thread is resumed, so a suspended worker wakes to find it and
        // leaves the loop. Closures run on that same thread, so calling this from one would make
        // it wait for itself.
        DebuggerThread->Terminate();
        ForceResumeThread(DebuggerThread);
        DebuggerThread->WaitFor();
        delete DebuggerThread;
        DebuggerThread = nullptr;
    }
    ProcessHandle.Reset(nullptr);
    ProcessId.store(0);
}

const TKRUDebugEventProc* TKRUDebugger::ClosureOf(win32::DWORD eventCode) const
{
    // The order must follow the event codes, which run from 1 to 9: LOAD_DLL_DEBUG_EVENT is 6, so
    // index 5 gives OnLoadDllEvent.
    const TKRUDebugEventProc* closures[] = {&OnExceptionEvent,   &OnCreateThreadEvent, &OnCreateProcessEvent,
                                            &OnExitThreadEvent,  &OnExitProcessEvent,  &OnLoadDllEvent,
                                            &OnUnloadDllEvent,   &OnOutputDebugStringEvent, &OnRipEvent};
    if (eventCode < win32::EXCEPTION_DEBUG_EVENT || eventCode > win32::RIP_EVENT)
        return nullptr;
    return closures[eventCode - win32::EXCEPTION_DEBUG_EVENT];
}

void TKRUDebugger::CloseEventHandles(const win32::CREATE_PROCESS_DEBUG_INFO& info)
{
    for (const win32::HANDLE handle : {info.hFile, info.hProcess, info.hThread}) {
        if (handle)
            win32::CloseHandle(handle);
    }
}

void TKRUDebugger::OnDebugProcess(TKRUThread* thread, void* data)
{
    const bool bound = WaitForDebugEvent && ContinueDebugEvent && DebugActiveProcess && DebugActiveProcessStop;
    if (!bound || !DebugActiveProcess(ProcessId.load()))
        ProcessId.store(0);
    // Set after a failed attach as well, or StartDebugProcess would wait forever. data lies on
    // that method's stack and must not be used after this.
    static_cast<rtl::TSimpleEvent*>(data)->SetEvent();

    // Whatever ends the loop, even a closure that raises, the process is let
    // go of and runs on.
    struct LetGo {
        TKRUDebugger& debugger;
        ~LetGo()
        {
            if (const win32::DWORD id = debugger.ProcessId.load())
                debugger.DebugActiveProcessStop(id);
            debugger.ProcessId.store(0);
        }
    } letGo{*this};
    if (ProcessId.load() == 0)
        return;
    while (!thread->GetIsTerminated()) {
        win32::DWORD continueStatus = win32::DBG_CONTINUE;
        win32::DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, kEventWaitMs))
            continue;
        if (const TKRUDebugEventProc* closure = ClosureOf(event.dwDebugEventCode); closure && *closure)
            (*closure)(this, event.dwProcessId, event.dwThreadId, &event.u, continueStatus);
        else if (event.dwDebugEventCode == win32::CREATE_PROCESS_DEBUG_EVENT)
            CloseEventHandles(event.u.CreateProcessInfo); // no closure to take them
        // Needed for events without a closure too: the process's threads stay stopped until the
        // event is continued.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
}

} // namespace Nkruaf
