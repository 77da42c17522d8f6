/*
 * Checks the version a program is told it runs on, and how it compares that version with one it
 * asks for. The running version is replaceable state outside the tests: a scope object sets it and
 * puts the default back, so a test without one sees the default. Comparisons go through a
 * condition mask built up one field at a time. The remaining tests cover the system information
 * and a forced failure of the version query.
 */
#include "win32/Version.h"

#include "win32/Errors.h"

#include <gtest/gtest.h>

using namespace win32;

namespace {

// Fields not set here, such as the build number and the service pack text, stay zero from the
// initialiser.
OSVERSIONINFOEXW version(DWORD major, DWORD minor, WORD spMajor, WORD spMinor = 0)
{
    OSVERSIONINFOEXW v {};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wServicePackMajor = spMajor;
    v.wServicePackMinor = spMinor;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.wProductType = VER_NT_WORKSTATION;
    return v;
}

// "At least major.minor SP spMajor", the way the framework asks.
bool atLeast(DWORD major, DWORD minor, WORD spMajor)
{
    OSVERSIONINFOEXW wanted = version(major, minor, spMajor);
    ULONGLONG mask = 0;
    // Each call returns the mask with one more condition in it, so the result has to be fed into
    // the next call.
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
}

// Ties the emulated version to a scope, so the default returns even when a failed assertion leaves
// the test early.
struct EmulatedVersion {
    explicit EmulatedVersion(const OSVERSIONINFOEXW& v) { SetEmulatedVersion(v); }
    ~EmulatedVersion() { ResetEmulatedVersion(); }
};

} // namespace

TEST(Version, DefaultIsWindows7ServicePack1)
{
    OSVERSIONINFOEXW v {};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 7601u);
    EXPECT_EQ(std::u16string(v.szCSDVersion), u"Service Pack 1");
    EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);

    OSVERSIONINFOW old {};
    // The size field tells the call which structure it was given. The shorter, older form is
    // accepted, while 12 matches neither and is refused.
    old.dwOSVersionInfoSize = sizeof old;
    EXPECT_TRUE(GetVersionExW(&old));
    old.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&old));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Version, HierarchicalComparison)
{
    // The running version, then the version asked for, then whether the first satisfies the
    // second. Major decides first, then minor, then service pack: 5.2 SP0 meets 5.1 SP2 because 2
    // > 1 settles it before the service packs are compared.
    struct Case { OSVERSIONINFOEXW running; DWORD major, minor; WORD sp; bool expected; };
    const Case cases[] = {
        {version(10, 0, 0), 5, 1, 2, true},  // a newer major wins whatever the service pack
        {version(5, 1, 2), 5, 1, 2, true},
        {version(5, 1, 1), 5, 1, 2, false},
        {version(5, 1, 3), 5, 1, 2, true},
        {version(5, 2, 0), 5, 1, 2, true},   // a newer minor wins
        {version(5, 0, 4), 5, 1, 2, false},
        {version(6, 1, 1), 6, 0, 0, true},
        {version(6, 0, 0), 6, 1, 0, false},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so no row inherits the version of the row before.
        EmulatedVersion running(c.running);
        EXPECT_EQ(atLeast(c.major, c.minor, c.sp), c.expected)
            << c.running.dwMajorVersion << "." << c.running.dwMinorVersion << " SP" << c.running.wServicePackMajor
            << " vs " << c.major << "." << c.minor << " SP" << c.sp;
        if (!c.expected) {
            EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
        }
    }
}

TEST(Version, OtherFieldsAndArguments)
{
    OSVERSIONINFOEXW wanted = version(6, 1, 0);
    // With no field selected there is nothing to compare, which counts as a bad argument and not
    // as a match.
    EXPECT_FALSE(VerifyVersionInfoW(&wanted, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);

    // Only the product type is selected below, so the 6.1 in the same structure plays no part in
    // the result.
    wanted.wProductType = VER_NT_SERVER;
    ULONGLONG mask = VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
    EXPECT_FALSE(VerifyVersionInfoW(&wanted, VER_PRODUCT_TYPE, mask));
    wanted.wProductType = VER_NT_WORKSTATION;
    EXPECT_TRUE(VerifyVersionInfoW(&wanted, VER_PRODUCT_TYPE, mask));

    // Condition bits sit three to a type; setting one keeps the others.
    mask = VerSetConditionMask(VerSetConditionMask(0, VER_MINORVERSION, VER_LESS), VER_MAJORVERSION, VER_EQUAL);
    // Minor is type bit 0 and major is type bit 1, so their conditions start at bits 0 and 3: 4 |
    // (1 << 3) = 12.
    EXPECT_EQ(mask, ULONGLONG(VER_LESS) | (ULONGLONG(VER_EQUAL) << 3));
}

TEST(Version, SystemInfo)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_GT(info.dwNumberOfProcessors, 0u);
    EXPECT_GT(info.dwPageSize, 0u);
    // The granularity is 64 KB and is separate from the page size, which is only required to be
    // non-zero.
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
#if defined(__x86_64__)
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#endif
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
}

TEST(Version, QueryFailureHook)
{
    EmulatedVersion running(version(5, 1, 2));
    // Makes the version query fail with the given error, for the extended and the older structure
    // alike, until it is cleared.
    SetVersionQueryFailureForTesting(ERROR_ACCESS_DENIED);
    OSVERSIONINFOEXW v {};
    v.dwOSVersionInfoSize = sizeof v;
    EXPECT_FALSE(GetVersionExW(&v));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    OSVERSIONINFOW old {};
    old.dwOSVersionInfoSize = sizeof old;
    EXPECT_FALSE(GetVersionExW(&old));

    // Zero ends the forced failure; the same structure, with its size still set, then works again.
    SetVersionQueryFailureForTesting(0);
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMinorVersion, 1u);
}
