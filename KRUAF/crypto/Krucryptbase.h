// The framework's block-cipher engine. A derived cipher supplies the
// transform of one block, the check of a raw key's length and its key
// schedule; the base adds keys derived from passwords, the initialisation
// vector, five modes whose state runs on from call to call, padding, buffer,
// vector and stream forms, an optional data sink and the encrypted-string
// format.
//
// Calling order: choose the hash, mode and padding; set the key and (except
// for ECB) the vector; Prepare; then Encrypt or Decrypt any number of times,
// which continues one message. A new Prepare restarts the message.
//
// The encrypted-string format is a legacy one kept bit-exact because stored
// data relies on it: the key is the unsalted digest of the password, the
// digest of the plain text travels in clear, and nothing authenticates the
// cipher text.
#pragma once

#include "crypto/Kruhash.h"
#include "foundation/kruTypes.h"
#include "rtl/Closure.h"
#include "rtl/UString.h"

#include <cstdint>
#include <memory>

namespace rtl {
class TStream;
}

namespace Nkruaf {

class TKRUBaseDataStorage;
class TKRUCryptBase;
class TKRUStream;

enum TKRUEncryptionMode : std::uint8_t { emECB = 0, emCBC = 1, emCFB = 2, emOFB = 3, emCTR = 4 };

// Which digest turns a password into a key, and so the key's length.
enum TKRUHashKeySize : std::uint8_t { hksMD4 = 0, hksMD5 = 1, hksSHA256 = 2, hksSHA384 = 3 };

// Fills padLength bytes after the dataLength bytes of buffer.
using TKRUPadDataEvent = rtl::Closure<void(TKRUCryptBase* Sender, unsigned char* Buffer, unsigned int DataLength,
                                           unsigned int PadLength)>;

class TKRUCryptBase {
public:
    explicit TKRUCryptBase(unsigned int blockSize);
    virtual ~TKRUCryptBase();
    TKRUCryptBase(const TKRUCryptBase&) = delete;
    TKRUCryptBase& operator=(const TKRUCryptBase&) = delete;

    // ------------------------------------------------------------ keys

    // A size outside hksMD4..hksSHA384 raises "Invalid hash size" and keeps
    // the hash. The key is not derived again.
    virtual void SetHashKeySize(TKRUHashKeySize size);
    TKRUHashKeySize GetHashKeySize() const { return HashKeySize; }
    // Derives the key from the UTF-8 bytes of the password, unless the text
    // is the one held already (compared code unit by code unit).
    void SetPassword(const rtl::UnicodeString& password);
    const rtl::UnicodeString& GetPassword() const { return Password; }
    // Raises through ValidateCryptKeySize before anything changes.
    void SetCryptKey(const unsigned char* key, unsigned int size);
    void SetCryptKey(const TKRUByteArray& key);
    unsigned int GetKeySize() const { return static_cast<unsigned int>(CryptKey.size()); }
    unsigned int GetBlockSize() const { return BlockSize; }

    // Reads BlockSize bytes; null sets no vector. Replaces the running
    // vector at once.
    void SetInitializationVector(const unsigned char* iv);
    // "Initialization Vector has incorrect size" unless BlockSize bytes.
    void SetInitializationVector(const TKRUByteArray& iv);
    void ClearInitializationVector();

    // Starts a message. Every mode but ECB needs a vector.
    void Prepare();

    // ECB and CBC: size rounded up to whole blocks; other modes: size.
    // EKRUInvalidParameter when the result does not fit 32 bits.
    unsigned int GetOutputSize(unsigned int size) const;

    // ----------------------------------------------------------- data

    // out holds GetOutputSize(size) bytes. ECB and CBC pad a short block.
    void Encrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    // out holds size bytes; nothing is unpadded.
    void Decrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    // out grows to the output size (never shrinks); null out does nothing.
    void Encrypt(const TKRUByteArray& in, TKRUByteArray* out);
    void Decrypt(const TKRUByteArray& in, TKRUByteArray* out);

    // One mode's step, with no preparation or padding check.
    void ECBEncrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void ECBDecrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void CBCEncrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void CBCDecrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void CFBEncrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void CFBDecrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void OFBEncrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void OFBDecrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void CTREncrypt(const unsigned char* in, unsigned int size, unsigned char* out);
    void CTRDecrypt(const unsigned char* in, unsigned int size, unsigned char* out);

