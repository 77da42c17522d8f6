/*
 * Converts calls between three stream interfaces: the framework's TKRUStream, the runtime's
 * TStream and COM's IStream. The first two adaptors forward each call to the stream they are bound
 * to, so a stream must be bound before they are used. The COM base class works the other way
 * round, turning IStream calls into the Do operations of a derived class and their results into
 * HRESULTs. The facade lets callers work with one TStream pointer whichever kind of stream was
 * bound.
 */
#include "foundation/kruStreamAdaptors.h"

#include <utility>

namespace Nkruaf {

int TKRUStreamAdaptor::Seek(int Offset, win32::WORD Origin)
{
    if (Origin > 2)
        return 0;
    // The cast needs TKRUSeekMethod to number beginning, current and end as 0, 1 and 2, in the
    // order of Origin. The new position is narrowed to int.
    return int(stream_->Seek(std::int64_t(Offset), TKRUSeekMethod(Origin)));
}

std::int64_t TKRUStreamAdaptor::Seek(std::int64_t Offset, rtl::TSeekOrigin Origin)
{
    switch (Origin) {
    case rtl::soBeginning: return stream_->Seek(Offset, smBeginning);
    case rtl::soCurrent: return stream_->Seek(Offset, smCurrent);
    case rtl::soEnd: return stream_->Seek(Offset, smEnd);
    }
    return 0;
}

} // namespace Nkruaf

namespace Nkruaf {

using com::HRESULT;
using com::ULONG;
using win32::DWORD;
using win32::E_NOTIMPL;
using win32::LARGE_INTEGER;
using win32::S_OK;
using win32::ULARGE_INTEGER;

// ------------------------------------------------------- IStream as TStream

void TKRUIStreamAsTStream::Bind(com::IStream* stream)
{
    if (stream_) {
        stream_->Release();
        stream_ = nullptr;
    }
    if (stream) {
        stream->AddRef();
        stream_ = stream;
    }
}

void TKRUIStreamAsTStream::SetSize(int NewSize)
{
    ULARGE_INTEGER size{};
    size.LowPart = DWORD(NewSize);
    stream_->SetSize(size);
}

void TKRUIStreamAsTStream::SetSize(std::int64_t NewSize)
{
    ULARGE_INTEGER size{};
    size.QuadPart = std::uint64_t(NewSize);
    stream_->SetSize(size);
}

int TKRUIStreamAsTStream::Read(void* Buffer, int Count)
{
    // The HRESULT is dropped, so this starting 0 is what the caller gets when the call fails
    // without setting a count.
    ULONG read = 0;
    stream_->Read(Buffer, ULONG(Count), &read);
    return int(read);
}

int TKRUIStreamAsTStream::Write(const void* Buffer, int Count)
{
    ULONG written = 0;
    stream_->Write(Buffer, ULONG(Count), &written);
    return int(written);
}

std::int64_t TKRUIStreamAsTStream::seek(std::int64_t offset, DWORD origin)
{
    LARGE_INTEGER move{};
    move.QuadPart = offset;
    ULARGE_INTEGER position{};
    stream_->Seek(move, origin, &position);
    return std::int64_t(position.QuadPart);
}

int TKRUIStreamAsTStream::Seek(int Offset, win32::WORD Origin)
{
    if (Origin > 2)
        return 0;
    // Keeps the low 32 bits of the position, so one past 4 GB is not reported in full; the 64-bit
    // overload returns it whole.
    return int(std::uint32_t(seek(Offset, Origin)));
}

std::int64_t TKRUIStreamAsTStream::Seek(std::int64_t Offset, rtl::TSeekOrigin Origin)
{
    if (Origin > rtl::soEnd)
        return 0;
    // rtl::TSeekOrigin and COM's STREAM_SEEK values both run 0, 1, 2 for beginning, current and
    // end, so the number passes straight through.
    return seek(Offset, DWORD(Origin));
}

// ------------------------------------------------------- the IStream face

HRESULT TKRUBaseIStreamAdaptor::QueryInterface(com::REFIID riid, void** object)
{
    if (!object)
        return win32::E_POINTER;
    if (com::IsEqualIID(riid, com::IID_IUnknown) || com::IsEqualIID(riid, com::IID_IStream)
        || com::IsEqualIID(riid, com::IID_ISequentialStream)) {
        *object = static_cast<com::IStream*>(this);
        // The caller receives a reference of its own and must Release it. The count starts at 0,
        // so a new adaptor needs an AddRef or a successful QueryInterface before its first
        // Release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return win32::E_NOINTERFACE;
}

ULONG TKRUBaseIStreamAdaptor::AddRef()
{
    return ++count_;
}

ULONG TKRUBaseIStreamAdaptor::Release()
{
    // The count is kept in a local because the object may be gone after the delete, when count_
    // can no longer be read.
    const ULONG left = --count_;
    if (left == 0)
        delete this;
    return left;
}

// The wrapped stream's exceptions must not cross into the caller (a C
// library, as often as not): they become E_FAIL with nothing done.
HRESULT TKRUBaseIStreamAdaptor::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read)
        *read = 0;
    try {
        const std::uint32_t done = DoRead(buffer, count);
        if (read)
            *read = done;
        // Asking for 100 bytes and getting 60 stores 60 in *read and returns S_FALSE.
        return done < count ? win32::S_FALSE : S_OK;
    } catch (...) {
        return win32::E_FAIL;
    }
}

