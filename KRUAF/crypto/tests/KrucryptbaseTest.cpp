/*
 * Exercises the cipher base class through AES and a toy cipher: padding, modes, key derivation,
 * vectors, streams and Base64 strings. For bytes and streams a cipher gets its mode, key and
 * vector first and then Prepare, which starts a message; later Encrypt and Decrypt calls carry the
 * chaining on, so a test calls Prepare again where it wants a new message. Many expected bytes
 * come from a second cipher with the same settings that is fed the padded or shifted input by
 * hand. Failures are compared by exception type or by message text.
 */
#include "crypto/Kruaes.h"
#include "crypto/Krucryptbase.h"

#include "CryptTestSupport.h"

#include "foundation/Krubase64.h"
#include "foundation/Krudatastorage.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <cstring>

using namespace Nkruaf;
using namespace crypttest;

namespace {

const Bytes Key128 = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes IV = FromHex("000102030405060708090a0b0c0d0e0f");

// A cipher for the engine's own rules: any key length, one block is the
// input exclusive-ored with the key's first byte.
class ToyCipher : public TKRUCryptBase {
public:
    ToyCipher() : TKRUCryptBase(16) {}
    using TKRUCryptBase::GetCryptKey;

protected:
    void DoEncrypt(const unsigned char* in, unsigned char* out) override { transform(in, out); }
    void DoDecrypt(const unsigned char* in, unsigned char* out) override { transform(in, out); }
    // Accepts whatever length comes, so that the password test can use keys of 5, 32 and 48 bytes.
    void ValidateCryptKeySize(unsigned int) override {}

private:
    // Exclusive-or undoes itself, so one routine serves both directions. Byte i of the output
    // needs only byte i of the input, so both may be the same buffer. An empty key gives the mask
    // 0 and the block passes unchanged.
    void transform(const unsigned char* in, unsigned char* out)
    {
        const unsigned char k = GetCryptKey().empty() ? 0 : GetCryptKey()[0];
        for (int i = 0; i < 16; ++i)
            out[i] = in[i] ^ k;
    }
};

// Hands back a cipher with mode, key and vector but not prepared: callers must call Prepare before
// they encrypt bytes or streams, and the unprepared cases in Refusals depend on its absence.
std::unique_ptr<TKRUAES> keyedAES(TKRUEncryptionMode mode)
{
    auto aes = std::make_unique<TKRUAES>();
    aes->Mode = mode;
    aes->SetCryptKey(Key128);
    aes->SetInitializationVector(IV);
    return aes;
}

TEST(CryptBase, OutputSizes)
{
    TKRUAES aes;
    struct Case {
        TKRUEncryptionMode mode;
        unsigned in, out;
    };
    // ECB and CBC round up to whole 16-byte blocks, so 17 becomes 32 and 0 stays 0. The other
    // modes, and an unknown value such as 7, keep the input length.
    const Case cases[] = {{emCBC, 0, 0},   {emCBC, 1, 16},  {emCBC, 16, 16}, {emCBC, 17, 32}, {emECB, 31, 32},
                          {emCFB, 17, 17}, {emOFB, 1, 1},   {emCTR, 33, 33}, {TKRUEncryptionMode(7), 5, 5}};
    for (const Case& c : cases) {
        aes.Mode = c.mode;
        EXPECT_EQ(aes.GetOutputSize(c.in), c.out) << int(c.mode) << " " << c.in;
    }
    aes.Mode = emCBC;
    // Rounding 0xFFFFFFF1 up to a multiple of 16 gives 2^32, one more than 32 bits can hold;
    // without the exception the size would wrap to 0.
    EXPECT_THROW(aes.GetOutputSize(0xFFFFFFF1u), EKRUInvalidParameter);
}

class PadRecorder {
public:
    // Fills only the part behind the data: for 5 bytes of input that is 11 bytes from buffer + 5.
    // The arguments are kept for the test to check.
    void Pad(TKRUCryptBase* sender, unsigned char* buffer, unsigned int dataLength, unsigned int padLength)
    {
        this->sender = sender;
        this->dataLength = dataLength;
        this->padLength = padLength;
        std::memset(buffer + dataLength, 0x07, padLength);
    }
    TKRUCryptBase* sender = nullptr;
    unsigned dataLength = 0, padLength = 0;
};

TEST(CryptBase, PaddingOfAShortBlock)
{
    for (TKRUEncryptionMode mode : {emECB, emCBC}) {
        auto aes = keyedAES(mode);
        auto reference = keyedAES(mode);
        aes->Prepare();
        reference->Prepare();
        unsigned char out[16], expected[16];

        // By default the 11 missing bytes are filled with spaces, which the reference spells out
        // as a full block.
        aes->Encrypt(reinterpret_cast<const unsigned char*>("abcde"), 5, out);
        reference->Encrypt(reinterpret_cast<const unsigned char*>("abcde           "), 16, expected);
        EXPECT_EQ(ToHex(out, 16), ToHex(expected, 16));

        PadRecorder recorder;
        aes->PadWithCharacter = false;
        aes->OnPadData = TKRUPadDataEvent::Bind<&PadRecorder::Pad>(&recorder);
        aes->Prepare();
        reference->Prepare();
        aes->Encrypt(reinterpret_cast<const unsigned char*>("abcde"), 5, out);
        EXPECT_EQ(recorder.sender, aes.get());
        EXPECT_EQ(recorder.dataLength, 5u);
        EXPECT_EQ(recorder.padLength, 11u);
        Bytes padded = ToBytes("abcde");
        padded.resize(16, 0x07);
        reference->Encrypt(padded.data(), 16, expected);
        EXPECT_EQ(ToHex(out, 16), ToHex(expected, 16));

        // With the pad character switched off and no handler left, nothing can fill a short block
        // and it is refused.
        aes->OnPadData = nullptr;
        EXPECT_EQ(messageOf([&] { aes->Encrypt(padded.data(), 5, out); }), u"Input data not padded");
    }
}

TEST(CryptBase, Refusals)
{
    unsigned char buffer[32] = {};
    struct Case {
        const char* name;
        std::function<void()> call;
        const char16_t* message;
    };
    auto fresh = [](TKRUEncryptionMode mode) { return keyedAES(mode); };
    const Case cases[] = {
        {"encrypt unprepared", [&] { fresh(emECB)->Encrypt(buffer, 16, buffer); }, u"Encryption is not prepared"},
        {"decrypt unprepared", [&] { fresh(emECB)->Decrypt(buffer, 16, buffer); }, u"Decryption is not prepared"},
        {"unknown encryption mode",
         [&] {
             auto a = fresh(emECB);
             a->Prepare();
             // Changed only after a successful Prepare, so that the refusal has to come from
             // Encrypt.
             a->Mode = TKRUEncryptionMode(5);
             a->Encrypt(buffer, 16, buffer);
         },
         u"Unknown encryption mode"},
        {"unknown decryption mode",
         [&] {
             auto a = fresh(emECB);
             a->Prepare();
             a->Mode = TKRUEncryptionMode(5);
             a->Decrypt(buffer, 16, buffer);
         },
         u"Unknown decryption mode"},
        {"ECB partial block",
         [&] {
             auto a = fresh(emECB);
             a->Prepare();
             // Encrypt would pad these 5 bytes; Decrypt takes only whole blocks in ECB and CBC.
             a->Decrypt(buffer, 5, buffer);
         },
         u"Invalid ECB input"},
        {"CBC partial block",
         [&] {
             auto a = fresh(emCBC);
             a->Prepare();
             a->Decrypt(buffer, 5, buffer);
         },
         u"Invalid CBC input"},
        {"no vector",
         [&] {
             // No mode is set: the default is one that needs a vector, whereas ECB prepares
             // without one.
             TKRUAES a;
             a.SetCryptKey(Key128);
             a.Prepare();
         },
         u"Initialization Vector not initialized"},
        {"null vector sets none",
         [&] {
             TKRUAES a;
             a.SetCryptKey(Key128);
             a.SetInitializationVector(nullptr);
             a.Prepare();
         },
         u"Initialization Vector not initialized"},
        {"cleared vector",
         [&] {
             auto a = fresh(emCFB);
             a->Prepare();
             // Clearing it after Prepare shows that Encrypt checks for the vector itself. CFB
             // takes 3 bytes as they are, so the length cannot be what is refused.
             a->ClearInitializationVector();
             a->Encrypt(buffer, 3, buffer);
         },
         u"Initialization Vector not initialized"},
        {"15-byte vector", [&] { fresh(emCBC)->SetInitializationVector(Bytes(15, 0)); },
         u"Initialization Vector has incorrect size"},
        {"17-byte vector", [&] { fresh(emCBC)->SetInitializationVector(Bytes(17, 0)); },
         u"Initialization Vector has incorrect size"},
        {"hash size beyond the table", [&] { ToyCipher().SetHashKeySize(TKRUHashKeySize(4)); },
         u"Invalid hash size"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.call), c.message) << c.name;
}

TEST(CryptBase, EmptyInputAndECBWithoutVector)
{
    TKRUAES aes;
    aes.Mode = emECB;
    aes.SetCryptKey(Key128);
    aes.Prepare();
    // A marker that must survive: with length 0 the null input is accepted and nothing is written.
    unsigned char out[1] = {0x42};
    aes.Encrypt(nullptr, 0, out);
    aes.Decrypt(nullptr, 0, out);
    EXPECT_EQ(out[0], 0x42);
}

TEST(CryptBase, RefusedVectorKeepsTheOldOne)
{
    auto aes = keyedAES(emCBC);
    // The 15 bytes must be refused before the stored vector is touched; the first CBC block
    // depends on that vector, so a changed byte would show in the comparison below.
    EXPECT_THROW(aes->SetInitializationVector(Bytes(15, 9)), EKRUCryptException);
    aes->Prepare();
    auto reference = keyedAES(emCBC);
    reference->Prepare();
    unsigned char a[16] = {}, b[16] = {};
    aes->Encrypt(a, 16, a);
    reference->Encrypt(b, 16, b);
    EXPECT_EQ(ToHex(a, 16), ToHex(b, 16));
}

TEST(CryptBase, PasswordAndKeyRules)
{
    ToyCipher cipher;
    cipher.SetPassword(u"");
    EXPECT_EQ(cipher.GetKeySize(), 0u);

    cipher.SetPassword(u"secret");
    const Bytes sha256Key = cipher.GetCryptKey();
    EXPECT_EQ(ToHex(sha256Key), ToHex(OracleDigest("SHA256", ToBytes("secret"))));

    // A new hash does not derive again, and neither does the same text.
    cipher.SetHashKeySize(hksSHA384);
    cipher.SetPassword(u"secret");
    EXPECT_EQ(ToHex(cipher.GetCryptKey()), ToHex(sha256Key));
    cipher.SetPassword(u"other");
    EXPECT_EQ(cipher.GetKeySize(), 48u);

    // Composed and decomposed forms are different passwords.
    cipher.SetPassword(u"\u00e9");
    const Bytes composed = cipher.GetCryptKey();
    cipher.SetPassword(u"e\u0301");
    EXPECT_NE(ToHex(cipher.GetCryptKey()), ToHex(composed));

    // A raw key empties the password, so the same text derives again.
    cipher.SetCryptKey(Bytes(5, 1));
    EXPECT_EQ(cipher.GetPassword(), u"");
    cipher.SetPassword(u"e\u0301");
    // 48 and not 5: the key was derived again with SHA-384, so the raw one is gone.
    EXPECT_EQ(cipher.GetKeySize(), 48u);
}

class Recorder : public TKRUBaseDataStorage {
public:
    Bytes received;

protected:
    void DoReceivedData(const unsigned char* data, std::uint32_t size) override
    {
        received.insert(received.end(), data, data + size);
    }
};

TEST(CryptBase, SinkAndVectorForms)
{
    auto aes = keyedAES(emCBC);
    Recorder sink;
    aes->DataStorage = &sink;
    aes->Prepare();
    const Bytes plain = ToBytes("twenty bytes of text");
    // The output vector is resized to fit: 3 bytes become 32, two blocks for 20 bytes of text.
    Bytes cipher(3, 0xFF);
    aes->Encrypt(plain, &cipher);
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(ToHex(sink.received), ToHex(cipher));
    aes->Encrypt(plain, nullptr);

    aes->Prepare();
    // Larger than the 32 bytes of output, so it keeps its size and the rest is cleared, as byte 39
    // shows. Only the first 20 bytes are text; the next 12 belong to the padding.
    Bytes back(40, 0xFF);
    aes->Decrypt(cipher, &back);
    ASSERT_EQ(back.size(), 40u);
    EXPECT_EQ(std::string(back.begin(), back.begin() + 20), "twenty bytes of text");
    EXPECT_EQ(back[39], 0);

    // In place.
    aes->Prepare();
    Bytes inPlace = plain;
    // The vector is input and output at once and has to grow from 20 to 32 bytes without losing
    // the text.
    aes->Encrypt(inPlace, &inPlace);
    EXPECT_EQ(ToHex(inPlace), ToHex(cipher));
}

// Takes nothing past a limit.
class FullStream : public rtl::TMemoryStream {
public:
    // Reports a short count instead of raising: with 16 bytes held, a 16-byte write stores 4 and
    // returns 4, and the caller has to notice.
    int Write(const void* buffer, int count) override
    {
        const int room = std::max(0, 20 - int(Size()));
        return rtl::TMemoryStream::Write(buffer, std::min(count, room));
    }
};

TEST(CryptBase, StreamsWriteWholeBlocksAndReadBack)
{
    const Bytes plain = ToBytes("twenty bytes of text");
    rtl::TMemoryStream source, cipher, back;
    source.WriteBuffer(plain.data(), int(plain.size()));
    source.SetPosition(7);

    auto aes = keyedAES(emCFB);
    aes->Prepare();
    // A count of -1 takes the whole source from its start: the 13 bytes from position 7 on would
    // fill one block, but 32 bytes come out. The flag puts the position back to 7.
    aes->EncryptStream(&source, -1, &cipher, true);
    EXPECT_EQ(source.Position(), 7);
    EXPECT_EQ(cipher.Size(), 32);

    aes->Prepare();
    cipher.SetPosition(0);
    // The stream holds 32 bytes of which 20 are message, so the caller has to pass the length of
    // the output as well.
    aes->DecryptStream(&cipher, 32, &back, 20, false);
    ASSERT_EQ(back.Size(), 20);
    EXPECT_EQ(std::memcmp(back.Memory(), plain.data(), 20), 0);
    EXPECT_EQ(cipher.Position(), 32);
}

// Every block is written whole: past the end of a short final chunk it
// carries what the output buffer held from the block before (zero when
// there was none).
TEST(CryptBase, StreamFillerOfTheLastBlock)
{
    const Bytes plain = ToBytes("twenty bytes of text");
    rtl::TMemoryStream source, cipher;
    source.WriteBuffer(plain.data(), int(plain.size()));
    auto aes = keyedAES(emCFB);
    aes->Prepare();
    aes->EncryptStream(&source, -1, &cipher, false);
    ASSERT_EQ(cipher.Size(), 32);
    const auto* written = static_cast<const unsigned char*>(cipher.Memory());
    Bytes whole(20);
    aes->Prepare();
    aes->Encrypt(plain.data(), 20, whole.data());
    EXPECT_EQ(ToHex(written, 20), ToHex(whole));
    // Bytes 20 to 31 sit at offsets 4 to 15 of the second block and repeat what the first block
    // had at those offsets.
    EXPECT_EQ(ToHex(written + 20, 12), ToHex(written + 4, 12));

    rtl::TMemoryStream shortSource, shortCipher;
    shortSource.WriteBuffer(plain.data(), 5);
    aes->Mode = emCTR;
    aes->Prepare();
    aes->EncryptStream(&shortSource, -1, &shortCipher, false);
    ASSERT_EQ(shortCipher.Size(), 16);
    // No block came before, so the 11 bytes after the 5 real ones are zero, which is 22 hex
    // digits; the message encrypted earlier does not show through.
    EXPECT_EQ(ToHex(static_cast<const unsigned char*>(shortCipher.Memory()) + 5, 11), std::string(22, '0'));
}

// A new vector replaces the running one at once; the block counter and the
// position run on.
TEST(CryptBase, VectorSetInTheMiddleOfAMessage)
{
    const Bytes plain = RandomBytes(32, 5);
    const Bytes iv2 = FromHex("f0e0d0c0b0a090807060504030201000");
    for (TKRUEncryptionMode mode : {emCBC, emCTR}) {
        auto aes = keyedAES(mode);
        aes->Prepare();
        Bytes out(32);
        aes->Encrypt(plain.data(), 16, out.data());
        aes->SetInitializationVector(iv2);
        aes->Encrypt(plain.data() + 16, 16, out.data() + 16);

        auto fresh = keyedAES(mode);
        fresh->SetInitializationVector(iv2);
        fresh->Prepare();
        Bytes expected(32);
        if (mode == emCBC) {
            fresh->Encrypt(plain.data() + 16, 16, expected.data() + 16);
        } else {
            // Block number 1 of the new vector.
            Bytes both(32);
            // The old cipher had already used up counter 0, so the fresh one must run through a
            // block first. Its content is irrelevant, since the CTR key stream does not depend on
            // the text.
            std::memcpy(both.data() + 16, plain.data() + 16, 16);
            fresh->Encrypt(both.data(), 32, expected.data());
        }
        EXPECT_EQ(ToHex(out.data() + 16, 16), ToHex(expected.data() + 16, 16)) << int(mode);
    }
}

TEST(CryptBase, StreamFailures)
{
    const Bytes plain = ToBytes("twenty bytes of text");
    rtl::TMemoryStream source, target;
    source.WriteBuffer(plain.data(), int(plain.size()));
    auto aes = keyedAES(emCBC);
    aes->Prepare();

    // A source short of the count; the position still comes back.
    source.SetPosition(4);
    EXPECT_THROW(aes->EncryptStream(&source, 40, &target, true), rtl::EReadError);
    EXPECT_EQ(source.Position(), 4);

    FullStream full;
    source.SetPosition(0);
    EXPECT_THROW(aes->EncryptStream(&source, 20, &full, true), rtl::EWriteError);
    EXPECT_EQ(source.Position(), 0);

    // Taken after the failed calls above, which may have written something; the refusals below
    // must come before any output. 17 is not a whole number of blocks, -1 is no output length, and
    // -2 is no count, although -1 stands for the whole source.
    const int64_t written = target.Size();
    EXPECT_EQ(messageOf([&] { aes->DecryptStream(&source, 17, &target, 17, true); }), u"Invalid input");
    EXPECT_EQ(messageOf([&] { aes->DecryptStream(&source, 16, &target, -1, true); }), u"Invalid input");
    EXPECT_EQ(messageOf([&] { aes->EncryptStream(&source, -2, &target, true); }), u"Invalid input");
    EXPECT_EQ(target.Size(), written);

    rtl::TMemoryStream cipher;
    cipher.WriteBuffer(plain.data(), 16);
    cipher.SetPosition(0);
    EXPECT_THROW(aes->DecryptStream(&cipher, 32, &target, 32, true), rtl::EReadError);
    EXPECT_EQ(cipher.Position(), 0);
}

TEST(CryptBase, EncryptedStringOfTheEmptyText)
{
    auto aes = keyedAES(emCBC);
    const rtl::AnsiString encoded = aes->EncodeStringToBase64(u"", true);
    // digest (32) | one block | "!"
    Bytes raw(encoded.data(), encoded.data() + encoded.Length());
    // 49 bytes in groups of 3, rounded up, are 17 groups of 4 characters, or 68. The string calls
    // work here although the cipher was not prepared.
    EXPECT_EQ(raw.size(), 4u * ((32 + 16 + 1 + 2) / 3));
    EXPECT_EQ(aes->DecodeStringFromBase64(encoded, true), u"");
}

// Zero bytes after the closing "!" are dropped, however many there are, not
// only those the "=" padding stands for.
TEST(CryptBase, EncryptedStringReaderDropsEveryTrailingZero)
{
    auto aes = keyedAES(emCBC);
    const rtl::AnsiString encoded = aes->EncodeStringToBase64(u"zeros", true);
    TKRUByteArray raw(encoded.data(), encoded.data() + encoded.Length()), decoded;
    DecodeBase64(raw, &decoded);
    for (std::size_t zeros : {1, 3, 7}) {
        TKRUByteArray padded = decoded;
        padded.insert(padded.end(), zeros, 0);
        TKRUByteArray reencoded;
        EncodeBase64(padded, &reencoded);
        const rtl::AnsiString text(reinterpret_cast<const char*>(reencoded.data()), int(reencoded.size()));
        EXPECT_EQ(aes->DecodeStringFromBase64(text, true), u"zeros") << zeros;
    }
    // Eight times A decodes to six zero bytes; once they are dropped, no closing "!" is left to
    // find.
    EXPECT_EQ(messageOf([&] { aes->DecodeStringFromBase64("AAAAAAAA", true); }), u"Invalid input");
}

} // namespace
