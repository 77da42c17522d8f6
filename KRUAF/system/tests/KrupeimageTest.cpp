/*
 * Drives an image's certificate table through reading, adding, deleting and reloading, on copies
 * of fixture executables in a temporary folder. Results are checked from two sides: through the
 * image object itself and through Oracle, which reads the same file again and answers in lines of
 * text. The parameterised tests run once for each architecture, and the two plain tests cover an
 * object without a file and files that must be refused. Several tests compare the raw bytes before
 * and after, because a refused or neutral operation may not alter the file.
 */
#include "system/Krupeimage.h"

#include "foundation/kruCoreExceptions.h"

#include <gtest/gtest.h>

#ifdef RINGSIFT_PE_FIXTURES
#include "PEFixtures.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Nkruaf;
using namespace pefixtures;
namespace fs = std::filesystem;

namespace {

class PEImageTest : public ::testing::TestWithParam<const char*> {
protected:
    // A copy of the fixture for this architecture.
    fs::path copy(bool signedImage)
    {
        // For "i686" and a signed image the name becomes peimage-i686-signed.exe.
        const std::string name = std::string("peimage-") + GetParam() + (signedImage ? "-signed" : "") + ".exe";
        const fs::path target = dir.path(name);
        fs::copy_file(fs::path(RINGSIFT_PE_FIXTURES) / name, target);
        return target;
    }
    static rtl::UnicodeString wide(const fs::path& path) { return rtl::UnicodeString(path.string()); }

    testsupport::TempFolder dir;
};

TEST_P(PEImageTest, UnsignedImageHasNoEntries)
{
    TKRUPEImage image(wide(copy(false)), true);
    EXPECT_EQ(image.GetCount(), 0u);
    EXPECT_TRUE(image.Certificates.empty());
    EXPECT_EQ(image.FindCertificate(0), nullptr);
}

TEST_P(PEImageTest, SignatureReadsAsPefileSeesItAndSurvivesARewrite)
{
    const fs::path file = copy(true);
    const auto before = ReadBytes(file);
    const auto oracle = Oracle(file);
    // The third line, index 2, describes the first certificate entry, so it must exist before it
    // is compared.
    ASSERT_GE(oracle.size(), 3u);
    {
        // The block ends the image's life before the bytes are compared and the signature is
        // verified.
        TKRUPEImage image(wide(file), false);
        ASSERT_EQ(image.GetCount(), 1u);
        TKRUPECertificate& entry = image.GetCertificateItem(0);
        EXPECT_EQ(oracle[2], "entry " + Hex(entry.Buffer.data(), entry.Buffer.size()));
        EXPECT_EQ(entry.GetCertificate()->wCertificateType, win32::WIN_CERT_TYPE_PKCS_SIGNED_DATA);
        // The 8 bytes are the header in front of the data; dwLength counts header and data
        // together.
        EXPECT_EQ(entry.GetDataSize() + 8, entry.GetCertificate()->dwLength);
        EXPECT_EQ(image.UpdatePEHeader(), 1u);
    }
    EXPECT_EQ(ReadBytes(file), before);
    // The single quotes keep each path one shell word. All output is dropped, so only the exit
    // status decides.
    const std::string verify = std::string(RINGSIFT_OSSLSIGNCODE) + " verify -CAfile '" RINGSIFT_PE_FIXTURES
                             "/cert.pem' -in '" + file.string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0);
}

