/*
 * Encrypts and decrypts 16-byte AES blocks, singly, in runs, and chained in CBC or counter mode. A
 * key is first expanded into a context, which holds the round keys in ks and a mark for the number
 * of rounds in inf; the block code reads that mark and refuses a context without a valid one. Each
 * call then asks UseAESInstructions whether to take the processor's instructions or the lookup
 * tables built at compile time, and both read the same schedule. TKRUAES owns one context per
 * direction, fills both in DoPrepare, and hands the base class's block and mode hooks to these
 * routines.
 */
#include "crypto/Kruaes.h"

#include "crypto/Krucryptsupport.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set on x86 alone; elsewhere the instruction code is not compiled and the table code is the one
// path.
#define KRU_AES_INSTRUCTIONS 1
#endif

namespace {

using std::uint32_t;
using std::uint8_t;
using Table = std::array<uint32_t, 256>;
using ByteTable = std::array<uint8_t, 256>;

// Doubles an element of the AES field: when the top bit is shifted out, 0x1b folds it back in. For
// example 0x57 gives 0xae, and 0xae gives 0x15c ^ 0x1b = 0x147, cut to 0x47.
constexpr uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Shift-and-add multiplication with XOR as the sum: a doubles for each bit of b and is added where
// the bit is set. gmul(0x57, 3) is 0x57 ^ 0xae = 0xf9.
constexpr uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t p = 0;
    for (; b; b >>= 1, a = xtime(a))
        if (b & 1)
            p ^= a;
    return p;
}

