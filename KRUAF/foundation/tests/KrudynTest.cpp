/*
 * Exercises the wrappers that load system libraries at run time, the ICMP functions built on them
 * and the CPUID helpers. The wrapper tests check which members are bound, what a missing library
 * leaves and what unloading clears. The ICMP tests first redirect libraries to a stub to see the
 * fallback and the error texts, then send echoes to the loopback address and skip where the
 * sockets are refused. Redirection outlives any single wrapper, so a scoped object sets the usual
 * path again when a test ends.
 */
#include "foundation/Kruasmutils.h"
#include "foundation/Krudynadvapi32.h"
#include "foundation/Krudyncredui.h"
#include "foundation/Krudynicmp.h"
#include "foundation/Krudyniphlpapi.h"
#include "foundation/Krudynkernel32.h"
#include "foundation/Krudynpsapi.h"
#include "foundation/Krudynshell32.h"
#include "foundation/Krudynshlwapi.h"
#include "foundation/Krudynuser32.h"
#include "foundation/Krudynws2_32.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/Errors.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

// Builds the path of a substitute library: "icmp" becomes libicmp.so in the directory given by
// RINGSIFT_SYSTEM_DLL_DIR.
std::string StandIn(const char* name)
{
    return std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/lib" + name + ".so";
}

// Points a library name elsewhere for one test.
class Remap {
public:
    // Has to be constructed before the wrapper it should affect, because the wrappers load their
    // library on construction. The standIn pointer is kept as it is, so it must outlive the
    // object; the tests pass literals.
    Remap(std::u16string_view dll, const std::string& path, const char* standIn) : dll_(dll), standIn_(standIn)
    {
        win32::SetModulePath(dll_, path);
    }
    // Sets the usual substitute path rather than whatever was set before, so nested remaps of the
    // same library would not unwind step by step.
    ~Remap() { win32::SetModulePath(dll_, StandIn(standIn_)); }
    // A copy would reset the path when destroyed, while the first object is still in use.
    Remap(const Remap&) = delete;
    Remap& operator=(const Remap&) = delete;

private:
    std::u16string dll_;
    const char* standIn_;
};

// Takes a plain function pointer, so only lambdas without captures fit. Exceptions of other types
// pass through and fail the test; if nothing is raised, the placeholder text makes the comparison
// fail.
std::string MessageOf(void (*call)())
{
    try {
        call();
    } catch (const EKRUDynLoadException& e) {
        return e.Message.ToUtf8();
    }
    return "(nothing raised)";
}

} // namespace

TEST(SystemWrappers, BindWhatTheStandInsExport)
{
    TKRUKernel32 kernel32;
    EXPECT_EQ(kernel32.LibraryName, UnicodeString(u"Kernel32.dll"));
    EXPECT_NE(kernel32.GetFileAttributesW, nullptr);
    EXPECT_NE(kernel32.SetDllDirectoryW, nullptr);
    // Entry points are bound one by one: the W form is present while the A form stays null.
    EXPECT_EQ(kernel32.GetFileAttributesA, nullptr);
    // Left to Psapi.dll, so that callers fall back to it.
    EXPECT_EQ(kernel32.GetMappedFileNameW, nullptr);
    TKRUPsapi psapi;
    EXPECT_NE(psapi.GetMappedFileNameW, nullptr);
    EXPECT_EQ(psapi.GetModuleFileNameExW, nullptr);

    TKRUShlwapi shlwapi;
    ASSERT_NE(shlwapi.PathMatchSpecW, nullptr);
    // The list is split at the semicolon and case is ignored, so "Call.AU" matches the second
    // pattern.
    EXPECT_TRUE(shlwapi.PathMatchSpecW(u"Call.AU", u"*.txt;*.au"));
    TKRUAdvapi32 advapi32;
    EXPECT_NE(advapi32.GetUserNameW, nullptr);
    TKRUUser32 user32;
    EXPECT_NE(user32.EnumWindows, nullptr);
    EXPECT_NE(user32.MessageBoxTimeoutW, nullptr);

    TKRUCredUI credui;
    EXPECT_NE(credui.CredUIPromptForCredentialsW, nullptr);

    // Loaded, but an entry point it lacks stays null.
    TKRUWs2_32 ws2;
    EXPECT_TRUE(ws2.GetIsLoaded());
    EXPECT_EQ(ws2.getaddrinfo, nullptr);
}

