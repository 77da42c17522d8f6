// AES (FIPS-197): the plain block functions on caller-owned contexts,
// exported outside any namespace; the cipher class on the framework's
// cipher engine; and one-call helpers for the encrypted-string format.
#pragma once

#include "crypto/Krucryptbase.h"
#include "rtl/UString.h"

#include <cstdint>

// An expanded key: the round keys (10, 12 or 14 rounds) and an information
// word whose first byte is the number of rounds times 16 (160, 192 or 224)
// once a key is set. Any other first byte counts as not keyed.
struct aes_encrypt_ctx {
    std::uint32_t ks[60];
    unsigned char inf[4];
};

// The same for decryption: the round keys of the equivalent inverse cipher.
struct aes_decrypt_ctx {
    std::uint32_t ks[60];
    unsigned char inf[4];
};

// The tables are compile-time constants: nothing to prepare. Returns 0.
int aes_init();

// Key setup; 0 for success. aes_*_key takes a length of 16, 24 or 32 (or
// 128, 192 or 256) and returns 1, changing nothing, for any other.
int aes_encrypt_key128(const unsigned char* key, aes_encrypt_ctx cx[1]);
int aes_encrypt_key192(const unsigned char* key, aes_encrypt_ctx cx[1]);
int aes_encrypt_key256(const unsigned char* key, aes_encrypt_ctx cx[1]);
int aes_encrypt_key(const unsigned char* key, int length, aes_encrypt_ctx cx[1]);
int aes_decrypt_key128(const unsigned char* key, aes_decrypt_ctx cx[1]);
int aes_decrypt_key192(const unsigned char* key, aes_decrypt_ctx cx[1]);
int aes_decrypt_key256(const unsigned char* key, aes_decrypt_ctx cx[1]);
int aes_decrypt_key(const unsigned char* key, int length, aes_decrypt_ctx cx[1]);

// One 16-byte block; in and out may be the same. 1, and nothing written,
// when the context is not keyed.
int aes_encrypt(const unsigned char* in, unsigned char* out, const aes_encrypt_ctx cx[1]);
int aes_decrypt(const unsigned char* in, unsigned char* out, const aes_decrypt_ctx cx[1]);

namespace Nkruaf {

// AES on the cipher engine: 16-byte blocks. A password gives AES-256 with
// the default SHA-256 key hash, AES-128 with MD4 or MD5.
class TKRUAES : public TKRUCryptBase {
public:
    TKRUAES();
    ~TKRUAES() override;

    // SHA-384 gives no AES key: "Invalid hash size".
    void SetHashKeySize(TKRUHashKeySize size) override;

protected:
    void DoEncrypt(const unsigned char* in, unsigned char* out) override;
    void DoDecrypt(const unsigned char* in, unsigned char* out) override;
    void DoEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count) override;
    void DoDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count) override;
    void DoCBCEncryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                            unsigned char* chain) override;
    void DoCBCDecryptBlocks(const unsigned char* in, unsigned char* out, unsigned int count,
                            unsigned char* chain) override;
    void DoCounterBlocks(const unsigned char* vector, std::uint32_t first, const unsigned char* in, unsigned char* out,
                         unsigned int count) override;
    // 16, 24 and 32 bytes pass; anything else is "Invalid key size".
    void ValidateCryptKeySize(unsigned int size) override;
    // Refuses to start without a valid key, so nothing is enciphered unkeyed.
    void DoPrepare() override;

private:
    aes_encrypt_ctx* EncryptContext;
    aes_decrypt_ctx* DecryptContext;
};

// One string in the encrypted-string format with a temporary TKRUAES: the
// key is the SHA-256 digest of the password's UTF-8 bytes; 16 bytes are
// read from iv in every mode (null sets no vector).
rtl::AnsiString AESEncodeStringToBase64(const rtl::UnicodeString& text, const unsigned char* iv,
                                        const rtl::UnicodeString& password, TKRUEncryptionMode mode, bool withHash);
rtl::UnicodeString AESDecodeStringFromBase64(const rtl::AnsiString& text, const unsigned char* iv,
                                             const rtl::UnicodeString& password, TKRUEncryptionMode mode,
                                             bool withHash);

} // namespace Nkruaf