constexpr uint8_t rotl8(uint8_t x, int n)
{
    // x is promoted to int before the shift, so the cast is what drops the bits above the eighth:
    // 0x81 by 1 gives 0x102 | 0x01, kept as 0x03.
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// Walks the field by the generator 3 and its inverse at once, so each
// step gives an element and its multiplicative inverse.
constexpr ByteTable makeSBox()
{
    ByteTable box{};
    uint8_t p = 1, q = 1;
    // The test has to come last because p starts at the end value 1. The powers of 3 pass through
    // all 255 nonzero elements before p is 1 again, so box[1] is filled in the final step.
    do {
        p = static_cast<uint8_t>(p ^ xtime(p));
        // These shifts and the conditional 0x09 divide q by 3 while p is multiplied by 3, which
        // keeps p * q = 1. In the first step p becomes 3 and q goes 3, 0x0f, 0xff, then 0xf6, the
        // inverse of 3.
        q ^= static_cast<uint8_t>(q << 1);
        q ^= static_cast<uint8_t>(q << 2);
        q ^= static_cast<uint8_t>(q << 4);
        if (q & 0x80)
            q ^= 0x09;
        // The affine step of the S-box, applied to the inverse. With p = 3 and q = 0xf6 it gives
        // 0x7b.
        box[p] = static_cast<uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    // Zero has no inverse and the walk never reaches it, so its entry is the affine constant
    // alone.
    box[0] = 0x63;
    return box;
}

constexpr ByteTable SBox = makeSBox();

constexpr ByteTable makeInverseSBox()
{
    // The S-box is a permutation, so each of the 256 entries is written exactly once; box[0x63],
    // for example, becomes 0.
    ByteTable box{};
    for (int i = 0; i < 256; ++i)
        box[SBox[i]] = static_cast<uint8_t>(i);
    return box;
}

constexpr ByteTable InverseSBox = makeInverseSBox();

constexpr uint32_t rotl(uint32_t x, int n)
{
    // The test for zero is needed because row 0 of the tables asks for no rotation, and shifting a
    // 32-bit value by 32 is undefined.
    return n ? (x << n) | (x >> (32 - n)) : x;
}

constexpr uint32_t column(uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3)
{
    // column(1, 2, 3, 4) is 0x04030201. The bytes are widened before the shift, as a shift by 24
    // could otherwise run into the sign bit of an int.
    return uint32_t(r0) | uint32_t(r1) << 8 | uint32_t(r2) << 16 | uint32_t(r3) << 24;
}

// State columns are words with row 0 in the low byte. The combined round
// tables give SubBytes and MixColumns of one byte in row 0; the other rows
// use the same word rotated.
constexpr Table makeEncryptTable(int row)
{
    Table t{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = SBox[i];
        // For i = 0, s is 0x63, its double 0xc6 and its triple 0xa5, so row 0 holds 0xa56363c6 and
        // row 1 the same word rotated by 8, 0x6363c6a5.
        t[i] = rotl(column(gmul(s, 2), s, s, gmul(s, 3)), 8 * row);
    }
    return t;
}

constexpr Table makeDecryptTable(int row)
{
    Table t{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = InverseSBox[i];
        // The factors 14, 9, 13 and 11 are the first column of InvMixColumns. For i = 0, s is 0x52
        // and the row 0 word is 0x50a7f451.
        t[i] = rotl(column(gmul(s, 14), gmul(s, 9), gmul(s, 13), gmul(s, 11)), 8 * row);
    }
    return t;
}

// One table per row costs 1 KiB each but saves rotating the looked-up words in every round.
constexpr std::array<Table, 4> EncryptTables = {makeEncryptTable(0), makeEncryptTable(1), makeEncryptTable(2),
                                                makeEncryptTable(3)};
constexpr std::array<Table, 4> DecryptTables = {makeDecryptTable(0), makeDecryptTable(1), makeDecryptTable(2),
                                                makeDecryptTable(3)};

// Successive doublings in the field, so 0x80 is followed by 0x1b. Ten are enough: the 128-bit
// schedule ends at word 43, and 43 / 4 - 1 is index 9; longer keys use fewer.
constexpr uint8_t RoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Assembles the word byte by byte, so p needs no alignment and the result does not depend on the
// byte order of the machine.
inline uint32_t loadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t byteOf(uint32_t w, int n)
{
    return (w >> (8 * n)) & 0xff;
}

inline uint32_t subWord(uint32_t w)
{
    return column(SBox[byteOf(w, 0)], SBox[byteOf(w, 1)], SBox[byteOf(w, 2)], SBox[byteOf(w, 3)]);
}

// InvMixColumns of one word, through the decryption tables (which include
// the inverse S-box, so the S-box goes in first).
inline uint32_t inverseMixColumn(uint32_t w)
{
    // The S-box and the inverse S-box inside the table cancel out, which leaves just the
    // multiplication by the InvMixColumns factors.
    return DecryptTables[0][SBox[byteOf(w, 0)]] ^ DecryptTables[1][SBox[byteOf(w, 1)]] ^
           DecryptTables[2][SBox[byteOf(w, 2)]] ^ DecryptTables[3][SBox[byteOf(w, 3)]];
}

// Reverses markKeyed from the first byte of inf alone. A value other than the three marks gives 0,
// which callers take to mean that there is no usable key.
int roundsOf(const unsigned char* inf)
{
    switch (inf[0]) {
    case 160: return 10;
    case 192: return 12;
    case 224: return 14;
    default: return 0;
    }
}

void markKeyed(unsigned char* inf, int rounds)
{
    // 10, 12 or 14 rounds become 160, 192 or 224, which still fit in one byte. roundsOf has to
    // accept exactly these values.
    inf[0] = static_cast<unsigned char>(rounds * 16);
    inf[1] = inf[2] = inf[3] = 0;
}

// The FIPS-197 key expansion into 4 * (rounds + 1) words.
void expandKey(const unsigned char* key, int keyWords, uint32_t* w)
{
    // 4, 6 or 8 key words give 10, 12 or 14 rounds, hence 44, 52 or 60 words of schedule, and w
    // must have room for them.
    const int rounds = keyWords + 6;
    for (int i = 0; i < keyWords; ++i)
        w[i] = loadLE32(key + 4 * i);
    for (int i = keyWords; i < 4 * (rounds + 1); ++i) {
        uint32_t t = w[i - 1];
        // Words are little endian, so moving the first key byte to the end is a left rotation by
        // 24: 0x04030201 becomes 0x01040302. The round constant then falls on the low byte, row 0.
        // A 256-bit key has one more substitution, without rotation or constant, halfway through
        // each group of eight words.
        if (i % keyWords == 0)
            t = subWord(rotl(t, 24)) ^ RoundConstants[i / keyWords - 1];
        else if (keyWords == 8 && i % keyWords == 4)
            t = subWord(t);
        w[i] = w[i - keyWords] ^ t;
    }
}

int encryptKey(const unsigned char* key, int keyWords, aes_encrypt_ctx* cx)
{
    expandKey(key, keyWords, cx->ks);
    // The mark is set after the round keys are complete, since it is what makes the block
    // functions accept the context.
    markKeyed(cx->inf, keyWords + 6);
    return 0;
}

// The equivalent inverse cipher: round keys in reverse order, the inner
// ones through InvMixColumns.
int decryptKey(const unsigned char* key, int keyWords, aes_decrypt_ctx* cx)
{
    const int rounds = keyWords + 6;
    // Room for the longest schedule: 4 * (14 + 1) words.
    uint32_t ek[60];
    expandKey(key, keyWords, ek);
    for (int r = 0; r <= rounds; ++r)
        for (int j = 0; j < 4; ++j) {
            // With 10 rounds, r = 0 takes words 40 to 43 and r = 10 takes words 0 to 3.
            const uint32_t w = ek[4 * (rounds - r) + j];
            // The table rounds and the decryption instruction mix the columns before the round key
            // is added, so a key added there must be mixed too. The first and last keys have no
            // such mixing before them and stay as they are.
            cx->ks[4 * r + j] = (r == 0 || r == rounds) ? w : inverseMixColumn(w);
        }
    // ek begins with the key itself and must not be left behind on the stack.
    Nkruaf::CryptSupport::Wipe(ek, sizeof ek);
    markKeyed(cx->inf, rounds);
    return 0;
}

// Accepts a length in bytes or in bits; the two sets of values do not overlap. Anything else gives
// 0.
int keyWordsOf(int length)
{
    switch (length) {
    case 16: case 128: return 4;
    case 24: case 192: return 6;
    case 32: case 256: return 8;
    default: return 0;
    }
}

// The two directions of the table rounds. Row n of a new column comes from
// the column n places on for encryption (ShiftRows) and n places back for
// decryption (InvShiftRows).
struct TForward {
    static constexpr const std::array<Table, 4>& Tables = EncryptTables;
    static constexpr const ByteTable& LastRound = SBox;
    static constexpr int Shift = 1;
};

struct TInverse {
    static constexpr const std::array<Table, 4>& Tables = DecryptTables;
    static constexpr const ByteTable& LastRound = InverseSBox;
    // Three places on is one place back modulo 4, so the same round code serves both directions.
    static constexpr int Shift = 3;
};

// One table round of one block: v becomes the next state.
template <typename Direction>
inline void tableRound(uint32_t (&v)[4], const uint32_t* rk)
{
    // The source columns wrap modulo 4. Encryption gets the offsets 1, 2, 3 and decryption 3, 2,
    // 1, because 2 * 3 & 3 is 2 and 3 * 3 & 3 is 1.
    constexpr int s1 = Direction::Shift, s2 = 2 * Direction::Shift & 3, s3 = 3 * Direction::Shift & 3;
    const Table& t0 = Direction::Tables[0];
    const Table& t1 = Direction::Tables[1];
    const Table& t2 = Direction::Tables[2];
    const Table& t3 = Direction::Tables[3];
    // Every new column reads from all four old ones, so the results wait here until the last has
    // been computed; writing straight into v would feed new columns into the same round.
    uint32_t n[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
        n[j] = t0[byteOf(v[j], 0)] ^ t1[byteOf(v[(j + s1) & 3], 1)] ^ t2[byteOf(v[(j + s2) & 3], 2)] ^
               t3[byteOf(v[(j + s3) & 3], 3)] ^ rk[j];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
        v[j] = n[j];
}

// The last round (no MixColumns) of one block, stored to out.
template <typename Direction>
inline void lastRound(const uint32_t (&v)[4], const uint32_t* rk, unsigned char* out)
{
    constexpr int s1 = Direction::Shift, s2 = 2 * Direction::Shift & 3, s3 = 3 * Direction::Shift & 3;
    // The plain byte table is used because the combined tables would bring in the column mixing
    // that this round leaves out.
    const ByteTable& box = Direction::LastRound;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        const uint32_t w = column(box[byteOf(v[j], 0)], box[byteOf(v[(j + s1) & 3], 1)],
                                  box[byteOf(v[(j + s2) & 3], 2)], box[byteOf(v[(j + s3) & 3], 3)]);
        storeLE32(out + 4 * j, w ^ rk[j]);
    }
}

// Blocks independent blocks go through each round together: one block's
// lookups wait on the round before, so the others' fill that time. in and
// out may be the same.
template <typename Direction, int Blocks>
void runPortable(const uint32_t* rk, int rounds, const unsigned char* in, unsigned char* out)
{
    // All blocks are loaded, with the first round key added, before anything is stored, which is
    // what lets in and out be the same buffer.
    uint32_t v[Blocks][4];
#pragma GCC unroll 16
    for (int b = 0; b < Blocks; ++b)
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
            v[b][j] = loadLE32(in + 16 * b + 4 * j) ^ rk[j];
    // Runs rounds - 1 full rounds. For 10 rounds rk moves on nine times here and once more below,
    // ending at words 40 to 43 for the last round.
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
#pragma GCC unroll 16
        for (int b = 0; b < Blocks; ++b)
            tableRound<Direction>(v[b], rk);
    }
    rk += 4;
#pragma GCC unroll 16
    for (int b = 0; b < Blocks; ++b)
        lastRound<Direction>(v[b], rk, out + 16 * b);
}

// Four blocks in flight keep the lookups busy; more only spill registers.
constexpr int PortableWidth = 4;
// These instances share the signature of TBlockFunction, so runBlocks can take them or the
// instruction versions alike.
constexpr auto encryptPortable = runPortable<TForward, 1>;
constexpr auto encryptPortableWide = runPortable<TForward, PortableWidth>;
constexpr auto decryptPortable = runPortable<TInverse, 1>;
constexpr auto decryptPortableWide = runPortable<TInverse, PortableWidth>;

#ifdef KRU_AES_INSTRUCTIONS
// The round keys lie in memory in the byte order the instructions expect.
inline __attribute__((target("aes,sse2"))) __m128i roundKey(const uint32_t* rk, int r)
{
    // The unaligned load means the schedule needs no 16-byte alignment in its context.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 4 * r));
}

// Blocks blocks at once (four in flight hide the latency of the round
// instructions); in and out may be the same.
template <bool Decrypt, int Blocks>
__attribute__((target("aes,sse2"))) void runInstructions(const uint32_t* rk, int rounds, const unsigned char* in,
                                                          unsigned char* out)
{
    __m128i s[Blocks];
    const __m128i first = roundKey(rk, 0);
    for (int b = 0; b < Blocks; ++b)
        s[b] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + b), first);
    // The decryption instruction follows the equivalent inverse cipher, so it needs the schedule
    // made by decryptKey, not the encryption one read backwards.
    for (int r = 1; r < rounds; ++r) {
        const __m128i k = roundKey(rk, r);
        for (int b = 0; b < Blocks; ++b)
            s[b] = Decrypt ? _mm_aesdec_si128(s[b], k) : _mm_aesenc_si128(s[b], k);
    }
    const __m128i last = roundKey(rk, rounds);
    for (int b = 0; b < Blocks; ++b)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + b,
                         Decrypt ? _mm_aesdeclast_si128(s[b], last) : _mm_aesenclast_si128(s[b], last));
}

