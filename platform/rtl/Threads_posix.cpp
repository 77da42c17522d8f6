/*
 * Gives the calling thread's id as the kernel's gettid reports it.
 */
#include "rtl/Threads.h"

#include <unistd.h>

namespace rtl {

TThreadID CurrentThreadID() { return TThreadID(gettid()); }

} // namespace rtl
