#include "win32/Icmp.h"

#include "win32/Errors.h"
#include "win32/Handles.h"

#include <netinet/in.h>
#include <netinet/ip.h>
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

class IcmpSocket final : public HandleObject {
public:
    IcmpSocket(int fd, bool raw) : fd_(fd), raw_(raw) {}
    ~IcmpSocket() override { close(fd_); }
    bool ClosedByCloseHandle() const override { return false; }

    int Fd() const { return fd_; }
    // A raw socket sees whole IP packets and every ICMP message of the host.
    bool Raw() const { return raw_; }
    uint16_t NextSequence() { return sequence_.fetch_add(1); }

private:
    int fd_;
    bool raw_;
    std::atomic<uint16_t> sequence_{1};
};

uint16_t Checksum(const BYTE* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += uint32_t(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

uint16_t ReadBig16(const BYTE* p) { return uint16_t(p[0] << 8 | p[1]); }

// Raw sockets choose their own identifier; datagram sockets are given one
// by the kernel (the socket's local port).
uint16_t RawIdentifier()
{
    static std::atomic<uint16_t> next{uint16_t(getpid())};
    return next.fetch_add(1);
}

struct Reply {
    IP_STATUS status = IP_SUCCESS;
    IPAddr from = 0;
    BYTE ttl = 0;
    std::vector<BYTE> data;
};

IP_STATUS StatusOfError(BYTE type, BYTE code)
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

// The reply to (id, sequence) in one ICMP message, when it is one. An error
// message quotes the IP header and first 8 bytes of the request it is about.
std::optional<Reply> MatchMessage(const BYTE* icmp, size_t size, uint16_t id, uint16_t sequence)
{
    if (size < 8)
        return std::nullopt;
    const BYTE type = icmp[0];
    if (type == ICMP_ECHOREPLY) {
        if (ReadBig16(icmp + 4) != id || ReadBig16(icmp + 6) != sequence)
            return std::nullopt;
        Reply reply;
        reply.data.assign(icmp + 8, icmp + size);
        return reply;
    }
    if (type != ICMP_DEST_UNREACH && type != ICMP_TIME_EXCEEDED)
        return std::nullopt;
    const BYTE* quoted = icmp + 8;
    const size_t quotedSize = size - 8;
    if (quotedSize < 20)
        return std::nullopt;
    const size_t headerSize = size_t(quoted[0] & 0x0F) * 4;
    if (headerSize < 20 || quotedSize < headerSize + 8)
        return std::nullopt;
    const BYTE* request = quoted + headerSize;
    if (request[0] != ICMP_ECHO || ReadBig16(request + 4) != id || ReadBig16(request + 6) != sequence)
        return std::nullopt;
    Reply reply;
    reply.status = StatusOfError(type, icmp[1]);
    return reply;
}

// Receives until the reply to (id, sequence) arrives or the time is up.
std::optional<Reply> AwaitReply(const IcmpSocket& socket, uint16_t id, uint16_t sequence,
                                std::chrono::steady_clock::time_point deadline)
{
    std::vector<BYTE> packet(65536);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd wait{socket.Fd(), POLLIN, 0};
        const int ready = poll(&wait, 1, int(std::min<long long>(left.count(), 1 << 30)));
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready <= 0)
            continue;
        sockaddr_in from{};
        alignas(cmsghdr) char control[64];
        iovec io{packet.data(), packet.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = recvmsg(socket.Fd(), &message, MSG_DONTWAIT);
        if (received <= 0)
            continue;
        const BYTE* icmp = packet.data();
        size_t size = size_t(received);
        BYTE ttl = 0;
        if (socket.Raw()) {
            const size_t headerSize = size_t(icmp[0] & 0x0F) * 4;
            if (size < 20 || headerSize < 20 || size < headerSize)
                continue;
            ttl = icmp[8];
            icmp += headerSize;
            size -= headerSize;
        } else {
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
                    int value = 0;
                    std::memcpy(&value, CMSG_DATA(c), sizeof value);
                    ttl = BYTE(value);
                }
        }
        if (auto reply = MatchMessage(icmp, size, id, sequence)) {
            reply->from = from.sin_addr.s_addr;
            reply->ttl = ttl;
            return reply;
        }
    }
}

void StoreReply(const ICMP_ECHO_REPLY& reply, LPVOID buffer)
{
    std::memcpy(buffer, &reply, sizeof reply);
}

} // namespace