// The modes' runs of whole blocks with the state in registers: eight blocks
// in flight for CBC decryption and CTR (each round instruction waits on the
// one before in its block, so the others fill that time); CBC encryption is
// one chain, so only the round trip through memory is saved. Rounds is a
// template argument so the round keys stay in registers.
template <int Rounds>
__attribute__((target("aes,sse2"))) void cbcEncryptInstructions(const uint32_t* rk, const unsigned char* in,
                                                                unsigned char* out, std::size_t count,
                                                                unsigned char* chain)
{
    __m128i k[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r)
        k[r] = roundKey(rk, r);
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    for (std::size_t i = 0; i < count; ++i) {
        // c is the previous cipher block, or the caller's chain value for the first; plaintext and
        // first round key are added in one step.
        c = _mm_xor_si128(c, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i), k[0]));
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r)
            c = _mm_aesenc_si128(c, k[r]);
        c = _mm_aesenclast_si128(c, k[Rounds]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, c);
    }
    // The last cipher block goes back to the caller so that the next call continues the chain.
    // With a count of 0 the chain keeps its value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
}

constexpr int ModeWidth = 8;

template <int Rounds>
__attribute__((target("aes,sse2"))) void cbcDecryptInstructions(const uint32_t* rk, const unsigned char* in,
                                                                unsigned char* out, std::size_t count,
                                                                unsigned char* chain)
{
    __m128i k[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r)
        k[r] = roundKey(rk, r);
    const auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    std::size_t i = 0;
    // Written as a sum because count - ModeWidth would wrap around for fewer than eight blocks.
    // With 19 blocks this loop does 16 and the one below the remaining 3.
    for (; i + ModeWidth <= count; i += ModeWidth) {
        // c keeps the cipher blocks, as each is needed again to unchain the block after it, when
        // the buffer may already hold plaintext.
        __m128i c[ModeWidth], s[ModeWidth];
#pragma GCC unroll 16
        for (int b = 0; b < ModeWidth; ++b) {
            c[b] = _mm_loadu_si128(src + i + b);
            s[b] = _mm_xor_si128(c[b], k[0]);
        }
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r)
#pragma GCC unroll 16
            for (int b = 0; b < ModeWidth; ++b)
                s[b] = _mm_aesdec_si128(s[b], k[r]);
        // Every cipher block is read before the first store: in may be out.
#pragma GCC unroll 16
        for (int b = 0; b < ModeWidth; ++b) {
            s[b] = _mm_xor_si128(_mm_aesdeclast_si128(s[b], k[Rounds]), previous);
            previous = c[b];
        }
#pragma GCC unroll 16
        for (int b = 0; b < ModeWidth; ++b)
            _mm_storeu_si128(dst + i + b, s[b]);
    }
    for (; i < count; ++i) {
        // Held in a register because the store below may overwrite it, and the next block still
        // needs it as previous.
        const __m128i c = _mm_loadu_si128(src + i);
        __m128i s = _mm_xor_si128(c, k[0]);
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r)
            s = _mm_aesdec_si128(s, k[r]);
        _mm_storeu_si128(dst + i, _mm_xor_si128(_mm_aesdeclast_si128(s, k[Rounds]), previous));
        previous = c;
    }
    // The chain is the last cipher block read, not the plaintext, so a following call can go on
    // from there.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}

