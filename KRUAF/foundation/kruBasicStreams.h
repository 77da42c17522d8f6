// The framework's own stream: 64-bit sizes and positions, chunked copying
// with progress and abort, and a TStream view of itself. Two concrete
// streams: one over any Win32 handle, one over a file opened by name.
#pragma once

#include "rtl/Closure.h"
#include "rtl/Object.h"
#include "rtl/Set.h"
#include "rtl/Streams.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <memory>

namespace Nkruaf {

// The values equal FILE_BEGIN, FILE_CURRENT and FILE_END.
enum TKRUSeekMethod : std::uint8_t { smBeginning = 0, smCurrent = 1, smEnd = 2 };

class TKRUStream;
class TKRUStreamAdaptor;

// Called after every chunk; set Abort to stop the copy.
using TKRUCopyProgressEvent =
    rtl::Closure<void(TKRUStream* Sender, bool& Abort, std::int64_t Done, std::int64_t Total)>;

class TKRUStream : public rtl::TObject {
public:
    TKRUStream();
    ~TKRUStream() override;

    std::int64_t GetPosition() { return Seek(0, smCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, smBeginning); }
    // By seeking to the end and back; the position stays.
    virtual std::int64_t GetSize();
    virtual void SetSize(std::int64_t size);
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) = 0;

    // A short transfer raises EReadError / EWriteError; count 0 does nothing.
    void ReadBuffer(void* buffer, std::int32_t count);
    void WriteBuffer(const void* buffer, std::int32_t count);

    // This stream as a TStream, owned by it and made on first use.
    rtl::TStream* AsTStream();
    operator rtl::TStream*() { return AsTStream(); }

    // TStream::CopyFrom on the TStream view; no progress calls.
    std::int64_t CopyFrom(rtl::TStream* source, std::int64_t count);
    // Copies count bytes from source's position (count 0: all of source
    // from its start) in chunks of at most 65,535 bytes, calling
    // OnCopyProgress after each; returns the bytes copied. A short read or
    // write raises EKRUException.
    std::int64_t CopyFrom(TKRUStream* source, std::int64_t count);

    TKRUCopyProgressEvent OnCopyProgress;

private:
    std::unique_ptr<TKRUStreamAdaptor> adaptor_;
};

// A stream over a Win32 handle, which it owns and closes.
class TKRUHandleStream : public TKRUStream {
public:
    TKRUHandleStream() = default;
    ~TKRUHandleStream() override;
    TKRUHandleStream(const TKRUHandleStream&) = delete;
    TKRUHandleStream& operator=(const TKRUHandleStream&) = delete;

    void CloseHandle();
    // Closes the held handle and takes this one.
    void AssignHandle(win32::HANDLE handle);
    win32::HANDLE Handle() const { return handle_; }

    // Moves to size and ends the file there; EOSError on failure.
    void SetSize(std::int64_t size) override;
    // -1 when the system call fails, or for a negative count.
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // The new position; -1 when the move fails.
    std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) override;

private:
    win32::HANDLE handle_ = win32::INVALID_HANDLE_VALUE;
};

// Open parameters: the CreateFileW values themselves.
using TKRUFileOpenMode = win32::DWORD;
using TKRUFileAccessMode = win32::DWORD;
using TKRUFileShareMode = win32::DWORD;

// Attributes, then flags, then security options, in alphabetical order of
// their Win32 names.
enum TKRUFileFlagAndAttribute {
    ffaArchive,
    ffaEncrypted,
    ffaHidden,
    ffaNormal,
    ffaNotContentIndexed,
    ffaOffline,
    ffaReadOnly,
    ffaSystem,
    ffaTemporary,
    ffaBackupSemantics,
    ffaDeleteOnClose,
    ffaNoBuffering,
    ffaOpenNoRecall,
    ffaOpenReparsePoint,
    ffaOverlapped,
    ffaPosixSemantics,
    ffaRandomAccess,
    ffaSequentialScan,
    ffaWriteThrough,
    ffaSecurityAnonymous,
    ffaSecurityContextTracking,
    ffaSecurityDelegation,
    ffaSecurityEffectiveOnly,
    ffaSecurityIdentification,
    ffaSecurityImpersonation,
};
using TKRUFileFlagsAndAttributes = rtl::Set<TKRUFileFlagAndAttribute, ffaArchive, ffaSecurityImpersonation>;

// The CreateFileW flags and attributes of a set.
win32::DWORD FileFlagsAndAttributesValue(const TKRUFileFlagsAndAttributes& flags);

// A file opened with CreateFileW. A failed open raises nothing: the stream
// stays empty and its operations fail (GetSize raises with code 6).
class TKRUFileStream : public TKRUHandleStream {
public:
    TKRUFileStream(const rtl::UnicodeString& fileName, TKRUFileOpenMode openMode, TKRUFileAccessMode accessMode,
                   TKRUFileShareMode shareMode, const TKRUFileFlagsAndAttributes& flags,
                   win32::SECURITY_ATTRIBUTES* security);

    // EKRUWin32Exception "Unable to determine file size" with the error code
    // GetFileSize left.
    std::int64_t GetSize() override;

    const rtl::UnicodeString FileName;
};

} // namespace Nkruaf
