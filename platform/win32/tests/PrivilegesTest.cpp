/*
 * Checks privilege lookup, enabling and checking against the Linux capabilities this process
 * holds. Names become LUIDs, ProcessToken sets or queries them through a token handle, and
 * Permitted asks the kernel which answer to expect. Enabled privileges are recorded for the
 * process and not for the handle, so the tests share that state and those that change it put it
 * back. The last test gives up capabilities for good and therefore does so in a child process.
 */
#include "win32/Privileges.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Lsa.h"
#include "win32/NetworkModel.h"
#include "win32/ProcessStatus.h"
#include "win32/Tokens.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

using namespace win32;

namespace {

// A failed lookup is reported but does not stop the test; the caller then gets a zero LUID.
LUID Luid(const char16_t* name)
{
    LUID luid {};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, name, &luid)) << GetLastError();
    return luid;
}

// Version 3 of the capability interface splits the set into two 32-bit words, and pid 0 means the
// calling thread. CAP_SYS_PTRACE is 19, so it is bit 19 of word 0; a capability numbered 35 would
// be bit 3 of word 1. A failed call counts as not permitted.
bool Permitted(int capability)
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] {};
    return syscall(SYS_capget, &header, data) == 0 && (data[capability / 32].permitted & (1u << (capability % 32)));
}

class ProcessToken {
public:
    ProcessToken() { EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)); }
    ~ProcessToken() { CloseHandle(token); }

    // The last error after setting one privilege: ERROR_SUCCESS, or
    // ERROR_NOT_ALL_ASSIGNED when the token lacks it.
    DWORD Set(const char16_t* name, bool enable)
    {
        TOKEN_PRIVILEGES state {1, {{Luid(name), enable ? SE_PRIVILEGE_ENABLED : 0}}};
        // AdjustTokenPrivileges returns TRUE even when a privilege is not assigned, so only the
        // last error tells the cases apart. The odd value set here proves that the call itself
        // stored ERROR_SUCCESS. It must follow the Luid call, which may change the last error.
        SetLastError(12345);
        EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &state, 0, nullptr, nullptr));
        return GetLastError();
    }
    bool Enabled(const char16_t* name)
    {
        PRIVILEGE_SET set {1, PRIVILEGE_SET_ALL_NECESSARY, {{Luid(name), 0}}};
        BOOL result = FALSE;
        EXPECT_TRUE(PrivilegeCheck(token, &set, &result));
        // The check also marks each privilege it found enabled, so with a single entry the mark
        // and the overall result must agree.
        EXPECT_EQ(result != FALSE, (set.Privilege[0].Attributes & SE_PRIVILEGE_USED_FOR_ACCESS) != 0);
        return result;
    }

    HANDLE token = nullptr;
};

TEST(PrivilegesTest, NamesGiveWindowsLuids)
{
    struct Case {
        const char16_t* name;
        DWORD luid;
    } cases[] = {
        {u"SeCreateTokenPrivilege", 2},   {u"SeTcbPrivilege", 7},         {u"SeBackupPrivilege", 17},
        {u"SeShutdownPrivilege", 19},     {u"SeDebugPrivilege", 20},      {u"SeChangeNotifyPrivilege", 23},
        {u"sedebugprivilege", 20},        {u"SeImpersonatePrivilege", 29}, {u"SeCreateSymbolicLinkPrivilege", 35},
    };
    for (const Case& c : cases) {
        const LUID luid = Luid(c.name);
        EXPECT_EQ(luid.LowPart, c.luid);
        EXPECT_EQ(luid.HighPart, 0);
    }

    LUID luid {};
    // A name must match whole: the prefix "SeDebug" finds nothing, and a logon right is not a
    // privilege.
    for (const char16_t* unknown : {u"", u"SeDebug", u"SeUnsolicitedInputPrivilege", u"SeInteractiveLogonRight"}) {
        EXPECT_FALSE(LookupPrivilegeValueW(nullptr, unknown, &luid));
        EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    }
    EXPECT_FALSE(LookupPrivilegeValueW(u"\\\\NOSUCHHOST", u"SeDebugPrivilege", &luid));
    EXPECT_EQ(GetLastError(), kRpcServerUnavailable);
    // An empty system name means this machine, as nullptr does.
    EXPECT_TRUE(LookupPrivilegeValueW(u"", u"SeDebugPrivilege", &luid));
}

