// The C library's zone state: tzset and mktime load it again (freeing what
// they held before when TZ is not set), localtime_r reads it. The library
// guards it with a lock of its own that a race detector cannot see; the
// layer's calls take this one around it as well, so that they visibly run
// in turn.
#pragma once

#include <mutex>

namespace win32::detail {

inline std::mutex& ZoneStateLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace win32::detail
