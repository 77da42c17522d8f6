#include "testsupport/OrdinaryUser.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {
// "nobody" on Debian, as in FileOwner_posix.cpp.
constexpr unsigned OtherUser = 65534;
} // namespace

// The file-system ids are the kernel's per thread; the C library's wrappers
// of the other id calls would change every thread. Leaving id 0 drops the
// capabilities that override permission checks; returning to it restores
// them.
ScopedOrdinaryUser::ScopedOrdinaryUser()
{
    if (::geteuid() != 0)
        return;
    // Each answers the id it replaced.
    previousGroup_ = unsigned(::syscall(SYS_setfsgid, OtherUser));
    previousUser_ = unsigned(::syscall(SYS_setfsuid, OtherUser));
    switched_ = true;
}

ScopedOrdinaryUser::~ScopedOrdinaryUser()
{
    if (!switched_)
        return;
    ::syscall(SYS_setfsuid, previousUser_);
    ::syscall(SYS_setfsgid, previousGroup_);
}

} // namespace testsupport
