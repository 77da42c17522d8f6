// Feeds arbitrary text to the encrypted-string reader in every mode, with
// and without the digest: it may refuse the input with a framework
// exception, never crash, hang or raise anything else.
#include "crypto/Kruaes.h"
#include "foundation/kruCoreExceptions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the mode and the digest flag.
    const auto mode = static_cast<Nkruaf::TKRUEncryptionMode>(data[0] % 5);
    const bool withHash = data[0] & 0x80;
    static const unsigned char iv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const rtl::AnsiString text(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    try {
        Nkruaf::AESDecodeStringFromBase64(text, iv, u"password", mode, withHash);
    } catch (const Nkruaf::EKRUException&) {
    }
    return 0;
}