template <int Rounds>
__attribute__((target("aes,sse2"))) void counterInstructions(const uint32_t* rk, const unsigned char* vector,
                                                             uint32_t first, const unsigned char* in,
                                                             unsigned char* out, std::size_t count)
{
    __m128i k[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r)
        k[r] = roundKey(rk, r);
    // The counter enters the vector's first four bytes, little endian: the
    // low lane of the register.
    const __m128i base = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vector)), k[0]);
    const auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    std::size_t i = 0;
    for (; i + ModeWidth <= count; i += ModeWidth) {
        __m128i s[ModeWidth];
#pragma GCC unroll 16
        // The counter is XORed into the low four bytes, and the first round key is already in
        // base, since the order of XORs does not matter. The sum is taken in 32 bits: from
        // 0xfffffffe, the third block uses 0, with no carry into the rest of the vector.
        for (int b = 0; b < ModeWidth; ++b)
            s[b] = _mm_xor_si128(base, _mm_cvtsi32_si128(int(first + uint32_t(i) + uint32_t(b))));
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r)
#pragma GCC unroll 16
            for (int b = 0; b < ModeWidth; ++b)
                s[b] = _mm_aesenc_si128(s[b], k[r]);
#pragma GCC unroll 16
        // Only the counter blocks pass through the cipher; the data is XORed with the result. The
        // same call therefore encrypts and decrypts, and each input block is read just before its
        // place is written.
        for (int b = 0; b < ModeWidth; ++b)
            _mm_storeu_si128(dst + i + b,
                             _mm_xor_si128(_mm_aesenclast_si128(s[b], k[Rounds]), _mm_loadu_si128(src + i + b)));
    }
    // The remaining blocks, fewer than eight, continue the same count. Neither vector nor first is
    // written back, so a caller going on with the same stream has to advance first by count.
    for (; i < count; ++i) {
        __m128i s = _mm_xor_si128(base, _mm_cvtsi32_si128(int(first + uint32_t(i))));
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r)
            s = _mm_aesenc_si128(s, k[r]);
        _mm_storeu_si128(dst + i, _mm_xor_si128(_mm_aesenclast_si128(s, k[Rounds]), _mm_loadu_si128(src + i)));
    }
}

