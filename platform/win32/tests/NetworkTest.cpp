/*
 * Checks the socket start-up count, the host-name lookups, the Netbios stub and the adapter list.
 * What the host reports is tested by its form, since addresses and adapters differ between
 * machines. The socket test depends on order: the first name call must come before a successful
 * start-up, and each start-up is paired with a cleanup.
 */
#include "win32/Network.h"

#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace win32;

namespace {

TEST(Winsock, StartupsAreCountedAndGuardTheHostFunctions)
{
    char name[256];
    EXPECT_EQ(win32::gethostname(name, sizeof name), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA data;
    // A refused version is not counted: this request and the two accepted ones leave the count at
    // 2.
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(WSAStartupCount(), 2);
    ASSERT_EQ(win32::gethostname(name, sizeof name), 0);
    // One byte has room for the terminator only, so the name does not fit.
    EXPECT_EQ(win32::gethostname(name, 1), SOCKET_ERROR);

    // The own name gives the interfaces' addresses, never the hosts file's
    // 127.0.1.1.
    ASSERT_EQ(win32::gethostname(name, sizeof name), 0);
    const win32::hostent* host = win32::gethostbyname(name);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    for (char** entry = host->h_addr_list; *entry; ++entry) {
        win32::in_addr address;
        std::memcpy(&address.s_addr, *entry, 4);
        EXPECT_STRNE(win32::inet_ntoa(address), "127.0.1.1");
    }
    EXPECT_EQ(win32::gethostbyname("no-such-host.invalid"), nullptr);

    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    // With both start-ups undone, another cleanup fails and the count stays at 0 instead of going
    // to -1.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAStartupCount(), 0);
}

TEST(NetBIOS, EveryCommandFails)
{
    for (BYTE command : {NCBENUM, NCBRESET, NCBASTAT}) {
        NCB ncb{};
        ncb.ncb_command = command;
        EXPECT_NE(Netbios(&ncb), NRC_GOODRET);
        EXPECT_EQ(ncb.ncb_retcode, NRC_BRIDGE);
    }
}

TEST(AdaptersInfo, SizeQueryThenList)
{
    ULONG size = 0;
    const ULONG first = GetAdaptersInfo(nullptr, &size);
    if (first == ERROR_NO_DATA)
        GTEST_SKIP() << "no adapter";
    ASSERT_EQ(first, ERROR_BUFFER_OVERFLOW);
    // One byte short, and in its own variable so that `size` still holds the full length for the
    // call that must succeed.
    ULONG tooSmall = size - 1;
    std::vector<unsigned char> buffer(size);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    EXPECT_EQ(GetAdaptersInfo(info, &tooSmall), ERROR_BUFFER_OVERFLOW);
    ASSERT_EQ(GetAdaptersInfo(info, &size), ERROR_SUCCESS);
    for (const IP_ADAPTER_INFO* a = info; a; a = a->Next) {
        EXPECT_GT(a->Index, 0u);
        EXPECT_LE(a->AddressLength, 8u);
        EXPECT_STRNE(a->AdapterName, "lo");
    }
    EXPECT_EQ(GetAdaptersInfo(info, nullptr), ERROR_INVALID_PARAMETER);
}

} // namespace