HANDLE IcmpCreateFile()
{
    bool raw = true;
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        raw = false;
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    if (fd < 0) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    if (!raw) {
        const int on = 1;
        setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    }
    return RegisterHandle(std::make_shared<IcmpSocket>(fd, raw));
}

BOOL IcmpCloseHandle(HANDLE icmp)
{
    return RemoveHandleAs<IcmpSocket>(icmp) ? TRUE : FALSE;
}

DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* options, LPVOID replyBuffer, DWORD replySize, DWORD timeout)
{
    auto socket = LookupHandleAs<IcmpSocket>(icmp);
    if (!socket)
        return 0;
    if (!replyBuffer || (requestSize > 0 && !requestData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (replySize < sizeof(ICMP_ECHO_REPLY) + requestSize + 8) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    if (options) {
        const int ttl = options->Ttl, tos = options->Tos;
        setsockopt(socket->Fd(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        setsockopt(socket->Fd(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    }

    const uint16_t sequence = socket->NextSequence();
    uint16_t id = socket->Raw() ? RawIdentifier() : 0;
    std::vector<BYTE> request(8 + requestSize, 0);
    request[0] = ICMP_ECHO;
    request[4] = BYTE(id >> 8);
    request[5] = BYTE(id);
    request[6] = BYTE(sequence >> 8);
    request[7] = BYTE(sequence);
    if (requestSize)
        std::memcpy(request.data() + 8, requestData, requestSize);
    const uint16_t sum = Checksum(request.data(), request.size());
    request[2] = BYTE(sum >> 8);
    request[3] = BYTE(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const auto start = std::chrono::steady_clock::now();
    if (sendto(socket->Fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        SetLastError(IP_GENERAL_FAILURE);
        return 0;
    }
    if (!socket->Raw()) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(socket->Fd(), reinterpret_cast<sockaddr*>(&local), &length);
        id = ntohs(local.sin_port);
    }

    ICMP_ECHO_REPLY out{};
    auto reply = AwaitReply(*socket, id, sequence, start + std::chrono::milliseconds(timeout));
    if (!reply) {
        out.Status = IP_REQ_TIMED_OUT;
        StoreReply(out, replyBuffer);
        SetLastError(IP_REQ_TIMED_OUT);
        return 0;
    }
    BYTE* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    const size_t dataSize = std::min<size_t>(reply->data.size(), replySize - sizeof(ICMP_ECHO_REPLY));
    std::copy_n(reply->data.begin(), dataSize, data);
    out.Address = reply->from;
    out.Status = reply->status;
    out.RoundTripTime = ULONG(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    out.DataSize = WORD(dataSize);
    out.Reserved = 1;
    out.Data = data;
    out.Options.Ttl = reply->ttl;
    StoreReply(out, replyBuffer);
    return 1;
}

DWORD IcmpSendEcho2(HANDLE icmp, HANDLE event, PIO_APC_ROUTINE apcRoutine, LPVOID, IPAddr destination,
                    LPVOID requestData, WORD requestSize, IP_OPTION_INFORMATION* options, LPVOID replyBuffer,
                    DWORD replySize, DWORD timeout)
{
    if (event || apcRoutine) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    return IcmpSendEcho(icmp, destination, requestData, requestSize, options, replyBuffer, replySize, timeout);
}

DWORD IcmpParseReplies(LPVOID replyBuffer, DWORD replySize)
{
    if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ICMP_ECHO_REPLY first;
    std::memcpy(&first, replyBuffer, sizeof first);
    if (first.Status != IP_SUCCESS) {
        SetLastError(first.Status);
        return 0;
    }
    return first.Reserved;
}

namespace {

struct StatusText {
    IP_STATUS status;
    const char16_t* text;
};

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

DWORD GetIpErrorString(IP_STATUS status, LPWSTR buffer, DWORD* size)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    const auto known = std::find_if(std::begin(kStatusTexts), std::end(kStatusTexts),
                                    [status](const StatusText& s) { return s.status == status; });
    if (known == std::end(kStatusTexts))
        return ERROR_INVALID_PARAMETER;
    const std::u16string_view text = known->text;
    const DWORD capacity = *size;
    *size = DWORD(text.size());
    if (!buffer || capacity < text.size())
        return ERROR_INSUFFICIENT_BUFFER;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return NO_ERROR;
}

} // namespace win32