TEST(PrivilegesTest, HeldPrivilegesFollowPermittedCapabilities)
{
    ProcessToken process;
    // Always held and enabled by default.
    EXPECT_TRUE(process.Enabled(u"SeChangeNotifyPrivilege"));
    // No capability stands for it: never held, and nothing is recorded.
    EXPECT_EQ(process.Set(u"SeTcbPrivilege", true), ERROR_NOT_ALL_ASSIGNED);
    EXPECT_FALSE(process.Enabled(u"SeTcbPrivilege"));

    // The expected results follow from this, so the test holds both with and without the
    // capability.
    const bool ptrace = Permitted(CAP_SYS_PTRACE);
    // Even a held privilege starts disabled, which needs the process record to be untouched by
    // earlier tests.
    EXPECT_FALSE(process.Enabled(u"SeDebugPrivilege"));
    EXPECT_EQ(process.Set(u"SeDebugPrivilege", true), ptrace ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    EXPECT_EQ(process.Enabled(u"SeDebugPrivilege"), ptrace);
    {
        // The record is the process's: another handle of its token sees it.
        ProcessToken other;
        EXPECT_EQ(other.Enabled(u"SeDebugPrivilege"), ptrace);
    }
    EXPECT_EQ(process.Set(u"SeDebugPrivilege", false), ptrace ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    EXPECT_FALSE(process.Enabled(u"SeDebugPrivilege"));
}

TEST(PrivilegesTest, PreviousStateHoldsWhatChanged)
{
    ProcessToken process;
    // TOKEN_PRIVILEGES declares room for one entry, so this struct lays out a count and two
    // entries the same way and is passed through a cast.
    struct {
        DWORD count;
        LUID_AND_ATTRIBUTES entries[2];
    } change {2, {{Luid(u"SeChangeNotifyPrivilege"), 0}, {Luid(u"SeTcbPrivilege"), SE_PRIVILEGE_ENABLED}}};
    auto* state = reinterpret_cast<TOKEN_PRIVILEGES*>(&change);

    // Too small a buffer for the previous state changes nothing.
    TOKEN_PRIVILEGES previous {};
    DWORD length = 0;
    // Four bytes cannot take an entry. The length asked for covers one entry, not two, because
    // SeTcbPrivilege is not held and so would not change.
    EXPECT_FALSE(AdjustTokenPrivileges(process.token, FALSE, state, 4, &previous, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, offsetof(TOKEN_PRIVILEGES, Privileges) + sizeof(LUID_AND_ATTRIBUTES));
    EXPECT_TRUE(process.Enabled(u"SeChangeNotifyPrivilege"));

    EXPECT_TRUE(AdjustTokenPrivileges(process.token, FALSE, state, sizeof previous, &previous, &length));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED); // SeTcb
    ASSERT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 23u);
    EXPECT_EQ(previous.Privileges[0].Attributes, SE_PRIVILEGE_ENABLED);
    EXPECT_FALSE(process.Enabled(u"SeChangeNotifyPrivilege"));

    // The previous state puts it back.
    EXPECT_TRUE(AdjustTokenPrivileges(process.token, FALSE, &previous, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(process.Enabled(u"SeChangeNotifyPrivilege"));

    TOKEN_PRIVILEGES removal {1, {{Luid(u"SeChangeNotifyPrivilege"), SE_PRIVILEGE_REMOVED}}};
    EXPECT_FALSE(AdjustTokenPrivileges(process.token, FALSE, &removal, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The removal is just as invalid here, yet the handle error is reported: the handle is checked
    // first.
    EXPECT_FALSE(AdjustTokenPrivileges(reinterpret_cast<HANDLE>(0x4321), FALSE, &removal, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Drops every capability of the calling thread, then asks for privileges:
// 0 when only SeChangeNotify is held.
int AskWithoutCapabilities()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] {};
    // The result 3 keeps a failed capset apart from 1, a wrong answer about the privileges.
    if (syscall(SYS_capset, &header, none) != 0)
        return 3;
    ProcessToken process;
    const bool refused = process.Set(u"SeDebugPrivilege", true) == ERROR_NOT_ALL_ASSIGNED &&
                         process.Set(u"SeShutdownPrivilege", true) == ERROR_NOT_ALL_ASSIGNED &&
                         process.Set(u"SeChangeNotifyPrivilege", true) == ERROR_SUCCESS;
    return refused ? 0 : 1;
}

// Capabilities belong to the thread, so a child drops its own and asks.
TEST(PrivilegesDeathTest, AProcessWithoutPermittedCapabilitiesHoldsNone)
{
    // Both capabilities must be there at the start, or the refusals in the child would not show
    // that dropping them had an effect.
    if (!Permitted(CAP_SYS_PTRACE) || !Permitted(CAP_SYS_BOOT))
        GTEST_SKIP() << "needs root's capabilities";
    // This style runs the test program anew for the child instead of only forking, so threads of
    // this process cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(AskWithoutCapabilities()), ::testing::ExitedWithCode(0), "");
}

} // namespace