HRESULT TKRUBaseIStreamAdaptor::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written)
        *written = 0;
    try {
        const std::uint32_t done = DoWrite(buffer, count);
        if (written)
            *written = done;
        // A short write also returns S_OK, so a caller learns of it from *written.
        return S_OK;
    } catch (...) {
        return win32::E_FAIL;
    }
}

HRESULT TKRUBaseIStreamAdaptor::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    try {
        const std::uint64_t position = DoSeek(std::uint16_t(origin), move.QuadPart);
        if (newPosition)
            newPosition->QuadPart = position;
        return S_OK;
    } catch (...) {
        return win32::E_FAIL;
    }
}

HRESULT TKRUBaseIStreamAdaptor::SetSize(ULARGE_INTEGER newSize)
{
    try {
        DoSetSize(newSize.QuadPart);
        return S_OK;
    } catch (...) {
        return win32::E_FAIL;
    }
}

HRESULT TKRUBaseIStreamAdaptor::CopyTo(com::IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                       ULARGE_INTEGER* written)
{
    std::uint64_t copied = 0;
    HRESULT result = S_OK;
    try {
        copied = DoCopyTo(target, count.QuadPart);
    } catch (...) {
        result = win32::E_FAIL;
    }
    // Both counters receive the one total from DoCopyTo. After an exception that total is still 0,
    // even if some bytes had already reached the target.
    if (read)
        read->QuadPart = copied;
    if (written)
        written->QuadPart = copied;
    return result;
}

HRESULT TKRUBaseIStreamAdaptor::Commit(DWORD) { return E_NOTIMPL; }
HRESULT TKRUBaseIStreamAdaptor::Revert() { return E_NOTIMPL; }
HRESULT TKRUBaseIStreamAdaptor::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT TKRUBaseIStreamAdaptor::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT TKRUBaseIStreamAdaptor::Stat(com::STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT TKRUBaseIStreamAdaptor::Clone(com::IStream**) { return E_NOTIMPL; }

// ------------------------------------------------------------------ facade

TKRUStreamFacade::TKRUStreamFacade(TKRUStreamFacade&& other) noexcept
    : adaptor_(std::exchange(other.adaptor_, nullptr)), view_(std::exchange(other.view_, nullptr))
{
}

TKRUStreamFacade& TKRUStreamFacade::operator=(TKRUStreamFacade&& other) noexcept
{
    if (&other != this) {
        // The adaptor held so far is freed before the other's pointers are taken. Emptying the
        // source with exchange leaves one facade to delete the adaptor, and view_ stays valid
        // because the adaptor itself does not move.
        Reset();
        adaptor_ = std::exchange(other.adaptor_, nullptr);
        view_ = std::exchange(other.view_, nullptr);
    }
    return *this;
}

void TKRUStreamFacade::Reset()
{
    delete adaptor_;
    adaptor_ = nullptr;
    view_ = nullptr;
}

void TKRUStreamFacade::Bind(rtl::TStream* stream)
{
    Reset();
    view_ = stream;
}

void TKRUStreamFacade::Bind(TKRUStream* stream)
{
    // Resetting first frees the adaptor of an earlier binding. A null stream leaves the facade
    // unbound instead of wrapping null, so IsBound gives false.
    Reset();
    if (stream) {
        adaptor_ = new TKRUStreamAdaptor(stream);
        view_ = adaptor_;
    }
}

} // namespace Nkruaf