// Runs the instance of a mode function for the context's number of rounds.
template <template <int> class Mode, typename... Args>
void withRounds(int rounds, Args... args)
{
    // Turns the run-time number into a template argument. Any number but these three runs nothing,
    // so callers check for a keyed context beforehand.
    switch (rounds) {
    case 10: Mode<10>::run(args...); break;
    case 12: Mode<12>::run(args...); break;
    case 14: Mode<14>::run(args...); break;
    default: break;
    }
}

// A struct around the function, because a function template cannot itself be passed as the Mode
// argument of withRounds.
template <int Rounds>
struct TCBCEncrypt {
    static void run(const uint32_t* rk, const unsigned char* in, unsigned char* out, std::size_t count,
                    unsigned char* chain)
    {
        cbcEncryptInstructions<Rounds>(rk, in, out, count, chain);
    }
};

template <int Rounds>
struct TCBCDecrypt {
    static void run(const uint32_t* rk, const unsigned char* in, unsigned char* out, std::size_t count,
                    unsigned char* chain)
    {
        cbcDecryptInstructions<Rounds>(rk, in, out, count, chain);
    }
};

template <int Rounds>
struct TCounter {
    static void run(const uint32_t* rk, const unsigned char* vector, uint32_t first, const unsigned char* in,
                    unsigned char* out, std::size_t count)
    {
        counterInstructions<Rounds>(rk, vector, first, in, out, count);
    }
};

