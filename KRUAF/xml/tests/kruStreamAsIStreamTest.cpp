#include "foundation/kruCoreExceptions.h"
#include "xml/kruStreamAsIStream.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Nkruaf;

namespace {

// A memory stream whose reads fail by exception.
class FaultyStream : public rtl::TMemoryStream {
public:
    int Read(void*, int) override { throw std::runtime_error("disk gone"); }
};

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
    source.Seek(std::int64_t(0), rtl::soBeginning);
    com::IStream* in = Adapt(&source);
    com::IStream* out = Adapt(&target);

    win32::LARGE_INTEGER zero{};
    win32::ULARGE_INTEGER position{};
    source.Seek(std::int64_t(4), rtl::soBeginning);
    ASSERT_EQ(in->Seek(zero, com::STREAM_SEEK_CUR, &position), win32::S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    EXPECT_EQ(source.Position(), 4);
    source.Seek(std::int64_t(0), rtl::soBeginning);

    win32::ULARGE_INTEGER count{}, read{}, written{};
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
    com::ULONG read = 99;
    EXPECT_EQ(in->Read(buffer, 3, &read), win32::E_FAIL);
    EXPECT_EQ(read, 0u);
    in->Release();
}
