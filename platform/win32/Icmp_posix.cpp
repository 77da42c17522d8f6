/*
 * Sends one ICMP echo request over IPv4 or IPv6, waits for its answer on the calling thread and
 * writes the outcome into the caller's reply buffer. The send functions find the socket behind the
 * handle, check the arguments, choose a Channel and go through SendAndAwait, AwaitReply and
 * ReadEchoAnswer; Complete then turns the outcome into a return value and last error. A Family
 * value carries the constants that differ, so both IP versions share the code that sends and
 * waits. The parse functions read back the status that a send function left in the buffer, so they
 * come after it.
 */
#include "win32/Icmp.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/IcmpMessage.h"
#include "win32/Synch.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/icmp6.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace win32 {

namespace {

// What differs between ICMP over IPv4 and ICMPv6.
struct Family {
    int domain;
    int protocol;
    // The message type sent and the one accepted as its answer. MatchMessage also compares
    // echoRequest with the packet quoted in an error message.
    BYTE echoRequest;
    BYTE echoReply;
};
constexpr Family kIPv4{AF_INET, IPPROTO_ICMP, ICMP_ECHO, ICMP_ECHOREPLY};
constexpr Family kIPv6{AF_INET6, IPPROTO_ICMPV6, ICMP6_ECHO_REQUEST, ICMP6_ECHO_REPLY};

// Opens a raw socket where allowed, else a datagram one; -1 with errno.
int OpenSocket(const Family& family, bool raw)
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process executes.
    const int fd = socket(family.domain, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, family.protocol);
    if (fd < 0)
        return fd;
    // The hop limit of a reply, when the socket does not see the IP header.
    const int on = 1;
    // An IPv6 socket does not deliver the IP header even when raw, so it needs the option in both
    // cases; a raw IPv4 socket reads the TTL from the header instead.
    if (family.domain == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    else if (!raw)
        setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    return fd;
}

// Owns the descriptor for as long as someone holds a shared_ptr to it. A send function keeps the
// one SocketOf gave it until it returns, so closing the handle on another thread does not close
// the descriptor under a running request.
class IcmpSocket final : public HandleObject {
public:
    IcmpSocket(int fd, bool raw, const Family& family) : fd_(fd), raw_(raw), family_(family) {}
    ~IcmpSocket() override { close(fd_); }
    bool ClosedByCloseHandle() const override { return false; }

    int Fd() const { return fd_; }
    // A raw socket sees every ICMP message of the host, and over IPv4 the
    // whole IP packet.
    bool Raw() const { return raw_; }
    const Family& Kind() const { return family_; }
    // Atomic, so requests running at once on one handle get different numbers. After 65535 it
    // wraps to 0.
    uint16_t NextSequence() { return sequence_.fetch_add(1); }

private:
    int fd_;
    bool raw_;
    Family family_;
    std::atomic<uint16_t> sequence_{1};
};

HANDLE CreateIcmpHandle(const Family& family)
{
    bool raw = true;
    int fd = OpenSocket(family, raw);
    if (fd < 0) {
        raw = false;
        fd = OpenSocket(family, raw);
    }
    // When both attempts fail, errno is the one left by the datagram attempt, and that is the
    // error the caller sees.
    if (fd < 0) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    return RegisterHandle(std::make_shared<IcmpSocket>(fd, raw, family));
}

// The handle's socket when it is one of the family, else null with
// ERROR_INVALID_PARAMETER.
std::shared_ptr<IcmpSocket> SocketOf(HANDLE icmp, const Family& family)
{
    // The cast gives null for a handle of another kind, so that case and a socket of the wrong
    // family end in the same error.
    auto socket = std::dynamic_pointer_cast<IcmpSocket>(LookupHandle(icmp));
    if (!socket || socket->Kind().domain != family.domain) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return socket;
}

// The socket one request goes through: the handle's own, or one of the same
// kind bound to the source address the caller asked for.
class Channel {
public:
    // Borrows the descriptor without owning it. The IcmpSocket has to outlive the Channel, which
    // holds because the send functions declare the shared_ptr first and so destroy it last.
    explicit Channel(const IcmpSocket& socket) : fd_(socket.Fd()), raw_(socket.Raw()), family_(socket.Kind()) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel()
    {
        if (owned_)
            close(fd_);
    }