constexpr auto encryptInstructions = runInstructions<false, 1>;
constexpr auto encryptInstructions4 = runInstructions<false, 4>;
constexpr auto decryptInstructions = runInstructions<true, 1>;
constexpr auto decryptInstructions4 = runInstructions<true, 4>;
#endif

// Several consecutive blocks; in and out may be the same. Nothing is
// written for an unkeyed context.
using TBlockFunction = void (*)(const uint32_t*, int, const unsigned char*, unsigned char*);

void runBlocks(const uint32_t* rk, const unsigned char* inf, const unsigned char* in, unsigned char* out,
               std::size_t count, TBlockFunction wide, std::size_t width, TBlockFunction single)
{
    const int rounds = roundsOf(inf);
    if (!rounds)
        return;
    // wide must process exactly width blocks per call. Ten blocks with a width of 4 make two wide
    // calls and then two single ones.
    for (; count >= width; count -= width, in += 16 * width, out += 16 * width)
        wide(rk, rounds, in, out);
    for (; count; --count, in += 16, out += 16)
        single(rk, rounds, in, out);
}

void encryptBlocks(const aes_encrypt_ctx* cx, const unsigned char* in, unsigned char* out, std::size_t count)
{
#ifdef KRU_AES_INSTRUCTIONS
    // The instruction functions are compiled for a processor with AES support whatever the rest of
    // the build targets, so they may be called only after this check.
    if (Nkruaf::CryptSupport::UseAESInstructions()) {
        runBlocks(cx->ks, cx->inf, in, out, count, encryptInstructions4, 4, encryptInstructions);
        return;
    }
#endif
    runBlocks(cx->ks, cx->inf, in, out, count, encryptPortableWide, PortableWidth, encryptPortable);
}

void decryptBlocks(const aes_decrypt_ctx* cx, const unsigned char* in, unsigned char* out, std::size_t count)
{
#ifdef KRU_AES_INSTRUCTIONS
    if (Nkruaf::CryptSupport::UseAESInstructions()) {
        runBlocks(cx->ks, cx->inf, in, out, count, decryptInstructions4, 4, decryptInstructions);
        return;
    }
#endif
    runBlocks(cx->ks, cx->inf, in, out, count, decryptPortableWide, PortableWidth, decryptPortable);
}

} // namespace

int aes_init()
{
    // There is nothing to set up, as the tables are compile-time constants.
    return 0;
}

