// Process status queries of the process-status library.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

// The pseudo handle that names the calling process.
HANDLE GetCurrentProcess();

// The file mapped at address in the process (only the calling process can
// be asked). Linux has no separate device namespace: the name is the file's
// absolute path. The name is cut to size - 1 characters and terminated;
// returns the characters written, 0 with ERROR_INVALID_ADDRESS when no file
// is mapped there.
DWORD GetMappedFileNameW(HANDLE process, LPVOID address, LPWSTR fileName, DWORD size);

} // namespace win32
