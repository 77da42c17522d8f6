/*
 * Checks the Windows version queries against made-up version records instead of the machine's own.
 * The helper fills a record, SetEmulatedVersion installs it, and the predicates,
 * NTOperatingSystemCompare and TKRUSystemVersion then answer from it. The installed record is
 * shared state: a test has to set it before it queries anything, and the fixture resets it
 * afterwards. One test makes the query itself fail, and another adds a registry sandbox, because
 * one service pack is recognised by a registry key.
 */
#include "foundation/Krusystemversion.h"

#include "win32/Errors.h"
#include "win32/Registry.h"

#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Nkruaf;
using namespace win32;

namespace {

// The defaults describe a plain workstation without suites, service pack or build, so a test names
// only what matters to it.
OSVERSIONINFOEXW version(DWORD platform, DWORD major, DWORD minor, BYTE productType = VER_NT_WORKSTATION,
                         WORD suites = 0, const std::u16string& servicePack = u"", DWORD build = 0,
                         WORD spMajor = 0)
{
    OSVERSIONINFOEXW v{};
    // Windows tells the short and the extended structure apart by this size; the product type and
    // suite fields belong to the extended one.
    v.dwOSVersionInfoSize = sizeof v;
    v.dwPlatformId = platform;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wProductType = productType;
    v.wSuiteMask = suites;
    v.dwBuildNumber = build;
    v.wServicePackMajor = spMajor;
    // Copies at most 127 of the 128 units. The record starts zeroed, so a terminator always
    // remains.
    servicePack.copy(v.szCSDVersion, 127);
    return v;
}

class VersionTest : public ::testing::Test {
protected:
    // Runs even when a fatal assertion ends the test body early, so an emulated record does not
    // leak into the next test.
    void TearDown() override { ResetEmulatedVersion(); }
};

} // namespace

TEST_F(VersionTest, Windows7TruthTable)
{
    // The argument chooses between "this version or later" (true) and "exactly this version"
    // (false). For 6.1 every "or later" question about an older system holds, while the exact ones
    // hold for Windows 7 alone.
    SetEmulatedVersion(version(VER_PLATFORM_WIN32_NT, 6, 1, VER_NT_WORKSTATION, 0, u"Service Pack 1", 7601, 1));
    EXPECT_TRUE(IsWin7(false));
    EXPECT_TRUE(IsWin7(true));
    EXPECT_TRUE(IsWinVista(true));
    EXPECT_TRUE(IsWinXPSP2(true));
    EXPECT_TRUE(IsWinXP(true));
    EXPECT_TRUE(IsWin2000(true));
    EXPECT_FALSE(IsWinVista(false));
    EXPECT_FALSE(IsWinXP(false));
    EXPECT_FALSE(IsWin2000(false));
    EXPECT_FALSE(IsWinXPSP2(false));
    EXPECT_FALSE(IsPreWin2000());

    SetEmulatedVersion(version(VER_PLATFORM_WIN32_NT, 4, 0, VER_NT_WORKSTATION));
    EXPECT_TRUE(IsPreWin2000());
    EXPECT_FALSE(IsWin2000(true));

    // The exact XP check ignores the service pack, but the SP2 check does not: 5.1 with service
    // pack 1 matches the version and still fails.
    SetEmulatedVersion(version(VER_PLATFORM_WIN32_NT, 5, 1, VER_NT_WORKSTATION, 0, u"Service Pack 1", 2600, 1));
    EXPECT_TRUE(IsWinXP(false));
    EXPECT_FALSE(IsWinXPSP2(true));
}

TEST_F(VersionTest, EmptyTestIsRefused)
{
    // Without items there is nothing to compare, and the answer is false rather than a match with
    // everything.
    EXPECT_FALSE(NTOperatingSystemCompare(TKRUOSProfile(osWin2000), TKRUComparisonTest()));
}

TEST_F(VersionTest, ComparisonTestCollectsItems)
{
    // Each item adds its field to TypeMask and its operator to ConditionMask. The expected mask is
    // built from 0 with the same two steps.
    TKRUComparisonTest test;
    test << TKRUComparisonItem(cfMajorVersion, coGreaterEqual) << TKRUComparisonItem(cfSuiteName, coAnd);
    EXPECT_EQ(test.TypeMask, VER_MAJORVERSION | VER_SUITENAME);
    EXPECT_EQ(test.ConditionMask,
              VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL), VER_SUITENAME, VER_AND));

    // The suite mask goes to the system as its bits.
    SetEmulatedVersion(version(VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER, VER_SUITE_ENTERPRISE | VER_SUITE_TERMINAL));
    // The profile holds the wanted values. With coAnd every suite named in it must be present in
    // the system, which may have more; DataCenter is missing from the record, so adding it turns
    // the result to false.
    TKRUOSProfile profile;
    profile.SuiteMask << TKRUSuiteType::Enterprise << TKRUSuiteType::Terminal;
    TKRUComparisonTest suites;
    suites << TKRUComparisonItem(cfSuiteName, coAnd);
    EXPECT_TRUE(NTOperatingSystemCompare(profile, suites));
    profile.SuiteMask << TKRUSuiteType::DataCenter;
    EXPECT_FALSE(NTOperatingSystemCompare(profile, suites));
}

