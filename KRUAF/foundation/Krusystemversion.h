// Which Windows version is running.
//
// The version tests build a comparison for VerifyVersionInfoW from a version
// profile and a list of field comparisons and let the system decide.
// TKRUSystemVersion reads the running version once and classifies it into
// one of the kinds its GetIs... queries answer from.
#pragma once

#include "rtl/Set.h"
#include "rtl/UString.h"
#include "win32/Version.h"

#include <cstdint>

namespace Nkruaf {

struct TKRUOSVersion {
    std::uint32_t MajorVersion;
    std::uint32_t MinorVersion;
    std::uint16_t ServicePackMajor;
    std::uint16_t ServicePackMinor;
};

inline constexpr TKRUOSVersion osWinNT4{4, 0, 0, 0};
inline constexpr TKRUOSVersion osWin2000{5, 0, 0, 0};
inline constexpr TKRUOSVersion osWin2000SP1{5, 0, 1, 0};
inline constexpr TKRUOSVersion osWin2000SP2{5, 0, 2, 0};
inline constexpr TKRUOSVersion osWin2000SP3{5, 0, 3, 0};
inline constexpr TKRUOSVersion osWinXP{5, 1, 0, 0};
inline constexpr TKRUOSVersion osWinXPSP1{5, 1, 1, 0};
inline constexpr TKRUOSVersion osWinXPSP2{5, 1, 2, 0};
inline constexpr TKRUOSVersion osWinXPSP3{5, 1, 3, 0};
inline constexpr TKRUOSVersion osWin2003Server{5, 2, 0, 0};
inline constexpr TKRUOSVersion osWinVista{6, 0, 0, 0};
inline constexpr TKRUOSVersion osWinVistaSP1{6, 0, 1, 0};
inline constexpr TKRUOSVersion osWin7{6, 1, 0, 0};

// One member per bit of the system's suite mask (ordinal = bit number).
enum class TKRUSuiteType : std::uint8_t {
    SmallBusiness,
    Enterprise,
    BackOffice,
    Communications,
    Terminal,
    SmallBusinessRestricted,
    EmbeddedNT,
    DataCenter,
    SingleUserTS,
    Personal,
    Blade,
    EmbeddedRestricted,
    SecurityAppliance,
    StorageServer,
    ComputeServer,
    HomeServer,
};
using TKRUSuiteMask = rtl::Set<TKRUSuiteType, TKRUSuiteType::SmallBusiness, TKRUSuiteType::HomeServer>;

enum TKRUComparisonFlag : win32::DWORD {
    cfMinorVersion = win32::VER_MINORVERSION,
    cfMajorVersion = win32::VER_MAJORVERSION,
    cfBuildNumber = win32::VER_BUILDNUMBER,
    cfPlatformId = win32::VER_PLATFORMID,
    cfServicePackMinor = win32::VER_SERVICEPACKMINOR,
    cfServicePackMajor = win32::VER_SERVICEPACKMAJOR,
    cfSuiteName = win32::VER_SUITENAME,
    cfProductType = win32::VER_PRODUCT_TYPE,
};

enum TKRUComparisonOp : win32::BYTE {
    coEqual = win32::VER_EQUAL,
    coGreater = win32::VER_GREATER,
    coGreaterEqual = win32::VER_GREATER_EQUAL,
    coLess = win32::VER_LESS,
    coLessEqual = win32::VER_LESS_EQUAL,
    coAnd = win32::VER_AND,
    coOr = win32::VER_OR,
};

class TKRUComparisonItem {
public:
    TKRUComparisonItem(TKRUComparisonFlag flag, TKRUComparisonOp op) : Flag(flag), Op(op) {}
    // From the system's VER_* field and condition constants.
    TKRUComparisonItem(win32::DWORD flag, win32::BYTE op) : Flag(TKRUComparisonFlag(flag)), Op(TKRUComparisonOp(op)) {}
    TKRUComparisonItem(const TKRUComparisonItem&) = default;
    TKRUComparisonItem& operator=(TKRUComparisonItem other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUComparisonItem& other) noexcept;

    TKRUComparisonFlag Flag;
    TKRUComparisonOp Op;
};

// The type and condition masks of VerifyVersionInfoW, built item by item.
class TKRUComparisonTest {
public:
    TKRUComparisonTest() = default;
    TKRUComparisonTest(const TKRUComparisonTest&) = default;
    TKRUComparisonTest& operator=(TKRUComparisonTest other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUComparisonTest& other) noexcept;

    TKRUComparisonTest& operator<<(const TKRUComparisonItem& item);

    win32::DWORD TypeMask = 0;
    win32::ULONGLONG ConditionMask = 0;
};

// The version a test compares with.
class TKRUOSProfile {
public:
    TKRUOSProfile() = default;
    explicit TKRUOSProfile(const TKRUOSVersion& version);
    TKRUOSProfile(const TKRUOSProfile&) = default;
    TKRUOSProfile& operator=(TKRUOSProfile other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUOSProfile& other) noexcept;

