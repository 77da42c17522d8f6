// Anonymous pipes.
//
// A pipe is a pair of handles that ReadFile, WriteFile and CloseHandle take
// like file handles. PeekNamedPipe looks at the data without taking it: the
// read end keeps what it had to read ahead, and ReadFile serves that first.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

// Creates a pipe; size 0 is the system's default capacity. The security
// attributes are accepted and ignored (a child gets a pipe end only as one
// of its standard handles).
BOOL CreatePipe(HANDLE* readPipe, HANDLE* writePipe, SECURITY_ATTRIBUTES* attributes, DWORD size);

// Copies up to size bytes of what waits in the pipe into buffer (when given)
// without taking them, and never waits. *read: the bytes copied; *totalAvail:
// all bytes waiting; *bytesLeftThisMessage: always 0 (a byte pipe). An empty
// pipe whose write end is closed fails with ERROR_BROKEN_PIPE.
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, DWORD* read, DWORD* totalAvail,
                   DWORD* bytesLeftThisMessage);

} // namespace win32
