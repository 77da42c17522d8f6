/*
 * Computes SHA-224, SHA-256, SHA-384 and SHA-512, in steps or in one call. The two smaller digests
 * share a 64-byte block and 32-bit words, the two larger a 128-byte block and 64-bit words; within
 * a pair only the starting state and the digest length differ. Input passes through append, which
 * buffers partial blocks in the context and hands whole ones to a compression function; finish
 * adds the padding and writes the digest. The sha2_ functions choose among the four at run time by
 * the length that sha2_begin records, so begin, hash and end must run in that order on one
 * context.
 */
#include "crypto/Krusha2.h"

#include "crypto/Krucryptsupport.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KRU_SHA_INSTRUCTIONS 1
#endif

namespace {

using std::uint32_t;
using std::uint64_t;

// The alignment is required: the instruction path fetches four constants at a time with an aligned
// load.
alignas(16) constexpr uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint64_t K512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

constexpr uint32_t H224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                              0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
constexpr uint32_t H256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr uint64_t H384[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                              0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr uint64_t H512[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                              0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// n must lie strictly between 0 and the word width, since a shift by the full width is undefined.
// The two overloads let the round code be written once for both word sizes.
constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

uint32_t loadBE32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint64_t loadBE64(const unsigned char* p)
{
    return uint64_t(loadBE32(p)) << 32 | loadBE32(p + 4);
}

void storeBE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void storeBE64(unsigned char* p, uint64_t v)
{
    storeBE32(p, uint32_t(v >> 32));
    storeBE32(p + 4, uint32_t(v));
}

// One round with the eight working variables passed in their rotated
// order, so the unrolled rounds never move them around.
#define KRU_SHA2_ROUND(S0, S1, a, b, c, d, e, f, g, h, kw)                                                     \
    do {                                                                                                       \
        const auto t1 = h + S1(e) + ((e & f) ^ (~e & g)) + (kw);                                               \
        const auto t2 = S0(a) + ((a & b) ^ (a & c) ^ (b & c));                                                 \
        d += t1;                                                                                               \
        h = t1 + t2;                                                                                           \
    } while (0)

// Sixteen rounds from round i on; W(w, j) gives schedule word j of the ring w.
#define KRU_SHA2_SIXTEEN(S0, S1, K, W, w, i)                                                                   \
    do {                                                                                                       \
        KRU_SHA2_ROUND(S0, S1, a, b, c, d, e, f, g, h, K[i + 0] + W(w, 0));                                    \
        KRU_SHA2_ROUND(S0, S1, h, a, b, c, d, e, f, g, K[i + 1] + W(w, 1));                                    \
        KRU_SHA2_ROUND(S0, S1, g, h, a, b, c, d, e, f, K[i + 2] + W(w, 2));                                    \
        KRU_SHA2_ROUND(S0, S1, f, g, h, a, b, c, d, e, K[i + 3] + W(w, 3));                                    \
        KRU_SHA2_ROUND(S0, S1, e, f, g, h, a, b, c, d, K[i + 4] + W(w, 4));                                    \
        KRU_SHA2_ROUND(S0, S1, d, e, f, g, h, a, b, c, K[i + 5] + W(w, 5));                                    \
        KRU_SHA2_ROUND(S0, S1, c, d, e, f, g, h, a, b, K[i + 6] + W(w, 6));                                    \
        KRU_SHA2_ROUND(S0, S1, b, c, d, e, f, g, h, a, K[i + 7] + W(w, 7));                                    \
        KRU_SHA2_ROUND(S0, S1, a, b, c, d, e, f, g, h, K[i + 8] + W(w, 8));                                    \
        KRU_SHA2_ROUND(S0, S1, h, a, b, c, d, e, f, g, K[i + 9] + W(w, 9));                                    \
        KRU_SHA2_ROUND(S0, S1, g, h, a, b, c, d, e, f, K[i + 10] + W(w, 10));                                  \
        KRU_SHA2_ROUND(S0, S1, f, g, h, a, b, c, d, e, K[i + 11] + W(w, 11));                                  \
        KRU_SHA2_ROUND(S0, S1, e, f, g, h, a, b, c, d, K[i + 12] + W(w, 12));                                  \
        KRU_SHA2_ROUND(S0, S1, d, e, f, g, h, a, b, c, K[i + 13] + W(w, 13));                                  \
        KRU_SHA2_ROUND(S0, S1, c, d, e, f, g, h, a, b, K[i + 14] + W(w, 14));                                  \
        KRU_SHA2_ROUND(S0, S1, b, c, d, e, f, g, h, a, K[i + 15] + W(w, 15));                                  \
    } while (0)

// These names are overloaded on the word type. compressWords passes them to the round macro as
// plain names, and each call there picks the version for its Word.
inline uint32_t bigSigma0(uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
inline uint32_t bigSigma1(uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
inline uint32_t smallSigma0(uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
inline uint32_t smallSigma1(uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }

inline uint64_t bigSigma0(uint64_t x) { return rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39); }
inline uint64_t bigSigma1(uint64_t x) { return rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41); }
inline uint64_t smallSigma0(uint64_t x) { return rotr(x, 1) ^ rotr(x, 8) ^ (x >> 7); }
inline uint64_t smallSigma1(uint64_t x) { return rotr(x, 19) ^ rotr(x, 61) ^ (x >> 6); }

// The schedule word as it stands (the first sixteen rounds), or the next
// one computed in place (the later rounds), so the schedule runs interleaved
// with the rounds.
template <typename Word>
inline Word given(Word (&w)[16], int j)
{
    return w[j];
}

// Slot j still holds the word from sixteen rounds back, so adding to it in place gives the next
// one. In round 16, j is 0 and the slot becomes W16 = W0 + smallSigma1(W14) + W9 +
// smallSigma0(W1). A call changes the ring, so the slots must be asked for once per sixteen rounds
// and in rising order, which holds because the round macro evaluates its kw argument once.
template <typename Word>
inline Word expanded(Word (&w)[16], int j)
{
    return w[j] += smallSigma1(w[(j + 14) & 15]) + w[(j + 9) & 15] + smallSigma0(w[(j + 1) & 15]);
}

// Compresses one block given as sixteen words; Rounds is 64 or 80.
template <typename Word, int Rounds>
void compressWords(Word hash[8], const Word block[16], const Word (&k)[Rounds])
{
    Word w[16];
    std::memcpy(w, block, sizeof w);
    Word a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    Word e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    KRU_SHA2_SIXTEEN(bigSigma0, bigSigma1, k, given, w, 0);
    // Three passes for 64 rounds, four for 80. Sixteen rounds turn the eight variable roles round
    // twice, so each pass starts, and the loop ends, with a to h in their own places.
    for (int i = 16; i < Rounds; i += 16)
        KRU_SHA2_SIXTEEN(bigSigma0, bigSigma1, k, expanded, w, i);
    hash[0] += a; hash[1] += b; hash[2] += c; hash[3] += d;
    hash[4] += e; hash[5] += f; hash[6] += g; hash[7] += h;
}

#undef KRU_SHA2_SIXTEEN
#undef KRU_SHA2_ROUND

void compress256Portable(uint32_t hash[8], const unsigned char* data, std::size_t blocks)
{
    uint32_t w[16];
    for (; blocks; --blocks, data += 64) {
        for (int j = 0; j < 16; ++j)
            w[j] = loadBE32(data + 4 * j);
        compressWords<uint32_t, 64>(hash, w, K256);
    }
}

#ifdef KRU_SHA_INSTRUCTIONS
// The target attribute allows these instructions in this function alone. A processor without them
// would stop on an illegal instruction, so it may be reached only after UseSHAInstructions has
// agreed.
__attribute__((target("sha,sse4.1,ssse3"))) void compress256Instructions(uint32_t hash[8],
                                                                          const unsigned char* data,
                                                                          std::size_t blocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0xB1);
    // Lanes from low to high: tmp is b a d c and state1 is h g f e. Taking the middle of the pair
    // gives f e b a, which read from the high end is ABEF; the blend puts d c above h g for CDGH.
    // state0 has to be formed first, because the blend overwrites state1.
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (; blocks; --blocks, data += 64) {
        const __m128i abefSaved = state0;
        const __m128i cdghSaved = state1;
        __m128i m[4];
        for (int j = 0; j < 4; ++j)
            m[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)), byteSwap);
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            const __m128i msg =
                _mm_add_epi32(m[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(K256 + 4 * g)));
            // One instruction does two rounds with the two low lanes of msg and returns the new
            // ABEF, while the old ABEF serves as the new CDGH. So the two variables swap roles
            // between the calls, and the second call needs the upper two lanes moved down. After
            // both, the names fit again.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0E));
            // Groups 0 to 11 prepare the words for groups 4 to 15; the last four have no successor
            // to feed. In group 0, W0 to W3 are combined with W1 to W4 and W9 to W12, and msg2
            // adds the terms of W14 to W17, giving W16 to W19.
            if (g < 12) {
                // The words of group g + 4 take the slot of group g.
                const __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(m[g & 3], m[(g + 1) & 3]),
                                                _mm_alignr_epi8(m[(g + 3) & 3], m[(g + 2) & 3], 4));
                m[g & 3] = _mm_sha256msg2_epu32(t, m[(g + 3) & 3]);
            }
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }

