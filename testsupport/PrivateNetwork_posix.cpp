/*
 * Gives the calling thread a new network namespace, brings its loopback up, and can then stop it
 * answering pings. IgnoreEchoRequests must run on the thread where EnterPrivateNetwork succeeded,
 * or it would address the machine's own setting.
 */
#include "testsupport/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

namespace {

bool BringUpLoopback()
{
    // The socket only carries the ioctls; opened after unshare, it reaches the new namespace's
    // loopback.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that adding IFF_UP keeps the others.
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

} // namespace

bool EnterPrivateNetwork()
{
    return unshare(CLONE_NEWNET) == 0 && BringUpLoopback();
}

bool IgnoreEchoRequests()
{
    // The network settings opened are those of the opening thread's namespace.
    const int fd = open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, "1", 1) == 1;
    close(fd);
    return written;
}

} // namespace testsupport
