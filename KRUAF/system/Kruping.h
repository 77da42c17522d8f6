// One ICMP echo ("ping") to a host by name or address, over IPv4 or IPv6,
// optionally from a given source address; the outcome comes as one of three
// events: a reply, a time-out or an error code. Also the guards of one
// ping's resources: the ICMP handle, a resolved address list and Winsock.
#pragma once

#include "rtl/Closure.h"
#include "rtl/Set.h"
#include "rtl/UString.h"
#include "win32/Icmp.h"
#include "win32/Winsock.h"

#include <cstdint>

namespace Nkruaf {

enum TKRUIPVersion {
    ipv4,
    ipv6,
};

enum TKRUPingHint {
    phNumericHost, // no name lookup
    phIPv4Only,
    phIPv6Only,
};
using TKRUPingHints = rtl::Set<TKRUPingHint, phNumericHost, phIPv6Only>;

// A reply as the reply event sees it. It reads its record in the ping's
// reply buffer and is valid only while the event runs.
class TKRUBaseEchoReply {
public:
    TKRUBaseEchoReply(TKRUIPVersion version, const rtl::UnicodeString& address, const rtl::UnicodeString& data);
    virtual win32::DWORD GetStatus() const = 0;
    // Milliseconds.
    virtual win32::DWORD GetRoundTripTime() const = 0;
    virtual ~TKRUBaseEchoReply() = default;
    // Copies version, address and data; a reply of the same kind also its
    // record.
    virtual void Assign(const TKRUBaseEchoReply* other);

    // The system's text for GetStatus(); empty when it has none.
    rtl::UnicodeString GetStatusString() const;

    TKRUIPVersion IPVersion;
    rtl::UnicodeString Address; // the replying address
    rtl::UnicodeString Data;    // the payload sent
};

class TKRUIPv4EchoReply : public TKRUBaseEchoReply {
public:
    TKRUIPv4EchoReply(const rtl::UnicodeString& address, const rtl::UnicodeString& data,
                      win32::ICMP_ECHO_REPLY* reply);
    win32::DWORD GetStatus() const override;
    win32::DWORD GetRoundTripTime() const override;
    void Assign(const TKRUBaseEchoReply* other) override;

    win32::ICMP_ECHO_REPLY* Reply;
};

class TKRUIPv6EchoReply : public TKRUBaseEchoReply {
public:
    TKRUIPv6EchoReply(const rtl::UnicodeString& address, const rtl::UnicodeString& data,
                      win32::ICMPV6_ECHO_REPLY* reply);
    win32::DWORD GetStatus() const override;
    win32::DWORD GetRoundTripTime() const override;
    void Assign(const TKRUBaseEchoReply* other) override;

    win32::ICMPV6_ECHO_REPLY* Reply;
};

// Owns an ICMP handle; INVALID_HANDLE_VALUE when empty.
class TKRUIcmpFileHandleGuard {
public:
    explicit TKRUIcmpFileHandleGuard(win32::HANDLE handle = win32::INVALID_HANDLE_VALUE) : Handle(handle) {}
    TKRUIcmpFileHandleGuard(const TKRUIcmpFileHandleGuard&) = delete;
    TKRUIcmpFileHandleGuard& operator=(const TKRUIcmpFileHandleGuard&) = delete;
    ~TKRUIcmpFileHandleGuard() { Release(); }

    void Reset(win32::HANDLE handle);
    // Closes the held handle; returns it (now closed).
    win32::HANDLE Release();
    win32::HANDLE Get() const { return Handle; }

private:
    win32::HANDLE Handle;
};

// Owns a list of GetAddrInfoW.
class TKRUAddrInfoGuard {
public:
    explicit TKRUAddrInfoGuard(win32::ADDRINFOW* list = nullptr) : List(list) {}
    TKRUAddrInfoGuard(const TKRUAddrInfoGuard&) = delete;
    TKRUAddrInfoGuard& operator=(const TKRUAddrInfoGuard&) = delete;
    ~TKRUAddrInfoGuard() { Reset(nullptr); }

    void Reset(win32::ADDRINFOW* list);
    // Frees the held list (kept when FreeAddrInfoW cannot be bound); returns
    // the old head.
    win32::ADDRINFOW* Release();
    win32::ADDRINFOW* Get() const { return List; }

private:
    win32::ADDRINFOW* List;
};

// Winsock started for one scope.
class TKRUWSAStartup {
public:
    TKRUWSAStartup(std::uint16_t first, std::uint16_t second);
    TKRUWSAStartup(const TKRUWSAStartup&) = delete;
    TKRUWSAStartup& operator=(const TKRUWSAStartup&) = delete;
    ~TKRUWSAStartup();

    std::uint16_t VersionHigh;
    std::uint16_t VersionLow;
    int StartupResult;
};

class TKRUPing;
using TKRUPingErrorEvent = rtl::Closure<void(TKRUPing* sender, int error)>;
using TKRUPingReplyEvent = rtl::Closure<void(TKRUPing* sender, TKRUBaseEchoReply* reply)>;
using TKRUPingTimeoutEvent = rtl::Closure<void(TKRUPing* sender, TKRUIPVersion version,
                                               const rtl::UnicodeString& source,
                                               const rtl::UnicodeString& destination)>;

class TKRUPing {
public:
    TKRUPing() = default;
    // Virtual: subclasses override the events.
    virtual ~TKRUPing() = default;
    TKRUPing(const TKRUPing&) = delete;
    TKRUPing& operator=(const TKRUPing&) = delete;

    // Both IP-only hints raise "Cannot define IPv4 and IPv6 hints" and keep
    // the hints held.
    void SetPingHints(const TKRUPingHints& hints);
    const TKRUPingHints& GetPingHints() const { return PingHints; }

    // One echo; true when a reply arrived. The payload is data padded with
    // spaces to 32 characters, sent in the ANSI code page with its NUL. A
    // source of another family than the destination is refused.
    bool Execute(const rtl::UnicodeString& destination);
    bool Execute(const rtl::UnicodeString& destination, const rtl::UnicodeString& data);
    bool Execute(const rtl::UnicodeString& source, const rtl::UnicodeString& destination,
                 const rtl::UnicodeString& data);

    // Resolves host under the hints: *chosen is the first IPv4 or IPv6
    // entry of *list. After false, *list is neither to be used nor freed.
    bool GetIPAddrInfo(const rtl::UnicodeString& host, win32::ADDRINFOW** list, win32::ADDRINFOW** chosen);

    std::uint8_t TTL = 128;
    win32::DWORD Timeout = 1000; // milliseconds
    TKRUPingErrorEvent OnError;
    TKRUPingReplyEvent OnReply;
    TKRUPingTimeoutEvent OnTimeout;

protected:
    virtual void DoOnError(int error);
    virtual void DoOnReply(TKRUBaseEchoReply* reply);
    virtual void DoOnTimeout(TKRUIPVersion version, const rtl::UnicodeString& source,
                             const rtl::UnicodeString& destination);

private:
    TKRUPingHints PingHints;
};

} // namespace Nkruaf
