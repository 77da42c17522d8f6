/*
 * Tests the bridges between TKRUStream, rtl::TStream and com::IStream, together with the stream
 * over caller-owned memory and the storage that a decompressor feeds. The stream fixtures wrap an
 * rtl::TMemoryStream, so a bridge is driven from one side and its effect checked on the other.
 * Lifetimes are followed through a counter kept outside the object. Event order is checked through
 * one list of strings that the recorder and the decompressor both append to.
 */
#include "foundation/kruStreamAdaptors.h"

#include "com/ComInterface.h"
#include "foundation/Krudatastorage.h"
#include "foundation/Krudecompressbase.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Nkruaf;
using win32::LARGE_INTEGER;
using win32::ULARGE_INTEGER;

namespace {

// An IStream face over a memory stream; counts its destruction.
class MemoryIStream : public TKRUBaseIStreamAdaptor {
public:
    // The counter is optional, but when given it must outlive the object, because the destructor
    // writes to it.
    explicit MemoryIStream(int* deaths = nullptr) : deaths_(deaths) {}
    rtl::TMemoryStream memory;

protected:
    // Being protected, it rules out a local variable or an outside delete; the object has to be
    // made with new and ended by its last Release.
    ~MemoryIStream() override
    {
        if (deaths_)
            ++*deaths_;
    }
    std::uint32_t DoRead(void* buffer, std::uint32_t count) override { return std::uint32_t(memory.Read(buffer, int(count))); }
    std::uint32_t DoWrite(const void* buffer, std::uint32_t count) override
    {
        return std::uint32_t(memory.Write(buffer, int(count)));
    }
    std::uint64_t DoSeek(std::uint16_t origin, std::int64_t move) override
    {
        // The number is cast, not translated: STREAM_SEEK_SET, CUR and END are 0, 1 and 2, the
        // same as soBeginning, soCurrent and soEnd.
        return std::uint64_t(memory.Seek(move, rtl::TSeekOrigin(origin)));
    }
    void DoSetSize(std::uint64_t size) override { memory.SetSize(std::int64_t(size)); }
    // Claims the full count without moving a byte, just to satisfy the base class.
    std::uint64_t DoCopyTo(com::IStream*, std::uint64_t count) override { return count; }

private:
    int* deaths_;
};

// A TKRUStream over a memory stream.
class MemoryKRUStream : public TKRUStream {
public:
    rtl::TMemoryStream memory;
    std::int32_t Read(void* buffer, std::int32_t count) override { return memory.Read(buffer, count); }
    std::int32_t Write(const void* buffer, std::int32_t count) override { return memory.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) override
    {
        // Relies on TKRUSeekMethod and TSeekOrigin numbering their origins alike.
        return memory.Seek(offset, rtl::TSeekOrigin(method));
    }
    void SetSize(std::int64_t size) override { memory.SetSize(size); }
};

} // namespace

TEST(KRUStreamAdaptor, SeeksMapTheirOrigins)
{
    MemoryKRUStream stream;
    stream.memory.SetSize(std::int64_t(100));
    TKRUStreamAdaptor adaptor(&stream);
    EXPECT_EQ(adaptor.Seek(std::int64_t(-10), rtl::soEnd), 90);
    // An unknown origin yields 0 and must not move the stream, which is why the position is still
    // 90 two lines below.
    EXPECT_EQ(adaptor.Seek(5, win32::WORD(7)), 0);
    EXPECT_EQ(adaptor.Seek(std::int64_t(5), rtl::TSeekOrigin(7)), 0);
    EXPECT_EQ(stream.GetPosition(), 90);
    // 90 - 4 = 86; an offset widened without its sign would land about 4 GiB further on.
    EXPECT_EQ(adaptor.Seek(-4, win32::WORD(1)), 86); // 32-bit offsets keep their sign
    EXPECT_EQ(adaptor.Size(), 100);
    adaptor.SetSize(40);
    EXPECT_EQ(stream.GetSize(), 40);
}

