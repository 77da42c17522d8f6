// Ids of the calling thread and process, as the kernel reports them.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

} // namespace win32
