// Secrets must not outlive their use in memory the program hands back: every
// block freed while a secret is in use is scanned for it. This program has
// an allocator of its own for that, so it is kept apart from the other tests.
#include "crypto/Kruaes.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<bool> scanning{false};
std::atomic<int> blocksWithSecret{0};
// The forms of the secret's first characters that a copy may hold: UTF-8,
// UTF-16 and UTF-32, little-endian.
std::vector<std::string> patterns;

bool holdsSecret(const void* block, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(block);
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return std::search(bytes, bytes + size, pattern.begin(), pattern.end()) != bytes + size;
    });
}

std::vector<std::string> formsOf(std::u32string_view prefix)
{
    std::string utf8, utf16, utf32;
    for (char32_t c : prefix) {
        for (int i = 0; i < 4; ++i)
            utf32 += char(c >> (8 * i));
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
        utf16 += char(c);
        utf16 += char(c >> 8);
    }
    return {utf8, utf16, utf32};
}

// Scans the blocks freed while it lives for the first characters of secret
// (at most U+07FF).
class FreedBlockScan {
public:
    explicit FreedBlockScan(std::u32string_view secret)
    {
        patterns = formsOf(secret.substr(0, 6));
        blocksWithSecret = 0;
        scanning = true;
    }
    ~FreedBlockScan() { scanning = false; }
    int Found() const { return blocksWithSecret; }
};

} // namespace

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (block && scanning && holdsSecret(block, malloc_usable_size(block)))
        ++blocksWithSecret;
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace {

using namespace Nkruaf;

const unsigned char IV[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

TEST(SecretWipe, PasswordAndPlainTextLeaveNoFreedCopy)
{
    // Long enough for the heap, non-ASCII so that UTF-8 is longer than the
    // character count.
    const std::u32string password = U"Pässwörd für die Gesprächsaufnahmen";
    const std::u32string text = U"Geheimnis: Rückruf um 14 Uhr, Apparat 4711, Zürich";
    const rtl::UnicodeString password16(u"Pässwörd für die Gesprächsaufnahmen");
    const rtl::UnicodeString text16(u"Geheimnis: Rückruf um 14 Uhr, Apparat 4711, Zürich");
    for (TKRUEncryptionMode mode : {emECB, emCBC, emCTR}) {
        for (const std::u32string* secret : {&password, &text}) {
            // Released after the scan: the text handed back is the caller's.
            rtl::UnicodeString decoded;
            {
                FreedBlockScan scan(*secret);
                const rtl::AnsiString encoded = AESEncodeStringToBase64(text16, IV, password16, mode, true);
                decoded = AESDecodeStringFromBase64(encoded, IV, password16, mode, true);
                EXPECT_EQ(scan.Found(), 0) << int(mode) << (secret == &text ? " text" : " password");
            }
            EXPECT_EQ(decoded, text16);
        }
    }
}

} // namespace