    // Back to plain order: from the low lane up, tmp becomes a b e f and state1 g h c d, so the
    // blend yields a b c d and the byte shift e f g h.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + 4), state1);
}
#endif

// The choice is made on every call. Both paths leave hash in the same layout, so a message may
// change path halfway when the portable code is forced.
void compress256(uint32_t hash[8], const unsigned char* data, std::size_t blocks)
{
#ifdef KRU_SHA_INSTRUCTIONS
    if (Nkruaf::CryptSupport::UseSHAInstructions()) {
        compress256Instructions(hash, data, blocks);
        return;
    }
#endif
    compress256Portable(hash, data, blocks);
}

void compress512(uint64_t hash[8], const unsigned char* data, std::size_t blocks)
{
    uint64_t w[16];
    for (; blocks; --blocks, data += 128) {
        for (int j = 0; j < 16; ++j)
            w[j] = loadBE64(data + 8 * j);
        compressWords<uint64_t, 80>(hash, w, K512);
    }
}

// The appending step both sizes share: fill the block buffer, compress every
// whole block (the buffer first, then straight from the data), keep the rest.
template <typename Context, std::size_t BlockBytes, typename Compress>
void append(Context* ctx, const unsigned char* data, std::uint32_t length, Compress compress)
{
    using Word = std::remove_reference_t<decltype(ctx->count[0])>;
    auto* buffer = reinterpret_cast<unsigned char*>(ctx->wbuf);
    // count is in bytes, low word first, so the fill level of the buffer needs no field of its
    // own.
    std::size_t used = std::size_t(ctx->count[0] % BlockBytes);
    // An unsigned wrap shows as a sum smaller than the addend: with 32-bit words 0xfffffff0 + 0x20
    // leaves 0x10, and one is carried.
    if ((ctx->count[0] += length) < Word(length))
        ++ctx->count[1];
    const std::size_t space = BlockBytes - used;
    // space is at least 1, so an empty call ends here; the inner test keeps a null data pointer
    // out of memcpy.
    if (length < space) {
        if (length)
            std::memcpy(buffer + used, data, length);
        return;
    }
    // Example with 64-byte blocks, 60 bytes held and 100 arriving: 4 complete the buffer, 64 are
    // compressed straight from data and 32 go to the start of the buffer, matching (60 + 100) % 64
    // = 32 for the next call.
    if (used) {
        std::memcpy(buffer + used, data, space);
        compress(ctx->hash, buffer, 1);
        data += space;
        length -= std::uint32_t(space);
    }
    if (const std::size_t blocks = length / BlockBytes) {
        compress(ctx->hash, data, blocks);
        data += blocks * BlockBytes;
        length -= std::uint32_t(blocks * BlockBytes);
    }
    if (length)
        std::memcpy(buffer, data, length);
}

