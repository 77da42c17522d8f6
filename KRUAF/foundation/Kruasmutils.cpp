/*
 * Queries the processor through CPUID and tests whether that instruction exists, with separate
 * paths for 64-bit and 32-bit x86 and fixed results elsewhere.
 */
#include "foundation/Kruasmutils.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Nkruaf {

void AsmCPUID(std::uint32_t (&result)[4], std::uint32_t leaf)
{
    result[0] = result[1] = result[2] = result[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, 0, eax, ebx, ecx, edx);
    result[0] = eax;
    result[1] = ebx;
    result[2] = ecx;
    result[3] = edx;
#else
    (void)leaf;
#endif
}

bool AsmIsCPUIDAvailable()
{
#if defined(__x86_64__)
    constexpr std::uint64_t idFlag = 1u << 21;
    const std::uint64_t before = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(before ^ idFlag);
    // A processor without CPUID does not keep the flipped bit, so `after` would equal `before`
    // there.
    const std::uint64_t after = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(before);
    return ((before ^ after) & idFlag) != 0;
#elif defined(__i386__)
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

} // namespace Nkruaf
