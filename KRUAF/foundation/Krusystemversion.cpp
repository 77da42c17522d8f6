/*
 * Tells which Windows is running, in two ways. The free IsWin... functions turn a version constant
 * into a profile and a comparison test and let VerifyVersionInfoW judge the pair, keeping nothing
 * between calls. TKRUSystemVersion instead queries the system in its constructor and keeps the
 * record; Classify and BuildServicePackInfo then derive the kind and the service pack text from
 * it, so they run only after a query that succeeded.
 */
#include "foundation/Krusystemversion.h"

#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/Registry.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace Nkruaf {

using namespace win32;
using rtl::UnicodeString;

// Copy assignment in the header takes its argument by value and swaps with it, so a field left out
// here would keep its old value on assignment. The same holds for the other Swap methods.
void TKRUComparisonItem::Swap(TKRUComparisonItem& other) noexcept
{
    std::swap(Flag, other.Flag);
    std::swap(Op, other.Op);
}

void TKRUComparisonTest::Swap(TKRUComparisonTest& other) noexcept
{
    std::swap(TypeMask, other.TypeMask);
    std::swap(ConditionMask, other.ConditionMask);
}

// TypeMask says which fields count, ConditionMask how each is compared, so the two must change
// together. VerSetConditionMask returns the new mask, which has to be stored back.
TKRUComparisonTest& TKRUComparisonTest::operator<<(const TKRUComparisonItem& item)
{
    TypeMask |= item.Flag;
    ConditionMask = VerSetConditionMask(ConditionMask, item.Flag, item.Op);
    return *this;
}

// Product type, build and suites keep their defaults, which matter only when a test names those
// fields.
TKRUOSProfile::TKRUOSProfile(const TKRUOSVersion& version)
    : MajorVersion(version.MajorVersion),
      MinorVersion(version.MinorVersion),
      ServicePackMajor(version.ServicePackMajor),
      ServicePackMinor(version.ServicePackMinor)
{
}

void TKRUOSProfile::Swap(TKRUOSProfile& other) noexcept
{
    std::swap(MajorVersion, other.MajorVersion);
    std::swap(MinorVersion, other.MinorVersion);
    std::swap(ServicePackMajor, other.ServicePackMajor);
    std::swap(ServicePackMinor, other.ServicePackMinor);
    std::swap(ProductType, other.ProductType);
    std::swap(BuildNumber, other.BuildNumber);
    std::swap(SuiteMask, other.SuiteMask);
}

bool NTOperatingSystemCompare(const TKRUOSProfile& profile, const TKRUComparisonTest& test)
{
    OSVERSIONINFOEXW record{};
    record.dwOSVersionInfoSize = sizeof record;
    record.dwMajorVersion = profile.MajorVersion;
    record.dwMinorVersion = profile.MinorVersion;
    record.wServicePackMajor = profile.ServicePackMajor;
    record.wServicePackMinor = profile.ServicePackMinor;
    record.dwBuildNumber = profile.BuildNumber;
    record.wProductType = profile.ProductType;
    record.wSuiteMask = static_cast<WORD>(profile.SuiteMask.ToInt());
    return VerifyVersionInfoW(&record, test.TypeMask, test.ConditionMask) != FALSE;
}

namespace {

bool compareVersion(const TKRUOSVersion& version, bool orLater, bool withServicePack)
{
    // One operator serves all fields because the system looks at a lower field only when the
    // higher ones are equal: asked for 5.1 or later, a running 6.0 passes on its major version
    // although minor 0 is below 1.
    const TKRUComparisonOp op = orLater ? coGreaterEqual : coEqual;
    TKRUComparisonTest test;
    test << TKRUComparisonItem(cfMajorVersion, op) << TKRUComparisonItem(cfMinorVersion, op);
    // Without this step the service pack plays no part, so IsWinXP(false) holds for 5.1 with
    // whatever service pack.
    if (withServicePack)
        test << TKRUComparisonItem(cfServicePackMajor, op) << TKRUComparisonItem(cfServicePackMinor, op);
    return NTOperatingSystemCompare(TKRUOSProfile(version), test);
}

} // namespace

bool IsWin2000(bool orLater)
{
    return compareVersion(osWin2000, orLater, false);
}

bool IsWinXP(bool orLater)
{
    return compareVersion(osWinXP, orLater, false);
}

bool IsWinXPSP2(bool orLater)
{
    return compareVersion(osWinXPSP2, orLater, true);
}

bool IsWinVista(bool orLater)
{
    return compareVersion(osWinVista, orLater, false);
}

bool IsWin7(bool orLater)
{
    return compareVersion(osWin7, orLater, false);
}

bool IsPreWin2000()
{
    return !IsWin2000(true);
}