TEST(KRUBaseIStreamAdaptor, ComFace)
{
    int deaths = 0;
    auto* object = new MemoryIStream(&deaths);
    com::IStream* stream = object;
    // The first AddRef gives 1, so a new object starts at zero and creating it holds no reference.
    EXPECT_EQ(stream->AddRef(), 1u);

    struct Case {
        const com::IID* iid;
        win32::HRESULT result;
    };
    const Case cases[] = {
        {&com::IID_IUnknown, win32::S_OK},
        {&com::IID_IStream, win32::S_OK},
        {&com::IID_ISequentialStream, win32::S_OK},
        {&com::GUID_NULL, win32::E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // Starts as a non-null pointer, so the refused query proves that the out parameter is
        // cleared and not just left alone.
        void* out = &deaths;
        EXPECT_EQ(stream->QueryInterface(*c.iid, &out), c.result);
        if (c.result == win32::S_OK) {
            EXPECT_EQ(out, static_cast<com::IStream*>(object));
            // A successful query takes one reference; releasing it must bring the count back to
            // the 1 held by the test.
            EXPECT_EQ(stream->Release(), 1u);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(stream->QueryInterface(com::IID_IStream, nullptr), win32::E_POINTER);

    com::ULONG written = 0;
    EXPECT_EQ(stream->Write("abcdef", 6, &written), win32::S_OK);
    EXPECT_EQ(written, 6u);
    LARGE_INTEGER move{};
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(move, com::STREAM_SEEK_SET, &position), win32::S_OK);
    EXPECT_EQ(position.QuadPart, 0u);
    char buffer[8] = {};
    // The count pointer may be null. This read consumes "ab" and leaves four bytes for the next
    // one.
    EXPECT_EQ(stream->Read(buffer, 2, nullptr), win32::S_OK);
    com::ULONG read = 0;
    // Eight bytes are asked for and four remain, so the call delivers those four and reports
    // S_FALSE, not an error.
    EXPECT_EQ(stream->Read(buffer, 8, &read), win32::S_FALSE); // short read
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    com::STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, 0), win32::E_NOTIMPL);
    EXPECT_EQ(stream->Clone(nullptr), win32::E_NOTIMPL);
    EXPECT_EQ(stream->Commit(0), win32::E_NOTIMPL);

    // Seen as a TStream, the IStream is held by a reference of its own.
    {
        // The view raises the count from 1 to 2 and gives its reference back when the block ends.
        TKRUIStreamAsTStream view(stream);
        // Seeking past the six bytes is allowed; the relative seek that follows counts from there,
        // 10 - 4 = 6.
        EXPECT_EQ(view.Seek(10, win32::WORD(0)), 10);
        EXPECT_EQ(view.Seek(-4, win32::WORD(1)), 6);
        EXPECT_EQ(view.Seek(1, win32::WORD(9)), 0);
        EXPECT_EQ(view.Seek(std::int64_t(-1), rtl::soEnd), 5);
        // From position 5 of 6 a single byte is left; through the TStream face a short read is
        // just a smaller count.
        EXPECT_EQ(view.Read(buffer, 8), 1);
        EXPECT_EQ(buffer[0], 'f');
        view.SetSize(3);
        EXPECT_EQ(object->memory.Size(), 3);
        // Drops the test's own reference, 2 to 1. From here the view alone keeps the object alive,
        // so neither pointer may be used after the block.
        EXPECT_EQ(stream->Release(), 1u); // the view's reference remains
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1); // the last Release deleted it
}

TEST(KRUStreamFacade, BindsEitherKindAndMoves)
{
    MemoryKRUStream krus;
    rtl::TMemoryStream vcl;
    TKRUStreamFacade facade(&krus);
    EXPECT_TRUE(facade.GetIsKRUStream());
    EXPECT_FALSE(facade.GetIsVCLStream());
    EXPECT_EQ(facade.AsKRUStream(), &krus);
    // The arrow reaches the TStream face, and the two bytes must arrive in the TKRUStream behind
    // it.
    facade->Write("xy", 2);
    EXPECT_EQ(krus.GetSize(), 2);

    facade.Bind(&vcl); // the adaptor goes (ASan sees a leak or a double free)
    EXPECT_FALSE(facade.GetIsKRUStream());
    EXPECT_TRUE(facade.GetIsVCLStream());
    EXPECT_EQ(facade.AsTStream(), &vcl);
    EXPECT_EQ(facade.AsKRUStream(), nullptr);

    facade.Bind(&krus);
    // The move must leave the source unbound, otherwise two facades would answer for the same
    // adaptor.
    TKRUStreamFacade moved(std::move(facade));
    EXPECT_FALSE(facade.IsBound());
    EXPECT_EQ(moved.AsKRUStream(), &krus);
    // Bound beforehand, so that the move assignment has to replace an existing binding.
    TKRUStreamFacade target(&vcl);
    target = std::move(moved);
    EXPECT_EQ(target.AsKRUStream(), &krus);
    // The cast chooses between the Bind overloads, which a bare nullptr could not do; binding null
    // unbinds.
    target.Bind(static_cast<TKRUStream*>(nullptr));
    EXPECT_FALSE(target.IsBound());
}

