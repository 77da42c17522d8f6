/*
 * Sends one ICMP echo and turns its outcome into an event. Execute starts Winsock, resolves the
 * destination and any source, opens an ICMP handle for the address family, builds the payload,
 * sends it and waits. A record in the reply buffer is wrapped in a reply object for OnReply, while
 * a send without one ends in OnTimeout or OnError and the result false. Failures before the send
 * raise exceptions instead. The guards are declared after the Winsock object, so the handle and
 * the address lists are released before Winsock is shut down.
 */
#include "system/Kruping.h"

#include "foundation/Krudyniphlpapi.h"
#include "foundation/Krudynws2_32.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Format.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

using rtl::UnicodeString;
using namespace win32;

namespace Nkruaf {

namespace {

// Counted in characters of the text, before its conversion to the ANSI code page.
constexpr int kMinimumPayload = 32;
// An ICMP error message quotes 8 bytes beyond the reply.
constexpr DWORD kIcmpErrorBytes = 8;
// Don't Fragment: a packet too large for a link on the way is reported as an error instead of
// being split.
constexpr BYTE IP_FLAG_DF = 2;

// The library's functions are bound at run time and may be absent. Checking here names the missing
// function in the exception, where a call through the null pointer would crash.
void RequireEntryPoint(const void* entryPoint, const UnicodeString& function, const TKRUWs2_32& library)
{
    if (!entryPoint)
        throw EKRUDynLoadException(function, library.LibraryName);
}

// Gives the address in its usual notation. The callers leave the port 0, so no port is appended.
UnicodeString AddressText(TKRUWs2_32& ws2, SOCKADDR* address, DWORD length)
{
    char16_t text[128] = {};
    DWORD textLength = 128;
    if (ws2.WSAAddressToStringW(address, length, nullptr, text, &textLength) != 0)
        throw EKRUPingException(u"WSAAddressToString() Error: " + rtl::IntToStr(ws2.WSAGetLastError()));
    return UnicodeString(text, int(textLength > 0 ? textLength - 1 : 0));
}

} // namespace

// ------------------------------------------------------------------ replies

TKRUBaseEchoReply::TKRUBaseEchoReply(TKRUIPVersion version, const UnicodeString& address, const UnicodeString& data)
    : IPVersion(version), Address(address), Data(data)
{
}

void TKRUBaseEchoReply::Assign(const TKRUBaseEchoReply* other)
{
    if (!other)
        return;
    IPVersion = other->IPVersion;
    Address = other->Address;
    Data = other->Data;
}

UnicodeString TKRUBaseEchoReply::GetStatusString() const
{
    return KRUGetIpErrorString(GetStatus());
}

TKRUIPv4EchoReply::TKRUIPv4EchoReply(const UnicodeString& address, const UnicodeString& data, ICMP_ECHO_REPLY* reply)
    : TKRUBaseEchoReply(ipv4, address, data), Reply(reply)
{
}

DWORD TKRUIPv4EchoReply::GetStatus() const
{
    return Reply->Status;
}

DWORD TKRUIPv4EchoReply::GetRoundTripTime() const
{
    return Reply->RoundTripTime;
}

// Only the pointer to the record is copied, not the record. A copy kept after the event may still
// use its address and data, but not its status or time. A null other changes nothing, as the cast
// then gives null too.
void TKRUIPv4EchoReply::Assign(const TKRUBaseEchoReply* other)
{
    TKRUBaseEchoReply::Assign(other);
    if (const auto* same = dynamic_cast<const TKRUIPv4EchoReply*>(other))
        Reply = same->Reply;
}

TKRUIPv6EchoReply::TKRUIPv6EchoReply(const UnicodeString& address, const UnicodeString& data,
                                     ICMPV6_ECHO_REPLY* reply)
    : TKRUBaseEchoReply(ipv6, address, data), Reply(reply)
{
}

DWORD TKRUIPv6EchoReply::GetStatus() const
{
    return Reply->Status;
}

DWORD TKRUIPv6EchoReply::GetRoundTripTime() const
{
    return Reply->RoundTripTime;
}

void TKRUIPv6EchoReply::Assign(const TKRUBaseEchoReply* other)
{
    TKRUBaseEchoReply::Assign(other);
    if (const auto* same = dynamic_cast<const TKRUIPv6EchoReply*>(other))
        Reply = same->Reply;
}

// ------------------------------------------------------------------- guards

void TKRUIcmpFileHandleGuard::Reset(HANDLE handle)
{
    // Without this test, setting the handle already held would close it and then keep it as if it
    // were open.
    if (handle == Handle)
        return;
    Release();
    Handle = handle;
}

HANDLE TKRUIcmpFileHandleGuard::Release()
{
    const HANDLE held = Handle;
    if (Handle != INVALID_HANDLE_VALUE) {
        KRUIcmpCloseHandle(Handle);
        Handle = INVALID_HANDLE_VALUE;
    }
    return held;
}

// As with the ICMP handle, setting the list already held must not free it.
void TKRUAddrInfoGuard::Reset(ADDRINFOW* list)
{
    if (list == List)
        return;
    Release();
    List = list;
}

ADDRINFOW* TKRUAddrInfoGuard::Release()
{
    ADDRINFOW* held = List;
    if (List) {
        // Bound afresh here, so that the guard can free its list without depending on the library
        // object of the function that made it.
        TKRUWs2_32 ws2;
        if (!ws2.FreeAddrInfoW)
            return held;
        ws2.FreeAddrInfoW(List);
        List = nullptr;
    }
    return held;
}

TKRUWSAStartup::TKRUWSAStartup(std::uint16_t first, std::uint16_t second) : VersionHigh(first), VersionLow(second)
{
    WSADATA data;
    // Versions 2 and 2 give the word 0x0202. The result is kept for the caller to test, as the
    // constructor itself does not throw.
    StartupResult = WSAStartup(WORD((first << 8) | (second & 0xFF)), &data);
}

TKRUWSAStartup::~TKRUWSAStartup()
{
    // Only a successful start is counted by Winsock and needs a matching cleanup.
    if (StartupResult == 0)
        WSACleanup();
}

// --------------------------------------------------------------------- ping

void TKRUPing::SetPingHints(const TKRUPingHints& hints)
{
    if (hints.Contains(phIPv4Only) && hints.Contains(phIPv6Only))
        throw rtl::Exception(u"Cannot define IPv4 and IPv6 hints");
    PingHints = hints;
}

// Winsock must already be started, as Execute does before calling this; otherwise the lookup fails
// and the result is false. Both entry points are required up front, because a list that was
// obtained must also be freed. On success the caller owns the whole list, and chosen merely points
// into it.
bool TKRUPing::GetIPAddrInfo(const UnicodeString& host, ADDRINFOW** list, ADDRINFOW** chosen)
{
    TKRUWs2_32 ws2;
    RequireEntryPoint(reinterpret_cast<const void*>(ws2.GetAddrInfoW), u"GetAddrInfo", ws2);
    RequireEntryPoint(reinterpret_cast<const void*>(ws2.FreeAddrInfoW), u"FreeAddrInfo", ws2);
    *list = nullptr;
    *chosen = nullptr;
    ADDRINFOW hints{};
    if (PingHints.Contains(phNumericHost))
        hints.ai_flags |= AI_NUMERICHOST;
    // With neither family hint set, the lookup may return both families, and the order of the list
    // then decides which is used.
    hints.ai_family = PingHints.Contains(phIPv4Only) ? AF_INET : PingHints.Contains(phIPv6Only) ? AF_INET6 : AF_UNSPEC;
    if (ws2.GetAddrInfoW(host.c_str(), nullptr, &hints, list) != 0)
        return false;
    for (ADDRINFOW* entry = *list; entry; entry = entry->ai_next)
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6) {
            *chosen = entry;
            return true;
        }
    // A list without a usable entry is freed here, since a caller seeing false does not free it.
    ws2.FreeAddrInfoW(*list);
    *list = nullptr;
    return false;
}

