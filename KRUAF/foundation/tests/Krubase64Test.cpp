/*
 * Exercises Base64 encoding and decoding in their string, byte-vector, stream and file forms. The
 * first tests pin the in-memory behaviour: known vectors, size calculations, rejected lengths,
 * characters outside the alphabet and random round trips. The later ones send small inputs through
 * temporary files and two kinds of stream, to see where the output lands and which exception a
 * failure raises. Decoding yields three bytes for each group of four characters and turns padding
 * into zero bytes, so the expected results for padded input are longer than the plain text.
 */
#include "foundation/Krubase64.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

using namespace Nkruaf;
using rtl::AnsiString;

TEST(Base64, Rfc4648Vectors)
{
    struct Case {
        std::string plain, encoded, decoded; // decoded keeps the padding's zero bytes
    };
    // Strings with zero bytes are built with an explicit length, because a plain literal would end
    // at the first zero. The last row reaches both ends of the alphabet: FB FF 00 splits into the
    // six-bit values 62, 63, 60 and 0, which are "+", "/", "8" and "A".
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", std::string("f\0\0", 3)},
        {"fo", "Zm8=", std::string("fo\0", 3)},
        {"foo", "Zm9v", "foo"},
        {"foob", "Zm9vYg==", std::string("foob\0\0", 6)},
        {"fooba", "Zm9vYmE=", std::string("fooba\0", 6)},
        {"foobar", "Zm9vYmFy", "foobar"},
        {std::string("\xFB\xFF\x00", 3), "+/8A", std::string("\xFB\xFF\x00", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(EncodeBase64(AnsiString(c.plain)).str(), c.encoded);
        EXPECT_EQ(DecodeBase64(AnsiString(c.encoded)).str(), c.decoded);

        // The old contents are there to show that the vector form replaces its output; appending
        // would leave "stale" in front and fail the comparison.
        TKRUByteArray encoded{'s', 't', 'a', 'l', 'e'};
        EncodeBase64(TKRUByteArray(c.plain.begin(), c.plain.end()), &encoded);
        EXPECT_EQ(encoded, TKRUByteArray(c.encoded.begin(), c.encoded.end()));
        TKRUByteArray decoded{'s', 't', 'a', 'l', 'e'};
        DecodeBase64(encoded, &decoded);
        EXPECT_EQ(decoded, TKRUByteArray(c.decoded.begin(), c.decoded.end()));
    }
}

TEST(Base64, Sizes)
{
    // The size is four characters per started group of three bytes, so 1 and 3 both give 4. For
    // 3221225469 there are 1073741823 groups and 4294967292 characters, the largest multiple of
    // four that an unsigned 32-bit value holds.
    const unsigned int encoded[][2] = {{0, 0}, {1, 4}, {3, 4}, {4, 8}, {3221225469u, 4294967292u}};
    for (const auto& c : encoded)
        EXPECT_EQ(GetEncodedBase64Size(c[0]), c[1]) << c[0];
    // One byte more starts another group and would need 4294967296 characters, which no longer
    // fits, so the function raises instead of wrapping round to 0.
    EXPECT_THROW(GetEncodedBase64Size(3221225470u), EKRUInvalidParameter);
    EXPECT_THROW(GetEncodedBase64Size(std::numeric_limits<unsigned int>::max()), EKRUInvalidParameter);

    // A started group counts in full here too, so 5 gives 6, although the decoder itself refuses
    // that length. The size takes no account of padding.
    const unsigned int decoded[][2] = {{0, 0}, {4, 3}, {5, 6}, {8, 6}};
    for (const auto& c : decoded)
        EXPECT_EQ(GetDecodedBase64Size(c[0]), c[1]) << c[0];
}

TEST(Base64, LengthNotMultipleOfFourRaisesAndLeavesOutput)
{
    // Both outputs hold known values before the failing calls, so that a decoder which clears or
    // resizes them before checking the length is noticed at the end.
    AnsiString text("untouched");
    TKRUByteArray vector{1, 2};
    for (const char* input : {"Zm9vY", "Z", "Zm9"}) {
        try {
            DecodeBase64(AnsiString(input), &text);
            FAIL() << input;
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, u"Invalid input length");
        }
        // The length comes from char_traits so that the literal's terminating zero is not passed
        // on as input; with it, "Zm9" would become a valid length of four.
        EXPECT_THROW(DecodeBase64(TKRUByteArray(input, input + std::char_traits<char>::length(input)), &vector),
                     EKRUException);
    }
    EXPECT_EQ(text.str(), "untouched");
    EXPECT_EQ(vector, TKRUByteArray({1, 2}));
}

TEST(Base64, CharactersOutsideTheAlphabetCountAsZero)
{
    // Every byte value is safe to decode; "A" is the character of 0.
    for (int c = 0; c < 256; ++c) {
        // The padding character "=" is not skipped, so it is checked as a zero value along with
        // the control characters and the bytes above 127.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
            continue;
        // Four equal characters form one complete group, and four times six zero bits make three
        // zero bytes. The count constructor also works for c = 0, where a literal would be empty.
        const std::string odd(4, char(c));
        EXPECT_EQ(DecodeBase64(AnsiString(odd)).str(), std::string(3, '\0')) << c;
    }
}

