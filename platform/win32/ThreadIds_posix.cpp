/*
 * Returns kernel ids as DWORD; the thread id is fetched once per thread and kept.
 */
#include "win32/ThreadIds.h"

#include <sys/types.h>
#include <unistd.h>

namespace win32 {

DWORD GetCurrentThreadId()
{
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

} // namespace win32