// Padding, the length in bits, the last compression and the digest bytes.
template <typename Context, std::size_t BlockBytes, typename Compress, typename Store>
void finish(Context* ctx, unsigned char* digest, std::size_t digestLength, Compress compress, Store store)
{
    using Word = std::remove_reference_t<decltype(ctx->count[0])>;
    constexpr std::size_t wordBytes = sizeof(Word);
    constexpr std::size_t lengthField = 2 * wordBytes;
    auto* buffer = reinterpret_cast<unsigned char*>(ctx->wbuf);
    std::size_t used = std::size_t(ctx->count[0] % BlockBytes);
    // append never leaves a full buffer behind, so there is room for this byte.
    buffer[used++] = 0x80;
    // The length field needs the last 8 or 16 bytes. With 64-byte blocks a remainder of 55 just
    // fits, used being 56 after the marker; a remainder of 56 makes it 57, so this block is
    // zero-filled and compressed and the length goes into an extra one.
    if (used > BlockBytes - lengthField) {
        std::memset(buffer + used, 0, BlockBytes - used);
        compress(ctx->hash, buffer, 1);
        used = 0;
    }
    std::memset(buffer + used, 0, BlockBytes - lengthField - used);
    // Turns the byte count into bits across two words: shift is 29 or 61, and the three bits
    // pushed out of the low word enter the high one. For 2^29 bytes with 32-bit words that stores
    // high 1 and low 0.
    constexpr int shift = 8 * wordBytes - 3;
    store(buffer + BlockBytes - lengthField, (ctx->count[1] << 3) | (ctx->count[0] >> shift));
    store(buffer + BlockBytes - wordBytes, ctx->count[0] << 3);
    compress(ctx->hash, buffer, 1);
    // Takes each state word from its top byte down; byte 5 with 32-bit words comes from hash[1] >>
    // 16. Stopping at digestLength is what cuts the state to 28 or 48 bytes.
    for (std::size_t i = 0; i < digestLength; ++i)
        digest[i] = static_cast<unsigned char>(ctx->hash[i / wordBytes] >> (8 * (wordBytes - 1 - i % wordBytes)));
}

