// Starting processes and watching them.
//
// CreateProcessW splits the command line by the Windows rules and runs the
// program with those arguments, never through a shell. A process handle and
// its main thread's handle are waitable: both are signalled when the process
// ends. The handles keep the process's exit code after its end; the process
// is reaped by this layer, whether or not the handles are still open.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop; // accepted; there is one desktop (see Desktops.h)
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program.
// - The program: applicationName when given (a path, taken as it is; an
//   empty text fails), else the command line's first item; a name without a
//   folder is searched on PATH only, never in the current folder. A missing
//   program (ERROR_FILE_NOT_FOUND), one that may not run
//   (ERROR_ACCESS_DENIED) or is no program (ERROR_BAD_EXE_FORMAT) fails
//   before anything starts, as does a missing currentDirectory
//   (ERROR_DIRECTORY).
// - The arguments: the command line split as Windows' programs split it.
// - With STARTF_USESTDHANDLES the three standard handles (files or pipe
//   ends; null gives /dev/null) become the child's descriptors 0, 1 and 2;
//   without it the child shares this process's. No other descriptor passes,
//   whatever inheritHandles says.
// - environment: a block of NAME=VALUE strings ending in an empty one,
//   UTF-16 with CREATE_UNICODE_ENVIRONMENT, else bytes; null: this
//   process's. Folder and environment apply to the child alone.
// - CREATE_SUSPENDED holds the child before its program runs until
//   ResumeThread(hThread).
// The thread id is the process id (its main thread's).
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES* processAttributes,
                    SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);

// Lets a suspended child run its program. Returns the suspend count before
// the call (1 for a held child, 0 for a running one), (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the process runs; then its exit code: the code it
// returned, TerminateProcess's code, or 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Kills the process (SIGKILL); its exit code becomes exitCode. For a child
// of this process, returns once it has ended. A process that already ended
// fails with ERROR_ACCESS_DENIED.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// A handle to a running process of this user; an ended or unknown id fails
// with ERROR_INVALID_PARAMETER. The exit code is known only for processes
// this one started (others report 0).
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

DWORD GetProcessId(HANDLE process);

// Duplicates a handle of this process. Into this process: a second handle
// to the same object. Into a child this process started suspended and that
// has not run yet: the object's descriptor (a file mapping's, a file's) is
// handed to the child and stays open in its program, so the object lives as
// long as the child holds it; *targetHandle is then 0, since the child's
// program cannot name it. Other processes: ERROR_NOT_SUPPORTED.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess, HANDLE* targetHandle,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options);

// Not in Windows, where a caller would use overlapped reads: waits until
// data waits in the read end of a pipe (or its write end is closed:
// WAIT_OBJECT_0), the process ends (WAIT_OBJECT_0 + 1) or the time passes
// (WAIT_TIMEOUT). WAIT_FAILED with the last error for bad handles.
DWORD WaitForPipeOrProcess(HANDLE readPipe, HANDLE process, DWORD milliseconds);

} // namespace win32
