/*
 * Answers the Windows version and system-information calls on a POSIX host. The version is an
 * emulated record held in one static, which SetEmulatedVersion and ResetEmulatedVersion replace;
 * GetVersionExW and VerifyVersionInfoW work on a copy taken under versionLock, so a change made
 * meanwhile on another thread cannot mix two versions. A caller builds a condition mask with
 * VerSetConditionMask and hands it to VerifyVersionInfoW, which unpacks it with the same slot
 * function. GetSystemInfo instead asks the host through uname and sysconf.
 */
#include "win32/Version.h"

#include "win32/Errors.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>

namespace win32 {

namespace {

OSVERSIONINFOEXW defaultVersion()
{
    // All zeros at first, so the service-pack text copied below stays terminated and the fields
    // not set here, such as the suite mask, are 0.
    OSVERSIONINFOEXW v {};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = 6;
    v.dwMinorVersion = 1;
    v.dwBuildNumber = 7601;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    const std::u16string_view csd = u"Service Pack 1";
    std::copy(csd.begin(), csd.end(), v.szCSDVersion);
    v.wServicePackMajor = 1;
    v.wProductType = VER_NT_WORKSTATION;
    return v;
}

std::mutex versionLock;
// Hands out the record itself, so a caller holds versionLock for as long as it uses the reference.
OSVERSIONINFOEXW& emulated()
{
    static OSVERSIONINFOEXW version = defaultVersion();
    return version;
}
DWORD queryFailure = 0; // guarded by versionLock

OSVERSIONINFOEXW current()
{
    std::lock_guard lock(versionLock);
    return emulated();
}

// True, with the error set, when a test has made version queries fail.
bool queryFails()
{
    std::lock_guard lock(versionLock);
    if (queryFailure == 0)
        return false;
    SetLastError(queryFailure);
    return true;
}

// Position of a type bit's condition in the mask: three bits per type.
int slot(DWORD typeBit)
{
    // Counts how far the bit stands from bit 0: 0x2 is one shift away and gives 3, 0x20 is five
    // away and gives 15.
    int i = 0;
    while (typeBit > 1) {
        typeBit >>= 1;
        ++i;
    }
    return i * 3;
}

BYTE conditionOf(ULONGLONG mask, DWORD typeBit)
{
    return BYTE((mask >> slot(typeBit)) & 7);
}

// A code that is none of the five comparisons, such as the 0 of a type never put in the mask,
// fails the test.
bool compare(DWORD actual, DWORD wanted, BYTE condition)
{
    switch (condition) {
    case VER_EQUAL: return actual == wanted;
    case VER_GREATER: return actual > wanted;
    case VER_GREATER_EQUAL: return actual >= wanted;
    case VER_LESS: return actual < wanted;
    case VER_LESS_EQUAL: return actual <= wanted;
    default: return false;
    }
}

} // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info)
{
    // The caller fills in the size beforehand, and it must be exactly this overload's structure.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (queryFails())
        return FALSE;
    const OSVERSIONINFOEXW v = current();
    info->dwMajorVersion = v.dwMajorVersion;
    info->dwMinorVersion = v.dwMinorVersion;
    info->dwBuildNumber = v.dwBuildNumber;
    info->dwPlatformId = v.dwPlatformId;
    std::memcpy(info->szCSDVersion, v.szCSDVersion, sizeof v.szCSDVersion);
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOEXW* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (queryFails())
        return FALSE;
    *info = current();
    return TRUE;
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition)
{
    if (typeMask == 0 || (typeMask & (typeMask - 1)) != 0)
        return conditionMask; // one type bit at a time, as on Windows
    // The old three bits are cleared first, so a second call for a type replaces its condition:
    // bit 0x2 with condition 3 gives 3 << 3 = 0x18, and condition 1 after that gives 0x08.
    const int s = slot(typeMask);
    return (conditionMask & ~(ULONGLONG(7) << s)) | (ULONGLONG(condition & 7) << s);
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* wanted, DWORD typeMask, ULONGLONG conditionMask)
{
    if (!wanted || typeMask == 0 || conditionMask == 0) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    const OSVERSIONINFOEXW actual = current();
    bool ok = true;

    // Major, minor and service-pack numbers compare as one hierarchy: the
    // most significant field that differs decides, under its own condition.
    struct Level { DWORD bit; DWORD actual; DWORD wanted; };
    const Level levels[] = {
        {VER_MAJORVERSION, actual.dwMajorVersion, wanted->dwMajorVersion},
        {VER_MINORVERSION, actual.dwMinorVersion, wanted->dwMinorVersion},
        {VER_SERVICEPACKMAJOR, actual.wServicePackMajor, wanted->wServicePackMajor},
        {VER_SERVICEPACKMINOR, actual.wServicePackMinor, wanted->wServicePackMinor},
    };
    // The least significant field asked for; it settles the case where all are equal. With >= on
    // major and minor, 6.1 against a wanted 5.2 passes on the major number alone, while 6.1
    // against 6.1 falls through to `last` and passes as 1 >= 1.
    const Level* last = nullptr;
    bool decided = false;
    for (const auto& level : levels) {
        if (!(typeMask & level.bit))
            continue;
        last = &level;
        if (level.actual != level.wanted) {
            ok = compare(level.actual, level.wanted, conditionOf(conditionMask, level.bit));
            decided = true;
            break;
        }
    }
    if (last && !decided)
        ok = compare(last->actual, last->wanted, conditionOf(conditionMask, last->bit));

    // The remaining fields stand alone: each one asked for must hold under its own condition, and
    // the first failure ends the testing.
    if (ok && (typeMask & VER_BUILDNUMBER))
        ok = compare(actual.dwBuildNumber, wanted->dwBuildNumber, conditionOf(conditionMask, VER_BUILDNUMBER));
    if (ok && (typeMask & VER_PLATFORMID))
        ok = compare(actual.dwPlatformId, wanted->dwPlatformId, conditionOf(conditionMask, VER_PLATFORMID));
    if (ok && (typeMask & VER_PRODUCT_TYPE))
        ok = compare(actual.wProductType, wanted->wProductType, conditionOf(conditionMask, VER_PRODUCT_TYPE));
    if (ok && (typeMask & VER_SUITENAME)) {
        // VER_OR needs one wanted suite bit to be present; any other condition needs them all.
        const BYTE c = conditionOf(conditionMask, VER_SUITENAME);
        const WORD want = wanted->wSuiteMask;
        ok = c == VER_OR ? (actual.wSuiteMask & want) != 0 : (actual.wSuiteMask & want) == want;
    }
    if (!ok) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

void SetEmulatedVersion(const OSVERSIONINFOEXW& version)
{
    std::lock_guard lock(versionLock);
    emulated() = version;
    // GetVersionExW copies this field back to its callers, so it must be right whatever size
    // `version` came with.
    emulated().dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
}

void ResetEmulatedVersion()
{
    // Both calls take versionLock themselves; holding it here would dead-lock, as the mutex is not
    // recursive.
    SetEmulatedVersion(defaultVersion());
    SetVersionQueryFailureForTesting(0);
}

void SetVersionQueryFailureForTesting(DWORD error)
{
    std::lock_guard lock(versionLock);
    queryFailure = error;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (!info)
        return;
    *info = {};
    utsname u {};
    uname(&u);
    const std::string_view machine = u.machine;
    if (machine == "x86_64")
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    else if (machine == "aarch64")
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    else if (machine.substr(0, 3) == "arm")
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
    else
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    info->dwPageSize = DWORD(sysconf(_SC_PAGESIZE));
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFFFFFEFFFF));
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell, which counts as one processor.
    info->dwNumberOfProcessors = DWORD(cpus > 0 ? cpus : 1);
    // Shifting by the full width of the type is undefined, so 64 processors and more get all ones
    // directly; 8 processors give 0xFF.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR(0)
                                                                   : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
    info->dwProcessorType = info->wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 8664 : 0;
    info->dwAllocationGranularity = 65536;
}

int GetSystemMetrics(int)
{
    return 0;
}

} // namespace win32