TEST_P(PEImageTest, AddFindAndDelete)
{
    const fs::path file = copy(false);
    TKRUPEImage image(wide(file), false);
    const unsigned char first[] = "first certificate";
    const unsigned char second[] = "second";
    // sizeof counts the closing zero, giving 18 bytes here and 7 for the second text. Each add
    // returns the index of its new entry.
    EXPECT_EQ(image.AddCertificate(first, sizeof first), 0u);
    EXPECT_EQ(image.AddCertificate(second, sizeof second), 1u);
    ASSERT_EQ(image.EnumerateCertificates(), 2u);
    ASSERT_NE(image.FindCertificate(1), nullptr);
    EXPECT_EQ(image.FindCertificate(2), nullptr);
    EXPECT_EQ(image.FindCertificate(1)->GetDataSize(), sizeof second);
    EXPECT_EQ(std::memcmp(image.FindCertificate(1)->GetData(), second, sizeof second), 0);

    // pefile finds both whole entries, 8-byte aligned, and a right checksum.
    auto oracle = Oracle(file);
    ASSERT_GE(oracle.size(), 5u); // security, checksum, two entries, then the resources
    EXPECT_EQ(oracle[3].rfind("entry ", 0), 0u);
    EXPECT_NE(oracle[4].rfind("entry ", 0), 0u);
    // Compares 26 bytes, 8 of header and 18 of data; the padding up to 32 is left out.
    EXPECT_EQ(oracle[2], "entry " + Hex(image.GetCertificateItem(0).Buffer.data(), 8 + sizeof first));
    // Skips the 9 characters of "checksum "; the two values that remain, parted by a space, must
    // be equal.
    const auto checksums = oracle[1].substr(9);
    EXPECT_EQ(checksums.substr(0, checksums.find(' ')), checksums.substr(checksums.find(' ') + 1));

    // Returns how many entries are left. The second certificate moves down to index 0, so the next
    // delete uses index 0 again.
    EXPECT_EQ(image.DeleteCertificate(0), 1u);
    EXPECT_EQ(image.GetCertificateItem(0).GetDataSize(), sizeof second);
    EXPECT_EQ(image.DeleteCertificate(0), 0u);
    oracle = Oracle(file);
    ASSERT_GE(oracle.size(), 1u);
    EXPECT_EQ(oracle[0], "security 0 0");
}

TEST_P(PEImageTest, SameNameKeepsTheOpenFile)
{
    const fs::path file = copy(true);
    TKRUPEImage image(wide(file), true);
    // The address is kept to show that loading the same name again does not replace the stream.
    TKRUFileStream* stream = image.Stream;
    EXPECT_EQ(image.LoadCertificateData(wide(file), true), 1u);
    EXPECT_EQ(image.Stream, stream);
    // Read only: the table cannot change.
    const unsigned char data[] = "x";
    EXPECT_THROW(image.AddCertificate(data, 1), EKRUWin32Exception);
    EXPECT_EQ(image.GetCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Architectures, PEImageTest, ::testing::Values("i686", "x86_64"));

TEST(PEImage, WithoutAFile)
{
    TKRUPEImage image;
    try {
        image.EnumerateCertificates();
        FAIL() << "no exception";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"File not open");
    }
    EXPECT_THROW(image.UpdatePEHeader(), EKRUException);
}

TEST(PEImage, RefusedFilesStayAsTheyWere)
{
    testsupport::TempFolder dir;
    const std::string notes = "MZ but nothing more of an image";
    const fs::path text = dir.File("notes.exe", notes);
    EXPECT_THROW(TKRUPEImage(rtl::UnicodeString(text.string()), false), EKRUWin32Exception);
    EXPECT_EQ(ReadBytes(text), std::vector<unsigned char>(notes.begin(), notes.end()));
    EXPECT_THROW(TKRUPEImage(rtl::UnicodeString(dir.path("missing.exe").string()), true), EKRUWin32Exception);

    // A table followed by other data cannot grow.
    const fs::path image = dir.path("tail.exe");
    fs::copy_file(fs::path(RINGSIFT_PE_FIXTURES) / "peimage-x86_64-signed.exe", image);
    {
        // The unnamed stream is closed at the end of this statement, so the bytes read next
        // include the appended text.
        std::ofstream(image, std::ios::app | std::ios::binary) << "appended";
    }
    const auto before = ReadBytes(image);
    const rtl::UnicodeString name(image.string());
    TKRUPEImage pe(name, false);
    const unsigned char data[] = "x";
    EXPECT_THROW(pe.AddCertificate(data, 1), EKRUWin32Exception);
    EXPECT_THROW(pe.DeleteCertificate(0), EKRUWin32Exception);
    EXPECT_EQ(ReadBytes(image), before);
}

} // namespace
#endif
