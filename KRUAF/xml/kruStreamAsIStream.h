// A framework or runtime stream shown as a COM IStream, for MSXML to load
// from and save into. The stream is borrowed and must outlive the adaptor,
// which lives by its reference count.
#pragma once

#include "foundation/kruBasicStreams.h"
#include "foundation/kruStreamAdaptors.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <vector>

namespace Nkruaf {

// Read, write, seek and resize requests go on to the held stream, with COM's unsigned counts
// fitted to the signed ones the stream takes. T is the stream's static type and settles at compile
// time which seek is called.
template <typename T>
class TKRUStreamTypeAsIStream : public TKRUBaseIStreamAdaptor {
public:
    explicit TKRUStreamTypeAsIStream(T* stream) : Stream(stream) {}

protected:
    // Protected, so an adaptor can't be a local variable or be deleted from outside.
    ~TKRUStreamTypeAsIStream() override = default;

    std::uint32_t DoRead(void* buffer, std::uint32_t count) override
    {
        // A result below zero counts as 0 bytes; the unsigned return would turn -1 into
        // 4294967295.
        return std::uint32_t(std::max(0, int(Stream->Read(buffer, clamp(count)))));
    }
    std::uint32_t DoWrite(const void* buffer, std::uint32_t count) override
    {
        return std::uint32_t(std::max(0, int(Stream->Write(buffer, clamp(count)))));
    }
    std::uint64_t DoSeek(std::uint16_t origin, std::int64_t move) override
    {
        if constexpr (std::is_base_of_v<rtl::TStream, T>)
            return std::uint64_t(Stream->Seek(move, rtl::TSeekOrigin(origin)));
        else
            return std::uint64_t(Stream->Seek(move, TKRUSeekMethod(origin)));
    }
    void DoSetSize(std::uint64_t newSize) override { Stream->SetSize(std::int64_t(newSize)); }
    // Copies in blocks of at most 65536 bytes, so a count of 100000 takes 65536 and then 34464. An
    // empty read or a short write ends it early, and the result counts the bytes written.
    std::uint64_t DoCopyTo(com::IStream* target, std::uint64_t count) override
    {
        TKRUIStreamAsTStream destination(target);
        std::vector<char> buffer(65536);
        std::uint64_t copied = 0;
        while (copied < count) {
            const std::uint32_t chunk = std::uint32_t(std::min<std::uint64_t>(count - copied, buffer.size()));
            const std::uint32_t got = DoRead(buffer.data(), chunk);
            if (got == 0)
                break;
            const int put = destination.Write(buffer.data(), int(got));
            copied += std::uint64_t(std::max(0, put));
            if (std::uint32_t(std::max(0, put)) < got)
                break;
        }
        return copied;
    }

    T* Stream;

private:
    // Without the cap, a count such as 0x80000000 would become a negative int.
    static int clamp(std::uint32_t count) { return int(std::min<std::uint32_t>(count, 0x7FFFFFFF)); }
};

using TKRUVCLStreamAsIStream = TKRUStreamTypeAsIStream<rtl::TStream>;
using TKRUStreamAsIStream = TKRUStreamTypeAsIStream<TKRUStream>;

} // namespace Nkruaf
