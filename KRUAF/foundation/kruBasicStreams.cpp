/*
 * Builds a stream base class on three virtual primitives, Read, Write and Seek, and maps them to
 * Win32 file calls in a derived handle stream. Size queries, exact-count transfers and chunked
 * copying in the base all go through these primitives. The handle stream owns one handle and
 * reports failed calls as -1, which the copy loop turns into an exception. The file stream opens a
 * file, passes the handle down and asks the system for the size without moving the position.
 */
#include "foundation/kruBasicStreams.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruStreamAdaptors.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include <algorithm>
#include <vector>

namespace Nkruaf {

using win32::DWORD;

// ------------------------------------------------------------------ base

TKRUStream::TKRUStream() = default;
// Defined here because unique_ptr needs the complete TKRUStreamAdaptor to delete it, and the
// header only declares that class.
TKRUStream::~TKRUStream() = default;

std::int64_t TKRUStream::GetSize()
{
    // Saved first because the next seek moves the position; no other read or write may come in
    // between.
    const std::int64_t position = Seek(0, smCurrent);
    const std::int64_t size = Seek(0, smEnd);
    Seek(position, smBeginning);
    return size;
}

// Does nothing here; a stream that can change its size overrides it.
void TKRUStream::SetSize(std::int64_t) {}

void TKRUStream::ReadBuffer(void* buffer, std::int32_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw rtl::EReadError(LoadResString(E_StreamReadException));
}

void TKRUStream::WriteBuffer(const void* buffer, std::int32_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw rtl::EWriteError(LoadResString(E_StreamWriteException));
}

rtl::TStream* TKRUStream::AsTStream()
{
    // Made once and destroyed with this stream, so callers must not delete it or use it longer.
    if (!adaptor_)
        adaptor_ = std::make_unique<TKRUStreamAdaptor>(this);
    return adaptor_.get();
}

std::int64_t TKRUStream::CopyFrom(rtl::TStream* source, std::int64_t count)
{
    return AsTStream()->CopyFrom(source, count);
}

std::int64_t TKRUStream::CopyFrom(TKRUStream* source, std::int64_t count)
{
    // Count 0 rewinds source, but writing still starts at this stream's current position.
    if (count == 0) {
        source->SetPosition(0);
        count = source->GetSize();
    }
    const std::int64_t total = count;
    std::int64_t done = 0;
    // 150,000 bytes go as chunks of 65,535, 65,535 and 18,930. With a count of -1 the max below
    // gives an empty buffer, and the loop copies nothing.
    std::int32_t chunk = std::int32_t(std::min<std::int64_t>(count, 0xFFFF));
    std::vector<unsigned char> buffer(size_t(std::max(chunk, 0)));
    bool abort = false;
    while (!abort && count > 0) {
        if (count < chunk)
            chunk = std::int32_t(count);
        // A partial chunk raises, so count must not exceed what source still holds; chunks written
        // before stay written.
        if (source->Read(buffer.data(), chunk) != chunk)
            throw EKRUException(LoadResString(E_StreamReadException));
        if (Write(buffer.data(), chunk) != chunk)
            throw EKRUException(LoadResString(E_StreamWriteException));
        count -= chunk;
        done += chunk;
        // Called after the totals are updated, so the last call has done equal to total. Abort
        // takes effect before the next read.
        if (OnCopyProgress)
            OnCopyProgress(this, abort, done, total);
    }
    return done;
}

// ----------------------------------------------------------- handle stream

TKRUHandleStream::~TKRUHandleStream()
{
    CloseHandle();
}

void TKRUHandleStream::CloseHandle()
{
    if (handle_ != win32::INVALID_HANDLE_VALUE) {
        win32::CloseHandle(handle_);
        // Marks the stream as closed, so the destructor does not close the handle again after an
        // explicit call.
        handle_ = win32::INVALID_HANDLE_VALUE;
    }
}

void TKRUHandleStream::AssignHandle(win32::HANDLE handle)
{
    // The old handle is closed before the new one is stored, so the handle passed in must not be
    // the one already held.
    CloseHandle();
    handle_ = handle;
}

void TKRUHandleStream::SetSize(std::int64_t size)
{
    // SetEndOfFile acts at the file pointer, so the seek comes first; the position is then left at
    // size.
    Seek(size, smBeginning);
    rtl::Win32Check(win32::SetEndOfFile(handle_));
}

std::int32_t TKRUHandleStream::Read(void* buffer, std::int32_t count)
{
    if (count < 0)
        return -1;
    DWORD read = 0;
    if (!win32::ReadFile(handle_, buffer, DWORD(count), &read, nullptr))
        return -1;
    // At the end of a file ReadFile succeeds with 0 bytes, so 0 means no more data and -1 a
    // failure.
    return std::int32_t(read);
}

std::int32_t TKRUHandleStream::Write(const void* buffer, std::int32_t count)
{
    if (count < 0)
        return -1;
    DWORD written = 0;
    if (!win32::WriteFile(handle_, buffer, DWORD(count), &written, nullptr))
        return -1;
    return std::int32_t(written);
}

std::int64_t TKRUHandleStream::Seek(std::int64_t offset, TKRUSeekMethod method)
{
    // The offset travels in two halves: -1 gives high -1 and low 0xFFFFFFFF, together still one
    // byte back.
    auto high = win32::LONG(offset >> 32);
    // The low part can be 0xFFFFFFFF for real; only the last error tells.
    win32::SetLastError(win32::NO_ERROR);
    const DWORD low = win32::SetFilePointer(handle_, win32::LONG(std::uint32_t(offset)), &high, method);
    if (low == win32::INVALID_SET_FILE_POINTER && win32::GetLastError() != win32::NO_ERROR)
        return -1;
    // high now holds the upper half of the new position. The unsigned casts stop sign bits from
    // spreading: high 1 and low 0x80000000 give 0x180000000.
    return std::int64_t((std::uint64_t(std::uint32_t(high)) << 32) | low);
}

// ------------------------------------------------------------- file stream

win32::DWORD FileFlagsAndAttributesValue(const TKRUFileFlagsAndAttributes& flags)
{
    // Indexed by the enumeration's ordinal, so entries and enumerators must keep the same order
    // and number.
    static constexpr DWORD values[] = {
        0x20,       0x4000,     0x2,       0x80,      0x2000,     0x1000,    0x1,
        0x4,        0x100,      0x2000000, 0x4000000, 0x20000000, 0x100000,  0x200000,
        0x40000000, 0x1000000,  0x10000000, 0x8000000, 0x80000000, 0,         0x40000,
        0x30000,    0x80000,    0x10000,    0x20000,
    };
    DWORD value = 0;
    // ffaHidden with ffaReadOnly gives 0x2 | 0x1 = 0x3.
    for (int i = ffaArchive; i <= ffaSecurityImpersonation; ++i)
        if (flags.Contains(TKRUFileFlagAndAttribute(i)))
            value |= values[i];
    return value;
}

TKRUFileStream::TKRUFileStream(const rtl::UnicodeString& fileName, TKRUFileOpenMode openMode,
                               TKRUFileAccessMode accessMode, TKRUFileShareMode shareMode,
                               const TKRUFileFlagsAndAttributes& flags, win32::SECURITY_ATTRIBUTES* security)
    : FileName(fileName)
{
    const win32::HANDLE handle = win32::CreateFileW(FileName.c_str(), accessMode, shareMode, security, openMode,
                                                    FileFlagsAndAttributesValue(flags), nullptr);
    // After a failed open the handle keeps its invalid default; callers can test Handle() to find
    // out.
    if (handle != win32::INVALID_HANDLE_VALUE)
        AssignHandle(handle);
}

std::int64_t TKRUFileStream::GetSize()
{
    DWORD high = 0;
    const DWORD low = win32::GetFileSize(Handle(), &high);
    // Read at once, before LoadResString or another call can replace it.
    const DWORD error = win32::GetLastError();
    if (low == win32::INVALID_FILE_SIZE && error != win32::NO_ERROR)
        throw EKRUWin32Exception(error, LoadResString(E_UnknownFileSize));
    return std::int64_t((std::uint64_t(high) << 32) | low);
}

} // namespace Nkruaf