TKRUSystemVersion::TKRUSystemVersion()
{
    GetSystemInfo(&SystemInfo);
    // The call needs the size beforehand to know that the longer record, with suite mask and
    // product type, is wanted.
    VersionInfo.dwOSVersionInfoSize = sizeof VersionInfo;
    if (!GetVersionExW(&VersionInfo)) {
        // Clears whatever the failed call left, so the number getters return 0. Platform 0 is also
        // VER_PLATFORM_WIN32s, which is why the platform queries test QueryOK as well.
        VersionInfo = OSVERSIONINFOEXW{};
        return;
    }
    QueryOK = true;
    Kind = Classify();
    if (VersionInfo.dwPlatformId == VER_PLATFORM_WIN32_NT)
        ServicePackInfo = BuildServicePackInfo();
}

void TKRUSystemVersion::Swap(TKRUSystemVersion& other) noexcept
{
    std::swap(Kind, other.Kind);
    std::swap(QueryOK, other.QueryOK);
    std::swap(ServicePackInfo, other.ServicePackInfo);
    std::swap(VersionInfo, other.VersionInfo);
    std::swap(SystemInfo, other.SystemInfo);
}

TKRUSystemVersion::TKind TKRUSystemVersion::Classify() const
{
    const DWORD major = VersionInfo.dwMajorVersion;
    const DWORD minor = VersionInfo.dwMinorVersion;
    const bool workstation = VersionInfo.wProductType == VER_NT_WORKSTATION;
    const WORD suites = VersionInfo.wSuiteMask;
    // On Windows 95 and 98 the release letter follows one leading character: " C" under 4.0 gives
    // kWin95OSR2, " A" under 4.10 gives kWin98SE.
    const char16_t servicePackMark = VersionInfo.szCSDVersion[1];

    switch (VersionInfo.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        return kWin32s;
    case VER_PLATFORM_WIN32_WINDOWS:
        if (major == 4 && minor == 0)
            return servicePackMark == u'C' || servicePackMark == u'B' ? kWin95OSR2 : kWin95;
        if (major == 4 && minor == 10)
            return servicePackMark == u'A' ? kWin98SE : kWin98;
        if (major == 4 && minor == 90)
            return kWinMe;
        return kUnknown;
    case VER_PLATFORM_WIN32_NT:
        break;
    default:
        return kUnknown;
    }

    if (major == 3)
        return kWinNT3;
    if (major == 4) {
        if (workstation)
            return kWinNT4Workstation;
        return (suites & VER_SUITE_ENTERPRISE) ? kWinNT4ServerEnterprise : kWinNT4Server;
    }
    if (major == 5 && minor == 0) {
        if (workstation)
            return kWin2000Professional;
        // Tested before the enterprise bit, so a system with both bits set counts as Datacenter.
        if (suites & VER_SUITE_DATACENTER)
            return kWin2000DatacenterServer;
        return (suites & VER_SUITE_ENTERPRISE) ? kWin2000AdvancedServer : kWin2000Server;
    }
    if (major == 5 && minor == 1)
        return (suites & VER_SUITE_PERSONAL) ? kWinXPHome : kWinXPProfessional;
    if (major == 5 && minor == 2) {
        // Several systems share 5.2 and the first match wins, so the R2 metric outranks the
        // suites. The two suite tests compare the whole mask and fail if one more bit is set.
        if (GetSystemMetrics(SM_SERVERR2) != 0)
            return kWin2003ServerR2;
        if (suites == VER_SUITE_STORAGE_SERVER)
            return kWinStorageServer2003;
        if (suites == VER_SUITE_WH_SERVER)
            return kWinHomeServer;
        // 64-bit XP reports 5.2 like Server 2003; product type and processor tell it apart.
        if (workstation && SystemInfo.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
            return kWinXPProfessionalX64;
        return kWin2003Server;
    }
    if (major == 6 && minor == 0)
        return workstation ? kWinVista : kWin2008Server;
    if (major == 6 && minor == 1)
        return workstation ? kWin7 : kWin2008ServerR2;
    return kUnknown;
}

UnicodeString TKRUSystemVersion::BuildServicePackInfo() const
{
    // The record's text may lack its terminator; read at most its 128 units.
    const char16_t* csd = VersionInfo.szCSDVersion;
    const std::u16string_view view(csd, std::find(csd, csd + 128, u'\0') - csd);
    const UnicodeString servicePack{view};
    const int build = static_cast<int>(VersionInfo.dwBuildNumber & 0xFFFF);

    UnicodeString text;
    bool sp6a = false;
    // Service Pack 6a calls itself plain "Service Pack 6"; the registry key of its hotfix tells
    // the two apart, so its mere existence is tested.
    if (VersionInfo.dwMajorVersion == 4 && rtl::SameText(servicePack, u"Service Pack 6")) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009", 0,
                          KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            sp6a = true;
        }
    }
    if (sp6a)
        text = rtl::Format(u"Service Pack 6a (Build %d)\n", {build});
    else
        text = rtl::Format(u"%s (Build %d)\n", {servicePack, build});
    // Caps the text at 127 characters. Typical results are "Service Pack 1 (Build 7601)" or, with
    // no service pack, " (Build 7600)" with its leading blank, each followed by the line feed.
    return text.SubString(1, 127);
}

} // namespace Nkruaf
