// What the crypto tests share: hex helpers, a fixture that runs each test
// on the portable code and on the processor's instructions, and libcrypto
// as the oracle for digests.
#pragma once

#include "crypto/Krucryptsupport.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace crypttest {

using Bytes = std::vector<unsigned char>;

inline Bytes FromHex(const std::string& hex)
{
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const unsigned char* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string ToHex(const Bytes& data)
{
    return ToHex(data.data(), data.size());
}

inline Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<unsigned char>(rng());
    return out;
}

// libcrypto's digest by name ("MD4" comes from the legacy provider).
inline Bytes OracleDigest(const char* name, const Bytes& data)
{
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    EXPECT_NE(md, nullptr) << name;
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (md)
        EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr);
    EVP_MD_free(md);
    out.resize(size);
    return out;
}

// The message of the framework exception f raises.
inline std::u16string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Nkruaf::EKRUException& e) {
        return e.Message.str();
    }
    return u"(nothing raised)";
}

// Parameter true: the portable code is forced.
class BothPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { Nkruaf::CryptSupport::ForcePortablePaths(GetParam()); }
    void TearDown() override { Nkruaf::CryptSupport::ForcePortablePaths(false); }
};

inline std::string PathName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Portable" : "Native";
}

#define CRYPT_BOTH_PATHS(Fixture) \
    INSTANTIATE_TEST_SUITE_P(Paths, Fixture, ::testing::Bool(), ::crypttest::PathName)

} // namespace crypttest
