/*
 * Computes CRC-32 by routes that give the same register: byte by byte for tails, thirty-two table
 * look-ups at a time for longer runs, and carry-less multiplication on x86-64 where the processor
 * offers it. The GetCRC forms differ in how they obtain their bytes; update then picks the route
 * and does the inversions before and after. The tables and folding constants are built at compile
 * time from one polynomial and shared, so the state that changes in an object is CRCValue.
 */
#include "crypto/Krucrc32.h"

#include "crypto/Krucryptsupport.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Streams.h"

#include <array>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define KRU_CRC_INSTRUCTIONS 1
#endif

namespace Nkruaf {

namespace {

// Entry 128 shows the steps: seven shifts bring 0x80 down to 1, and the eighth shifts that bit out
// and leaves 0xEDB88320 itself.
constexpr TKRUCRC32Table makeTable()
{
    TKRUCRC32Table table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
        table.Entries[i] = c;
    }
    return table;
}

constexpr TKRUCRC32Table Table0 = makeTable();

// Slicing by thirty-two: slice k gives the effect of a byte followed by k
// zero bytes, so thirty-two bytes take as many independent look-ups and only
// four of them wait on the register.
constexpr int SliceCount = 32;
using TSlices = std::array<std::array<std::uint32_t, 256>, SliceCount>;

constexpr TSlices makeSlices()
{
    TSlices slices{};
    for (int i = 0; i < 256; ++i)
        slices[0][i] = Table0.Entries[i];
    for (int k = 1; k < SliceCount; ++k)
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t c = slices[k - 1][i];
            slices[k][i] = (c >> 8) ^ Table0.Entries[c & 0xff];
        }
    return slices;
}

constexpr TSlices Slices = makeSlices();

constexpr int StreamChunk = 65535;

std::uint32_t loadLE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The register (not inverted) over n bytes, a byte at a time.
std::uint32_t bytewise(std::uint32_t c, const unsigned char* p, std::size_t n)
{
    for (; n; --n, ++p)
        c = Table0.Entries[(c ^ *p) & 0xff] ^ (c >> 8);
    return c;
}

// The lowest byte came first in the message and has three more bytes behind it than the highest,
// hence slice first + 3. With first 28, byte 0 of a 32-byte group uses slice 31, as 31 bytes
// follow it.
std::uint32_t slice(std::uint32_t word, int first)
{
    return Slices[first + 3][word & 0xff] ^ Slices[first + 2][(word >> 8) & 0xff] ^
           Slices[first + 1][(word >> 16) & 0xff] ^ Slices[first][word >> 24];
}

std::uint32_t updatePortable(std::uint32_t c, const unsigned char* p, std::size_t n)
{
    // The register's 32 bits act on the next four bytes, so it is mixed into the first word alone.
    // For 70 bytes the loop runs twice and bytewise takes the last 6.
    for (; n >= 32; n -= 32, p += 32)
        c = ((slice(c ^ loadLE32(p), 28) ^ slice(loadLE32(p + 4), 24)) ^
             (slice(loadLE32(p + 8), 20) ^ slice(loadLE32(p + 12), 16))) ^
            ((slice(loadLE32(p + 16), 12) ^ slice(loadLE32(p + 20), 8)) ^
             (slice(loadLE32(p + 24), 4) ^ slice(loadLE32(p + 28), 0)));
    return bytewise(c, p, n);
}

#ifdef KRU_CRC_INSTRUCTIONS
// Folding with carry-less multiplication (Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ"). The constants are powers of x
// modulo the polynomial, in the table's bit order, so they come from the
// polynomial the table holds at entry 128.
constexpr std::uint32_t Polynomial = Table0.Entries[128];

// x^n mod P, reflected, times x: the form the multiplications take.
constexpr std::uint64_t foldConstant(int n)
{
    // The top bit stands for x^0, so multiplying by x shifts right. For n = 32 the bit reaches the
    // bottom after 31 steps, the next step leaves 0xEDB88320, and the closing shift gives
    // 0x1DB710640.
    std::uint32_t r = 0x80000000u; // x^0
    for (int i = 0; i < n; ++i)
        r = (r >> 1) ^ ((r & 1) ? Polynomial : 0);
    return std::uint64_t(r) << 1;
}

constexpr std::uint32_t reflect(std::uint32_t v)
{
    std::uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        r |= ((v >> i) & 1) << (31 - i);
    return r;
}

// floor(x^64 / P), reflected over 33 bits: Barrett's constant.
constexpr std::uint64_t barrettConstant()
{
    // Long division of x^64, bit by bit. Bit 32 of p is the x^32 term, which the table form leaves
    // out. The first subtraction falls at bit 32, so the quotient has 33 bits.
    const std::uint64_t p = (std::uint64_t(1) << 32) | reflect(Polynomial);
    std::uint64_t rest = 0, quotient = 0;
    for (int bit = 64; bit >= 0; --bit) {
        rest = (rest << 1) | (bit == 64 ? 1 : 0);
        if ((rest >> 32) & 1) {
            quotient |= std::uint64_t(1) << bit;
            rest ^= p;
        }
    }
    std::uint64_t r = 0;
    for (int i = 0; i < 33; ++i)
        r |= ((quotient >> i) & 1) << (32 - i);
    return r;
}