// The second argument counts 32-bit words, so these three read 16, 24 and 32 bytes of key. They
// have no failing case and return 0.
int aes_encrypt_key128(const unsigned char* key, aes_encrypt_ctx cx[1]) { return encryptKey(key, 4, cx); }
int aes_encrypt_key192(const unsigned char* key, aes_encrypt_ctx cx[1]) { return encryptKey(key, 6, cx); }
int aes_encrypt_key256(const unsigned char* key, aes_encrypt_ctx cx[1]) { return encryptKey(key, 8, cx); }

int aes_encrypt_key(const unsigned char* key, int length, aes_encrypt_ctx cx[1])
{
    const int words = keyWordsOf(length);
    // An unsupported length returns 1 and leaves cx untouched.
    return words ? encryptKey(key, words, cx) : 1;
}

// The contexts filled here are for decryption alone: even with the same key, their round keys
// differ in order and content from the encryption ones.
int aes_decrypt_key128(const unsigned char* key, aes_decrypt_ctx cx[1]) { return decryptKey(key, 4, cx); }
int aes_decrypt_key192(const unsigned char* key, aes_decrypt_ctx cx[1]) { return decryptKey(key, 6, cx); }
int aes_decrypt_key256(const unsigned char* key, aes_decrypt_ctx cx[1]) { return decryptKey(key, 8, cx); }

int aes_decrypt_key(const unsigned char* key, int length, aes_decrypt_ctx cx[1])
{
    const int words = keyWordsOf(length);
    return words ? decryptKey(key, words, cx) : 1;
}

int aes_encrypt(const unsigned char* in, unsigned char* out, const aes_encrypt_ctx cx[1])
{
    // Without a keyed context the result is 1 and out is not written.
    const int rounds = roundsOf(cx->inf);
    if (!rounds)
        return 1;
#ifdef KRU_AES_INSTRUCTIONS
    if (Nkruaf::CryptSupport::UseAESInstructions()) {
        encryptInstructions(cx->ks, rounds, in, out);
        return 0;
    }
#endif
    encryptPortable(cx->ks, rounds, in, out);
    return 0;
}

int aes_decrypt(const unsigned char* in, unsigned char* out, const aes_decrypt_ctx cx[1])
{
    const int rounds = roundsOf(cx->inf);
    if (!rounds)
        return 1;
#ifdef KRU_AES_INSTRUCTIONS
    if (Nkruaf::CryptSupport::UseAESInstructions()) {
        decryptInstructions(cx->ks, rounds, in, out);
        return 0;
    }
#endif
    decryptPortable(cx->ks, rounds, in, out);
    return 0;
}

namespace Nkruaf {

namespace {

bool isAESKeySize(std::size_t size)
{
    // Sizes are in bytes only. keyWordsOf also takes bits, so without this stricter test a key of
    // 128 bytes would pass as one of 128 bits and only its first 16 bytes would be used.
    return size == 16 || size == 24 || size == 32;
}

} // namespace

TKRUAES::TKRUAES() : TKRUCryptBase(16), EncryptContext(new aes_encrypt_ctx{}), DecryptContext(new aes_decrypt_ctx{})
{
}

TKRUAES::~TKRUAES()
{
    // Both schedules are wiped before the memory is freed, since the key can be derived from them.
    // The sizes are those of the contexts, not of the pointers.
    CryptSupport::Wipe(EncryptContext, sizeof *EncryptContext);
    CryptSupport::Wipe(DecryptContext, sizeof *DecryptContext);
    delete EncryptContext;
    delete DecryptContext;
}

void TKRUAES::SetHashKeySize(TKRUHashKeySize size)
{
    // SHA-256 yields 32 bytes, the longest key AES takes, so sizes ordered after it are refused
    // before the base class stores anything.
    if (size > hksSHA256)
        throw EKRUCryptException(rtl::LoadResString(E_HashInvalidKeySize));
    TKRUCryptBase::SetHashKeySize(size);
}

void TKRUAES::DoEncrypt(const unsigned char* in, unsigned char* out)
{
    aes_encrypt(in, out, EncryptContext);
}

void TKRUAES::DoDecrypt(const unsigned char* in, unsigned char* out)
{
    aes_decrypt(in, out, DecryptContext);
}

void TKRUAES::DoEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count)
{
    encryptBlocks(EncryptContext, in, out, count);
}