    // The first four bytes of the counter block of block number counter:
    // the vector's first four bytes exclusive-ored with it, little-endian.
    void ApplyCounterIncrement(unsigned char* block, std::uint32_t counter) const;

    // count -1: the whole source from position 0. Every block is written
    // whole, so a short final chunk still gives a full block. A source short
    // of the count raises EReadError, a short write EWriteError.
    void EncryptStream(rtl::TStream* source, std::int64_t count, rtl::TStream* target, bool restorePosition);
    // count must be whole blocks; the target receives plainSize bytes (or
    // count, when smaller).
    void DecryptStream(rtl::TStream* source, std::int64_t count, rtl::TStream* target, std::int64_t plainSize,
                       bool restorePosition);
    void EncryptStream(TKRUStream* source, std::int64_t count, TKRUStream* target, bool restorePosition);
    void DecryptStream(TKRUStream* source, std::int64_t count, TKRUStream* target, std::int64_t plainSize,
                       bool restorePosition);

    // Base64 of: digest of the plain part (withHash only) | cipher text of
    // the plain part (length of the UTF-8 text, 32-bit little-endian, and
    // the text) | "!". Each string is a message of its own.
    rtl::AnsiString EncodeStringToBase64(const rtl::UnicodeString& text, bool withHash);
    rtl::UnicodeString DecodeStringFromBase64(const rtl::AnsiString& text, bool withHash);

    // --------------------------------------------------------- settings

    TKRUEncryptionMode Mode = emCBC;
    // Not owned; receives every output of Encrypt and Decrypt.
    TKRUBaseDataStorage* DataStorage = nullptr;
    unsigned char PadCharacter = ' ';
    bool PadWithCharacter = true;
    TKRUPadDataEvent OnPadData;

protected:
    // in and out may be the same block.
    virtual void DoEncrypt(const unsigned char* in, unsigned char* out) = 0;
    virtual void DoDecrypt(const unsigned char* in, unsigned char* out) = 0;
    // count consecutive blocks (in and out may be the same). The engine's
    // batches go through these, so a cipher can work on several blocks at
    // once; by default each block is one DoEncrypt or DoDecrypt.
    virtual void DoEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count);
    virtual void DoDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count);
    // The modes' runs of whole blocks, for a cipher that does them faster
    // itself; by default they go through the block functions above.
    // CBC over count blocks from the chaining block chain, which is left
    // holding the last cipher block (in and out may be the same).
    virtual void DoCBCEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                                    unsigned char* chain);
    virtual void DoCBCDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                                    unsigned char* chain);
    // CTR over count blocks: out = in exclusive-or the enciphered counter
    // blocks first, first + 1, ... of vector (whose first four bytes, little
    // endian, are exclusive-ored with the number); no number passes 2^32 - 1.
    virtual void DoCounterBlocks(const unsigned char* vector, std::uint32_t first, const unsigned char* in,
                                 unsigned char* out, unsigned int count);
    // Raises when a raw key of size bytes is unacceptable.
    virtual void ValidateCryptKeySize(unsigned int size) = 0;
    // Restarts the running message from the vector as set.
    virtual void DoPrepare();

    const TKRUByteArray& GetCryptKey() const { return CryptKey; }

    // CTR: the number of the current keystream block since Prepare. Wider
    // than the counter itself, so running past the last block is refused
    // instead of wrapping to keystream already used.
    std::uint64_t BlockCounter = 0;

private:
    void CreateHash(TKRUHashKeySize size);
    void DestroyHash();
    void RequireFeedbackVector() const;
    // Refuses a CTR call that would need a keystream block past 2^32 - 1.
    void CheckCounterRange(unsigned int size) const;
    enum class TRegisterUse { FeedbackEncrypt, FeedbackDecrypt, OutputFeedback };
    void RegisterStep(const unsigned char* in, unsigned int size, unsigned char* out, TRegisterUse use);
    void CounterStep(const unsigned char* in, unsigned int size, unsigned char* out);

    std::unique_ptr<TKRUHashBase> KeyHash;
    rtl::UnicodeString Password;
    TKRUHashKeySize HashKeySize = hksSHA256;
    const unsigned int BlockSize;
    TKRUByteArray InitializationVector;
    TKRUByteArray FeedbackVector;
    unsigned int BlockPosition = 0;
    bool Prepared = false;
    TKRUByteArray CryptKey;
    // CBC decryption's saved blocks; CTR's keystream and counter blocks.
    TKRUByteArray WorkBuffer;
};

} // namespace Nkruaf
