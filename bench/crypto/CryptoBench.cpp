// Our AES, digests and CRC-32 against OpenSSL's EVP and zlib on the same
// 16 MiB, timed in turn. Each counter is a speed ratio, the peer's time over
// ours: above 1 we are faster.
//
// Ratio_CryptoPortable forces our portable code; run it with OpenSSL's AES,
// PCLMULQDQ and SHA instructions masked too (run-crypto-bench.sh does).
// Ratio_CryptoNative lets both sides use what the processor has.
#include "crypto/Kruaes.h"
#include "crypto/Krucrc32.h"
#include "crypto/Krucryptsupport.h"
#include "crypto/Kruhash.h"

#include "InTurn.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// 16 × 1,048,576 = 16,777,216 bytes: small enough for the int and unsigned casts below, and a
// whole number of 16-byte AES blocks, so CBC needs no padding.
constexpr std::size_t DataSize = 16u << 20;

// Built on the first call and shared by both sides. The fixed seed gives the same bytes in every
// process, so runs stay comparable.
const Bytes& data()
{
    static const Bytes bytes = [] {
        Bytes b(DataSize);
        std::mt19937 rng(1);
        for (auto& c : b)
            c = static_cast<unsigned char>(rng());
        return b;
    }();
    return bytes;
}

// 32 bytes select AES-256 on our side, matching the EVP_aes_256 ciphers of the peer.
const unsigned char Key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const unsigned char IV[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// ------------------------------------------------------------------ ours

struct OurAES {
    explicit OurAES(Nkruaf::TKRUEncryptionMode mode)
    {
        aes.Mode = mode;
        aes.SetCryptKey(Key, sizeof Key);
        aes.SetInitializationVector(IV);
    }
    // Prepare is inside the timed call, just as the peer's EVP_CipherInit_ex is.
    unsigned char encrypt(Bytes& out)
    {
        aes.Prepare();
        aes.Encrypt(data().data(), unsigned(DataSize), out.data());
        return out[0];
    }
    // Decrypts the same random bytes rather than real ciphertext: without padding, CBC accepts any
    // whole blocks, and the plaintext is not looked at.
    unsigned char decrypt(Bytes& out)
    {
        aes.Prepare();
        aes.Decrypt(data().data(), unsigned(DataSize), out.data());
        return out[0];
    }
    Nkruaf::TKRUAES aes;
};

template <typename Hash>
unsigned char ourDigest()
{
    Hash hash;
    // Room for the longest digest used here, the 48 bytes of SHA-384.
    unsigned char digest[64];
    hash.HashData(data().data(), unsigned(DataSize), digest);
    return digest[0];
}

// ------------------------------------------------------------------ peer

struct PeerCipher {
    PeerCipher(const EVP_CIPHER* cipher, bool encrypt) : ctx(EVP_CIPHER_CTX_new()), cipher(cipher), encrypt(encrypt) {}
    ~PeerCipher() { EVP_CIPHER_CTX_free(ctx); }
    unsigned char run(Bytes& out)
    {
        int n = 0;
        // Setting key and IV again restarts the chain or counter, so each run does the same work
        // whatever ran before.
        EVP_CipherInit_ex(ctx, cipher, nullptr, Key, IV, encrypt ? 1 : 0);
        // With padding on, decryption would hold back the last block until a final call. With it
        // off, the single update below writes all 16 MiB.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, out.data(), &n, data().data(), int(DataSize));
        return out[0];
    }
    EVP_CIPHER_CTX* ctx;
    const EVP_CIPHER* cipher;
    bool encrypt;
};

unsigned char peerDigest(const char* name)
{
    // MD4 comes from the legacy provider. Loading a provider explicitly stops OpenSSL from loading
    // the default one by itself, so that is loaded too, for the other digests. The statics do both
    // once per process.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    if (md)
        EVP_Digest(data().data(), DataSize, digest, &size, md, nullptr);
    EVP_MD_free(md);
    return digest[0];
}

// ------------------------------------------------------------- the runs

void runRatios(benchmark::State& state, bool portable)
{
    Nkruaf::CryptSupport::ForcePortablePaths(portable);
    // Generates the input now, so that its cost stays out of the first timing.
    data();
    Bytes out(DataSize), peerOut(DataSize);
    // CTR is timed in one direction only, because its decryption is the same operation.
    OurAES cbcEnc(Nkruaf::emCBC), cbcDec(Nkruaf::emCBC), ctr(Nkruaf::emCTR);
    PeerCipher peerCbcEnc(EVP_aes_256_cbc(), true), peerCbcDec(EVP_aes_256_cbc(), false);
    PeerCipher peerCtr(EVP_aes_256_ctr(), true);
    Nkruaf::TKRUCRC32 crc;

    // The callables go in pairs, ours and then the peer's, in the order of names below; a new pair
    // needs its name at the same position.
    const auto seconds = bench::TimeInTurn(
        state, [&] { return cbcEnc.encrypt(out); }, [&] { return peerCbcEnc.run(peerOut); },
        [&] { return cbcDec.decrypt(out); }, [&] { return peerCbcDec.run(peerOut); },
        [&] { return ctr.encrypt(out); }, [&] { return peerCtr.run(peerOut); },
        [] { return ourDigest<Nkruaf::TKRUSHA2_256>(); }, [] { return peerDigest("SHA256"); },
        [] { return ourDigest<Nkruaf::TKRUSHA2_384>(); }, [] { return peerDigest("SHA384"); },
        [] { return ourDigest<Nkruaf::TKRUMD5>(); }, [] { return peerDigest("MD5"); },
        [] { return ourDigest<Nkruaf::TKRUMD4>(); }, [] { return peerDigest("MD4"); },
        [&] { return crc.GetCRC(data().data(), int(DataSize)); },
        [] { return std::uint32_t(crc32(0, data().data(), uInt(DataSize))); });

    const char* const names[] = {"aes256_cbc_enc", "aes256_cbc_dec", "aes256_ctr", "sha256",
                                 "sha384",         "md5",            "md4",        "crc32"};
    // Pair i sits at 2i and 2i + 1: sha256, i = 3, divides seconds[7] by seconds[6]. Ours at 0.2 s
    // and the peer at 0.3 s would give 1.5.
    for (std::size_t i = 0; i < std::size(names); ++i)
        state.counters[names[i]] = seconds[2 * i + 1] / seconds[2 * i];
    // Keeps the portable setting from outliving this run in the process.
    Nkruaf::CryptSupport::ForcePortablePaths(false);
}

void Ratio_CryptoPortable(benchmark::State& state)
{
    runRatios(state, true);
}
BENCHMARK(Ratio_CryptoPortable)->Unit(benchmark::kMillisecond)->Iterations(10);

void Ratio_CryptoNative(benchmark::State& state)
{
    runRatios(state, false);
}
BENCHMARK(Ratio_CryptoNative)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
