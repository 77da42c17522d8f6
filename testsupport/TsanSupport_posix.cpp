// Linked into the tests of the ThreadSanitizer build only: what the tool
// cannot see by itself.
#include <ctime>
#include <pthread.h>

namespace {

constexpr long long NsPerSecond = 1'000'000'000;

long long Nanoseconds(const timespec& t)
{
    return static_cast<long long>(t.tv_sec) * NsPerSecond + t.tv_nsec;
}

} // namespace

// The ThreadSanitizer of this tool chain has no interceptor for
// pthread_mutex_clocklock, which the C++ library's timed mutexes and the
// Win32 mutex wait call. It then never sees those mutexes taken: it reports
// their unlock as a fault and misses the order they give. This definition
// takes precedence over the C library's and waits through
// pthread_mutex_timedlock, which it does intercept, with the deadline
// carried over to the real-time clock.
extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline)
{
    if (clock == CLOCK_REALTIME)
        return pthread_mutex_timedlock(mutex, deadline);
    timespec now;
    timespec wall;
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &wall);
    long long left = Nanoseconds(*deadline) - Nanoseconds(now);
    if (left < 0)
        left = 0;
    const long long until = Nanoseconds(wall) + left;
    const timespec wallDeadline{static_cast<time_t>(until / NsPerSecond), static_cast<long>(until % NsPerSecond)};
    return pthread_mutex_timedlock(mutex, &wallDeadline);
}

// Qt is not built with ThreadSanitizer, so the lock inside
// QCoreApplication::postEvent, with which a worker wakes the main thread's
// event loop, is invisible to it: the wake event looks raced.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QtMainThreadHook\n";
}