TEST(SystemWrappers, MissingLibraryLeavesEveryMemberNull)
{
    Remap remap(u"Shell32.dll", "/nonexistent/libshell32.so", "shell32");
    TKRUShell32Ex shell32;
    EXPECT_FALSE(shell32.GetIsLoaded());
    // The name remains available after a failed load, and construction itself does not raise.
    EXPECT_EQ(shell32.LibraryName, UnicodeString(u"Shell32.dll"));
    EXPECT_EQ(shell32.SHGetFolderPathW, nullptr);
    EXPECT_EQ(shell32.SHGetFolderLocation, nullptr);
    EXPECT_EQ(shell32.SHGetPathFromIDListW, nullptr);
    // Unloading when nothing was loaded counts as success.
    EXPECT_TRUE(shell32.UnloadLibrary());
}

TEST(SystemWrappers, UnloadClearsEveryLevel)
{
    TKRUShell32Ex shell32;
    // These checks come first because members that were null from the start would prove nothing
    // about unloading.
    ASSERT_NE(shell32.SHGetFolderPathW, nullptr);
    ASSERT_NE(shell32.SHGetFolderLocation, nullptr);
    ASSERT_NE(shell32.SHGetPathFromIDListW, nullptr);
    EXPECT_TRUE(shell32.UnloadLibrary());
    EXPECT_FALSE(shell32.GetIsLoaded());
    // The array copies the pointer values, so it must be built after UnloadLibrary. The casts
    // bring different function pointer types into one array.
    const void* members[] = {
        reinterpret_cast<void*>(shell32.Shell_NotifyIconA), reinterpret_cast<void*>(shell32.Shell_NotifyIconW),
        reinterpret_cast<void*>(shell32.SHGetDesktopFolder), reinterpret_cast<void*>(shell32.SHChangeNotify),
        reinterpret_cast<void*>(shell32.SHEmptyRecycleBinA), reinterpret_cast<void*>(shell32.SHEmptyRecycleBinW),
        reinterpret_cast<void*>(shell32.DllGetVersion), reinterpret_cast<void*>(shell32.SHGetFolderPathA),
        reinterpret_cast<void*>(shell32.SHGetFolderPathW), reinterpret_cast<void*>(shell32.SHChangeNotifyRegister),
        reinterpret_cast<void*>(shell32.SHChangeNotifyDeregister),
        reinterpret_cast<void*>(shell32.SHGetFolderLocation), reinterpret_cast<void*>(shell32.SHGetPathFromIDListA),
        reinterpret_cast<void*>(shell32.SHGetPathFromIDListW)};
    for (const void* member : members)
        EXPECT_EQ(member, nullptr);
}