bool TKRUPing::Execute(const UnicodeString& destination)
{
    return Execute(UnicodeString(), destination, UnicodeString());
}

bool TKRUPing::Execute(const UnicodeString& destination, const UnicodeString& data)
{
    return Execute(UnicodeString(), destination, data);
}

// An empty source leaves the choice of the sending address to the system. The calling thread is
// blocked until a reply arrives or Timeout has passed.
bool TKRUPing::Execute(const UnicodeString& source, const UnicodeString& destination, const UnicodeString& data)
{
    TKRUWs2_32 ws2;
    RequireEntryPoint(reinterpret_cast<const void*>(ws2.WSAAddressToStringW), u"WSAAddressToString", ws2);
    RequireEntryPoint(reinterpret_cast<const void*>(ws2.WSAGetLastError), u"WSAGetLastError", ws2);

    const TKRUWSAStartup winsock(2, 2);
    if (winsock.StartupResult != 0)
        throw EKRUPingException(rtl::Format(rtl::LoadResString(E_FailedToInitWinsock), {2, 2, winsock.StartupResult}));

    ADDRINFOW* list = nullptr;
    ADDRINFOW* target = nullptr;
    if (!GetIPAddrInfo(destination, &list, &target))
        throw EKRUPingException(rtl::Format(rtl::LoadResString(E_PingInvalidDestAddr), {destination}));
    TKRUAddrInfoGuard destinationList(list);
    ADDRINFOW* from = nullptr;
    TKRUAddrInfoGuard sourceList;
    if (!source.IsEmpty()) {
        // The send calls want a source of the destination's family.
        if (!GetIPAddrInfo(source, &list, &from) || from->ai_family != target->ai_family) {
            // from is null when the lookup itself failed, and then there is no list to free. When
            // only the family differs, the list is valid and the guard takes it before the throw.
            sourceList.Reset(from ? list : nullptr);
            throw EKRUPingException(rtl::Format(rtl::LoadResString(E_PingInvalidSrcAddr), {source}));
        }
        sourceList.Reset(list);
    }

    const bool v4 = target->ai_family == AF_INET;
    if (!v4 && target->ai_family != AF_INET6)
        throw EKRUPingException(rtl::LoadResString(E_PingUnsupportedAddress));
    TKRUIcmpFileHandleGuard icmp(v4 ? KRUIcmpCreateFile() : KRUIcmp6CreateFile());
    if (icmp.Get() == INVALID_HANDLE_VALUE)
        throw EKRUWin32Exception();

    // The payload: data padded to 32 characters, in the ANSI code page,
    // with its NUL.
    UnicodeString text = data;
    // "abc" gets 29 spaces. In a single-byte code page the payload is then 33 bytes with its NUL.
    if (text.Length() < kMinimumPayload)
        text += UnicodeString(std::u16string(size_t(kMinimumPayload - text.Length()), u' '));
    const rtl::AnsiString payloadText(text);
    std::vector<char> payload(payloadText.c_str(), payloadText.c_str() + payloadText.Length() + 1);
    // The send calls take the size as a 16-bit number, so a longer payload is cut to 65535 bytes
    // rather than wrapping to a small size.
    const WORD requestSize = WORD(std::min<size_t>(payload.size(), 0xFFFF));

    // The reply buffer must hold the record, the echoed payload and the room for an ICMP error. A
    // size too small makes the send fail.
    const DWORD replySize = v4 ? DWORD(sizeof(ICMP_ECHO_REPLY) + requestSize + kIcmpErrorBytes)
                               : DWORD(sizeof(ICMPV6_ECHO_REPLY) + requestSize + kIcmpErrorBytes + 8);
    // Aligned for the reply records at its start.
    std::vector<std::uint64_t> replyBuffer((replySize + 7) / 8, 0);
    // Rounded up to whole 8-byte elements above: 81 bytes would need 11 of them, or 88 bytes.
    IP_OPTION_INFORMATION options{};
    options.Ttl = TTL;
    options.Flags = IP_FLAG_DF;

    DWORD replies = 0;
    if (v4) {
        const DWORD to = reinterpret_cast<const SOCKADDR_IN*>(target->ai_addr)->sin_addr;
        // The plain call has no source parameter, so a given source needs the extended one. Its
        // null event and callback arguments make it wait for the result just the same.
        if (!from)
            replies = KRUIcmpSendEcho(icmp.Get(), to, payload.data(), requestSize, &options, replyBuffer.data(),
                                      replySize, Timeout);
        else
            replies = KRUIcmpSendEcho2Ex(icmp.Get(), nullptr, nullptr, nullptr,
                                         reinterpret_cast<const SOCKADDR_IN*>(from->ai_addr)->sin_addr, to,
                                         payload.data(), requestSize, &options, replyBuffer.data(), replySize,
                                         Timeout);
    } else {
        // This call always wants a source address. The unspecified address, all zeros, lets the
        // system choose one.
        SOCKADDR_IN6 any{};
        any.sin6_family = AF_INET6;
        SOCKADDR_IN6* fromAddress = from ? reinterpret_cast<SOCKADDR_IN6*>(from->ai_addr) : &any;
        // The socket addresses share the C library's layout.
        replies = KRUIcmp6SendEcho2(icmp.Get(), nullptr, nullptr, nullptr, reinterpret_cast<sockaddr_in6*>(fromAddress),
                                    reinterpret_cast<sockaddr_in6*>(target->ai_addr), payload.data(), requestSize,
                                    &options, replyBuffer.data(), replySize, Timeout);
        // The IPv6 reply buffer has to be parsed by this call before its record may be read.
        if (replies != 0)
            KRUIcmp6ParseReplies(replyBuffer.data(), replySize);
    }

    if (replies == 0) {
        // Read before anything else, since a further system call or an event handler could change
        // it.
        const DWORD error = GetLastError();
        if (error == IP_REQ_TIMED_OUT)
            DoOnTimeout(v4 ? ipv4 : ipv6, source, destination);
        else
            DoOnError(int(error));
        return false;
    }

    // A record can also report an ICMP error, such as an expired time to live or an unreachable
    // host. OnReply is then called and the result is true, so handlers must look at GetStatus. The
    // reply's Data is the padded text that was sent, not the bytes that came back.
    if (v4) {
        auto* record = reinterpret_cast<ICMP_ECHO_REPLY*>(replyBuffer.data());
        SOCKADDR_IN address{};
        address.sin_family = AF_INET;
        address.sin_addr = record->Address;
        TKRUIPv4EchoReply reply(AddressText(ws2, reinterpret_cast<SOCKADDR*>(&address), sizeof address), text,
                                record);
        DoOnReply(&reply);
    } else {
        auto* record = reinterpret_cast<ICMPV6_ECHO_REPLY*>(replyBuffer.data());
        SOCKADDR_IN6 address{};
        address.sin6_family = AF_INET6;
        // The record's address is not a full socket address, so its bytes are copied into one for
        // the conversion to text. The scope stays 0, and a link-local address is shown without its
        // zone.
        std::memcpy(address.sin6_addr, record->Address.sin6_addr, sizeof address.sin6_addr);
        TKRUIPv6EchoReply reply(AddressText(ws2, reinterpret_cast<SOCKADDR*>(&address), sizeof address), text,
                                record);
        DoOnReply(&reply);
    }
    return true;
}

// The events are optional: without a handler the outcome shows only in the result of Execute. An
// override that does not call this base method keeps the handler from running.
void TKRUPing::DoOnError(int error)
{
    if (OnError)
        OnError(this, error);
}

void TKRUPing::DoOnReply(TKRUBaseEchoReply* reply)
{
    if (OnReply)
        OnReply(this, reply);
}

void TKRUPing::DoOnTimeout(TKRUIPVersion version, const UnicodeString& source, const UnicodeString& destination)
{
    if (OnTimeout)
        OnTimeout(this, version, source, destination);
}

} // namespace Nkruaf
