// Views between the framework's streams and the runtime's TStream.
#pragma once

#include "foundation/kruBasicStreams.h"
#include "rtl/Streams.h"

namespace Nkruaf {

// A TKRUStream shown as a TStream. The bound stream is not owned.
class TKRUStreamAdaptor : public rtl::TStream {
public:
    TKRUStreamAdaptor() = default;
    explicit TKRUStreamAdaptor(TKRUStream* stream) : stream_(stream) {}

    TKRUStream* Bind(TKRUStream* stream)
    {
        stream_ = stream;
        return stream;
    }

    using rtl::TStream::Seek;
    using rtl::TStream::SetSize;
    void SetSize(int NewSize) override { stream_->SetSize(std::int64_t(NewSize)); }
    void SetSize(std::int64_t NewSize) override { stream_->SetSize(NewSize); }
    int Read(void* Buffer, int Count) override { return stream_->Read(Buffer, Count); }
    int Write(const void* Buffer, int Count) override { return stream_->Write(Buffer, Count); }
    // Origins 0..2; any other returns 0 without seeking.
    int Seek(int Offset, win32::WORD Origin) override;
    std::int64_t Seek(std::int64_t Offset, rtl::TSeekOrigin Origin) override;

private:
    TKRUStream* stream_ = nullptr;
};

} // namespace Nkruaf
