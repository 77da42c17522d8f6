/*
 * Binds a loopback socket to a port the system picks and reads that port back for the test; a
 * zero-timeout poll later tells whether a connection is queued, without accepting it.
 */
#include "ListeningSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xmltest {

ListeningSocket::ListeningSocket()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 4) != 0
        || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    // Stays 0 when any step above failed.
    port_ = ntohs(address.sin_port);
}

ListeningSocket::~ListeningSocket()
{
    if (fd_ >= 0)
        close(fd_);
}

bool ListeningSocket::WasContacted() const
{
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

} // namespace xmltest
