// A TCP socket listening on 127.0.0.1, to show that nothing connects to it.
#pragma once

namespace xmltest {

class ListeningSocket {
public:
    ListeningSocket();
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int Port() const { return port_; }
    // True when a connection is waiting (no wait).
    bool WasContacted() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace xmltest
