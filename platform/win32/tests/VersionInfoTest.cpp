/*
 * Exercises the version calls against a module built for the tests: size the version block, copy
 * it into a byte vector, then look values up by backslash-separated path. One helper does the
 * sizing and copying for most tests, and each test queries or alters its own copy. The fixed part,
 * the translation pair and the string table are checked in turn, followed by a block with a
 * corrupted length and by files that have no block to offer.
 */
#include "win32/VersionInfo.h"

#include "win32/CodePages.h"
#include "win32/Modules.h"

#include "testsupport/BytesRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace win32;

namespace {

// Returns a fresh copy on each call, so a test may overwrite bytes in it without touching another
// test's data.
std::vector<BYTE> moduleVersionBlock()
{
    const std::u16string path = PathFromNative(RINGSIFT_TEST_MODULE);
    // Starts non-zero so that the check for 0 below proves the call wrote to it.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    EXPECT_GT(size, 0u);
    // A buffer one byte short is refused; the call does not hand back a truncated block.
    EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, size - 1, block.data()));
    EXPECT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    return block;
}

TEST(VersionInfoTest, FixedPartAndTranslation)
{
    const std::vector<BYTE> block = moduleVersionBlock();
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    // Copied out because the value is an untyped pointer to bytes, with no promise of the
    // structure's alignment.
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
    // Each half packs two 16-bit numbers, the higher one first: 0x00020005 is 2.5 and 0x00000011
    // is 0.17, so the file version is 2.5.0.17.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00020005u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000011u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00020005u);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const BYTE* pair = static_cast<const BYTE*>(value);
    // Two little-endian words, language first and code page second. 1200 is 0x04B0, so the pair
    // spells the 040904B0 key used for the string table below.
    EXPECT_EQ(pair[0] | pair[1] << 8, 0x0409);
    EXPECT_EQ(pair[2] | pair[3] << 8, 1200);
}

TEST(VersionInfoTest, ALoadedModulesFileIsNotReadAgain)
{
    const std::u16string path = PathFromNative(RINGSIFT_TEST_MODULE);
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module);
    // A first pass, outside the measurement, takes any one-time reading with it; the count below
    // covers the second pass alone.
    moduleVersionBlock();

    const uint64_t before = testsupport::BytesReadByThisThread();
    const std::vector<BYTE> block = moduleVersionBlock();
    EXPECT_LT(testsupport::BytesReadByThisThread() - before, 512u) << "no more than the count itself";
    void* value = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    FreeLibrary(module);
}

TEST(VersionInfoTest, StringKeysIgnoreCase)
{
    const std::vector<BYTE> block = moduleVersionBlock();
    struct {
        const char16_t* path;
        const char16_t* text; // null: not there
    } const cases[] = {
        {u"\\StringFileInfo\\040904B0\\CompanyName", u"Vornak, Inc."},
        {u"\\stringfileinfo\\040904b0\\companyNAME", u"Vornak, Inc."},
        {u"\\StringFileInfo\\040904B0\\FileDescription", u"Test module"},
        {u"\\StringFileInfo\\040904B0\\OriginalFilename", u"libwin32_test_module.so"},
        {u"\\StringFileInfo\\040904B0\\LegalCopyright", nullptr},
        {u"\\StringFileInfo\\040704B0\\CompanyName", nullptr},
        {u"\\NoSuchBlock", nullptr},
    };
    for (const auto& c : cases) {
        void* value = nullptr;
        UINT length = 0;
        const bool ok = VerQueryValueW(block.data(), c.path, &value, &length);
        EXPECT_EQ(ok, c.text != nullptr);
        if (ok && c.text) {
            const std::u16string text(c.text);
            // The length is in characters, not bytes: "Test module" gives 11 + 1 = 12, and the
            // comparison below covers 24 bytes.
            ASSERT_EQ(length, text.size() + 1); // counts the NUL
            EXPECT_EQ(std::memcmp(value, text.c_str(), length * 2), 0);
        }
    }
}

TEST(VersionInfoTest, GeneratedFromTheProjectVersion)
{
    const std::u16string path = PathFromNative(RINGSIFT_VERSION_MODULE);
    // The handle argument may be null. A size of 0 leaves the vector empty, which the next check
    // catches before anything is copied.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, DWORD(block.size()), block.data()));
    void* value;
    UINT length;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length));
    const std::u16string expected = PathFromNative(RINGSIFT_PROJECT_VERSION);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value), length - 1), expected);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    // The text before the first dot, or the whole text if there is none, must equal the high word
    // of the fixed version.
    const std::u16string major = expected.substr(0, expected.find(u'.'));
    EXPECT_EQ(fixed.dwFileVersionMS >> 16, DWORD(std::stoul(std::string(major.begin(), major.end()))));
}

TEST(VersionInfoTest, DamagedOrMissingBlocks)
{
    std::vector<BYTE> block = moduleVersionBlock();
    // A child claiming more than its parent holds ends the walk.
    void* value;
    UINT length;
    // The root's three header words take 6 bytes and its key "VS_VERSION_INFO" 32 with the NUL; 38
    // is padded to 40, and 40 + 52 = 92 = 0x5C.
    const size_t child = 0x5C; // "StringFileInfo" follows the 52-byte fixed part
    ASSERT_EQ(block[child + 6], 'S');
    // The child's first word is its length, low byte first, so these two bytes make it claim
    // 0x7FFF = 32767 bytes.
    block[child] = 0xFF;
    block[child + 1] = 0x7F;
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\CompanyName", &value, &length));

    // The test program has no resources; a missing file has nothing.
    EXPECT_EQ(GetFileVersionInfoSizeW(u"/proc/self/exe", nullptr), 0u);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"/nonexistent/file.dll", nullptr), 0u);
}

} // namespace