TEST(IcmpFunctions, FallBackToIcmpAndNameBothLibraries)
{
    Remap iphlpapi(u"Iphlpapi.dll", RINGSIFT_STUB_IPHLPAPI, "iphlpapi");
    // Taken from Icmp.dll; whether a socket may be opened here does not matter.
    win32::HANDLE icmp = win32::INVALID_HANDLE_VALUE;
    EXPECT_NO_THROW(icmp = KRUIcmpCreateFile());
    if (icmp != win32::INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(KRUIcmpCloseHandle(icmp));
    }

    // Only one library is named, because the IPv6 function has no fallback in Icmp.dll.
    EXPECT_EQ(MessageOf([] { KRUIcmp6CreateFile(); }), "Failed to load 'Icmp6CreateFile' from 'Iphlpapi.dll'");
    // The stub's GetIpErrorString does not answer the size query.
    EXPECT_TRUE(KRUGetIpErrorString(win32::IP_REQ_TIMED_OUT).IsEmpty());

    Remap icmpDll(u"Icmp.dll", RINGSIFT_STUB_IPHLPAPI, "icmp");
    // The same call worked above, before Icmp.dll was redirected as well, so an address found
    // earlier must not be reused. The message now names both libraries.
    EXPECT_EQ(MessageOf([] { KRUIcmpCreateFile(); }),
              "Failed to load 'IcmpCreateFile' from 'Iphlpapi.dll' / 'Icmp.dll'");
    // The null buffer does not matter, since the call raises before it gets as far as parsing.
    EXPECT_EQ(MessageOf([] { KRUIcmpParseReplies(nullptr, 0); }),
              "Failed to load 'IcmpParseReplies' from 'Iphlpapi.dll' / 'Icmp.dll'");
}

TEST(IcmpFunctions, IpErrorStringHasNoTerminator)
{
    const rtl::WideString text = KRUGetIpErrorString(win32::IP_REQ_TIMED_OUT);
    // Compares the full length, so a terminating zero counted as part of the text would make the
    // strings differ.
    EXPECT_EQ(text, rtl::WideString(u"Request timed out."));
    // An unknown status code gives an empty string instead of an exception.
    EXPECT_TRUE(KRUGetIpErrorString(4242).IsEmpty());
}

