/*
 * Zeroes key material and tells the crypto code which processor instructions it may use. The
 * processor is asked once, on the first query, and the answer is kept. Each query then combines
 * that answer with a process-wide switch that can force the portable code, so a change of the
 * switch counts from the next query on.
 */
#include "crypto/Krucryptsupport.h"

#include "win32/SecureMemory.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Nkruaf::CryptSupport {

void Wipe(void* data, std::size_t size) noexcept
{
    win32::SecureZeroMemory(data, size);
}

void Wipe(TKRUByteArray& bytes) noexcept
{
    Wipe(bytes.data(), bytes.size());
    bytes.clear();
}

namespace {

struct TCpuFeatures {
    bool aes = false;
    bool sha = false;
    bool clmul = false;
};

TCpuFeatures detectFeatures() noexcept
{
    TCpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        const bool sse41 = c & (1u << 19);
        const bool ssse3 = c & (1u << 9);
        // The extension's own bit is not enough: SSE4.1 must be present too, so code chosen by
        // this flag may use both.
        features.aes = (c & (1u << 25)) && sse41;
        features.clmul = (c & (1u << 1)) && sse41;
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d))
            features.sha = (b & (1u << 29)) && sse41 && ssse3;
    }
#endif
    return features;
}

const TCpuFeatures& cpu() noexcept
{
    static const TCpuFeatures features = detectFeatures();
    return features;
}

std::atomic<bool> portableForced{false};

} // namespace

void ForcePortablePaths(bool force) noexcept
{
    portableForced.store(force, std::memory_order_relaxed);
}

bool UseAESInstructions() noexcept
{
    return cpu().aes && !portableForced.load(std::memory_order_relaxed);
}

bool UseCLMULInstructions() noexcept
{
    return cpu().clmul && !portableForced.load(std::memory_order_relaxed);
}

bool UseSHAInstructions() noexcept
{
    return cpu().sha && !portableForced.load(std::memory_order_relaxed);
}

} // namespace Nkruaf::CryptSupport