void TKRUAES::DoDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count)
{
    decryptBlocks(DecryptContext, in, out, count);
}

void TKRUAES::DoCBCEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                                 unsigned char* chain)
{
#ifdef KRU_AES_INSTRUCTIONS
    // The fast path needs both a keyed context and the instructions; otherwise the base class does
    // the chaining.
    if (const int rounds = roundsOf(EncryptContext->inf); rounds && CryptSupport::UseAESInstructions()) {
        withRounds<TCBCEncrypt>(rounds, EncryptContext->ks, in, out, std::size_t(count), chain);
        return;
    }
#endif
    TKRUCryptBase::DoCBCEncryptBlocks(in, out, count, chain);
}

void TKRUAES::DoCBCDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                                 unsigned char* chain)
{
#ifdef KRU_AES_INSTRUCTIONS
    if (const int rounds = roundsOf(DecryptContext->inf); rounds && CryptSupport::UseAESInstructions()) {
        withRounds<TCBCDecrypt>(rounds, DecryptContext->ks, in, out, std::size_t(count), chain);
        return;
    }
#endif
    TKRUCryptBase::DoCBCDecryptBlocks(in, out, count, chain);
}

void TKRUAES::DoCounterBlocks(const unsigned char* vector, std::uint32_t first, const unsigned char* in,
                              unsigned char* out, unsigned int count)
{
#ifdef KRU_AES_INSTRUCTIONS
    // Uses the encryption context for either direction, because counter mode never runs the
    // inverse cipher.
    if (const int rounds = roundsOf(EncryptContext->inf); rounds && CryptSupport::UseAESInstructions()) {
        withRounds<TCounter>(rounds, EncryptContext->ks, vector, first, in, out, std::size_t(count));
        return;
    }
#endif
    TKRUCryptBase::DoCounterBlocks(vector, first, in, out, count);
}

void TKRUAES::ValidateCryptKeySize(unsigned int size)
{
    if (!isAESKeySize(size))
        throw EKRUCryptException(rtl::LoadResString(E_CryptInvalidKeySize));
}

void TKRUAES::DoPrepare()
{
    const TKRUByteArray& key = GetCryptKey();
    // Checked first, so that a key of the wrong size throws while the old schedules are still
    // intact.
    ValidateCryptKeySize(static_cast<unsigned int>(key.size()));
    TKRUCryptBase::DoPrepare();
    // A shorter key leaves the end of the schedule alone: no words of the
    // old key may stay behind.
    CryptSupport::Wipe(EncryptContext, sizeof *EncryptContext);
    CryptSupport::Wipe(DecryptContext, sizeof *DecryptContext);
    // Both directions are built at once: CBC decryption needs the inverse schedule, while
    // encryption and counter mode need the forward one.
    aes_encrypt_key(key.data(), static_cast<int>(key.size()), EncryptContext);
    aes_decrypt_key(key.data(), static_cast<int>(key.size()), DecryptContext);
}

namespace {

void setUp(TKRUAES& aes, const unsigned char* iv, const rtl::UnicodeString& password, TKRUEncryptionMode mode)
{
    aes.Mode = mode;
    aes.SetInitializationVector(iv);
    aes.SetPassword(password);
}

} // namespace

rtl::AnsiString AESEncodeStringToBase64(const rtl::UnicodeString& text, const unsigned char* iv,
                                        const rtl::UnicodeString& password, TKRUEncryptionMode mode, bool withHash)
{
    // The object lives for this one call, and its destructor wipes the schedules on return and
    // also when an exception passes through.
    TKRUAES aes;
    setUp(aes, iv, password, mode);
    return aes.EncodeStringToBase64(text, withHash);
}

rtl::UnicodeString AESDecodeStringFromBase64(const rtl::AnsiString& text, const unsigned char* iv,
                                             const rtl::UnicodeString& password, TKRUEncryptionMode mode,
                                             bool withHash)
{
    TKRUAES aes;
    // Decoding has to be given the vector, password and mode that the text was encoded with.
    setUp(aes, iv, password, mode);
    return aes.DecodeStringFromBase64(text, withHash);
}

} // namespace Nkruaf