TEST(IcmpFunctions, EchoToLoopback)
{
    const win32::HANDLE icmp = KRUIcmpCreateFile();
    if (icmp == win32::INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "neither raw nor datagram ICMP sockets are allowed here";
    // The address has to be in network byte order.
    const win32::IPAddr loopback = htonl(INADDR_LOOPBACK);
    char request[] = "ringsift echo";
    // Room for the reply header, the 14 request bytes including the terminating zero, and 8 more
    // for an error message. The call before the loop offers the header and 8 bytes only, so it
    // must return 0.
    std::vector<unsigned char> reply(sizeof(win32::ICMP_ECHO_REPLY) + sizeof request + 8);

    // The reply buffer must hold the request and an error message's 8 bytes.
    EXPECT_EQ(KRUIcmpSendEcho(icmp, loopback, request, sizeof request, nullptr, reply.data(), sizeof(win32::ICMP_ECHO_REPLY) + 8, 1000), 0u);
    EXPECT_EQ(win32::GetLastError(), win32::IP_BUF_TOO_SMALL);

    // The second round shows that the handle and the reply buffer can be used again.
    for (int round = 0; round < 2; ++round) {
        // With no event and no callback the call waits for the answer and returns the number of
        // replies.
        ASSERT_EQ(KRUIcmpSendEcho2(icmp, nullptr, nullptr, nullptr, loopback, request, sizeof request, nullptr,
                                   reply.data(), win32::DWORD(reply.size()), 10000),
                  1u);
        win32::ICMP_ECHO_REPLY echo;
        // Copying the header out avoids reading the byte buffer through another type. The Data
        // pointer in the copy still refers to the buffer, directly behind the header.
        std::memcpy(&echo, reply.data(), sizeof echo);
        EXPECT_EQ(echo.Status, win32::IP_SUCCESS);
        EXPECT_EQ(echo.Address, loopback);
        ASSERT_EQ(echo.DataSize, sizeof request);
        EXPECT_EQ(echo.Data, reply.data() + sizeof echo);
        EXPECT_EQ(std::memcmp(echo.Data, request, sizeof request), 0);
        EXPECT_GT(echo.Options.Ttl, 0);
        EXPECT_EQ(KRUIcmpParseReplies(reply.data(), win32::DWORD(reply.size())), 1u);
    }
    EXPECT_TRUE(KRUIcmpCloseHandle(icmp));
    // Closing the same handle again has to report failure.
    EXPECT_FALSE(KRUIcmpCloseHandle(icmp));
}

TEST(IcmpFunctions, Ipv6AndSourceBoundEchoThroughIphlpapi)
{
    TKRUIphlpapi iphlpapi;
    EXPECT_NE(iphlpapi.IcmpSendEcho2Ex, nullptr);
    EXPECT_NE(iphlpapi.Icmp6SendEcho2, nullptr);
    const win32::HANDLE icmp6 = KRUIcmp6CreateFile();
    if (icmp6 == win32::INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "neither raw nor datagram ICMPv6 sockets are allowed here";
    char request[] = "ringsift echo";
    std::vector<unsigned char> reply(sizeof(win32::ICMPV6_ECHO_REPLY) + sizeof request + 8);
    // The source keeps its all-zero address, which leaves the choice of the sending address to the
    // system.
    sockaddr_in6 source{}, destination{};
    source.sin6_family = destination.sin6_family = AF_INET6;
    destination.sin6_addr = in6addr_loopback;
    const win32::DWORD replies = KRUIcmp6SendEcho2(icmp6, nullptr, nullptr, nullptr, &source, &destination, request,
                                                   sizeof request, nullptr, reply.data(), win32::DWORD(reply.size()),
                                                   10000);
    // Closed before the skip and the assertion below, either of which leaves the test early.
    EXPECT_TRUE(KRUIcmpCloseHandle(icmp6));
    if (replies == 0 && win32::GetLastError() == win32::IP_GENERAL_FAILURE)
        GTEST_SKIP() << "::1 is not configured here";
    ASSERT_EQ(replies, 1u);
    EXPECT_EQ(KRUIcmp6ParseReplies(reply.data(), win32::DWORD(reply.size())), 1u);

    const win32::HANDLE icmp = KRUIcmpCreateFile();
    ASSERT_NE(icmp, win32::INVALID_HANDLE_VALUE);
    // Resized for the IPv4 header and zeroed, so nothing from the IPv6 reply can pass for a new
    // result.
    reply.assign(sizeof(win32::ICMP_ECHO_REPLY) + sizeof request + 8, 0);
    EXPECT_EQ(KRUIcmpSendEcho2Ex(icmp, nullptr, nullptr, nullptr, htonl(INADDR_LOOPBACK), htonl(INADDR_LOOPBACK),
                                 request, sizeof request, nullptr, reply.data(), win32::DWORD(reply.size()), 10000),
              1u);
    EXPECT_TRUE(KRUIcmpCloseHandle(icmp));
}

TEST(Processor, CpuidVendorString)
{
#if defined(__x86_64__)
    ASSERT_TRUE(AsmIsCPUIDAvailable());
    // The flag was put back: asking again gives the same answer.
    ASSERT_TRUE(AsmIsCPUIDAvailable());
    std::uint32_t words[4];
    AsmCPUID(words, 0);
    // Leaf 0 returns the highest standard leaf in EAX; the other three registers hold the vendor
    // text.
    EXPECT_GE(words[0], 1u); // highest standard leaf
    // Twelve characters and a terminating zero. The words arrive as EAX, EBX, ECX, EDX, but the
    // text runs EBX, EDX, ECX, hence the index order 1, 3, 2.
    char vendor[13] = {};
    std::memcpy(vendor, &words[1], 4); // EBX, EDX, ECX
    std::memcpy(vendor + 4, &words[3], 4);
    std::memcpy(vendor + 8, &words[2], 4);
    const std::string name(vendor);
    // A zero byte within the text would end the string early and give a size below 12.
    EXPECT_EQ(name.size(), 12u);
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Executes the instruction directly as an independent reference, to catch registers stored in
    // the wrong order.
    __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0), "c"(0));
    EXPECT_EQ(words[1], ebx);
    EXPECT_EQ(words[3], edx);
    EXPECT_EQ(words[2], ecx);
#else
    GTEST_SKIP() << "CPUID exists on x86 only";
#endif
}
