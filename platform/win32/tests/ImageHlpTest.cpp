/*
 * Adds, lists, reads and removes certificates in a small PE image on disk and checks the file's
 * own bytes afterwards. smallImage builds the headers in memory, the fixture's open writes them to
 * a temporary file and returns a handle, and bytes reads the file back outside that handle. One
 * test follows good entries from adding to removal; the other damages one field at a time and
 * expects refusal with the file unchanged.
 */
#include "win32/ImageHlp.h"

#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace win32;

namespace {

// The PE header starts at 0x40; 4 signature bytes and a 20-byte file header precede the optional
// header, which puts it at 0x58 and the security entry at 0xD8.
constexpr size_t kOptional = 0x40 + 24;              // PE32 optional header
constexpr size_t kChecksum = kOptional + 64;
constexpr size_t kSecurity = kOptional + 96 + 4 * 8; // data directory 4

void put32(std::vector<BYTE>& b, size_t at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = BYTE(value >> (8 * i));
}

// Headers of a PE32 image and nothing else, 0x200 bytes.
std::vector<BYTE> smallImage()
{
    std::vector<BYTE> b(0x200);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, 0x40);
    std::memcpy(&b[0x40], "PE\0\0", 4);
    // 224 is 96 bytes of fixed fields plus 16 directories of 8 bytes.
    b[0x40 + 20] = 224; // optional header size
    b[kOptional] = 0x0B;
    b[kOptional + 1] = 0x01;
    put32(b, kOptional + 92, 16);
    return b;
}

class ImageHlpTest : public ::testing::Test {
protected:
    // Replaces the file and opens it. The inner scope closes the stream, which flushes the bytes
    // before CreateFileW sees the file. The fixture remembers only the latest handle, so a test
    // that opens twice must close the first itself.
    HANDLE open(const std::vector<BYTE>& bytes)
    {
        {
            std::ofstream out(dir.path("image.exe"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        const std::u16string name = dir.path("image.exe").u16string();
        handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return handle;
    }
    std::vector<BYTE> bytes()
    {
        std::ifstream in(dir.path("image.exe"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void TearDown() override
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }

    testsupport::TempFolder dir;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

TEST_F(ImageHlpTest, AddAndRemoveKeepTheTableAndChecksumRight)
{
    const HANDLE file = open(smallImage());
    // Length 11 in four bytes, revision 0x0200, type 2 (signed data), then three bytes of content.
    BYTE entry[11] = {11, 0, 0, 0, 0, 2, 2, 0, 'a', 'b', 'c'};
    DWORD index = 9, count = 9;
    ASSERT_TRUE(ImageAddCertificate(file, reinterpret_cast<WIN_CERTIFICATE*>(entry), &index));
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(ImageAddCertificate(file, reinterpret_cast<WIN_CERTIFICATE*>(entry), &index));
    EXPECT_EQ(index, 1u);
    auto b = bytes();
    ASSERT_EQ(b.size(), 0x200u + 16 + 16); // each entry padded to 8 bytes
    EXPECT_EQ(b[kSecurity] | b[kSecurity + 1] << 8, 0x200);
    EXPECT_EQ(b[kSecurity + 4], 32);
    DWORD stored;
    std::memcpy(&stored, &b[kChecksum], 4);
    EXPECT_EQ(stored, PEChecksum(b.data(), b.size(), kChecksum));

    DWORD indices[2] = {};
    ASSERT_TRUE(ImageEnumerateCertificates(file, WIN_CERT_TYPE_PKCS_SIGNED_DATA, &count, indices, 2));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(indices[1], 1u);
    ASSERT_TRUE(ImageEnumerateCertificates(file, WIN_CERT_TYPE_X509, &count, nullptr, 0));
    EXPECT_EQ(count, 0u);

    BYTE back[16];
    DWORD length = 4;
    // The 4 bytes offered are too few; the call stores the needed 11, without the padding, in
    // length, and the next call passes that on.
    EXPECT_FALSE(ImageGetCertificateData(file, 1, reinterpret_cast<WIN_CERTIFICATE*>(back), &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 11u);
    ASSERT_TRUE(ImageGetCertificateData(file, 1, reinterpret_cast<WIN_CERTIFICATE*>(back), &length));
    EXPECT_EQ(std::memcmp(back, entry, 11), 0);
    EXPECT_FALSE(ImageGetCertificateData(file, 2, reinterpret_cast<WIN_CERTIFICATE*>(back), &length));

    // After the first removal the second entry moves down to index 0, so the same index works
    // twice and then finds nothing.
    ASSERT_TRUE(ImageRemoveCertificate(file, 0));
    ASSERT_TRUE(ImageRemoveCertificate(file, 0));
    EXPECT_FALSE(ImageRemoveCertificate(file, 0));
    b = bytes();
    EXPECT_EQ(b.size(), 0x200u);
    EXPECT_EQ(b[kSecurity] | b[kSecurity + 4], 0);
}

TEST_F(ImageHlpTest, MalformedImagesAreRefusedAndLeftAlone)
{
    // Each row overwrites one field of a valid image. For example, a table moved to 0x1F8 with its
    // 16 bytes ends at 0x208, past the 0x200-byte file, and 4 directories leave no entry with
    // index 4.
    struct Case {
        const char* what;
        size_t at;
        DWORD value;
        DWORD error;
    } cases[] = {
        {"header beyond the file", 0x3C, 0x1000, ERROR_BAD_EXE_FORMAT},
        {"unknown optional magic", kOptional, 0x999, ERROR_BAD_EXE_FORMAT},
        {"too few directories", kOptional + 92, 4, ERROR_BAD_EXE_FORMAT},
        {"table beyond the file", kSecurity, 0x1F8, ERROR_INVALID_DATA},
        {"table inside the headers", kSecurity, 0x100, ERROR_INVALID_DATA},
        {"table not aligned", kSecurity, 0x1F4, ERROR_INVALID_DATA},
        {"entry shorter than its header", 0x1F0, 4, ERROR_INVALID_DATA},
        {"entry longer than the table", 0x1F0, 0x20, ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        auto image = smallImage();
        // A table of one 16-byte entry at 0x1F0, the last bytes of the file.
        put32(image, kSecurity, 0x1F0);
        put32(image, kSecurity + 4, 16);
        put32(image, 0x1F0, 16);
        // The magic is 16 bits wide, so put32 would also overwrite the two bytes after it.
        if (c.at == kOptional)
            image[kOptional] = BYTE(c.value), image[kOptional + 1] = BYTE(c.value >> 8);
        else
            put32(image, c.at, c.value);
        const HANDLE file = open(image);
        DWORD count = 0, index = 0;
        EXPECT_FALSE(ImageEnumerateCertificates(file, CERT_SECTION_TYPE_ANY, &count, nullptr, 0)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        BYTE entry[8] = {8, 0, 0, 0, 0, 2, 2, 0};
        EXPECT_FALSE(ImageAddCertificate(file, reinterpret_cast<WIN_CERTIFICATE*>(entry), &index)) << c.what;
        EXPECT_FALSE(ImageRemoveCertificate(file, 0)) << c.what;
        EXPECT_EQ(bytes(), image) << c.what;
        CloseHandle(file);
        // Reset so that TearDown does not close the last handle a second time.
        handle = INVALID_HANDLE_VALUE;
    }
}

} // namespace
