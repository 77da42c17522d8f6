// How the GUI toolkit's event loop and the main thread's message queue meet.
//
// The main thread is the process's first thread. Without a hook its queue
// works on its own, as every other thread's does. With a hook installed, a
// message arriving from any thread also wakes the toolkit, and the message
// calls on the main thread let the toolkit process its own events, so one
// loop serves both.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

class MainThreadHook
{
public:
    static constexpr DWORD WaitForever = 0xFFFFFFFF;

    virtual ~MainThreadHook() = default;

    // Called from any thread when the main thread's queue got something.
    // Must not call back into the message functions, and must be sticky:
    // a wake that comes before processEvents starts to wait ends that wait.
    virtual void wake() = 0;

    // Called on the main thread from PeekMessageW, GetMessageW, WaitMessage
    // and MsgWaitForMultipleObjects: process the toolkit's pending events;
    // when waitMs is not 0, first wait up to that long (WaitForever) for an
    // event of the toolkit or a wake().
    virtual void processEvents(DWORD waitMs) = 0;
};

// Installs the hook (null removes it) and returns the previous one. The hook
// is not owned; it must stay alive until it is removed.
MainThreadHook* SetMainThreadHook(MainThreadHook* hook);

DWORD GetMainThreadId();
bool IsMainThread();

} // namespace win32