    std::uint32_t MajorVersion = 0;
    std::uint32_t MinorVersion = 0;
    std::uint16_t ServicePackMajor = 0;
    std::uint16_t ServicePackMinor = 0;
    win32::BYTE ProductType = win32::VER_NT_WORKSTATION;
    std::uint32_t BuildNumber = 0;
    TKRUSuiteMask SuiteMask;
};

// The system's verdict on the running version against profile and test;
// false when the system refuses the test (an empty test included).
bool NTOperatingSystemCompare(const TKRUOSProfile& profile, const TKRUComparisonTest& test);

// Exactly the version, or that version or a later one.
bool IsWin2000(bool orLater);
bool IsWinXP(bool orLater);
bool IsWinXPSP2(bool orLater);
bool IsWinVista(bool orLater);
bool IsWin7(bool orLater);
// Earlier than Windows 2000.
bool IsPreWin2000();

class TKRUSystemVersion {
public:
    // The kinds of system told apart; Unknown when none matches, later
    // versions included.
    enum TKind {
        kUnknown = 0,
        kWin32s,
        kWin95,
        kWin95OSR2,
        kWin98,
        kWin98SE,
        kWinMe,
        kWinNT3,
        kWinNT4Workstation,
        kWinNT4Server,
        kWinNT4ServerEnterprise,
        kWin2000Professional,
        kWin2000Server,
        kWin2000DatacenterServer,
        kWin2000AdvancedServer,
        kWinXPHome,
        kWinXPProfessional,
        kWinXPProfessionalX64,
        kWinHomeServer,
        kWin2003Server,
        kWin2003ServerR2,
        kWinStorageServer2003,
        kWinVista,
        kWin2008Server,
        kWin2008ServerR2,
        kWin7,
    };

    TKRUSystemVersion();
    TKRUSystemVersion(const TKRUSystemVersion&) = default;
    TKRUSystemVersion& operator=(TKRUSystemVersion other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUSystemVersion& other) noexcept;

    TKind GetKind() const { return Kind; }

    // False after a failed version query.
    bool GetIsNTPlatform() const { return QueryOK && VersionInfo.dwPlatformId == win32::VER_PLATFORM_WIN32_NT; }
    bool GetIsWindowsPlatform() const
    {
        return QueryOK && VersionInfo.dwPlatformId == win32::VER_PLATFORM_WIN32_WINDOWS;
    }
    bool GetIsWin32sPlatform() const { return QueryOK && VersionInfo.dwPlatformId == win32::VER_PLATFORM_WIN32s; }

    win32::DWORD GetMajorVersion() const { return VersionInfo.dwMajorVersion; }
    win32::DWORD GetMinorVersion() const { return VersionInfo.dwMinorVersion; }
    win32::DWORD GetBuildNumber() const { return VersionInfo.dwBuildNumber; }
    win32::DWORD GetPlatformID() const { return VersionInfo.dwPlatformId; }
    win32::WORD GetServicePackMajor() const { return VersionInfo.wServicePackMajor; }
    win32::WORD GetServicePackMinor() const { return VersionInfo.wServicePackMinor; }
    win32::BYTE GetProductType() const { return VersionInfo.wProductType; }
    win32::WORD GetSuiteMask() const { return VersionInfo.wSuiteMask; }

    // On NT: the service pack and the build, ending in a line feed; empty
    // elsewhere.
    rtl::UnicodeString GetServicePackInfo() const { return ServicePackInfo; }

    bool GetIsWin95() const { return Kind == kWin95 || Kind == kWin95OSR2; }
    bool GetIsWin98() const { return Kind == kWin98 || Kind == kWin98SE; }
    bool GetIsWinNT4() const { return Kind == kWinNT4Workstation; }
    bool GetIsWinNT4Server() const { return Kind == kWinNT4Server || Kind == kWinNT4ServerEnterprise; }
    bool GetIsWin2000() const { return Kind == kWin2000Professional; }
    bool GetIsWin2000Server() const
    {
        return Kind == kWin2000Server || Kind == kWin2000DatacenterServer || Kind == kWin2000AdvancedServer;
    }
    bool GetIsWinXP() const { return Kind == kWinXPHome || Kind == kWinXPProfessional; }
    bool GetIsWin2003Server() const { return Kind == kWin2003Server; }
    bool GetIsWinVista() const { return Kind == kWinVista; }
    bool GetIsWin2008Server() const { return Kind == kWin2008Server || Kind == kWin2008ServerR2; }
    bool GetIsWin7() const { return Kind == kWin7; }

private:
    TKind Classify() const;
    rtl::UnicodeString BuildServicePackInfo() const;

    TKind Kind = kUnknown;
    bool QueryOK = false;
    rtl::UnicodeString ServicePackInfo;
    win32::OSVERSIONINFOEXW VersionInfo{};
    win32::SYSTEM_INFO SystemInfo{};
};

} // namespace Nkruaf