TEST(Base64, RoundTripOfWholeGroups)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    // Steps of three keep padding out of the encoded text. With n = 1 the decoder would return
    // three bytes, the last two zero, and the comparison with the input would fail.
    for (int n = 0; n <= 300; n += 3) {
        TKRUByteArray data(n);
        for (auto& b : data)
            b = static_cast<unsigned char>(rng());
        TKRUByteArray encoded, decoded;
        EncodeBase64(data, &encoded);
        DecodeBase64(encoded, &decoded);
        ASSERT_EQ(decoded, data) << n;
    }
}

namespace {

// Copies the whole stream from its memory, whatever the current position is, so callers need not
// rewind first.
std::string contents(rtl::TMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// A framework stream over a fixed buffer: writes beyond it run short.
class TKRUStreamOver : public TKRUStream {
public:
    // The buffer is borrowed, not owned, and must outlive the stream.
    TKRUStreamOver(char* buffer, int size) : buffer_(buffer), size_(size) {}
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void* data, std::int32_t count) override
    {
        // Takes only what still fits: with size 4 and position 1, a write of 4 returns 3. The
        // lower bound of 0 covers a position past the end, where the remaining room is negative.
        const std::int32_t n = std::max(0, std::min<std::int32_t>(count, size_ - position_));
        std::memcpy(buffer_ + position_, data, size_t(n));
        position_ += n;
        return n;
    }
    std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) override
    {
        // The offset counts from the current position, from the end or, for any other method, from
        // the start.
        position_ = std::int32_t(offset + (method == smCurrent ? position_ : method == smEnd ? size_ : 0));
        return position_;
    }

private:
    char* buffer_;
    std::int32_t size_;
    std::int32_t position_ = 0;
};

} // namespace

TEST(Base64, StreamAndFileForms)
{
    const testsupport::TempFolder folder("krubase64");
    const auto plainFile = folder.path() / "plain.bin";
    const auto codedFile = folder.path() / "coded.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(plainFile, std::ios::binary) << "foobar!";
    std::ofstream(codedFile, std::ios::binary) << "Zm9vYmFyIQ==";

    // The output is written at its position; the input is read from its start.
    rtl::TMemoryStream input;
    input.WriteBuffer("foo", 3);
    rtl::TMemoryStream output;
    output.WriteBuffer(">", 1);
    EncodeBase64(&input, &output);
    EXPECT_EQ(contents(output), ">Zm9v");

    rtl::TMemoryStream encoded;
    EncodeBase64File(rtl::UnicodeString(plainFile.string()), &encoded);
    EXPECT_EQ(contents(encoded), "Zm9vYmFyIQ==");
    rtl::TMemoryStream decoded;
    DecodeBase64File(rtl::UnicodeString(codedFile.string()), &decoded);
    // Twelve characters decode to nine bytes: the seven of the text and a zero for each of the two
    // padding characters.
    EXPECT_EQ(contents(decoded), std::string("foobar!\0\0", 9));

    rtl::TMemoryStream odd;
    odd.WriteBuffer("Zm9", 3);
    EXPECT_THROW(DecodeBase64(&odd, &output), EKRUException);

    const rtl::UnicodeString missing(std::string((folder.path() / "missing").string()));
    EXPECT_THROW(EncodeBase64File(missing, &output), rtl::EFOpenError);
}

TEST(Base64, FrameworkStreamForms)
{
    const testsupport::TempFolder folder("krubase64");
    const auto plainFile = folder.path() / "plain.bin";
    std::ofstream(plainFile, std::ios::binary) << "fo";

    // A framework stream over a fixed buffer: a write beyond it runs short.
    char buffer[4] = {};
    TKRUStreamOver small(buffer, sizeof buffer);
    // Two bytes encode to four characters, which fill the buffer exactly.
    EncodeBase64File(rtl::UnicodeString(plainFile.string()), &small);
    EXPECT_EQ(std::string(buffer, 4), "Zm8=");
    // From position 1 only three of the four characters fit, and the short write has to surface as
    // an exception rather than as truncated output.
    small.SetPosition(1);
    EXPECT_THROW(EncodeBase64File(rtl::UnicodeString(plainFile.string()), &small), rtl::EWriteError);

    const rtl::UnicodeString missing(std::string((folder.path() / "missing").string()));
    try {
        DecodeBase64File(missing, &small);
        FAIL() << "no exception";
    } catch (const EKRUWin32Exception& e) {
        // The framework stream form reports a missing file with its own exception type and
        // message, unlike the rtl stream form, which raises EFOpenError.
        EXPECT_EQ(e.Message, u"Unable to determine file size");
    }
}