    // False when the address is not one of this machine's.
    bool BindTo(const sockaddr* source, socklen_t size)
    {
        // A fresh socket is bound rather than the handle's own, since binding that one would fix
        // the source address for later requests too. It is opened with the same raw_ value,
        // because Raw() decides how the identifier and the IP header are treated.
        const int fd = OpenSocket(family_, raw_);
        if (fd < 0)
            return false;
        if (bind(fd, source, size) != 0) {
            close(fd);
            return false;
        }
        // From here Fd() is the bound socket and the destructor closes it. The send functions call
        // BindTo at most once per Channel.
        fd_ = fd;
        owned_ = true;
        return true;
    }

    int Fd() const { return fd_; }
    bool Raw() const { return raw_; }
    const Family& Kind() const { return family_; }

private:
    int fd_;
    bool raw_;
    Family family_;
    bool owned_ = false;
};

// The Internet checksum: the ones' complement of the ones' complement sum of big-endian 16-bit
// words. The checksum field must be zero while summing. An IPv4 request with id 1, sequence 1 and
// no data sums 0x0800 + 0 + 1 + 1 = 0x0802, giving 0xF7FD. The largest request, 8 + 65535 bytes,
// cannot overflow the 32-bit sum.
uint16_t Checksum(const BYTE* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (size % 2)
        sum += uint32_t(data[size - 1] << 8);
    // Adds the carries back in. One pass may not be enough: 0x1FFFF folds to 0x10000, which folds
    // to 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

uint16_t ReadBig16(const BYTE* p) { return uint16_t(p[0] << 8 | p[1]); }

// Raw sockets choose their own identifier; datagram sockets are given one
// by the kernel (the socket's local port).
uint16_t RawIdentifier()
{
    // Shared by all handles of the process. Each handle counts its sequence from 1, and a raw
    // socket sees the answers to other sockets too, so the identifier is what tells two handles'
    // first requests apart. Starting from the process id makes a clash with another process less
    // likely.
    static std::atomic<uint16_t> next{uint16_t(getpid())};
    return next.fetch_add(1);
}

struct Reply : icmp::EchoAnswer {
    // The sender of the answer. For an error message that is the machine reporting the error,
    // often a router on the way, not the destination.
    sockaddr_storage from{};
};

// MatchMessage passes only the types ICMP_DEST_UNREACH and ICMP_TIME_EXCEEDED, so past the first
// test the code is one of destination unreachable. Time exceeded gives one status whatever its
// code.
IP_STATUS StatusOfError4(BYTE type, BYTE code)
{
    if (type == ICMP_TIME_EXCEEDED)
        return IP_TTL_EXPIRED_TRANSIT;
    switch (code) {
    case ICMP_NET_UNREACH: return IP_DEST_NET_UNREACHABLE;
    case ICMP_HOST_UNREACH: return IP_DEST_HOST_UNREACHABLE;
    case ICMP_PROT_UNREACH: return IP_DEST_PROT_UNREACHABLE;
    case ICMP_PORT_UNREACH: return IP_DEST_PORT_UNREACHABLE;
    default: return IP_GENERAL_FAILURE;
    }
}

// Nothing for a type that is not one of these errors, which makes MatchMessage skip the message. A
// raw ICMPv6 socket receives plenty of those, such as neighbour discovery.
std::optional<IP_STATUS> StatusOfError6(BYTE type, BYTE code)
{
    switch (type) {
    case ICMP6_DST_UNREACH:
        switch (code) {
        case ICMP6_DST_UNREACH_NOROUTE: return IP_DEST_NO_ROUTE;
        case ICMP6_DST_UNREACH_ADMIN: return IP_DEST_PROHIBITED;
        case ICMP6_DST_UNREACH_ADDR: return IP_DEST_ADDR_UNREACHABLE;
        case ICMP6_DST_UNREACH_NOPORT: return IP_DEST_PORT_UNREACHABLE;
        default: return IP_DEST_UNREACHABLE;
        }
    case ICMP6_PACKET_TOO_BIG: return IP_PACKET_TOO_BIG;
    case ICMP6_TIME_EXCEEDED: return code == 0 ? IP_HOP_LIMIT_EXCEEDED : IP_REASSEMBLY_TIME_EXCEEDED;
    case ICMP6_PARAM_PROB: return IP_PARAMETER_PROBLEM;
    default: return std::nullopt;
    }
}

// The start of the echo request an error message quotes (the IP header and
// at least 8 bytes of the request follow the message's own 8 bytes); null
// when the quote is too short. IPv6 extension headers are not walked.
const BYTE* QuotedRequest(const Family& family, const BYTE* icmp, size_t size)
{
    // Needs size >= 8, which MatchMessage has checked; with less, the unsigned subtraction below
    // would wrap to a huge size.
    const BYTE* quoted = icmp + 8;
    const size_t quotedSize = size - 8;
    size_t headerSize = 40;
    if (family.domain == AF_INET) {
        if (quotedSize < 20)
            return nullptr;
        // The low four bits count the header's length in 32-bit words: a first byte of 0x45 gives
        // 5 * 4 = 20. Values below 5 are malformed and refused.
        headerSize = size_t(quoted[0] & 0x0F) * 4;
        if (headerSize < 20)
            return nullptr;
    }
    // The 8 bytes past the header hold the request's type, identifier and sequence, which
    // MatchMessage reads without a further check. With a 20-byte IPv4 header the quote must
    // therefore be at least 28 bytes long; for IPv6 it is 48.
    return quotedSize < headerSize + 8 ? nullptr : quoted + headerSize;
}

// The reply to (id, sequence) in one ICMP message, when it is one.
std::optional<icmp::EchoAnswer> MatchMessage(const Family& family, const BYTE* icmp, size_t size, uint16_t id,
                                             uint16_t sequence)
{
    if (size < 8)
        return std::nullopt;
    const BYTE type = icmp[0];
    if (type == family.echoReply) {
        if (ReadBig16(icmp + 4) != id || ReadBig16(icmp + 6) != sequence)
            return std::nullopt;
        // The status keeps its default, IP_SUCCESS. A message of exactly 8 bytes gives empty data.
        icmp::EchoAnswer reply;
        reply.data.assign(icmp + 8, icmp + size);
        return reply;
    }
    std::optional<IP_STATUS> status;
    if (family.domain == AF_INET) {
        if (type == ICMP_DEST_UNREACH || type == ICMP_TIME_EXCEEDED)
            status = StatusOfError4(type, icmp[1]);
    } else {
        status = StatusOfError6(type, icmp[1]);
    }
    // Drops other traffic, including our own echo request, which a raw socket can receive when the
    // destination is this machine.
    if (!status)
        return std::nullopt;
    // An error message has its own header, so the identifier and sequence to compare are those in
    // the quoted request. Without this check, an error caused by another program's packet would be
    // taken for our answer.
    const BYTE* request = QuotedRequest(family, icmp, size);
    if (!request || request[0] != family.echoRequest || ReadBig16(request + 4) != id
        || ReadBig16(request + 6) != sequence)
        return std::nullopt;
    icmp::EchoAnswer reply;
    reply.status = *status;
    return reply;
}

// Receives until the reply to (id, sequence) arrives or the time is up.
std::optional<Reply> AwaitReply(const Channel& channel, uint16_t id, uint16_t sequence,
                                std::chrono::steady_clock::time_point deadline)
{
    const Family& family = channel.Kind();
    // Large enough for the biggest IPv4 packet, 65535 bytes, so a long reply is not cut off.
    std::vector<BYTE> packet(65536);
    for (;;) {
        // Worked out afresh on each round, so unrelated packets cannot stretch the wait. The cast
        // drops fractions: less than one millisecond left counts as time up, and a timeout of 0
        // gives up without polling.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd wait{channel.Fd(), POLLIN, 0};
        // A DWORD timeout can exceed what poll's int holds, so one wait is capped at 1 << 30 ms,
        // about 12 days; when the cap runs out, the loop simply polls again.
        const int ready = poll(&wait, 1, int(std::min<long long>(left.count(), 1 << 30)));
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready <= 0)
            continue;
        sockaddr_storage from{};
        // The CMSG macros read cmsghdr structures in place, hence the alignment.
        alignas(cmsghdr) char control[128];
        iovec io{packet.data(), packet.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // poll's answer does not guarantee that a packet is still there to read. A blocking call
        // could then wait past the deadline; this one returns and the loop goes on.
        const ssize_t received = recvmsg(channel.Fd(), &message, MSG_DONTWAIT);
        if (received <= 0)
            continue;
        const bool withIpHeader = channel.Raw() && family.domain == AF_INET;
        auto answer = icmp::ReadEchoAnswer({packet.data(), size_t(received)}, family.domain == AF_INET6,
                                           withIpHeader, id, sequence);
        if (!answer)
            continue;
        Reply reply{std::move(*answer)};
        reply.from = from;
        // Without the IP header ReadEchoAnswer leaves the hop limit at 0, so it is taken from the
        // control message that OpenSocket asked for. It stays 0 if none came.
        if (!withIpHeader) {
            int hopLimit = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
                    || (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT))
                    std::memcpy(&hopLimit, CMSG_DATA(c), sizeof hopLimit);
            reply.hopLimit = BYTE(hopLimit);
        }
        return reply;
    }
}

// The outcome of one request: a reply, or the status of its absence.
struct Exchange {
    std::optional<Reply> reply;
    // Differs from IP_SUCCESS exactly when reply is empty. An error message from the network is a
    // reply, with its status inside it.
    IP_STATUS failure = IP_SUCCESS;
    ULONG roundTripTime = 0;
};

// Sends one echo request and waits for its answer.
Exchange SendAndAwait(IcmpSocket& socket, const Channel& channel, const sockaddr* destination,
                      socklen_t destinationSize, const void* requestData, WORD requestSize,
                      const IP_OPTION_INFORMATION* options, DWORD timeout)
{
    const Family& family = channel.Kind();
    // Without options the socket's current settings are left alone.
    if (options) {
        const int ttl = options->Ttl, tos = options->Tos;
        if (family.domain == AF_INET) {
            setsockopt(channel.Fd(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
            setsockopt(channel.Fd(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        } else {
            setsockopt(channel.Fd(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
            setsockopt(channel.Fd(), IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
        }
    }

    // Taken from the handle's socket even when the Channel has one of its own, so all requests of
    // a handle share one count.
    const uint16_t sequence = socket.NextSequence();
    uint16_t id = channel.Raw() ? RawIdentifier() : 0;
    std::vector<BYTE> request(8 + requestSize, 0);
    request[0] = family.echoRequest;
    request[4] = BYTE(id >> 8);
    request[5] = BYTE(id);
    request[6] = BYTE(sequence >> 8);
    request[7] = BYTE(sequence);
    if (requestSize)
        std::memcpy(request.data() + 8, requestData, requestSize);
    // The kernel sums ICMPv6 messages itself (over a pseudo-header).
    if (family.domain == AF_INET) {
        // Computed last, once every other byte is in place and bytes 2 and 3 are still zero.
        const uint16_t sum = Checksum(request.data(), request.size());
        request[2] = BYTE(sum >> 8);
        request[3] = BYTE(sum);
    }

    Exchange exchange;
    // Taken before sending, so the time spent in sendto counts towards both the timeout and the
    // round trip.
    const auto start = std::chrono::steady_clock::now();
    if (sendto(channel.Fd(), request.data(), request.size(), 0, destination, destinationSize) < 0) {
        exchange.failure = IP_GENERAL_FAILURE;
        return exchange;
    }
    // Read only after sendto, because an unbound datagram socket gets its identifier when it first
    // sends. The port is in network order, while AwaitReply compares host-order values.
    if (!channel.Raw()) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        getsockname(channel.Fd(), reinterpret_cast<sockaddr*>(&local), &length);
        id = ntohs(family.domain == AF_INET ? reinterpret_cast<const sockaddr_in&>(local).sin_port
                                            : reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
    }
    exchange.reply = AwaitReply(channel, id, sequence, start + std::chrono::milliseconds(timeout));
    if (!exchange.reply)
        exchange.failure = IP_REQ_TIMED_OUT;
    exchange.roundTripTime = ULONG(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    return exchange;
}

// How a send function that took an event answers once the request has run:
// as an asynchronous request, with the event set.
DWORD Complete(HANDLE event, DWORD replies, IP_STATUS status)
{
    if (!event) {
        // Only a missing reply sets the last error. A reply with an error status still returns its
        // count, and the caller finds the status in the buffer.
        if (!replies)
            SetLastError(status);
        return replies;
    }
    if (!SetEvent(event))
        return 0;
    SetLastError(ERROR_IO_PENDING);
    return 0;
}

// The argument checks common to the send functions; false with the error.
bool SoundArguments(PIO_APC_ROUTINE apcRoutine, LPVOID requestData, WORD requestSize, LPVOID replyBuffer)
{
    if (apcRoutine) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // Null request data is accepted when the size is 0, since nothing is copied then.
    if (!replyBuffer || (requestSize > 0 && !requestData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

DWORD SendEcho4(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, IPAddr source, IPAddr destination,
                LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options, LPVOID replyBuffer,
                DWORD replySize, DWORD timeout)
{
    auto socket = SocketOf(icmp, kIPv4);
    if (!socket || !SoundArguments(apcRoutine, requestData, requestSize, replyBuffer))
        return 0;
    if (replySize < sizeof(ICMP_ECHO_REPLY) + requestSize + 8) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    Channel channel(*socket);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = source;
    if (source != 0 && !channel.BindTo(reinterpret_cast<const sockaddr*>(&from), sizeof from)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const Exchange exchange = SendAndAwait(*socket, channel, reinterpret_cast<const sockaddr*>(&to), sizeof to,
                                           requestData, requestSize, options, timeout);

    ICMP_ECHO_REPLY out{};
    // Holds when no reply came: the buffer then carries this status with a count of 0, which is
    // what IcmpParseReplies looks for.
    out.Status = exchange.failure;
    if (const auto& reply = exchange.reply) {
        BYTE* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
        // The size check above left room for the request data and 8 bytes more, so an ordinary
        // echo fits; only a longer reply is cut, to the end of the caller's buffer.
        const size_t dataSize = std::min<size_t>(reply->data.size(), replySize - sizeof(ICMP_ECHO_REPLY));
        std::copy_n(reply->data.begin(), dataSize, data);
        out.Address = reinterpret_cast<const sockaddr_in&>(reply->from).sin_addr.s_addr;
        out.Status = reply->status;
        out.RoundTripTime = exchange.roundTripTime;
        out.DataSize = WORD(dataSize);
        out.Reserved = 1;
        // Points into the caller's buffer, so it is valid only while that buffer stays where it
        // is.
        out.Data = data;
        out.Options.Ttl = reply->hopLimit;
    }
    // Built in a local and copied as bytes, so the caller's buffer need not be aligned for the
    // structure.
    std::memcpy(replyBuffer, &out, sizeof out);
    return Complete(event, out.Reserved, out.Status);
}

// The reply a buffer starts with; nothing, with ERROR_INVALID_PARAMETER,
// when the buffer cannot hold one.
template <class Reply>
std::optional<Reply> ReplyAtStart(LPVOID buffer, DWORD size)
{
    if (!buffer || size < sizeof(Reply)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    Reply reply;
    std::memcpy(&reply, buffer, sizeof reply);
    return reply;
}

bool IsUnspecified(const sockaddr_in6& address)
{
    return std::all_of(std::begin(address.sin6_addr.s6_addr), std::end(address.sin6_addr.s6_addr),
                       [](uint8_t b) { return b == 0; });
}

} // namespace

std::optional<icmp::EchoAnswer> icmp::ReadEchoAnswer(std::span<const BYTE> packet, bool ipv6, bool withIpHeader,
                                                     uint16_t id, uint16_t sequence)
{
    // Stays 0 for a packet without an IP header; AwaitReply then fills it in from elsewhere.
    BYTE hopLimit = 0;
    if (withIpHeader) {
        if (packet.size() < 20)
            return std::nullopt;
        const size_t headerSize = size_t(packet[0] & 0x0F) * 4;
        // IP options can make the header longer than 20 bytes, so the ICMP message starts where
        // the header's own length says, not at a fixed offset. After this check subspan stays
        // inside the packet, though what is left may be empty; MatchMessage refuses anything under
        // 8 bytes.
        if (headerSize < 20 || packet.size() < headerSize)
            return std::nullopt;
        hopLimit = packet[8];
        packet = packet.subspan(headerSize);
    }
    auto answer = MatchMessage(ipv6 ? kIPv6 : kIPv4, packet.data(), packet.size(), id, sequence);
    if (answer)
        answer->hopLimit = hopLimit;
    return answer;
}

HANDLE IcmpCreateFile() { return CreateIcmpHandle(kIPv4); }

HANDLE Icmp6CreateFile() { return CreateIcmpHandle(kIPv6); }

BOOL IcmpCloseHandle(HANDLE icmp)
{
    // One class serves both families, so handles from either create function are accepted.
    return RemoveHandleAs<IcmpSocket>(icmp) ? TRUE : FALSE;
}

DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* options, LPVOID replyBuffer, DWORD replySize, DWORD timeout)
{
    return SendEcho4(icmp, nullptr, nullptr, 0, destination, requestData, requestSize, options, replyBuffer,
                     replySize, timeout);
}

DWORD IcmpSendEcho2(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID, IPAddr destination,
                    LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options, LPVOID replyBuffer,
                    DWORD replySize, DWORD timeout)
{
    return SendEcho4(icmp, event, apcRoutine, 0, destination, requestData, requestSize, options, replyBuffer,
                     replySize, timeout);
}

DWORD IcmpSendEcho2Ex(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID, IPAddr source,
                      IPAddr destination, LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options,
                      LPVOID replyBuffer, DWORD replySize, DWORD timeout)
{
    return SendEcho4(icmp, event, apcRoutine, source, destination, requestData, requestSize, options, replyBuffer,
                     replySize, timeout);
}

DWORD IcmpParseReplies(LPVOID replyBuffer, DWORD replySize)
{
    const auto first = ReplyAtStart<ICMP_ECHO_REPLY>(replyBuffer, replySize);
    if (!first)
        return 0;
    // After a timeout the buffer holds Status 11010, which becomes the last error with a result of
    // 0. After a success the count in Reserved is returned, which SendEcho4 set to 1.
    if (first->Status != IP_SUCCESS) {
        SetLastError(first->Status);
        return 0;
    }
    return first->Reserved;
}

DWORD Icmp6SendEcho2(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID, sockaddr_in6* source,
                     sockaddr_in6* destination, LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options,
                     LPVOID replyBuffer, DWORD replySize, DWORD timeout)
{
    auto socket = SocketOf(icmp, kIPv6);
    if (!socket || !SoundArguments(apcRoutine, requestData, requestSize, replyBuffer))
        return 0;
    if (!destination || replySize < sizeof(ICMPV6_ECHO_REPLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With 32 bytes of request data the buffer needs 36 + 32 + 8 = 76 bytes: 75 gives
    // IP_BUF_TOO_SMALL, while 35 has already been refused above.
    if (replySize < sizeof(ICMPV6_ECHO_REPLY) + requestSize + 8) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    Channel channel(*socket);
    if (source && !IsUnspecified(*source)) {
        // A copy, so the caller's structure is not changed and the scope id is kept, which a
        // link-local address needs. The port is cleared because on a datagram socket it would
        // choose the identifier; 0 leaves that to the kernel.
        sockaddr_in6 from = *source;
        from.sin6_family = AF_INET6;
        from.sin6_port = 0;
        if (!channel.BindTo(reinterpret_cast<const sockaddr*>(&from), sizeof from)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    sockaddr_in6 to = *destination;
    to.sin6_family = AF_INET6;
    to.sin6_port = 0;
    const Exchange exchange = SendAndAwait(*socket, channel, reinterpret_cast<const sockaddr*>(&to), sizeof to,
                                           requestData, requestSize, options, timeout);

    ICMPV6_ECHO_REPLY out{};
    out.Status = exchange.failure;
    if (const auto& reply = exchange.reply) {
        const auto& from = reinterpret_cast<const sockaddr_in6&>(reply->from);
        out.Address.sin6_port = from.sin6_port;
        out.Address.sin6_flowinfo = from.sin6_flowinfo;
        std::memcpy(out.Address.sin6_addr, &from.sin6_addr, sizeof out.Address.sin6_addr);
        out.Address.sin6_scope_id = from.sin6_scope_id;
        out.Status = reply->status;
        out.RoundTripTime = exchange.roundTripTime;
        const size_t dataSize = std::min<size_t>(reply->data.size(), replySize - sizeof(ICMPV6_ECHO_REPLY));
        std::copy_n(reply->data.begin(), dataSize, static_cast<BYTE*>(replyBuffer) + sizeof(ICMPV6_ECHO_REPLY));
    }
    std::memcpy(replyBuffer, &out, sizeof out);
    return Complete(event, exchange.reply ? 1 : 0, out.Status);
}

DWORD Icmp6ParseReplies(LPVOID replyBuffer, DWORD replySize)
{
    const auto reply = ReplyAtStart<ICMPV6_ECHO_REPLY>(replyBuffer, replySize);
    if (!reply)
        return 0;
    // The IPv6 structure has no reply count, so the status has to tell. These two are the failures
    // SendAndAwait sets when no reply came, and StatusOfError6 never returns either, so any other
    // value means an answer arrived.
    if (reply->Status == IP_REQ_TIMED_OUT || reply->Status == IP_GENERAL_FAILURE) {
        SetLastError(reply->Status);
        return 0;
    }
    return 1;
}

namespace {

struct StatusText {
    IP_STATUS status;
    const char16_t* text;
};

// Looked up by number, so an IPv6 name that shares its number with an IPv4 one gets the same text.
constexpr StatusText kStatusTexts[] = {
    {IP_SUCCESS, u"Success."},
    {IP_BUF_TOO_SMALL, u"Buffer too small."},
    {IP_DEST_NET_UNREACHABLE, u"Destination net unreachable."},
    {IP_DEST_HOST_UNREACHABLE, u"Destination host unreachable."},
    {IP_DEST_PROT_UNREACHABLE, u"Destination protocol unreachable."},
    {IP_DEST_PORT_UNREACHABLE, u"Destination port unreachable."},
    {IP_REQ_TIMED_OUT, u"Request timed out."},
    {IP_TTL_EXPIRED_TRANSIT, u"TTL expired in transit."},
    {IP_GENERAL_FAILURE, u"General failure."},
};

} // namespace

// Errors are the return value here; the last error is not touched.
DWORD GetIpErrorString(IP_STATUS status, LPWSTR buffer, DWORD* size)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    const auto known = std::find_if(std::begin(kStatusTexts), std::end(kStatusTexts),
                                    [status](const StatusText& s) { return s.status == status; });
    if (known == std::end(kStatusTexts))
        return ERROR_INVALID_PARAMETER;
    const std::u16string_view text = known->text;
    // Saved before *size is overwritten with the text's length. "Success." has 8 characters: a
    // size of 8 succeeds and needs a buffer of 9 with the NUL, while 7 gives
    // ERROR_INSUFFICIENT_BUFFER and leaves 8 in *size for a second call.
    const DWORD capacity = *size;
    *size = DWORD(text.size());
    if (!buffer || capacity < text.size())
        return ERROR_INSUFFICIENT_BUFFER;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return NO_ERROR;
}

} // namespace win32
