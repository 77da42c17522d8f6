/*
 * Checks the two adaptors that show a stream as a COM IStream: TKRUStreamAsIStream over the
 * framework's TKRUStream and TKRUVCLStreamAsIStream over rtl::TStream. The tests put an adaptor
 * over a stream in memory, work through the IStream calls and then look at the stream itself for
 * position and content. An adaptor shares the position of its stream, so moving either one moves
 * both. The streams stay with the test and must outlive their adaptors.
 */
#include "foundation/kruCoreExceptions.h"
#include "xml/kruStreamAsIStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace Nkruaf;

namespace {

// A memory stream whose reads fail by exception.
class FaultyStream : public rtl::TMemoryStream {
public:
    // Only reading fails. Write is inherited, so a test can still fill the stream first.
    int Read(void*, int) override { throw std::runtime_error("disk gone"); }
};

// A framework stream over bytes in memory.
class BytesStream : public TKRUStream {
public:
    std::int32_t Read(void* buffer, std::int32_t count) override
    {
        // Cuts the request to what is left: with 12 bytes, position 9 and a count of 8 it gives 3.
        const std::int32_t n = std::int32_t(std::min<std::int64_t>(count, std::int64_t(bytes.size()) - position));
        // Zero at the end, and below zero when the position lies past it, as it may after Seek or
        // SetSize.
        if (n <= 0)
            return 0;
        std::memcpy(buffer, bytes.data() + position, std::size_t(n));
        position += n;
        return n;
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override
    {
        // Grows only when the write runs past the end, so overwriting in the middle keeps the
        // size. A gap left by seeking past the end is filled with zero bytes.
        if (bytes.size() < std::size_t(position + count))
            bytes.resize(std::size_t(position + count));
        std::memcpy(bytes.data() + position, buffer, std::size_t(count));
        position += count;
        return count;
    }
    // Takes any target without a range check, and Read copes with a position past the end.
    std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) override
    {
        const std::int64_t base = method == smBeginning ? 0 : method == smCurrent ? position : std::int64_t(bytes.size());
        return position = base + offset;
    }
    // Leaves position alone, so after shrinking it can lie past the new end.
    void SetSize(std::int64_t size) override { bytes.resize(std::size_t(size)); }

    std::string bytes;
    std::int64_t position = 0;
};

// A new adaptor has no references, so the AddRef here makes the test its one holder and a single
// Release destroys it. The type of the stream picks the overload, and with it the adaptor class.
com::IStream* Adapt(TKRUStream* stream)
{
    com::IStream* adaptor = new TKRUStreamAsIStream(stream);
    adaptor->AddRef();
    return adaptor;
}

com::IStream* Adapt(rtl::TStream* stream)
{
    com::IStream* adaptor = new TKRUVCLStreamAsIStream(stream);
    adaptor->AddRef();
    return adaptor;
}

} // namespace

