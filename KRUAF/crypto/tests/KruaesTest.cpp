/*
 * Checks the AES code at its three levels: the plain block functions, the TKRUAES class in five
 * modes, and the functions that turn text into Base64 and back. Published vectors fix the block
 * and mode results, libcrypto confirms longer messages and password hashes, and tests of refusals
 * compare the exception's message. Tests of the class follow one order: mode, key, vector where
 * the mode needs one, then Prepare, and Prepare again before a new pass over the data. Tests built
 * on AESTest run on both code paths, while those in the other suites run once on the default path.
 */
#include "crypto/Kruaes.h"

#include "CryptTestSupport.h"

#include "foundation/Krubase64.h"
#include "foundation/kruCoreExceptions.h"

#include <cstring>
#include <functional>



using namespace Nkruaf;
using namespace crypttest;

namespace {

// The tests that need no second path use other suite names, because googletest does not let one
// suite mix TEST and TEST_P.
class AESTest : public BothPaths {};
CRYPT_BOTH_PATHS(AESTest);

const Bytes FipsPlain = FromHex("00112233445566778899aabbccddeeff");

// The fields are hex text that FromHex turns into bytes. The key's length alone picks the AES
// variant, so 32, 48 or 64 digits mean 128, 192 or 256 bits.
struct BlockCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendices B and C.
const BlockCase FipsCases[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

// The encryption key length is passed in bytes and the decryption key length in bits, so both ways
// of stating it are covered: 16 and 128 mean the same key.
TEST_P(AESTest, FipsBlocksThroughThePlainFunctions)
{
    EXPECT_EQ(aes_init(), 0);
    for (const BlockCase& c : FipsCases) {
        const Bytes key = FromHex(c.key);
        aes_encrypt_ctx ecx;
        aes_decrypt_ctx dcx;
        ASSERT_EQ(aes_encrypt_key(key.data(), int(key.size()), &ecx), 0);
        ASSERT_EQ(aes_decrypt_key(key.data(), int(key.size() * 8), &dcx), 0);
        // inf[0] holds the number of rounds times the 16-byte block size. A 24-byte key has 6
        // words, which gives 12 rounds and 192.
        EXPECT_EQ(ecx.inf[0], (key.size() / 4 + 6) * 16);

        Bytes block = FromHex(c.plain);
        unsigned char out[16];
        ASSERT_EQ(aes_encrypt(block.data(), out, &ecx), 0);
        EXPECT_EQ(ToHex(out, 16), c.cipher);
        // In place.
        ASSERT_EQ(aes_encrypt(block.data(), block.data(), &ecx), 0);
        EXPECT_EQ(ToHex(block), c.cipher);
        // Continues from the ciphertext that the in-place call left in block, so one buffer passes
        // through both directions and must end as the plaintext.
        ASSERT_EQ(aes_decrypt(block.data(), block.data(), &dcx), 0);
        EXPECT_EQ(ToHex(block), c.plain);
    }
}

// A context that holds no key must be refused, not used with whatever its memory contains. The
// contexts are therefore zeroed first, which gives the unkeyed state a definite form.
TEST(AESPlain, KeyLengthsAndUnkeyedContexts)
{
    const Bytes key(32, 7);
    aes_encrypt_ctx ecx;
    std::memset(&ecx, 0, sizeof ecx);
    const aes_encrypt_ctx before = ecx;
    // 20 is not an AES key length in bytes or in bits. The refusal must leave the context as it
    // was, which the comparison with the earlier copy checks.
    EXPECT_EQ(aes_encrypt_key(key.data(), 20, &ecx), 1);
    EXPECT_EQ(std::memcmp(&ecx, &before, sizeof ecx), 0);

    unsigned char out[16];
    // The 0xEE filler shows whether a refused call wrote output. The first byte is checked after
    // encryption and the last after decryption.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(aes_encrypt(key.data(), out, &ecx), 1);
    EXPECT_EQ(out[0], 0xEE);
    aes_decrypt_ctx dcx;
    std::memset(&dcx, 0, sizeof dcx);
    EXPECT_EQ(aes_decrypt(key.data(), out, &dcx), 1);
    EXPECT_EQ(out[15], 0xEE);

    // The fixed-size functions take no length and must give the same round values as the general
    // one: 10, 12 and 14 rounds times 16. They also show that the context refused above can still
    // be keyed.
    EXPECT_EQ(aes_encrypt_key128(key.data(), &ecx), 0);
    EXPECT_EQ(ecx.inf[0], 160);
    EXPECT_EQ(aes_encrypt_key192(key.data(), &ecx), 0);
    EXPECT_EQ(ecx.inf[0], 192);
    EXPECT_EQ(aes_encrypt_key256(key.data(), &ecx), 0);
    EXPECT_EQ(ecx.inf[0], 224);
}

// No vector is set, since ECB does not use one. Decrypt can follow Encrypt without another Prepare
// because ECB carries nothing from block to block.
TEST_P(AESTest, FipsBlocksThroughTheClassInECB)
{
    for (const BlockCase& c : FipsCases) {
        TKRUAES aes;
        aes.Mode = emECB;
        aes.SetCryptKey(FromHex(c.key));
        aes.Prepare();
        Bytes block = FromHex(c.plain);
        aes.Encrypt(block.data(), 16, block.data());
        EXPECT_EQ(ToHex(block), c.cipher);
        aes.Decrypt(block.data(), 16, block.data());
        EXPECT_EQ(ToHex(block), c.plain);
    }
}

// SP 800-38A F.1 to F.4.
const char* const SpPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const SpIV = "000102030405060708090a0b0c0d0e0f";
const char* const SpKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const SpKey192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char* const SpKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

// The plaintext is SpPlain for each row, so a row needs only the mode, the key and the expected 64
// bytes.
struct ModeCase {
    TKRUEncryptionMode mode;
    const char* key;
    const char* cipher;
};

const ModeCase SpCases[] = {
    {emECB, SpKey128, "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {emECB, SpKey192, "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eefef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {emECB, SpKey256, "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {emCBC, SpKey128, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {emCBC, SpKey192, "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {emCBC, SpKey256, "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {emCFB, SpKey128, "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {emCFB, SpKey192, "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
    {emCFB, SpKey256, "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407bdf10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    {emOFB, SpKey128, "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed8259740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {emOFB, SpKey192, "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c11004018d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
    {emOFB, SpKey256, "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
    // Counter f0f1...ff; the counter runs in the first four bytes, little
    // endian, so blocks 2 to 4 differ from SP 800-38A F.5 by design.
    {emCTR, SpKey128, "874d6191b620e3261bef6864990db6ce40942591d7b44f49abc19d33a44ef654ce58d2f0018f92a25f2cbb66138b9d7630fa4a40b1672ef346b79a7cba910ba2"},
};

// Starting block for the emCTR row, which uses this in place of SpIV.
const char* const CtrCounter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// Enciphers or deciphers data in pieces of the given sizes (the rest in
// one more piece) between the same two Prepare calls.
Bytes runInPieces(TKRUAES& aes, const Bytes& data, const std::vector<unsigned>& pieces, bool decrypt)
{
    // Restarts the chain or keystream from the vector. Without it, a decryption that follows an
    // encryption on the same object would carry on from the old state and give the wrong text.
    aes.Prepare();
    // One spare block, because in ECB and CBC the last piece may grow when it is padded: 40 bytes
    // become 48.
    Bytes out(data.size() + 16);
    unsigned at = 0, outAt = 0;
    auto step = [&](unsigned n) {
        if (decrypt)
            aes.Decrypt(data.data() + at, n, out.data() + outAt);
        else
            aes.Encrypt(data.data() + at, n, out.data() + outAt);
        at += n;
        // Encryption may write more than it reads, so the output position moves by GetOutputSize.
        // For pieces of 16 and 24 bytes in CBC it goes to 16 and then to 48, while the input
        // position ends at 40. Decryption writes as many bytes as it reads.
        outAt += decrypt ? n : aes.GetOutputSize(n);
    };
    for (unsigned n : pieces)
        step(n);
    // When the pieces already cover the data this is a call with length 0, which must add no
    // output. The pieces must not add up to more than the data, or the unsigned subtraction would
    // wrap.
    step(unsigned(data.size()) - at);
    out.resize(outAt);
    return out;
}

// The encrypted result of a single call is the reference for the split runs, so a mode that loses
// its place between calls shows up as a difference.
TEST_P(AESTest, SP800_38AVectorsInOneCallAndInPieces)
{
    const Bytes plain = FromHex(SpPlain);
    for (const ModeCase& c : SpCases) {
        TKRUAES aes;
        aes.Mode = c.mode;
        aes.SetCryptKey(FromHex(c.key));
        // The vector is set for ECB as well, where it must have no effect on the result.
        aes.SetInitializationVector(FromHex(c.mode == emCTR ? CtrCounter : SpIV));
        const std::string name = std::to_string(int(c.mode)) + "/" + c.key;

        EXPECT_EQ(ToHex(runInPieces(aes, plain, {}, false)), c.cipher) << name;
        EXPECT_EQ(ToHex(runInPieces(aes, FromHex(c.cipher), {}, true)), ToHex(plain)) << name;

        // 40 bytes in one call and in pieces; ECB and CBC pad the last one.
        const Bytes plain40(plain.begin(), plain.begin() + 40);
        const Bytes whole = runInPieces(aes, plain40, {}, false);
        const bool blockMode = c.mode == emECB || c.mode == emCBC;
        EXPECT_EQ(whole.size(), blockMode ? 48u : 40u) << name;
        // In ECB and CBC a piece that is not a whole number of blocks gets padded, so only the
        // last may be uneven. The other modes can stop anywhere: 5 and 11 meet exactly at a
        // block's end, 7 and 33 cross one, and 1 to 5 add up to 15, leaving 25 bytes that start
        // one byte before the boundary.
        const std::vector<std::vector<unsigned>> splits =
            blockMode ? std::vector<std::vector<unsigned>>{{16, 24}}
                      : std::vector<std::vector<unsigned>>{{16, 24}, {5, 11, 24}, {7, 33}, {1, 2, 3, 4, 5}};
        for (const auto& split : splits)
            EXPECT_EQ(ToHex(runInPieces(aes, plain40, split, false)), ToHex(whole)) << name;

        // Deciphered in other splits.
        const std::vector<std::vector<unsigned>> decryptSplits =
            blockMode ? std::vector<std::vector<unsigned>>{{16}, {32}}
                      : std::vector<std::vector<unsigned>>{{24, 16}, {33, 7}, {11, 5, 24}};
        for (const auto& split : decryptSplits) {
            const Bytes back = runInPieces(aes, whole, split, true);
            // Only the first 40 bytes are compared, because Decrypt leaves the padding in place
            // and ECB and CBC return 48.
            EXPECT_EQ(ToHex(Bytes(back.begin(), back.begin() + 40)), ToHex(plain40)) << name;
        }
    }
}

// The block number is exclusive-ored into the vector, not added to it. For 256 the second byte
// changes from f1 to f0, since f1 xor 01 is f0, where an addition would give f2.
TEST_P(AESTest, CounterBlocksOneAnd256)
{
    TKRUAES aes;
    aes.Mode = emCTR;
    aes.SetCryptKey(FromHex(SpKey128));
    const Bytes counter = FromHex(CtrCounter);
    aes.SetInitializationVector(counter);

    Bytes block = counter;
    aes.ApplyCounterIncrement(block.data(), 1);
    EXPECT_EQ(ToHex(block), "f1f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    block = counter;
    aes.ApplyCounterIncrement(block.data(), 256);
    EXPECT_EQ(ToHex(block), "f0f0f2f3f4f5f6f7f8f9fafbfcfdfeff");

    // The keystream of block 256 is the cipher of that counter block.
    const Bytes zeros(257 * 16, 0);
    // Enciphering zeros yields the bare keystream. Blocks count from 0, so 257 of them are needed
    // to reach number 256, which starts at byte 4096. The pieces of 100 and 3 bytes make the long
    // last call begin inside a block.
    const Bytes stream = runInPieces(aes, zeros, {100, 3}, false);
    TKRUAES ecb;
    ecb.Mode = emECB;
    ecb.SetCryptKey(FromHex(SpKey128));
    ecb.Prepare();
    unsigned char expected[16];
    // block still holds the counter block for 256 computed above, so a single ECB encryption gives
    // the keystream expected there.
    ecb.Encrypt(block.data(), 16, expected);
    EXPECT_EQ(ToHex(stream.data() + 256 * 16, 16), ToHex(expected, 16));
}

// Lets a test move the counter to the end of its range.
class CounterAES : public TKRUAES {
public:
    // Sets the number of the next keystream block directly, since reaching the limit by
    // enciphering would take 64 GiB of data.
    void SetBlockCounter(std::uint64_t counter) { BlockCounter = counter; }
};

// The block number has four bytes, so going past 0xFFFFFFFF would repeat keystream already used.
// The request must be refused as a whole, before any output.
TEST(AESCounter, KeystreamPastTheLastCounterIsRefused)
{
    CounterAES aes;
    aes.Mode = emCTR;
    aes.SetCryptKey(FromHex(SpKey128));
    aes.SetInitializationVector(FromHex(CtrCounter));
    aes.Prepare();
    // Must come after Prepare, which puts the counter back to the start of the stream.
    aes.SetBlockCounter(0xFFFFFFFFu);
    Bytes out(32, 0xAB);
    const Bytes in(32, 0);
    try {
        // 17 bytes need two blocks, and only one number is left. A request for 16 would still fit.
        aes.Encrypt(in.data(), 17, out.data());
        FAIL() << "no refusal";
    } catch (const EKRUCryptException& e) {
        EXPECT_EQ(e.Message, u"Invalid input");
    }
    // The untouched filler shows that the first block was not written before the refusal. The
    // successful call that follows shows that the refusal did not use up the last number either.
    EXPECT_EQ(out[0], 0xAB);
    // The last block itself may still be used, and nothing after it.
    aes.Encrypt(in.data(), 16, out.data());
    EXPECT_THROW(aes.Encrypt(in.data(), 1, out.data()), EKRUCryptException);
}

TEST(AESKeys, KeySizesAndKeyHashes)
{
    TKRUAES aes;
    aes.Mode = emECB;
    // Lengths just beside 16 are refused, and so is 48, the size of a SHA-384 digest. A refused
    // key leaves the key size at 0, so Prepare fails with the same message.
    for (unsigned size : {2u, 15u, 17u, 48u})
        EXPECT_EQ(messageOf([&] { aes.SetCryptKey(Bytes(size, 1)); }), u"Invalid key size") << size;
    EXPECT_EQ(aes.GetKeySize(), 0u);
    EXPECT_EQ(messageOf([&] { aes.Prepare(); }), u"Invalid key size");

    // A SHA-384 digest has 48 bytes, which is no AES key size. The refused setting leaves SHA-256
    // in force, and the password below therefore gives a 32-byte key.
    EXPECT_EQ(messageOf([&] { aes.SetHashKeySize(hksSHA384); }), u"Invalid hash size");
    EXPECT_EQ(aes.GetHashKeySize(), hksSHA256);
    aes.SetPassword(u"password");
    EXPECT_EQ(aes.GetKeySize(), 32u);

    struct Case {
        TKRUHashKeySize hash;
        const char* oracle;
    };
    // The digest serves directly as the key, so the hash also decides the AES variant: MD4 and MD5
    // give 16 bytes and AES-128, SHA-256 gives 32 bytes and AES-256.
    for (const Case& c : {Case{hksMD4, "MD4"}, Case{hksMD5, "MD5"}, Case{hksSHA256, "SHA256"}}) {
        TKRUAES keyed;
        keyed.Mode = emECB;
        keyed.SetHashKeySize(c.hash);
        keyed.SetPassword(u"pässword");
        // The password is hashed as UTF-8, so the a-umlaut counts as the two bytes c3 a4. The
        // non-ASCII letter is what tells this apart from hashing the UTF-16 units.
        const Bytes key = OracleDigest(c.oracle, ToBytes("p\xc3\xa4ssword"));
        EXPECT_EQ(keyed.GetKeySize(), key.size()) << c.oracle;
        // The derived key is the one the cipher uses.
        TKRUAES raw;
        raw.Mode = emECB;
        raw.SetCryptKey(key);
        keyed.Prepare();
        raw.Prepare();
        unsigned char a[16], b[16];
        // Equal sizes alone would not show that the key bytes agree, so one block is enciphered
        // with the password's key and with the oracle's digest.
        keyed.Encrypt(FipsPlain.data(), 16, a);
        raw.Encrypt(FipsPlain.data(), 16, b);
        EXPECT_EQ(ToHex(a, 16), ToHex(b, 16)) << c.oracle;
    }
}

const unsigned char Iv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Fixed results keep the stored format stable, which a round trip could not do, as it would still
// pass if both directions changed together. Without the digest, "Hello" takes 5 bytes plus 4 for
// the length, padded to 16, and a closing byte makes 17, hence 24 Base64 characters.
TEST_P(AESTest, KnownEncryptedStrings)
{
    struct Case {
        const char16_t* text;
        TKRUEncryptionMode mode;
        bool withHash;
        const char* encoded;
    };
    const Case cases[] = {
        {u"", emCBC, true, "3z9hmASpL9tAVxktxD3XSOp3itxSvEmM6AUkwBS4ERl7K3iJpRB8JBL51TNXRgTBIQ=="},
        {u"Hello", emCBC, false, "9VcY2wJSQKITqlu69UNHZSE="},
        {u"The quick brown fox jumps over the lazy dog", emCTR, false,
         "Y4A2lFf/mSRJMqRax9jlGJWhZ5faHfLK6NoH5VkS321QKybXpzfB4EFx9QyyDAch"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AESEncodeStringToBase64(c.text, Iv, u"password", c.mode, c.withHash), c.encoded);
        EXPECT_EQ(AESDecodeStringFromBase64(c.encoded, Iv, u"password", c.mode, c.withHash), c.text);
    }
}

TEST_P(AESTest, RoundTripsInEveryMode)
{
    // UTF-8 plus the length field: 4, 5, 15, 16 and 17 bytes.
    const char16_t* texts[] = {u"", u"x", u"h\u00e9llo w\u20acr", u"h\u00e9llo w\u20acrl", u"h\u00e9llo w\u20acrld",
                               u"\U0001F600 and a longer text that spans several blocks"};
    // Steps through the modes by number, so it relies on the enumeration having no gaps from emECB
    // to emCTR.
    for (int mode = emECB; mode <= emCTR; ++mode)
        for (bool withHash : {false, true})
            for (const char16_t* text : texts) {
                const auto m = TKRUEncryptionMode(mode);
                const rtl::AnsiString encoded = AESEncodeStringToBase64(text, Iv, u"pw", m, withHash);
                // Decoding needs the same vector, password, mode and digest flag as encoding,
                // since these calls pass them separately to both functions.
                EXPECT_EQ(AESDecodeStringFromBase64(encoded, Iv, u"pw", m, withHash), text)
                    << mode << " " << withHash << " " << rtl::UnicodeString(text);
            }
}

TEST(AESStrings, EmptyPasswordGivesNoKey)
{
    // An empty password is not hashed into a key. The cipher stays unkeyed, and the message is the
    // one Prepare gives without a key.
    EXPECT_EQ(messageOf([] { AESEncodeStringToBase64(u"x", Iv, u"", emCBC, true); }), u"Invalid key size");
    // No vector: only ECB goes on.
    EXPECT_EQ(messageOf([] { AESEncodeStringToBase64(u"x", nullptr, u"pw", emCBC, true); }),
              u"Initialization Vector not initialized");
    const rtl::AnsiString ecb = AESEncodeStringToBase64(u"x", nullptr, u"pw", emECB, true);
    EXPECT_EQ(AESDecodeStringFromBase64(ecb, nullptr, u"pw", emECB, true), u"x");
}

// Decoded bytes of an encoded string, altered and encoded again.
rtl::AnsiString altered(const rtl::AnsiString& encoded, const std::function<void(Bytes&)>& change)
{
    Bytes raw(encoded.data(), encoded.data() + encoded.Length());
    // Four characters carry three bytes, so this is the upper bound. Where the text ends in "=",
    // one or two bytes at the end are not data.
    Bytes decoded(raw.size() / 4 * 3);
    DecodeBase64(raw.data(), unsigned(raw.size()), decoded.data());
    // Drops those unused bytes at the end. No data is lost, because an encoded string closes with
    // 0x21, which is not zero.
    while (!decoded.empty() && decoded.back() == 0)
        decoded.pop_back();
    change(decoded);
    rtl::AnsiString out;
    // The string must have its full length first, because EncodeBase64 writes straight into its
    // buffer.
    out.SetLength(int(GetEncodedBase64Size(unsigned(decoded.size()))));
    EncodeBase64(decoded.data(), unsigned(decoded.size()), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

TEST(AESStrings, DecodingRefusals)
{
    // 36 bytes of plain text: three blocks after the 32-byte digest.
    const rtl::UnicodeString text = u"a text of thirty-two characters!";
    const rtl::AnsiString good = AESEncodeStringToBase64(text, Iv, u"password", emCBC, true);
    // Returns the message of the refusal, or "(nothing raised)" if decoding succeeds, so a missing
    // refusal also fails the comparison.
    auto decode = [](const rtl::AnsiString& s, bool withHash = true, const char16_t* pw = u"password") {
        return messageOf([&] { AESDecodeStringFromBase64(s, Iv, pw, emCBC, withHash); });
    };
    struct Case {
        const char* name;
        rtl::AnsiString input;
        const char16_t* message;
    };
    // The unaltered string decodes to 81 bytes: a 32-byte digest, 48 bytes of ciphertext and the
    // closing 0x21. Each alteration is meant to reach one particular check. The short case keeps 5
    // bytes and the closing one, so that only the length is wrong. Changing byte 51 spoils the
    // second and third plaintext blocks but not the length field in the first, which leaves the
    // digest to catch it. Removing one byte leaves 47 bytes of ciphertext, not a multiple of 16.
    const Case cases[] = {
        {"empty", "", u"Nothing to decode"},
        {"length not a multiple of 4", "QUJD=", u"Invalid input length"},
        {"no closing 0x21", altered(good, [](Bytes& b) { b.back() = 0x22; }), u"Invalid input"},
        {"all zeros", "AAAAAAAA", u"Invalid input"},
        {"shorter than the digest", altered(good, [](Bytes& b) { b.erase(b.begin() + 5, b.end() - 1); }),
         u"Invalid input"},
        // CBC: a change in the first block spoils the length field.
        {"altered length", altered(good, [](Bytes& b) { b[32] ^= 0x80; }), u"Invalid decoding"},
        {"altered later block", altered(good, [](Bytes& b) { b[32 + 16 + 3] ^= 1; }), u"Hash mismatch"},
        {"not whole blocks", altered(good, [](Bytes& b) { b.erase(b.begin() + 40); }), u"Invalid CBC input"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.input), c.message) << c.name;
    // The unaltered string must still decode, which shows that the refusals above come from the
    // alterations.
    EXPECT_EQ(AESDecodeStringFromBase64(good, Iv, u"password", emCBC, true), text);

    // A wrong password turns the length field into noise. It is usually an impossible length, but
    // it could by chance be a possible one, and then the digest refuses the text, so both messages
    // are accepted.
    const std::u16string wrong = decode(good, true, u"wrong");
    EXPECT_TRUE(wrong == u"Invalid decoding" || wrong == u"Hash mismatch") << rtl::UnicodeString(wrong);
}

} // namespace

namespace {

// Long messages in place, across the engine's batches and the blocks the
// cipher takes at once, against libcrypto; every key size.
TEST_P(AESTest, LongMessagesInPlaceMatchLibcrypto)
{
    struct Case {
        TKRUEncryptionMode mode;
        const EVP_CIPHER* (*cipher)();
        std::size_t keySize;
    };
    const Case cases[] = {{emECB, EVP_aes_128_ecb, 16},    {emECB, EVP_aes_192_ecb, 24},
                          {emECB, EVP_aes_256_ecb, 32},    {emCBC, EVP_aes_128_cbc, 16},
                          {emCBC, EVP_aes_192_cbc, 24},    {emCBC, EVP_aes_256_cbc, 32},
                          {emCFB, EVP_aes_256_cfb128, 32}, {emOFB, EVP_aes_256_ofb, 32}};
    const Bytes iv = RandomBytes(16, 2);
    // 61 whole blocks need no padding, so the output fits the input's buffer. As 61 is prime, any
    // batch size from 2 to 60 blocks leaves a remainder to be handled.
    const Bytes plain = RandomBytes(16 * 61, 3);
    for (const Case& c : cases) {
        const Bytes key = RandomBytes(c.keySize, 1);
        Bytes expected(plain.size());
        int n = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, c.cipher(), nullptr, key.data(), iv.data());
        // With padding off and whole blocks as input, the update call alone yields the complete
        // ciphertext, and no final call is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, expected.data(), &n, plain.data(), int(plain.size()));
        EVP_CIPHER_CTX_free(ctx);

        const std::string name = std::to_string(int(c.mode)) + "/" + std::to_string(c.keySize);
        TKRUAES aes;
        aes.Mode = c.mode;
        aes.SetCryptKey(key);
        aes.SetInitializationVector(iv);
        aes.Prepare();
        Bytes data = plain;
        aes.Encrypt(data.data(), unsigned(data.size()), data.data());
        EXPECT_EQ(ToHex(data), ToHex(expected)) << name;
        aes.Prepare();
        // In-place CBC and CFB decryption is the delicate case: a ciphertext block is still needed
        // for the next one after its place has been overwritten with plaintext.
        aes.Decrypt(data.data(), unsigned(data.size()), data.data());
        EXPECT_EQ(ToHex(data), ToHex(plain)) << name;
    }
}

// CTR over many batches and in uneven pieces, in place, against a model:
// libcrypto's ECB on the counter blocks (vector with the block number
// exclusive-ored into its first four bytes, little-endian).
TEST_P(AESTest, LongCounterMessagesMatchAModel)
{
    const Bytes key = RandomBytes(32, 4);
    const Bytes iv = RandomBytes(16, 5);
    // 70 blocks and 9 bytes, so the stream ends inside block number 70, the 71st. The rounding up
    // below gives (1129 + 15) / 16 = 71 counter blocks.
    const Bytes plain = RandomBytes(16 * 70 + 9, 6);

    const std::size_t blocks = (plain.size() + 15) / 16;
    Bytes counters(16 * blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t i = 0; i < 16; ++i)
            counters[16 * b + i] = static_cast<unsigned char>(iv[i] ^ (i < 4 ? b >> (8 * i) : 0));
    Bytes keystream(counters.size());
    int n = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, keystream.data(), &n, counters.data(), int(counters.size()));
    EVP_CIPHER_CTX_free(ctx);
    Bytes expected(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        expected[i] = plain[i] ^ keystream[i];

    TKRUAES aes;
    aes.Mode = emCTR;
    aes.SetCryptKey(key);
    aes.SetInitializationVector(iv);
    // The first run is a single call. In the second, 5 bytes leave 11 bytes of keystream that the
    // next call must use up first. In the third, 16 ends on a boundary, and 129 and 1 then stop
    // one and two bytes into a block.
    for (const std::vector<unsigned>& pieces : {std::vector<unsigned>{}, {5, 200, 333}, {16, 129, 1}}) {
        // Returns to block 0 for each split, so the three runs can be compared with the same
        // expected bytes.
        aes.Prepare();
        Bytes data = plain;
        unsigned at = 0;
        for (unsigned piece : pieces) {
            aes.Encrypt(data.data() + at, piece, data.data() + at);
            at += piece;
        }
        aes.Encrypt(data.data() + at, unsigned(data.size()) - at, data.data() + at);
        EXPECT_EQ(ToHex(data), ToHex(expected)) << pieces.size();
    }
}

} // namespace
