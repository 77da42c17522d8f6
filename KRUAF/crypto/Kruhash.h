// The framework's message digests behind one interface: Begin, any number
// of Hash calls, End. MD4 (RFC 1320), MD5 (RFC 1321) and SHA-2 (FIPS 180).
// MD4 and MD5 serve only the cipher's key options; they are not fit to
// protect anything on their own.
#pragma once

#include "crypto/Krusha2.h"
#include "foundation/kruTypes.h"
#include "rtl/UString.h"

#include <cstddef>
#include <cstdint>

namespace rtl {
class TStream;
}

namespace Nkruaf {

class TKRUHashBase {
public:
    TKRUHashBase(unsigned int blockSize, unsigned int digestSize) : BlockSize(blockSize), DigestSize(digestSize) {}
    virtual ~TKRUHashBase() = default;

    virtual void Begin() = 0;
    virtual void Hash(const unsigned char* data, std::uint32_t length) = 0;
    // Writes exactly DigestSize bytes.
    virtual void End(unsigned char* digest) = 0;

    // Each helper begins afresh and writes DigestSize bytes to digest.
    void HashData(const unsigned char* data, unsigned int length, unsigned char* digest);
    // The string's stored bytes, no terminator.
    void HashString(const rtl::AnsiString& text, unsigned char* digest);
    void HashByteArray(const TKRUByteArray& data, unsigned char* digest);
    // From the current position to the end, in chunks, so any size fits; a
    // stream that stops delivering before its end raises EReadError.
    void HashStream(rtl::TStream* stream, unsigned char* digest);

    const unsigned int BlockSize;
    const unsigned int DigestSize;
};

// The context of the RFCs' reference procedure for MD4 and MD5.
struct TKRUMDContext {
    std::uint32_t state[4];
    std::uint32_t count[2]; // message bits, low word first
    unsigned char buffer[64];
};

// What MD4 and MD5 share: the RFCs' context, update step and final step;
// they differ only in the block transform.
class TKRUMDHash : public TKRUHashBase {
public:
    ~TKRUMDHash() override;

    void Begin() override;
    void Hash(const unsigned char* data, std::uint32_t length) override;
    // Clears the whole context afterwards.
    void End(unsigned char* digest) override;

protected:
    using TTransform = void (*)(std::uint32_t state[4], const unsigned char block[64]);
    explicit TKRUMDHash(TTransform transform) : TKRUHashBase(64, 16), transform_(transform) {}

private:
    TTransform transform_;
    TKRUMDContext context_{};
};

class TKRUMD4 : public TKRUMDHash {
public:
    static constexpr unsigned int cBlockSize = 64;
    static constexpr unsigned int cDigestSize = 16;

    TKRUMD4();
};

class TKRUMD5 : public TKRUMDHash {
public:
    static constexpr unsigned int cBlockSize = 64;
    static constexpr unsigned int cDigestSize = 16;

    TKRUMD5();
};

void WipeContext(void* context, std::size_t size) noexcept;

// SHA-2 with an N-bit digest over the plain functions.
template <unsigned int N>
class TKRUSHA2 : public TKRUHashBase {
    static_assert(N == 224 || N == 256 || N == 384 || N == 512);

public:
    TKRUSHA2() : TKRUHashBase(N <= 256 ? 64 : 128, N / 8) {}
    // The block buffer still holds the last bytes hashed, a password maybe.
    ~TKRUSHA2() override { WipeContext(&context_, sizeof context_); }

    void Begin() override { sha2_begin(N, &context_); }
    void Hash(const unsigned char* data, std::uint32_t length) override { sha2_hash(data, length, &context_); }
    void End(unsigned char* digest) override { sha2_end(digest, &context_); }

private:
    sha2_ctx context_{};
};

using TKRUSHA2_256 = TKRUSHA2<256>;
using TKRUSHA2_384 = TKRUSHA2<384>;

// Only the constants of SHA-1; the framework has no SHA-1 digest.
class TKRUSHA1_64 {
public:
    static constexpr unsigned int cBlockSize = 64;
    static constexpr unsigned int cDigestSize = 20;
};

} // namespace Nkruaf