TEST(StreamAsIStream, SeekCopyAndStubs)
{
    rtl::TMemoryStream source, target;
    source.Write("0123456789AB", 12);
    // Writing left the position at 12, and the copy has to start at the first byte.
    source.Seek(std::int64_t(0), rtl::soBeginning);
    com::IStream* in = Adapt(&source);
    com::IStream* out = Adapt(&target);

    win32::LARGE_INTEGER zero{};
    win32::ULARGE_INTEGER position{};
    // Moves the stream behind the adaptor's back. A seek by zero from the current position must
    // then report 4 and move nothing.
    source.Seek(std::int64_t(4), rtl::soBeginning);
    ASSERT_EQ(in->Seek(zero, com::STREAM_SEEK_CUR, &position), win32::S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    EXPECT_EQ(source.Position(), 4);
    source.Seek(std::int64_t(0), rtl::soBeginning);

    win32::ULARGE_INTEGER count{}, read{}, written{};
    // Fewer than the 12 bytes there are, so the copy must stop by count before "AB" and not at the
    // end of the stream.
    count.QuadPart = 10;
    ASSERT_EQ(in->CopyTo(out, count, &read, &written), win32::S_OK);
    EXPECT_EQ(read.QuadPart, 10u);
    EXPECT_EQ(written.QuadPart, 10u);
    EXPECT_EQ(source.Position(), 10);
    EXPECT_EQ(std::string(static_cast<const char*>(target.Memory()), std::size_t(target.Size())), "0123456789");

    EXPECT_EQ(in->Commit(0), win32::E_NOTIMPL);
    EXPECT_EQ(in->Stat(nullptr, 0), win32::E_NOTIMPL);
    com::IStream* clone = nullptr;
    EXPECT_EQ(in->Clone(&clone), win32::E_NOTIMPL);
    in->Release();
    out->Release();
    // The streams are still the owner's.
    EXPECT_EQ(source.Size(), 12);
}

TEST(StreamAsIStream, ExceptionsBecomeFailures)
{
    FaultyStream faulty;
    faulty.Write("abc", 3);
    com::IStream* in = Adapt(&faulty);
    char buffer[4];
    // Starts at a value no read of 3 bytes could give, so the zero below proves that the count is
    // written on failure too.
    com::ULONG read = 99;
    EXPECT_EQ(in->Read(buffer, 3, &read), win32::E_FAIL);
    EXPECT_EQ(read, 0u);
    in->Release();
}

TEST(StreamAsIStream, FrameworkStreamReadWriteSeekAndStat)
{
    BytesStream stream;
    com::IStream* adaptor = Adapt(&stream);
    com::ULONG count = 0;
    ASSERT_EQ(adaptor->Write("0123456789AB", 12, &count), win32::S_OK);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(stream.bytes, "0123456789AB");

    win32::LARGE_INTEGER move{};
    win32::ULARGE_INTEGER position{};
    move.QuadPart = 2;
    ASSERT_EQ(adaptor->Seek(move, com::STREAM_SEEK_SET, &position), win32::S_OK);
    EXPECT_EQ(position.QuadPart, 2u);
    ASSERT_EQ(adaptor->Seek(move, com::STREAM_SEEK_CUR, &position), win32::S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    // Counted from the end: 12 - 3 = 9. The seeks before it went to 0 + 2 = 2 and 2 + 2 = 4.
    move.QuadPart = -3;
    ASSERT_EQ(adaptor->Seek(move, com::STREAM_SEEK_END, &position), win32::S_OK);
    EXPECT_EQ(position.QuadPart, 9u);
    move.QuadPart = 0;
    ASSERT_EQ(adaptor->Seek(move, com::STREAM_SEEK_CUR, &position), win32::S_OK);
    EXPECT_EQ(position.QuadPart, 9u);
    EXPECT_EQ(stream.position, 9);

    char buffer[8] = {};
    // Fewer bytes than asked for: S_FALSE, as IStream says.
    ASSERT_EQ(adaptor->Read(buffer, 8, &count), win32::S_FALSE);
    EXPECT_EQ(std::string(buffer, count), "9AB");

    win32::ULARGE_INTEGER size{};
    size.QuadPart = 4;
    ASSERT_EQ(adaptor->SetSize(size), win32::S_OK);
    EXPECT_EQ(stream.bytes, "0123");

    rtl::TMemoryStream target;
    com::IStream* out = Adapt(&target);
    // Set by hand because the read above left it at 12, past the end of the 4 bytes that remain.
    // From 1 there are 3 bytes to copy, and CopyTo answers S_OK though 10 were asked for.
    stream.position = 1;
    win32::ULARGE_INTEGER read{}, written{};
    size.QuadPart = 10;
    ASSERT_EQ(adaptor->CopyTo(out, size, &read, &written), win32::S_OK);
    EXPECT_EQ(read.QuadPart, 3u);
    EXPECT_EQ(written.QuadPart, 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(target.Memory()), std::size_t(target.Size())), "123");

    EXPECT_EQ(adaptor->Stat(nullptr, 0), win32::E_NOTIMPL);
    out->Release();
    // Zero shows that CopyTo and the other calls left no reference behind.
    EXPECT_EQ(adaptor->Release(), 0u);
    // The stream is still its owner's.
    EXPECT_EQ(stream.bytes, "0123");
}
