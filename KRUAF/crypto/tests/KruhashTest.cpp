/*
 * Checks the hash classes and the plain SHA-2 functions against known digests and against
 * libcrypto. A hash object works either in one call or in steps: Begin, any number of Hash calls,
 * then End, which writes the digest to the caller's buffer. The split test hashes the same data
 * both ways. Objects are used for many messages in a row, so state left over from an earlier one
 * would show as a wrong digest.
 */
#include "crypto/Kruhash.h"
#include "crypto/Krusha2.h"

#include "CryptTestSupport.h"

#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <cstring>
#include <memory>

using namespace Nkruaf;
using namespace crypttest;

namespace {

class HashTest : public BothPaths {};
CRYPT_BOTH_PATHS(HashTest);

// Sizes the buffer from the hash at hand, because the hash writes DigestSize bytes and is not told
// how much room there is.
std::string digestOf(TKRUHashBase& hash, const std::string& text)
{
    Bytes digest(hash.DigestSize);
    hash.HashString(rtl::AnsiString(text.c_str(), int(text.size())), digest.data());
    return ToHex(digest);
}

TEST_P(HashTest, RFCSuitesOfMD4AndMD5)
{
    struct Case {
        const char* text;
        const char* md4;
        const char* md5;
    };
    const Case cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Shared by all the cases, so each digest after the first also shows that the previous message
    // left nothing behind.
    TKRUMD4 md4;
    TKRUMD5 md5;
    for (const Case& c : cases) {
        EXPECT_EQ(digestOf(md4, c.text), c.md4) << c.text;
        EXPECT_EQ(digestOf(md5, c.text), c.md5) << c.text;
    }
}

const char* const Abc = "abc";
// 56 bytes, or 448 bits: with the 0x80 byte and the 8-byte length SHA-224 and SHA-256 need 65
// bytes, one more than a block, so the padding spills into a second one.
const char* const Two448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes do the same to the 128-byte blocks of SHA-384 and SHA-512: 112 + 1 + 16 is 129.
const char* const Two896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST_P(HashTest, FIPSExamplesThroughClassesAndPlainFunctions)
{
    struct Case {
        unsigned size;
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {224, Abc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {224, Two448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
        {256, Abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {256, Two448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {384, Abc,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {384, Two896,
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
        {512, Abc,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
         "0e2a9ac94fa54ca49f"},
        {512, Two896,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd2"
         "6545e96e55b874be909"},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.text);
        const auto length = std::uint32_t(std::strlen(c.text));
        unsigned char digest[64];
        const std::size_t n = c.size / 8;
        switch (c.size) {
        case 224: sha224(digest, data, length); break;
        case 256: sha256(digest, data, length); break;
        case 384: sha384(digest, data, length); break;
        default: sha512(digest, data, length); break;
        }
        EXPECT_EQ(ToHex(digest, n), c.digest) << c.size << " " << c.text;
        // The result is asserted before the digest is compared: a refused call leaves the buffer
        // alone, and the bytes of the call before would pass as its own. The size may be given in
        // bits, as here, or in bytes, as in the next call: 224 or 28.
        ASSERT_EQ(sha2(digest, c.size, data, length), 0);
        EXPECT_EQ(ToHex(digest, n), c.digest);
        ASSERT_EQ(sha2(digest, c.size / 8, data, length), 0);
        EXPECT_EQ(ToHex(digest, n), c.digest);

        std::unique_ptr<TKRUHashBase> hash;
        if (c.size == 256)
            hash = std::make_unique<TKRUSHA2_256>();
        else if (c.size == 384)
            hash = std::make_unique<TKRUSHA2_384>();
        if (hash) {
            EXPECT_EQ(digestOf(*hash, c.text), c.digest);
        }
    }
}

// Lengths around the finishing paths' boundaries, random ones, and random
// splits over Hash calls, all against libcrypto.
TEST_P(HashTest, AnyLengthAndSplitMatchesLibcrypto)
{
    struct Algorithm {
        const char* oracle;
        std::unique_ptr<TKRUHashBase> hash;
    };
    Algorithm algorithms[] = {
        {"MD4", std::make_unique<TKRUMD4>()},
        {"MD5", std::make_unique<TKRUMD5>()},
        {"SHA256", std::make_unique<TKRUSHA2_256>()},
        {"SHA384", std::make_unique<TKRUSHA2_384>()},
    };
    // 55 bytes with their padding fill a 64-byte block exactly and 56 need another; for 128-byte
    // blocks the same step lies between 111 and 112.
    std::vector<std::size_t> lengths = {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 1000, 4096};
    // A fixed seed, so a failing length or split comes up again in the next run.
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i)
        lengths.push_back(rng() % 3000);
    for (Algorithm& a : algorithms) {
        for (std::size_t length : lengths) {
            const Bytes data = RandomBytes(length, std::uint32_t(length));
            const Bytes expected = OracleDigest(a.oracle, data);
            Bytes digest(a.hash->DigestSize);
            a.hash->HashByteArray(data, digest.data());
            EXPECT_EQ(ToHex(digest), ToHex(expected)) << a.oracle << " length " << length;

            // Begin drops what the one-call form left. A length of 0 makes no Hash call at all, so
            // Begin and End alone must give the digest of nothing; pieces of 0 bytes can also
            // occur and must change nothing.
            a.hash->Begin();
            for (std::size_t at = 0; at < length;) {
                const std::size_t piece = std::min<std::size_t>(length - at, rng() % 150);
                a.hash->Hash(data.data() + at, std::uint32_t(piece));
                at += piece;
            }
            a.hash->End(digest.data());
            EXPECT_EQ(ToHex(digest), ToHex(expected)) << a.oracle << " split, length " << length;
        }
    }
    // SHA-224 and SHA-512 only through the plain functions.
    for (std::size_t length : lengths) {
        const Bytes data = RandomBytes(length, std::uint32_t(length));
        unsigned char digest[64];
        sha224(digest, data.data(), std::uint32_t(length));
        EXPECT_EQ(ToHex(digest, 28), ToHex(OracleDigest("SHA224", data))) << length;
        sha512(digest, data.data(), std::uint32_t(length));
        EXPECT_EQ(ToHex(digest, 64), ToHex(OracleDigest("SHA512", data))) << length;
    }
}

TEST(Sha2Sizes, UnknownSizeIsRefusedAndTouchesNothing)
{
    struct Case {
        std::uint32_t size;
        int result;
        std::uint32_t length;
    };
    // Size asked for, return value, digest length in bytes. 224 and 28 name the same hash; 100 and
    // 0 name none and return 1.
    const Case cases[] = {{224, 0, 28}, {28, 0, 28}, {256, 0, 32}, {32, 0, 32}, {384, 0, 48},
                          {48, 0, 48},  {512, 0, 64}, {64, 0, 64}, {100, 1, 0},  {0, 1, 0}};
    for (const Case& c : cases) {
        sha2_ctx ctx;
        // A known pattern, so that any byte a refused sha2_begin writes shows up in the comparison
        // with the copy.
        std::memset(&ctx, 0xA5, sizeof ctx);
        sha2_ctx before = ctx;
        EXPECT_EQ(sha2_begin(c.size, &ctx), c.result) << c.size;
        if (c.result) {
            EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0) << c.size;
        } else {
            EXPECT_EQ(ctx.sha2_len, c.length) << c.size;
        }

        unsigned char digest[64];
        std::memset(digest, 0x5A, sizeof digest);
        EXPECT_EQ(sha2(digest, c.size, reinterpret_cast<const unsigned char*>("abc"), 3), c.result);
        if (c.result) {
            EXPECT_EQ(digest[0], 0x5A);
        }
    }
}

TEST(Md5, ObjectServesAgainAfterEnd)
{
    TKRUMD5 md5;
    EXPECT_EQ(digestOf(md5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Stepwise use between two one-call hashes on the same object: End must leave it fit for the
    // next message, here the empty one, whose digest any leftover byte would change.
    md5.Begin();
    md5.Hash(reinterpret_cast<const unsigned char*>("a"), 1);
    unsigned char digest[16];
    md5.End(digest);
    EXPECT_EQ(ToHex(digest, 16), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(digestOf(md5, ""), "d41d8cd98f00b204e9800998ecf8427e");
}

// A stream that claims more bytes than it holds.
class ShortStream : public rtl::TMemoryStream {
public:
    // Makes a reader expect 10 bytes that never come. The unnamed namespace keeps this class apart
    // from the one of the same name in the CRC tests.
    int64_t Size() override { return rtl::TMemoryStream::Size() + 10; }
};

TEST(HashStream, HashesFromThePositionToTheEnd)
{
    const Bytes data = RandomBytes(200000, 3);
    rtl::TMemoryStream stream;
    stream.WriteBuffer(data.data(), int(data.size()));
    TKRUSHA2_256 sha;
    unsigned char digest[32];

    // Hashing starts where the stream stands, and writing left it at the end; without this step
    // the digest would be that of no bytes.
    stream.SetPosition(0);
    sha.HashStream(&stream, digest);
    EXPECT_EQ(ToHex(digest, 32), ToHex(OracleDigest("SHA256", data)));
    EXPECT_EQ(stream.Position(), int64_t(data.size()));

    stream.SetPosition(70000);
    sha.HashStream(&stream, digest);
    EXPECT_EQ(ToHex(digest, 32), ToHex(OracleDigest("SHA256", Bytes(data.begin() + 70000, data.end()))));

    // At the end: the digest of nothing.
    sha.HashStream(&stream, digest);
    EXPECT_EQ(ToHex(digest, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashStream, StreamStoppingBeforeItsEndRaises)
{
    ShortStream stream;
    const Bytes data = RandomBytes(100, 4);
    stream.WriteBuffer(data.data(), int(data.size()));
    stream.SetPosition(0);
    TKRUMD5 md5;
    unsigned char digest[16];
    // Size() promises 110 bytes and only 100 arrive; the call must raise rather than return a
    // digest of the shorter data.
    EXPECT_THROW(md5.HashStream(&stream, digest), rtl::EReadError);
}

} // namespace