TEST(KRUVoidStream, WritesStayInTheCallersBuffer)
{
    unsigned char memory[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The constness of the pointer sets the mode: void* gives a writable stream, const void*
    // further down one that refuses writes.
    TKRUVoidStream stream(static_cast<void*>(memory), 8);
    stream.SetPosition(2);
    EXPECT_EQ(stream.Write("abcd", 4), 4);
    EXPECT_EQ(stream.Position(), 6);
    // The literal is split because a hex escape takes as many hex digits as follow, and "abcd"
    // would be swallowed by \x01.
    EXPECT_EQ(std::memcmp(memory, "\x00\x01" "abcd" "\x06\x07", 8), 0);
    try {
        // 6 + 4 = 10 exceeds the 8 bytes, so the write is refused as a whole and the position
        // stays at 6.
        stream.Write("wxyz", 4);
        FAIL();
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Stream cannot be resized");
    }
    EXPECT_EQ(stream.Position(), 6);
    EXPECT_EQ(stream.Write("", 0), 0);
    stream.SetPosition(0);
    char read[3];
    EXPECT_EQ(stream.Read(read, 3), 3);

    const unsigned char constant[4] = {9, 9, 9, 9};
    TKRUVoidStream readOnly(static_cast<const void*>(constant), 4);
    EXPECT_THROW(readOnly.Write("a", 1), rtl::EWriteError);
    EXPECT_EQ(readOnly.Read(read, 3), 3);

    // The end of a write near 2 GiB must not wrap to a negative position
    // and pass the size check; the memory is never touched when it holds.
    TKRUVoidStream large(static_cast<void*>(memory), std::numeric_limits<int>::max());
    // Adding 4 passes the largest int by 2, which 32-bit arithmetic would turn into a negative
    // end.
    large.SetPosition(std::numeric_limits<int>::max() - 2);
    EXPECT_THROW(large.Write("abcd", 4), EKRUException);
    EXPECT_EQ(large.Position(), std::numeric_limits<int>::max() - 2);
}

namespace {

struct Recorder {
    std::vector<std::string> events;
    void Received(TKRUBaseDataStorage*, const unsigned char* data, std::uint32_t size)
    {
        events.push_back("received " + std::string(reinterpret_cast<const char*>(data), size));
    }
    void Processed(TKRUBaseDataStorage*, const unsigned char* data, std::uint32_t size)
    {
        events.push_back("processed " + std::string(reinterpret_cast<const char*>(data), size));
    }
    void Decompressed(TKRUDecompressBase*, const unsigned char*, std::uint32_t size)
    {
        events.push_back("decompressed " + std::to_string(size));
    }
};

// Passes its input through as one block.
class PassThrough : public TKRUDecompressBase {
public:
    // Must be set before Prepare, since the overrides use it without a null check.
    std::vector<std::string>* events = nullptr;

protected:
    void DoPrepare() override { events->push_back("prepare"); }
    void DoDecompress(unsigned char* data, std::uint32_t size) override
    {
        // Copies without a bound, so a block must not be larger than GetBufferSize, 16384 bytes by
        // default.
        std::memcpy(GetBuffer(), data, size);
        DoOnDecompressedData(GetBuffer(), size);
    }
    void DoEndDecompression() override { events->push_back("end"); }
};

// A stream that takes nothing.
class FullStream : public rtl::TMemoryStream {
public:
    // Reports zero bytes taken without raising anything, so the caller has to notice the short
    // write itself.
    int Write(const void*, int) override { return 0; }
};

} // namespace

TEST(KRUDataStorage, EventOrderAndShortWrites)
{
    Recorder recorder;
    rtl::TMemoryStream memory;
    TKRUStreamStorage storage(&memory);
    storage.OnReceivedData = rtl::MakeClosure<&Recorder::Received>(&recorder);
    storage.OnProcessedData = rtl::MakeClosure<&Recorder::Processed>(&recorder);

    PassThrough decompressor;
    decompressor.events = &recorder.events;
    EXPECT_EQ(decompressor.GetBufferSize(), 16384u);
    decompressor.DataStorage = &storage;
    decompressor.OnDecompressedData = rtl::MakeClosure<&Recorder::Decompressed>(&recorder);
    unsigned char input[] = {'h', 'e', 'l', 'l', 'o'};
    decompressor.Prepare();
    decompressor.Decompress(input, 5, false);
    // Only the call with true as its last argument ends the decompression, so "end" appears once,
    // after the second block.
    decompressor.Decompress(input, 2, true);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"prepare", "received hello", "processed hello",
                                                         "decompressed 5", "received he", "processed he",
                                                         "decompressed 2", "end"}));
    EXPECT_EQ(memory.Size(), 7);

    recorder.events.clear();
    TKRUStreamStorage unbound;
    unbound.OnReceivedData = rtl::MakeClosure<&Recorder::Received>(&recorder);
    unbound.OnProcessedData = rtl::MakeClosure<&Recorder::Processed>(&recorder);
    // With no stream bound there is nothing to write to, yet both events still fire.
    unbound.ProcessData(input, 1);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"received h", "processed h"}));

    recorder.events.clear();
    FullStream full;
    TKRUStreamStorage failing(&full);
    failing.OnProcessedData = rtl::MakeClosure<&Recorder::Processed>(&recorder);
    // None of the five bytes is taken, so the error comes before the processed event, which must
    // stay silent for data that was not stored.
    EXPECT_THROW(failing.ProcessData(input, 5), rtl::EWriteError);
    EXPECT_TRUE(recorder.events.empty());

    // A size of zero leaves no buffer at all, so nothing may be decompressed until a size is set
    // again.
    decompressor.SetBufferSize(0);
    EXPECT_EQ(decompressor.GetBuffer(), nullptr);
}
