/*
 * Runs a digest over a buffer, string, byte vector or stream, and supplies the MD4 and MD5 engine.
 * The helpers reach any digest through the virtual Begin, Hash and End, so they serve the SHA-2
 * classes as well. For MD4 and MD5, Begin loads the chaining words, Hash gathers input into
 * 64-byte blocks for the transform chosen at construction, and End pads, writes the digest and
 * clears the context. After that clearing, a further message has to start with Begin again.
 */
#include "crypto/Kruhash.h"

#include "crypto/Krucryptsupport.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <cstring>

namespace Nkruaf {

namespace {

constexpr std::size_t StreamChunk = 64 * 1024;

} // namespace

void WipeContext(void* context, std::size_t size) noexcept
{
    CryptSupport::Wipe(context, size);
}

void TKRUHashBase::HashData(const unsigned char* data, unsigned int length, unsigned char* digest)
{
    Begin();
    Hash(data, length);
    End(digest);
}

void TKRUHashBase::HashString(const rtl::AnsiString& text, unsigned char* digest)
{
    HashData(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.Length()), digest);
}

void TKRUHashBase::HashByteArray(const TKRUByteArray& data, unsigned char* digest)
{
    Begin();
    // A vector may outgrow one 32-bit call.
    const unsigned char* p = data.data();
    for (std::size_t left = data.size(); left;) {
        // 2^31 bytes is a multiple of both the 64-byte and the 128-byte block, so full pieces
        // leave no remainder in the digest's buffer. An empty vector skips the loop and yields the
        // digest of the empty message.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(left, 0x80000000u));
        Hash(p, n);
        p += n;
        left -= n;
    }
    End(digest);
}

void TKRUHashBase::HashStream(rtl::TStream* stream, unsigned char* digest)
{
    // The chunk holds message bytes, so it is wiped on the way out, also when the stream raises.
    CryptSupport::TKRUWipedBuffer chunk(StreamChunk);
    Begin();
    CryptSupport::ReadToEnd(stream, chunk, [this](const unsigned char* data, std::uint32_t size) { Hash(data, size); });
    End(digest);
}

namespace {

constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t loadLE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeLE32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr std::uint32_t MDInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Each step computes one new word and moves the roles of a to d along, which lets a single loop
// body serve all 48 steps. Since 48 is a multiple of four, the names are back in place when the
// state is added. Step 17, for example, reads word order2[1] = 4 and rotates by shift[1][1] = 5.
void md4Transform(std::uint32_t state[4], const unsigned char block[64])
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = loadLE32(block + 4 * i);
    static constexpr int order2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static constexpr int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    static constexpr int shift[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 48
    for (int i = 0; i < 48; ++i) {
        std::uint32_t f;
        if (i < 16)
            f = ((b & c) | (~b & d)) + x[i];
        else if (i < 32)
            f = ((b & c) | (b & d) | (c & d)) + x[order2[i - 16]] + 0x5a827999;
        else
            f = (b ^ c ^ d) + x[order3[i - 32]] + 0x6ed9eba1;
        const std::uint32_t t = rotl(a + f, shift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

constexpr std::uint32_t MD5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

void md5Transform(std::uint32_t state[4], const unsigned char block[64])
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = loadLE32(block + 4 * i);
    static constexpr int shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = d ^ (b & (c ^ d));
            g = i;
        } else if (i < 32) {
            f = c ^ (d & (b ^ c));
            // The word order is computed instead of tabled: step 17 takes word (5 * 17 + 1) & 15 =
            // 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const std::uint32_t t = b + rotl(a + f + MD5Sines[i] + x[g], shift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

TKRUMDHash::~TKRUMDHash()
{
    CryptSupport::Wipe(&context_, sizeof context_);
}

void TKRUMDHash::Begin()
{
    std::memcpy(context_.state, MDInitial, sizeof context_.state);
    context_.count[0] = context_.count[1] = 0;
}

// The RFCs' update step: fill the buffer, transform every whole block (the
// buffer first, then straight from the data) and keep the remainder.
void TKRUMDHash::Hash(const unsigned char* data, std::uint32_t length)
{
    TKRUMDContext& ctx = context_;
    std::uint32_t used = (ctx.count[0] >> 3) & 63;
    // The shift drops the top three bits of length; they reach the high word through length >> 29
    // below. For 2^29 bytes the low word gains 0 and the high word 1. A sum smaller than its
    // addend means the low word wrapped.
    const std::uint32_t bits = length << 3;
    if ((ctx.count[0] += bits) < bits)
        ++ctx.count[1];
    ctx.count[1] += length >> 29;
    std::uint32_t i = 0;
    // used is at most 63, so a zero length does not get in here and data is not read.
    if (length >= 64 - used) {
        i = 64 - used;
        std::memcpy(ctx.buffer + used, data, i);
        transform_(ctx.state, ctx.buffer);
        for (; i + 63 < length; i += 64)
            transform_(ctx.state, data + i);
        used = 0;
    }
    if (length > i)
        std::memcpy(ctx.buffer + used, data + i, length - i);
}

// The RFCs' final step: 0x80, zeros up to 56 modulo 64, the bit count, the
// chaining words; then the whole context is cleared.
void TKRUMDHash::End(unsigned char* digest)
{
    unsigned char bits[8];
    // The count is saved first because hashing the padding advances it.
    storeLE32(bits, context_.count[0]);
    storeLE32(bits + 4, context_.count[1]);
    static constexpr unsigned char padding[64] = {0x80};
    const std::uint32_t used = (context_.count[0] >> 3) & 63;
    // With 3 bytes pending this adds 53, with 60 pending it adds 60. Either way eight bytes of the
    // block are left, which the next call fills, and that sets off the last transform.
    Hash(padding, used < 56 ? 56 - used : 120 - used);
    Hash(bits, 8);
    for (int i = 0; i < 4; ++i)
        storeLE32(digest + 4 * i, context_.state[i]);
    CryptSupport::Wipe(&context_, sizeof context_);
}

TKRUMD4::TKRUMD4() : TKRUMDHash(md4Transform) {}

TKRUMD5::TKRUMD5() : TKRUMDHash(md5Transform) {}

} // namespace Nkruaf