template <typename Context, typename Word>
void start(Context* ctx, const Word (&initial)[8])
{
    // A zero count also marks the buffer as empty, so its old bytes need no clearing.
    ctx->count[0] = ctx->count[1] = 0;
    std::memcpy(ctx->hash, initial, sizeof ctx->hash);
}

} // namespace

void sha224_begin(sha256_ctx ctx[1]) { start(ctx, H224); }
void sha256_begin(sha256_ctx ctx[1]) { start(ctx, H256); }
void sha384_begin(sha512_ctx ctx[1]) { start(ctx, H384); }
void sha512_begin(sha512_ctx ctx[1]) { start(ctx, H512); }

void sha256_hash(const unsigned char data[], std::uint32_t length, sha256_ctx ctx[1])
{
    append<sha256_ctx, 64>(ctx, data, length, compress256);
}

void sha512_hash(const unsigned char data[], std::uint32_t length, sha512_ctx ctx[1])
{
    append<sha512_ctx, 128>(ctx, data, length, compress512);
}

void sha224_end(unsigned char digest[], sha256_ctx ctx[1]) { finish<sha256_ctx, 64>(ctx, digest, 28, compress256, storeBE32); }
void sha256_end(unsigned char digest[], sha256_ctx ctx[1]) { finish<sha256_ctx, 64>(ctx, digest, 32, compress256, storeBE32); }
void sha384_end(unsigned char digest[], sha512_ctx ctx[1]) { finish<sha512_ctx, 128>(ctx, digest, 48, compress512, storeBE64); }
void sha512_end(unsigned char digest[], sha512_ctx ctx[1]) { finish<sha512_ctx, 128>(ctx, digest, 64, compress512, storeBE64); }

