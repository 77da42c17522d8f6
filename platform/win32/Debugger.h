// Debugging another process, on ptrace.
//
// The thread that calls DebugActiveProcess becomes the process's debugger:
// only it may wait for and continue the process's debug events, as on
// Windows. Attaching reports CREATE_PROCESS_DEBUG_EVENT, one
// CREATE_THREAD_DEBUG_EVENT per other thread and one EXCEPTION_BREAKPOINT
// (Windows' break-in; nothing runs in the process for it). Later come new
// threads, thread exits, the process's exit with its code, and the fault
// signals as exceptions:
//   SIGSEGV EXCEPTION_ACCESS_VIOLATION     SIGTRAP EXCEPTION_BREAKPOINT
//   SIGILL  EXCEPTION_ILLEGAL_INSTRUCTION  SIGFPE  EXCEPTION_INT_DIVIDE_BY_ZERO
//   SIGBUS  EXCEPTION_IN_PAGE_ERROR        SIGINT  DBG_CONTROL_C
// Other signals reach the process unseen. The thread of an event stays
// stopped until ContinueDebugEvent. DLL loads and unloads, debug strings
// and RIP events are never reported on Linux.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

constexpr DWORD EXCEPTION_DEBUG_EVENT = 1;
constexpr DWORD CREATE_THREAD_DEBUG_EVENT = 2;
constexpr DWORD CREATE_PROCESS_DEBUG_EVENT = 3;
constexpr DWORD EXIT_THREAD_DEBUG_EVENT = 4;
constexpr DWORD EXIT_PROCESS_DEBUG_EVENT = 5;
constexpr DWORD LOAD_DLL_DEBUG_EVENT = 6;
constexpr DWORD UNLOAD_DLL_DEBUG_EVENT = 7;
constexpr DWORD OUTPUT_DEBUG_STRING_EVENT = 8;
constexpr DWORD RIP_EVENT = 9;

// The exception is handled: the signal is not delivered.
constexpr DWORD DBG_CONTINUE = 0x00010002;
// The process gets the signal, as without a debugger.
constexpr DWORD DBG_EXCEPTION_NOT_HANDLED = 0x80010001;

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003;
constexpr DWORD DBG_CONTROL_C = 0x40010005;

constexpr DWORD ERROR_SEM_TIMEOUT = 121;

constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    LPVOID ExceptionAddress; // the instruction, where the processor is known
    DWORD NumberParameters;
    // An access violation carries 2: [0] is 0 (Linux does not tell a read
    // from a write), [1] the address that faulted.
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

struct EXCEPTION_DEBUG_INFO {
    EXCEPTION_RECORD ExceptionRecord;
    DWORD dwFirstChance; // always 1: there is no second chance here
};

struct CREATE_THREAD_DEBUG_INFO {
    HANDLE hThread; // null: threads other than the main one have no handle here
    LPVOID lpThreadLocalBase;
    LPVOID lpStartAddress;
};

// hProcess and hThread (the main thread's) are new handles the debugger
// closes. There is no image file handle, base or name.
struct CREATE_PROCESS_DEBUG_INFO {
    HANDLE hFile;
    HANDLE hProcess;
    HANDLE hThread;
    LPVOID lpBaseOfImage;
    DWORD dwDebugInfoFileOffset;
    DWORD nDebugInfoSize;
    LPVOID lpThreadLocalBase;
    LPVOID lpStartAddress;
    LPVOID lpImageName;
    WORD fUnicode;
};

struct EXIT_THREAD_DEBUG_INFO {
    DWORD dwExitCode;
};

// The code the process returned, or 128 + the signal that ended it.
struct EXIT_PROCESS_DEBUG_INFO {
    DWORD dwExitCode;
};

struct DEBUG_EVENT {
    DWORD dwDebugEventCode;
    DWORD dwProcessId;
    DWORD dwThreadId; // the kernel's thread id
    union {
        EXCEPTION_DEBUG_INFO Exception;
        CREATE_THREAD_DEBUG_INFO CreateThread;
        CREATE_PROCESS_DEBUG_INFO CreateProcessInfo;
        EXIT_THREAD_DEBUG_INFO ExitThread;
        EXIT_PROCESS_DEBUG_INFO ExitProcess;
    } u;
};

// Seizes every thread of the process for the calling thread. Fails with
// ERROR_INVALID_PARAMETER for an unknown or ended process and
// ERROR_ACCESS_DENIED for this process, one already under a debugger, or
// where the system refuses tracing.
BOOL DebugActiveProcess(DWORD processId);

// The next event of a process the calling thread debugs. FALSE with
// ERROR_SEM_TIMEOUT when none came in time (also once the processes it
// debugged have gone), ERROR_INVALID_HANDLE when the thread never debugged.
BOOL WaitForDebugEvent(DEBUG_EVENT* debugEvent, DWORD milliseconds);

// Lets the thread of the last event go on. For an exception,
// DBG_EXCEPTION_NOT_HANDLED delivers its signal; DBG_CONTINUE drops it.
// After EXIT_PROCESS_DEBUG_EVENT the process is no longer debugged.
BOOL ContinueDebugEvent(DWORD processId, DWORD threadId, DWORD continueStatus);

// Lets go of every thread; the process runs on. A thread held at an
// exception goes on without its signal.
BOOL DebugActiveProcessStop(DWORD processId);

} // namespace win32