// The low half of a lane holds the earlier bytes, 64 powers of x above the high half, so its
// constant has an exponent 64 larger: 544 and 480 lie 32 either side of 512 bits, 160 and 96
// either side of 128.
constexpr std::uint64_t Fold512[2] = {foldConstant(544), foldConstant(480)};
constexpr std::uint64_t Fold128[2] = {foldConstant(160), foldConstant(96)};
constexpr std::uint64_t Fold64 = foldConstant(64);
constexpr std::uint64_t Barrett[2] = {(std::uint64_t(Polynomial) << 1) | 1, barrettConstant()};

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The register over n bytes, n at least 64: four lanes of 16 bytes are
// folded 64 bytes ahead, then into one lane, then reduced to 32 bits.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t foldInstructions(std::uint32_t c, const unsigned char* p,
                                                                        std::size_t n)
{
    // The register goes into the first four bytes, as in updatePortable. These loads take 64 bytes
    // without a test, which is why n must be at least 64.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(c)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    n -= 64;
    const __m128i k512 = _mm_set_epi64x(std::int64_t(Fold512[1]), std::int64_t(Fold512[0]));
    for (; n >= 64; n -= 64, p += 64) {
        x0 = fold(x0, k512, load(p));
        x1 = fold(x1, k512, load(p + 16));
        x2 = fold(x2, k512, load(p + 32));
        x3 = fold(x3, k512, load(p + 48));
    }
    const __m128i k128 = _mm_set_epi64x(std::int64_t(Fold128[1]), std::int64_t(Fold128[0]));
    // x0 holds the earliest bytes, so it is folded first, each step moving 16 bytes on to the lane
    // that follows.
    __m128i x = fold(fold(fold(x0, k128, x1), k128, x2), k128, x3);
    for (; n >= 16; n -= 16, p += 16)
        x = fold(x, k128, load(p));
    // 128 bits to 64, then to 32 plus 32 zero bits, then Barrett's reduction.
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k128, 0x10), _mm_srli_si128(x, 8));
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_set_epi64x(0, std::int64_t(Fold64)), 0x00),
                      _mm_srli_si128(x, 4));
    const __m128i barrett = _mm_set_epi64x(std::int64_t(Barrett[1]), std::int64_t(Barrett[0]));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    // The reduced register ends up in bits 32 to 63, hence element 1; fewer than 16 bytes remain
    // for bytewise.
    c = std::uint32_t(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
    return bytewise(c, p, n);
}
#endif

std::uint32_t update(std::uint32_t crc, const unsigned char* p, std::size_t n)
{
    // A checksum is the inverted register. Inverting on entry undoes the inversion of the previous
    // exit, so calls chain, and crc 0 starts the register at 0xFFFFFFFF.
    std::uint32_t c = ~crc;
#ifdef KRU_CRC_INSTRUCTIONS
    // foldInstructions is compiled for instructions the processor may lack, so this run-time test
    // must come before the call.
    if (n >= 64 && CryptSupport::UseCLMULInstructions())
        return ~foldInstructions(c, p, n);
#endif
    return ~updatePortable(c, p, n);
}

} // namespace

const TKRUCRC32Table& TKRUCRC32::SharedTable()
{
    return Table0;
}

TKRUCRC32::TKRUCRC32() : Table(&Table0) {}

TKRUCRC32::TKRUCRC32(const TKRUCRC32& other) : Table(&Table0), CRCValue(other.CRCValue) {}

TKRUCRC32& TKRUCRC32::operator=(const TKRUCRC32& other)
{
    TKRUCRC32 copy(other);
    Swap(copy);
    return *this;
}

void TKRUCRC32::Swap(TKRUCRC32& other) noexcept
{
    // Table needs no exchange: both constructors point it at Table0.
    std::swap(CRCValue, other.CRCValue);
}

std::uint32_t TKRUCRC32::GetCRC(std::uint32_t crc, const unsigned char* data, int length)
{
    // Tested before the length, so null with a negative length gives 0 and does not throw.
    if (!data)
        return 0;
    if (length < 0)
        throw EKRUInvalidParameter();
    return length ? update(crc, data, std::size_t(length)) : crc;
}

std::uint32_t TKRUCRC32::GetCRC(const void* data, const int length)
{
    CRCValue = GetCRC(0, static_cast<const unsigned char*>(data), length);
    return CRCValue;
}

std::uint32_t TKRUCRC32::GetCRC(const rtl::UnicodeString& text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(std::size_t(text.Length()) * 2);
    for (char16_t unit : text.view()) {
        // Low byte first, whatever the host's byte order: U+0041 gives 41 00.
        bytes.push_back(static_cast<unsigned char>(unit));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    CRCValue = update(0, bytes.data(), bytes.size());
    return CRCValue;
}

std::uint32_t TKRUCRC32::GetCRC(rtl::TStream* stream, bool fromStart, bool restorePosition)
{
    // The position is taken before the lambda can move it. Each chunk continues the checksum in
    // CRCValue, so the chunk size does not affect the result.
    CryptSupport::RunRestoringPosition(stream, stream->Position(), restorePosition, [&] {
        if (fromStart)
            stream->SetPosition(0);
        Reset();
        CryptSupport::TKRUWipedBuffer chunk(StreamChunk);
        CryptSupport::ReadToEnd(stream, chunk, [this](const unsigned char* data, std::uint32_t size) {
            CRCValue = update(CRCValue, data, size);
        });
    });
    return CRCValue;
}

} // namespace Nkruaf