// Compresses wbuf as word values, without the big-endian load that the hash functions apply, and
// leaves count alone. A caller has to put converted words there itself.
void sha256_compile(sha256_ctx ctx[1]) { compressWords<uint32_t, 64>(ctx->hash, ctx->wbuf, K256); }
void sha512_compile(sha512_ctx ctx[1]) { compressWords<uint64_t, 80>(ctx->hash, ctx->wbuf, K512); }

namespace {

template <typename Context, typename Begin, typename Hash, typename End>
void oneShot(unsigned char* digest, const unsigned char* data, std::uint32_t length, Begin begin, Hash hash, End end)
{
    Context ctx;
    begin(&ctx);
    hash(data, length, &ctx);
    end(digest, &ctx);
    // After end the context still holds the final state and perhaps message bytes, hence the wipe.
    Nkruaf::CryptSupport::Wipe(&ctx, sizeof ctx);
}

} // namespace

void sha224(unsigned char digest[], const unsigned char data[], std::uint32_t length)
{
    oneShot<sha256_ctx>(digest, data, length, sha224_begin, sha256_hash, sha224_end);
}

void sha256(unsigned char digest[], const unsigned char data[], std::uint32_t length)
{
    oneShot<sha256_ctx>(digest, data, length, sha256_begin, sha256_hash, sha256_end);
}

void sha384(unsigned char digest[], const unsigned char data[], std::uint32_t length)
{
    oneShot<sha512_ctx>(digest, data, length, sha384_begin, sha512_hash, sha384_end);
}

void sha512(unsigned char digest[], const unsigned char data[], std::uint32_t length)
{
    oneShot<sha512_ctx>(digest, data, length, sha512_begin, sha512_hash, sha512_end);
}

// Accepts the size in bits or in bytes, 256 or 32 for instance, and records it in bytes. Any other
// size returns 1 with the context untouched, so the result has to be checked before hashing.
int sha2_begin(std::uint32_t size, sha2_ctx ctx[1])
{
    switch (size) {
    case 224: case 28: sha224_begin(ctx->uu->ctx256); ctx->sha2_len = 28; return 0;
    case 256: case 32: sha256_begin(ctx->uu->ctx256); ctx->sha2_len = 32; return 0;
    case 384: case 48: sha384_begin(ctx->uu->ctx512); ctx->sha2_len = 48; return 0;
    case 512: case 64: sha512_begin(ctx->uu->ctx512); ctx->sha2_len = 64; return 0;
    default: return 1;
    }
}

// A recorded length that is none of the four makes this call do nothing, without a report;
// sha2_end then leaves digest unwritten in the same way.
void sha2_hash(const unsigned char data[], std::uint32_t length, sha2_ctx ctx[1])
{
    switch (ctx->sha2_len) {
    case 28: case 32: sha256_hash(data, length, ctx->uu->ctx256); break;
    case 48: case 64: sha512_hash(data, length, ctx->uu->ctx512); break;
    default: break;
    }
}

void sha2_end(unsigned char digest[], sha2_ctx ctx[1])
{
    switch (ctx->sha2_len) {
    case 28: sha224_end(digest, ctx->uu->ctx256); break;
    case 32: sha256_end(digest, ctx->uu->ctx256); break;
    case 48: sha384_end(digest, ctx->uu->ctx512); break;
    case 64: sha512_end(digest, ctx->uu->ctx512); break;
    default: break;
    }
}

// A refused size returns 1 before any input is read, and digest stays as it was.
int sha2(unsigned char digest[], std::uint32_t size, const unsigned char data[], std::uint32_t length)
{
    sha2_ctx ctx;
    if (sha2_begin(size, &ctx) != 0)
        return 1;
    sha2_hash(data, length, &ctx);
    sha2_end(digest, &ctx);
    Nkruaf::CryptSupport::Wipe(&ctx, sizeof ctx);
    return 0;
}
