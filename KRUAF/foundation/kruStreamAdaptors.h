// Views between the framework's streams and the runtime's TStream.
#pragma once

#include "com/ObjIdl.h"
#include "foundation/kruBasicStreams.h"
#include "rtl/Streams.h"

#include <atomic>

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

    TKRUStream* Bound() const { return stream_; }

private:
    TKRUStream* stream_ = nullptr;
};

// A COM IStream shown as a TStream; holds one reference on it. Failures
// show only as 0 counts and positions.
class TKRUIStreamAsTStream : public rtl::TStream {
public:
    TKRUIStreamAsTStream() = default;
    explicit TKRUIStreamAsTStream(com::IStream* stream) { Bind(stream); }
    ~TKRUIStreamAsTStream() override { Unbind(); }
    TKRUIStreamAsTStream(const TKRUIStreamAsTStream&) = delete;
    TKRUIStreamAsTStream& operator=(const TKRUIStreamAsTStream&) = delete;

    void Bind(com::IStream* stream);
    void Unbind() { Bind(nullptr); }

    using rtl::TStream::Seek;
    using rtl::TStream::SetSize;
    void SetSize(int NewSize) override;
    void SetSize(std::int64_t NewSize) override;
    int Read(void* Buffer, int Count) override;
    int Write(const void* Buffer, int Count) override;
    int Seek(int Offset, win32::WORD Origin) override;
    std::int64_t Seek(std::int64_t Offset, rtl::TSeekOrigin Origin) override;

private:
    std::int64_t seek(std::int64_t offset, win32::DWORD origin);

    com::IStream* stream_ = nullptr;
};

// The COM IStream face over five operations a derived class supplies. Lives
// by its reference count: made with new, deleted by the last Release.
// Commit, Revert, the region locks, Stat and Clone answer E_NOTIMPL.
class TKRUBaseIStreamAdaptor : public com::IStream {
public:
    TKRUBaseIStreamAdaptor() = default;
    TKRUBaseIStreamAdaptor(const TKRUBaseIStreamAdaptor&) = delete;
    TKRUBaseIStreamAdaptor& operator=(const TKRUBaseIStreamAdaptor&) = delete;

    // IUnknown, ISequentialStream and IStream.
    com::HRESULT QueryInterface(com::REFIID riid, void** object) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;
    // S_FALSE for a short read.
    com::HRESULT Read(void* buffer, com::ULONG count, com::ULONG* read) override;
    com::HRESULT Write(const void* buffer, com::ULONG count, com::ULONG* written) override;
    com::HRESULT Seek(win32::LARGE_INTEGER move, win32::DWORD origin, win32::ULARGE_INTEGER* newPosition) override;
    com::HRESULT SetSize(win32::ULARGE_INTEGER newSize) override;
    com::HRESULT CopyTo(com::IStream* target, win32::ULARGE_INTEGER count, win32::ULARGE_INTEGER* read,
                        win32::ULARGE_INTEGER* written) override;
    com::HRESULT Commit(win32::DWORD flags) override;
    com::HRESULT Revert() override;
    com::HRESULT LockRegion(win32::ULARGE_INTEGER offset, win32::ULARGE_INTEGER count, win32::DWORD lockType) override;
    com::HRESULT UnlockRegion(win32::ULARGE_INTEGER offset, win32::ULARGE_INTEGER count,
                              win32::DWORD lockType) override;
    com::HRESULT Stat(com::STATSTG* stat, win32::DWORD flags) override;
    com::HRESULT Clone(com::IStream** clone) override;

protected:
    virtual std::uint32_t DoRead(void* buffer, std::uint32_t count) = 0;
    virtual std::uint32_t DoWrite(const void* buffer, std::uint32_t count) = 0;
    virtual std::uint64_t DoSeek(std::uint16_t origin, std::int64_t move) = 0;
    virtual void DoSetSize(std::uint64_t newSize) = 0;
    virtual std::uint64_t DoCopyTo(com::IStream* target, std::uint64_t count) = 0;
    virtual ~TKRUBaseIStreamAdaptor() = default;

private:
    std::atomic<std::uint32_t> count_{0};
};

// Holds either a TStream or a TKRUStream (through an adaptor it owns) and
// offers the TStream view of both. Never owns the bound stream. Move-only:
// a copy would free the adaptor twice.
class TKRUStreamFacade {
public:
    TKRUStreamFacade() = default;
    explicit TKRUStreamFacade(rtl::TStream* stream) { Bind(stream); }
    explicit TKRUStreamFacade(TKRUStream* stream) { Bind(stream); }
    TKRUStreamFacade(TKRUStreamFacade&& other) noexcept;
    TKRUStreamFacade& operator=(TKRUStreamFacade&& other) noexcept;
    TKRUStreamFacade(const TKRUStreamFacade&) = delete;
    TKRUStreamFacade& operator=(const TKRUStreamFacade&) = delete;
    ~TKRUStreamFacade() { Reset(); }

    void Reset();
    void Bind(rtl::TStream* stream);
    void Bind(TKRUStream* stream);

    bool IsBound() const { return view_ != nullptr; }
    rtl::TStream* AsTStream() const { return view_; }
    operator rtl::TStream*() const { return view_; }
    rtl::TStream* operator->() const { return view_; }
    TKRUStream* AsKRUStream() const { return adaptor_ ? adaptor_->Bound() : nullptr; }
    operator TKRUStream*() const { return AsKRUStream(); }
    bool GetIsVCLStream() const { return !adaptor_ && view_; }
    bool GetIsKRUStream() const { return adaptor_ != nullptr; }

private:
    TKRUStreamAdaptor* adaptor_ = nullptr;
    rtl::TStream* view_ = nullptr;
};

} // namespace Nkruaf
