/*
 * Checks a CRC-32 class against zlib and fixed constants. The static calls take a running value
 * and return the next one, while calls on an object start afresh and keep the result for
 * GetCRCValue. In the stream calls the first flag starts at position 0 instead of the current one,
 * and the second puts the position back afterwards.
 */
#include "crypto/Krucrc32.h"

#include "CryptTestSupport.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <thread>
#include <zlib.h>

using namespace Nkruaf;
using namespace crypttest;

namespace {

// Starts from 0, the seed of a whole checksum. An empty vector may hand over a null pointer; zlib
// then returns 0, which is also the CRC of no bytes.
std::uint32_t zlibCrc(const Bytes& data)
{
    return std::uint32_t(crc32(0, data.data(), uInt(data.size())));
}

TEST(CRC32, StandardCheckValues)
{
    TKRUCRC32 crc;
    EXPECT_EQ(crc.GetCRC("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc.GetCRCValue(), 0xCBF43926u);
    // The text goes in as its UTF-16 bytes: this is the CRC of 41 00, while the single byte 41
    // would give 0xD3D99E8B.
    EXPECT_EQ(crc.GetCRC(rtl::UnicodeString(u"A")), 0xA8BB6CBBu);
    EXPECT_EQ(crc.GetCRC(rtl::UnicodeString()), 0u);
    EXPECT_EQ(TKRUCRC32::SharedTable().Entries[1], 0x77073096u);
    EXPECT_EQ(TKRUCRC32::SharedTable().Entries[255], 0x2D02EF8Du);
}

TEST(CRC32, NullBufferEmptyLengthAndNegativeLength)
{
    const unsigned char byte = 1;
    // A null buffer gives 0 and drops the running value, even with a length of 5; a real buffer of
    // length 0 hands the running value back.
    EXPECT_EQ(TKRUCRC32::GetCRC(0x12345678u, nullptr, 5), 0u);
    EXPECT_EQ(TKRUCRC32::GetCRC(0x12345678u, &byte, 0), 0x12345678u);
    EXPECT_THROW(TKRUCRC32::GetCRC(0x12345678u, &byte, -1), EKRUInvalidParameter);
}

class CRC32Paths : public BothPaths {};
CRYPT_BOTH_PATHS(CRC32Paths);

// Lengths around the 32-byte slices and the 64-byte folds, at every
// alignment, chained in pieces that cross them.
TEST_P(CRC32Paths, SplitsChainToTheOneCallResult)
{
    std::mt19937 rng(11);
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 200u,
                               1000u, 65537u}) {
        const Bytes data = RandomBytes(length, std::uint32_t(length));
        TKRUCRC32 crc;
        const std::uint32_t whole = crc.GetCRC(data.data(), int(data.size()));
        EXPECT_EQ(whole, zlibCrc(data)) << length;
        std::uint32_t chained = 0;
        for (std::size_t at = 0; at < length;) {
            // A piece can be 0 bytes long; that call must return the running value as it is, and
            // the loop draws again.
            const std::size_t piece = std::min<std::size_t>(length - at, rng() % 150);
            chained = TKRUCRC32::GetCRC(chained, data.data() + at, int(piece));
            at += piece;
        }
        EXPECT_EQ(chained, whole) << length;
        // Offsets 1, 6 and 11, as far as the length allows: 7 bytes get only 1 and 6.
        for (std::size_t offset = 1; offset < 16 && offset < length; offset += 5) {
            const Bytes rest(data.begin() + std::ptrdiff_t(offset), data.end());
            EXPECT_EQ(TKRUCRC32::GetCRC(0, data.data() + offset, int(length - offset)), zlibCrc(rest)) << length;
        }
    }
}

TEST(CRC32, StreamsAroundTheChunkSize)
{
    for (int size : {65535, 65536}) {
        const Bytes data = RandomBytes(std::size_t(size), std::uint32_t(size));
        rtl::TMemoryStream stream;
        stream.WriteBuffer(data.data(), size);
        TKRUCRC32 crc;
        EXPECT_EQ(crc.GetCRC(&stream, true, false), zlibCrc(data)) << size;
        EXPECT_EQ(stream.Position(), size);
        // At the end and not from the start: nothing to checksum.
        EXPECT_EQ(crc.GetCRC(&stream, false, false), 0u);
    }
}

TEST(CRC32, StreamFromTheMiddle)
{
    const Bytes data = RandomBytes(1000, 5);
    rtl::TMemoryStream stream;
    stream.WriteBuffer(data.data(), int(data.size()));
    stream.SetPosition(400);
    TKRUCRC32 crc;
    // Covers the 600 bytes from 400 on. The position carries over between these calls, so each
    // restore matters to the last one.
    EXPECT_EQ(crc.GetCRC(&stream, false, true), zlibCrc(Bytes(data.begin() + 400, data.end())));
    EXPECT_EQ(stream.Position(), 400);
    EXPECT_EQ(crc.GetCRC(&stream, true, true), zlibCrc(data));
    EXPECT_EQ(stream.Position(), 400);
    EXPECT_EQ(crc.GetCRC(&stream, false, false), zlibCrc(Bytes(data.begin() + 400, data.end())));
    EXPECT_EQ(stream.Position(), 1000);
}

class ShortStream : public rtl::TMemoryStream {
public:
    int64_t Size() override { return rtl::TMemoryStream::Size() + 1; }
};

TEST(CRC32, StreamStoppingBeforeItsEndRaisesAndRestores)
{
    ShortStream stream;
    stream.WriteBuffer("abcdef", 6);
    stream.SetPosition(2);
    TKRUCRC32 crc;
    // The call starts at 0 and finds 6 bytes where Size() promises 7. The position must return to
    // 2 although an exception ends the read.
    EXPECT_THROW(crc.GetCRC(&stream, true, true), rtl::EReadError);
    EXPECT_EQ(stream.Position(), 2);
}

TEST(CRC32, CopyAssignAndSwapCarryTheValue)
{
    TKRUCRC32 a;
    a.GetCRC("123456789", 9);
    TKRUCRC32 b(a);
    EXPECT_EQ(b.GetCRCValue(), 0xCBF43926u);
    TKRUCRC32 c;
    c = a;
    EXPECT_EQ(c.GetCRCValue(), 0xCBF43926u);
    TKRUCRC32 d;
    d.GetCRC("A", 1);
    const std::uint32_t dValue = d.GetCRCValue();
    d.Swap(a);
    EXPECT_EQ(d.GetCRCValue(), 0xCBF43926u);
    EXPECT_EQ(a.GetCRCValue(), dValue);
    a.Reset();
    EXPECT_EQ(a.GetCRCValue(), 0u);
}

TEST(CRC32, ThreadsMakingTheirFirstObjectsAgree)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so that each one writes its own element without a lock and
    // nothing reallocates under them.
    std::vector<std::uint32_t> results(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&results, i] {
            TKRUCRC32 crc;
            results[std::size_t(i)] = crc.GetCRC("123456789", 9);
        });
    for (auto& t : threads)
        t.join();
    for (std::uint32_t r : results)
        EXPECT_EQ(r, 0xCBF43926u);
}

} // namespace