TEST_F(VersionTest, Classification)
{
    struct Case {
        OSVERSIONINFOEXW v;
        TKRUSystemVersion::TKind kind;
    };
    const DWORD NT = VER_PLATFORM_WIN32_NT, W9X = VER_PLATFORM_WIN32_WINDOWS;
    // Several rows fix an order of precedence: Datacenter wins over Enterprise when both bits are
    // set, and a domain controller counts as a server. The 9x editions differ by the service pack
    // letter after a blank, and " A" means a different edition for 4.0 than for 4.10. Versions
    // above 6.1 are expected as kUnknown.
    const Case cases[] = {
        {version(VER_PLATFORM_WIN32s, 3, 10), TKRUSystemVersion::kWin32s},
        {version(W9X, 4, 0, 0, 0, u" A"), TKRUSystemVersion::kWin95},
        {version(W9X, 4, 0, 0, 0, u" C"), TKRUSystemVersion::kWin95OSR2},
        {version(W9X, 4, 0, 0, 0, u" B"), TKRUSystemVersion::kWin95OSR2},
        {version(W9X, 4, 10), TKRUSystemVersion::kWin98},
        {version(W9X, 4, 10, 0, 0, u" A"), TKRUSystemVersion::kWin98SE},
        {version(W9X, 4, 90), TKRUSystemVersion::kWinMe},
        {version(NT, 3, 51), TKRUSystemVersion::kWinNT3},
        {version(NT, 4, 0), TKRUSystemVersion::kWinNT4Workstation},
        {version(NT, 4, 0, VER_NT_SERVER), TKRUSystemVersion::kWinNT4Server},
        {version(NT, 4, 0, VER_NT_SERVER, VER_SUITE_ENTERPRISE), TKRUSystemVersion::kWinNT4ServerEnterprise},
        {version(NT, 5, 0), TKRUSystemVersion::kWin2000Professional},
        {version(NT, 5, 0, VER_NT_SERVER), TKRUSystemVersion::kWin2000Server},
        {version(NT, 5, 0, VER_NT_SERVER, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE),
         TKRUSystemVersion::kWin2000DatacenterServer},
        {version(NT, 5, 0, VER_NT_DOMAIN_CONTROLLER, VER_SUITE_ENTERPRISE), TKRUSystemVersion::kWin2000AdvancedServer},
        {version(NT, 5, 1, VER_NT_WORKSTATION, VER_SUITE_PERSONAL), TKRUSystemVersion::kWinXPHome},
        {version(NT, 5, 1), TKRUSystemVersion::kWinXPProfessional},
        {version(NT, 5, 2, VER_NT_SERVER, VER_SUITE_STORAGE_SERVER), TKRUSystemVersion::kWinStorageServer2003},
        {version(NT, 5, 2, VER_NT_SERVER, VER_SUITE_STORAGE_SERVER | VER_SUITE_ENTERPRISE),
         TKRUSystemVersion::kWin2003Server}, // the whole mask must match
        {version(NT, 5, 2, VER_NT_SERVER, VER_SUITE_WH_SERVER), TKRUSystemVersion::kWinHomeServer},
        {version(NT, 5, 2, VER_NT_SERVER), TKRUSystemVersion::kWin2003Server},
        {version(NT, 6, 0), TKRUSystemVersion::kWinVista},
        {version(NT, 6, 0, VER_NT_SERVER), TKRUSystemVersion::kWin2008Server},
        {version(NT, 6, 1), TKRUSystemVersion::kWin7},
        {version(NT, 6, 1, VER_NT_SERVER), TKRUSystemVersion::kWin2008ServerR2},
        {version(NT, 6, 2), TKRUSystemVersion::kUnknown},
        {version(NT, 10, 0), TKRUSystemVersion::kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v.dwPlatformId << ' ' << c.v.dwMajorVersion << '.'
                                          << c.v.dwMinorVersion << " kind " << c.kind);
        SetEmulatedVersion(c.v);
        const TKRUSystemVersion sv;
        EXPECT_EQ(sv.GetKind(), c.kind);
        // The numbers are passed through even for systems whose kind is unknown.
        EXPECT_EQ(sv.GetMajorVersion(), c.v.dwMajorVersion);
        EXPECT_EQ(sv.GetMinorVersion(), c.v.dwMinorVersion);
        EXPECT_EQ(sv.GetIsWin7(), c.kind == TKRUSystemVersion::kWin7);
        EXPECT_EQ(sv.GetIsWinVista(), c.kind == TKRUSystemVersion::kWinVista);
        EXPECT_EQ(sv.GetIsWin2008Server(), c.kind == TKRUSystemVersion::kWin2008Server ||
                                                c.kind == TKRUSystemVersion::kWin2008ServerR2);
        EXPECT_EQ(sv.GetIsNTPlatform(), c.v.dwPlatformId == NT);
        // The text is built for the NT platform only; 9x rows give an empty one although their
        // record holds a letter.
        EXPECT_EQ(sv.GetServicePackInfo().IsEmpty(), c.v.dwPlatformId != NT);
    }

    // XP x64 is told apart by the processor.
    SYSTEM_INFO info{};
    // The emulated record says nothing about the processor, so the expected kind depends on the
    // machine running the test. A 5.2 workstation on another processor ends up as kWin2003Server.
    GetSystemInfo(&info);
    SetEmulatedVersion(version(NT, 5, 2));
    EXPECT_EQ(TKRUSystemVersion().GetKind(), info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64
                                                 ? TKRUSystemVersion::kWinXPProfessionalX64
                                                 : TKRUSystemVersion::kWin2003Server);
}

