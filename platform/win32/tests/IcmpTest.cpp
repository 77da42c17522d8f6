/*
 * Sends echo requests to the loopback addresses through the Win32 ICMP calls and checks the return
 * value, the last error and the bytes left in the reply buffer. Tests that need a handle open
 * their own and are skipped where ICMP sockets are not allowed. A synchronous call returns the
 * number of replies; a call given an event returns 0 with ERROR_IO_PENDING, and the parse
 * functions then supply the count. The last test sends nothing and parses reply structures filled
 * in by hand.
 */
#include "win32/Icmp.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace win32;

namespace {

// sizeof counts the terminating NUL, so the 13 characters make a payload of 14 bytes, and the
// buffer sizes and comparisons below use that same 14.
char kRequest[] = "ringsift echo";
const IPAddr kLoopback = htonl(INADDR_LOOPBACK);

// An ICMP handle of one family, closed at the end of the test.
class IcmpHandle {
public:
    explicit IcmpHandle(HANDLE handle) : handle_(handle) {}
    ~IcmpHandle()
    {
        if (*this)
            IcmpCloseHandle(handle_);
    }
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Whether ::1 is configured, so that a request to it can be answered.
bool HasIPv6Loopback()
{
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // The port is 0, which lets the kernel choose a free one, so the outcome depends on the
    // address and not on a port already in use.
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

sockaddr_in6 Loopback6()
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    return address;
}

// GTEST_SKIP returns from the function it stands in, so this is a macro: inside a helper function
// it would end only the helper and the test would go on.
#define REQUIRE_ICMP(handle)                                                                                         \
    if (!(handle))                                                                                                   \
    GTEST_SKIP() << "neither raw nor datagram ICMP sockets are allowed here"

// Copying avoids reading the bytes through a cast pointer. The buffer must hold at least
// sizeof(ICMP_ECHO_REPLY) bytes, since its size is not checked here.
ICMP_ECHO_REPLY ReplyOf(const std::vector<unsigned char>& buffer)
{
    ICMP_ECHO_REPLY reply;
    std::memcpy(&reply, buffer.data(), sizeof reply);
    return reply;
}

} // namespace

// Calls with one bad argument each must return 0 with the expected error. Only the IPv4 handle is
// required; the IPv6 part runs where that family can be opened too.
TEST(Icmp, ArgumentErrors)
{
    IcmpHandle v4(IcmpCreateFile()), v6(Icmp6CreateFile());
    REQUIRE_ICMP(v4);
    std::vector<unsigned char> reply(sizeof(ICMPV6_ECHO_REPLY) + sizeof(ICMP_ECHO_REPLY) + sizeof kRequest + 8);
    // The least size accepted is the reply structure, the 14 bytes of data and 8 more for an ICMP
    // error message; a row below passes one byte less and gets IP_BUF_TOO_SMALL.
    const DWORD size4 = sizeof(ICMP_ECHO_REPLY) + sizeof kRequest + 8;
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto apc = [](void*, IO_STATUS_BLOCK*, ULONG) {};

    struct Case {
        const char* what;
        HANDLE handle;
        PIO_APC_ROUTINE apc;
        DWORD replySize;
        DWORD error;
    };
    const Case cases[] = {
        {"null handle", nullptr, nullptr, size4, ERROR_INVALID_PARAMETER},
        {"never issued", reinterpret_cast<HANDLE>(0x7777), nullptr, size4, ERROR_INVALID_PARAMETER},
        {"an event", event, nullptr, size4, ERROR_INVALID_PARAMETER},
        {"no room for the error message", v4.get(), nullptr, size4 - 1, IP_BUF_TOO_SMALL},
        {"an APC routine", v4.get(), apc, size4, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows in succession expect the same error; clearing it keeps a row from passing
        // on the code its predecessor left.
        SetLastError(0);
        EXPECT_EQ(IcmpSendEcho2(c.handle, nullptr, c.apc, nullptr, kLoopback, kRequest, sizeof kRequest, nullptr,
                                reply.data(), c.replySize, 1000),
                  0u);
        EXPECT_EQ(GetLastError(), c.error);
    }

    // The families do not mix.
    sockaddr_in6 to = Loopback6();
    if (v6) {
        EXPECT_EQ(IcmpSendEcho(v6.get(), kLoopback, kRequest, sizeof kRequest, nullptr, reply.data(), size4, 1000),
                  0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        const DWORD size6 = sizeof(ICMPV6_ECHO_REPLY) + sizeof kRequest + 8;
        struct Case6 {
            const char* what;
            HANDLE handle;
            DWORD replySize;
            DWORD error;
        };
        // Two limits apply: under the structure itself the size is an invalid parameter, while a
        // size that holds the structure but not the data plus 8 is IP_BUF_TOO_SMALL.
        const Case6 cases6[] = {
            {"an IPv4 handle", v4.get(), size6, ERROR_INVALID_PARAMETER},
            {"below the reply structure", v6.get(), sizeof(ICMPV6_ECHO_REPLY) - 1, ERROR_INVALID_PARAMETER},
            {"no room for the error message", v6.get(), size6 - 1, IP_BUF_TOO_SMALL},
        };
        for (const Case6& c : cases6) {
            SCOPED_TRACE(c.what);
            SetLastError(0);
            EXPECT_EQ(Icmp6SendEcho2(c.handle, nullptr, nullptr, nullptr, nullptr, &to, kRequest, sizeof kRequest,
                                     nullptr, reply.data(), c.replySize, 1000),
                      0u);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // Nothing was sent, so the event stays clear.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Icmp, EchoFromAGivenSource)
{
    IcmpHandle icmp(IcmpCreateFile());
    REQUIRE_ICMP(icmp);
    std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof kRequest + 8);
    const IPAddr source = inet_addr("127.0.0.2"); // on lo, like all of 127/8
    // The result is the number of replies, and one request to loopback gets one. ASSERT stops the
    // test here because the buffer means nothing after a failure.
    ASSERT_EQ(IcmpSendEcho2Ex(icmp.get(), nullptr, nullptr, nullptr, source, kLoopback, kRequest, sizeof kRequest,
                              nullptr, reply.data(), DWORD(reply.size()), 10000),
              1u);
    EXPECT_EQ(ReplyOf(reply).Status, IP_SUCCESS);
    EXPECT_EQ(ReplyOf(reply).Address, kLoopback);
    ASSERT_EQ(ReplyOf(reply).DataSize, sizeof kRequest);
    EXPECT_EQ(std::memcmp(reply.data() + sizeof(ICMP_ECHO_REPLY), kRequest, sizeof kRequest), 0);

    // An address this machine does not have (TEST-NET-1).
    EXPECT_EQ(IcmpSendEcho2Ex(icmp.get(), nullptr, nullptr, nullptr, inet_addr("192.0.2.1"), kLoopback, kRequest,
                              sizeof kRequest, nullptr, reply.data(), DWORD(reply.size()), 1000),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Icmp, EventCompletesAsAnAsynchronousRequest)
{
    IcmpHandle icmp(IcmpCreateFile());
    REQUIRE_ICMP(icmp);
    std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof kRequest + 8);
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(IcmpSendEcho2(icmp.get(), event, nullptr, nullptr, kLoopback, kRequest, sizeof kRequest, nullptr,
                            reply.data(), DWORD(reply.size()), 10000),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    // A wait of 0 ms does not block, so this passes only if the request finished and set the event
    // before the call returned, in spite of ERROR_IO_PENDING.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(IcmpParseReplies(reply.data(), DWORD(reply.size())), 1u);
    EXPECT_EQ(ReplyOf(reply).Status, IP_SUCCESS);
    CloseHandle(event);
}

TEST(Icmp6, EchoToLoopback)
{
    IcmpHandle icmp(Icmp6CreateFile());
    REQUIRE_ICMP(icmp);
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "::1 is not configured here";
    // The 0xCC filling keeps a status that was never written from reading as 0, the value of
    // IP_SUCCESS.
    std::vector<unsigned char> reply(sizeof(ICMPV6_ECHO_REPLY) + sizeof kRequest + 8, 0xCC);
    sockaddr_in6 source{}, destination = Loopback6();
    source.sin6_family = AF_INET6; // the unspecified address: any
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    for (HANDLE signal : {HANDLE(nullptr), event}) {
        SCOPED_TRACE(signal ? "with an event" : "synchronous");
        const DWORD result = Icmp6SendEcho2(icmp.get(), signal, nullptr, nullptr, &source, &destination, kRequest,
                                            sizeof kRequest, nullptr, reply.data(), DWORD(reply.size()), 10000);
        if (signal) {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
            EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        } else {
            ASSERT_EQ(result, 1u);
        }
        ICMPV6_ECHO_REPLY echo;
        std::memcpy(&echo, reply.data(), sizeof echo);
        EXPECT_EQ(echo.Status, IP_SUCCESS);
        EXPECT_EQ(std::memcmp(echo.Address.sin6_addr, &in6addr_loopback, 16), 0);
        EXPECT_EQ(std::memcmp(reply.data() + sizeof echo, kRequest, sizeof kRequest), 0);
        EXPECT_EQ(Icmp6ParseReplies(reply.data(), DWORD(reply.size())), 1u);
    }
    // Bound to ::1 explicitly.
    source = Loopback6();
    EXPECT_EQ(Icmp6SendEcho2(icmp.get(), nullptr, nullptr, nullptr, &source, &destination, kRequest, sizeof kRequest,
                             nullptr, reply.data(), DWORD(reply.size()), 10000),
              1u);
    CloseHandle(event);
}

TEST(Icmp6, ParseRepliesTellsRepliesFromTheirAbsence)
{
    struct Case {
        IP_STATUS status;
        DWORD replies;
    };
    // A hop-limit message is a reply of the network; a time-out is none.
    const Case cases[] = {{IP_SUCCESS, 1}, {IP_HOP_LIMIT_EXCEEDED, 1}, {IP_REQ_TIMED_OUT, 0}, {IP_GENERAL_FAILURE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ICMPV6_ECHO_REPLY reply{};
        reply.Status = c.status;
        SetLastError(0);
        EXPECT_EQ(Icmp6ParseReplies(&reply, sizeof reply), c.replies);
        // With no reply the status itself becomes the last error: IP_REQ_TIMED_OUT gives 0 replies
        // and that code, while IP_HOP_LIMIT_EXCEEDED gives 1 and leaves the 0 set above.
        EXPECT_EQ(GetLastError(), c.replies ? 0 : c.status);
    }
    ICMPV6_ECHO_REPLY reply{};
    // One byte short of a whole structure is refused whatever the status says; the 0 in it would
    // otherwise count as one reply.
    EXPECT_EQ(Icmp6ParseReplies(&reply, sizeof reply - 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
