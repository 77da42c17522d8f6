/*
 * Binds the Iphlpapi.dll functions and wraps the ICMP ones in free functions that load the library
 * for the length of a single call. Most wrappers pass a name and a field to one of two helpers:
 * one turns to Icmp.dll when the pointer is null, the other throws at once. The wrapper for error
 * texts holds its own loader, since it calls the same function twice. No loader object is shared
 * between calls.
 */
#include "foundation/Krudyniphlpapi.h"

#include "foundation/Krudynicmp.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/Errors.h"

#include <algorithm>
#include <vector>

namespace Nkruaf {

// IcmpCreateFile, IcmpCloseHandle, IcmpSendEcho, IcmpSendEcho2 and IcmpParseReplies are bound by
// TKRUIcmp too; the other six have no fallback.
template <class Visit>
void TKRUIphlpapi::ForEachEntryPoint(Visit visit)
{
    visit("GetAdaptersInfo", GetAdaptersInfo);
    visit("IcmpCreateFile", IcmpCreateFile);
    visit("Icmp6CreateFile", Icmp6CreateFile);
    visit("IcmpCloseHandle", IcmpCloseHandle);
    visit("IcmpSendEcho", IcmpSendEcho);
    visit("IcmpSendEcho2", IcmpSendEcho2);
    visit("IcmpSendEcho2Ex", IcmpSendEcho2Ex);
    visit("Icmp6SendEcho2", Icmp6SendEcho2);
    visit("IcmpParseReplies", IcmpParseReplies);
    visit("Icmp6ParseReplies", Icmp6ParseReplies);
    visit("GetIpErrorString", GetIpErrorString);
}

TKRUIphlpapi::TKRUIphlpapi() : TKRUDLLLoader(u"Iphlpapi.dll", false)
{
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUIphlpapi::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUIphlpapi::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

namespace {

// The entry point of Iphlpapi.dll, else the one of Icmp.dll.
template <class Entry, class... Args>
auto CallWithIcmpFallback(const char* function, Entry TKRUIphlpapi::*primary, Entry TKRUIcmp::*alternate,
                          Args... args)
{
    // Lives to the end of the function, so the library stays loaded while the call below runs.
    TKRUIphlpapi iphlpapi;
    // The pointer is null both when the library did not load and when it lacks the function, so
    // either case moves on to Icmp.dll.
    if (iphlpapi.*primary)
        return (iphlpapi.*primary)(args...);
    // Built only at this point, so Icmp.dll is not loaded when the first library has the function.
    TKRUIcmp icmp;
    if (icmp.*alternate)
        return (icmp.*alternate)(args...);
    throw EKRUDynLoadException(function, iphlpapi.LibraryName, icmp.LibraryName);
}

// For functions with no counterpart in TKRUIcmp. Arguments are taken by value, so a pointer is
// passed on as it is and must refer to the caller's own live buffer.
template <class Entry, class... Args>
auto CallIphlpapi(const char* function, Entry TKRUIphlpapi::*entry, Args... args)
{
    TKRUIphlpapi iphlpapi;
    if (!(iphlpapi.*entry))
        throw EKRUDynLoadException(function, iphlpapi.LibraryName);
    return (iphlpapi.*entry)(args...);
}

} // namespace

// The handle goes to the send functions and is given back through KRUIcmpCloseHandle. A failure of
// the function itself shows as INVALID_HANDLE_VALUE, not null.
win32::HANDLE KRUIcmpCreateFile()
{
    return CallWithIcmpFallback("IcmpCreateFile", &TKRUIphlpapi::IcmpCreateFile, &TKRUIcmp::IcmpCreateFile);
}

win32::HANDLE KRUIcmp6CreateFile()
{
    return CallIphlpapi("Icmp6CreateFile", &TKRUIphlpapi::Icmp6CreateFile);
}

win32::BOOL KRUIcmpCloseHandle(win32::HANDLE icmp)
{
    return CallWithIcmpFallback("IcmpCloseHandle", &TKRUIphlpapi::IcmpCloseHandle, &TKRUIcmp::IcmpCloseHandle, icmp);
}

// Returns the number of replies stored in replyBuffer, zero on failure or timeout. The buffer must
// hold at least one reply structure plus the request data.
win32::DWORD KRUIcmpSendEcho(win32::HANDLE icmp, win32::IPAddr destination, win32::LPVOID requestData,
                             win32::WORD requestSize, win32::IP_OPTION_INFORMATION* options,
                             win32::LPVOID replyBuffer, win32::DWORD replySize, win32::DWORD timeout)
{
    return CallWithIcmpFallback("IcmpSendEcho", &TKRUIphlpapi::IcmpSendEcho, &TKRUIcmp::IcmpSendEcho, icmp,
                                destination, requestData, requestSize, options, replyBuffer, replySize, timeout);
}

// With an event or an APC routine the call returns before the replies arrive, so replyBuffer must
// stay valid until completion and is then read through KRUIcmpParseReplies.
win32::DWORD KRUIcmpSendEcho2(win32::HANDLE icmp, win32::HANDLE event, win32::PIO_APC_ROUTINE apcRoutine,
                              win32::LPVOID apcContext, win32::IPAddr destination, win32::LPVOID requestData,
                              win32::WORD requestSize, win32::IP_OPTION_INFORMATION* options,
                              win32::LPVOID replyBuffer, win32::DWORD replySize, win32::DWORD timeout)
{
    return CallWithIcmpFallback("IcmpSendEcho2", &TKRUIphlpapi::IcmpSendEcho2, &TKRUIcmp::IcmpSendEcho2, icmp, event,
                                apcRoutine, apcContext, destination, requestData, requestSize, options, replyBuffer,
                                replySize, timeout);
}

win32::DWORD KRUIcmpSendEcho2Ex(win32::HANDLE icmp, win32::HANDLE event, win32::PIO_APC_ROUTINE apcRoutine,
                                win32::LPVOID apcContext, win32::IPAddr source, win32::IPAddr destination,
                                win32::LPVOID requestData, win32::WORD requestSize,
                                win32::IP_OPTION_INFORMATION* options, win32::LPVOID replyBuffer,
                                win32::DWORD replySize, win32::DWORD timeout)
{
    return CallIphlpapi("IcmpSendEcho2Ex", &TKRUIphlpapi::IcmpSendEcho2Ex, icmp, event, apcRoutine, apcContext, source,
                        destination, requestData, requestSize, options, replyBuffer, replySize, timeout);
}

win32::DWORD KRUIcmp6SendEcho2(win32::HANDLE icmp, win32::HANDLE event, win32::PIO_APC_ROUTINE apcRoutine,
                               win32::LPVOID apcContext, sockaddr_in6* source, sockaddr_in6* destination,
                               win32::LPVOID requestData, win32::WORD requestSize,
                               win32::IP_OPTION_INFORMATION* options, win32::LPVOID replyBuffer,
                               win32::DWORD replySize, win32::DWORD timeout)
{
    return CallIphlpapi("Icmp6SendEcho2", &TKRUIphlpapi::Icmp6SendEcho2, icmp, event, apcRoutine, apcContext, source,
                        destination, requestData, requestSize, options, replyBuffer, replySize, timeout);
}

win32::DWORD KRUIcmpParseReplies(win32::LPVOID replyBuffer, win32::DWORD replySize)
{
    return CallWithIcmpFallback("IcmpParseReplies", &TKRUIphlpapi::IcmpParseReplies, &TKRUIcmp::IcmpParseReplies,
                                replyBuffer, replySize);
}

win32::DWORD KRUIcmp6ParseReplies(win32::LPVOID replyBuffer, win32::DWORD replySize)
{
    return CallIphlpapi("Icmp6ParseReplies", &TKRUIphlpapi::Icmp6ParseReplies, replyBuffer, replySize);
}

// Asks twice with one loader, first for the size and then for the text. A missing function throws,
// but a failed query gives an empty string.
rtl::WideString KRUGetIpErrorString(win32::IP_STATUS status)
{
    TKRUIphlpapi iphlpapi;
    if (!iphlpapi.GetIpErrorString)
        throw EKRUDynLoadException("GetIpErrorString", iphlpapi.LibraryName);
    win32::DWORD size = 0;
    // This failure is the wanted answer, as it comes with the needed size.
    if (iphlpapi.GetIpErrorString(status, nullptr, &size) != win32::ERROR_INSUFFICIENT_BUFFER)
        return rtl::WideString();
    // One character more than the size passed to the second call. For a size of 20 the buffer has
    // 21 characters, and at most 20 are taken below even if that call were to report 25.
    std::vector<char16_t> buffer(size_t(size) + 1, u'\0');
    if (iphlpapi.GetIpErrorString(status, buffer.data(), &size) != 0)
        return rtl::WideString();
    // The text alone: the size counts no terminator.
    return rtl::WideString(std::u16string(buffer.data(), std::min<size_t>(size, buffer.size() - 1)));
}

} // namespace Nkruaf