TEST_F(VersionTest, FailedQueryClaimsNoPlatform)
{
    // A failed query leaves a zeroed record, whose platform id 0 would read
    // as Win32s.
    SetVersionQueryFailureForTesting(ERROR_INVALID_FUNCTION);
    // The object stays usable after the failure, but a version number of 0 then means "not known".
    const TKRUSystemVersion sv;
    EXPECT_FALSE(sv.GetIsWin32sPlatform());
    EXPECT_FALSE(sv.GetIsNTPlatform());
    EXPECT_FALSE(sv.GetIsWindowsPlatform());
    EXPECT_EQ(sv.GetKind(), TKRUSystemVersion::kUnknown);
    EXPECT_EQ(sv.GetMajorVersion(), 0u);
    EXPECT_TRUE(sv.GetServicePackInfo().IsEmpty());
}

TEST_F(VersionTest, ServicePackText)
{
    SetEmulatedVersion(version(VER_PLATFORM_WIN32_NT, 5, 1, VER_NT_WORKSTATION, 0, u"Service Pack 3", 2600, 3));
    EXPECT_EQ(TKRUSystemVersion().GetServicePackInfo(), u"Service Pack 3 (Build 2600)\n");

    // Only the low 16 bits of the build; no service pack gives a leading blank.
    SetEmulatedVersion(version(VER_PLATFORM_WIN32_NT, 6, 0, VER_NT_WORKSTATION, 0, u"", 0x00010000 | 6000));
    // The record's build is 65536 + 6000 = 71536. The text shows 6000, while GetBuildNumber
    // returns the full value.
    const TKRUSystemVersion vista;
    EXPECT_EQ(vista.GetServicePackInfo(), u" (Build 6000)\n");
    EXPECT_EQ(vista.GetBuildNumber(), 0x00010000u | 6000);

    // A text without terminator is cut, never over-read.
    OSVERSIONINFOEXW full = version(VER_PLATFORM_WIN32_NT, 6, 1);
    // All 128 units are filled, so the field has no terminator. The expected 127 is the length of
    // the whole result, not of the service pack part alone.
    std::fill(std::begin(full.szCSDVersion), std::end(full.szCSDVersion), u'x');
    SetEmulatedVersion(full);
    EXPECT_EQ(TKRUSystemVersion().GetServicePackInfo().Length(), 127);
}

TEST_F(VersionTest, ServicePack6aIsReadFromTheRegistry)
{
    // Has to be in place before the first query, since the text depends on whether the hotfix key
    // exists; a fresh sandbox starts without it.
    const testsupport::RegistrySandbox registry;

    // Lower case on purpose: without the key the text is returned as it stands, and with the key
    // it must still be recognised and replaced by the "6a" wording.
    SetEmulatedVersion(version(VER_PLATFORM_WIN32_NT, 4, 0, VER_NT_WORKSTATION, 0, u"service pack 6", 1381, 6));
    EXPECT_EQ(TKRUSystemVersion().GetServicePackInfo(), u"service pack 6 (Build 1381)\n");

    HKEY key = nullptr;
    // The existence of the key is enough; no value is written into it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(TKRUSystemVersion().GetServicePackInfo(), u"Service Pack 6a (Build 1381)\n");
}
