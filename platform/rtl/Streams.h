// The stream family: TStream, handle and file streams, memory streams and
// the string stream.
#pragma once

#include "rtl/Object.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <vector>

namespace rtl {

class TEncoding;

enum TSeekOrigin : win32::BYTE { soBeginning, soCurrent, soEnd };

// Origins of the 32-bit Seek.
constexpr win32::WORD soFromBeginning = 0;
constexpr win32::WORD soFromCurrent = 1;
constexpr win32::WORD soFromEnd = 2;

// TFileStream modes: one access mode, or fmCreate, ORed with a share mode.
constexpr win32::WORD fmCreate = 0xFF00;
constexpr win32::WORD fmOpenRead = 0x0000;
constexpr win32::WORD fmOpenWrite = 0x0001;
constexpr win32::WORD fmOpenReadWrite = 0x0002;
constexpr win32::WORD fmShareCompat = 0x0000;
constexpr win32::WORD fmShareExclusive = 0x0010;
constexpr win32::WORD fmShareDenyWrite = 0x0020;
constexpr win32::WORD fmShareDenyRead = 0x0030;
constexpr win32::WORD fmShareDenyNone = 0x0040;

// A sequence of bytes with a position. A derived stream implements Read,
// Write and the 64-bit Seek, and SetSize when its size can be set.
class TStream : public TObject {
    RTL_CLASS(TStream, TObject)
public:
    // Reads up to Count bytes; returns how many it read.
    virtual int Read(void* Buffer, int Count) = 0;
    // Writes up to Count bytes; returns how many it wrote.
    virtual int Write(const void* Buffer, int Count) = 0;
    // Moves the position; returns the new one.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    // The 32-bit seek with the soFrom... origins.
    virtual int Seek(int Offset, win32::WORD Origin);
    // Picks the 64-bit seek for an int offset with a TSeekOrigin.
    int64_t Seek(int Offset, TSeekOrigin Origin) { return Seek(int64_t(Offset), Origin); }

    // Reads exactly Count bytes or raises EReadError "Stream read error".
    void ReadBuffer(void* Buffer, int Count);
    // Writes exactly Count bytes or raises EWriteError "Stream write error".
    void WriteBuffer(const void* Buffer, int Count);
    // Copies Count bytes from Source's position; a Count of 0 (or less)
    // copies the whole of Source from its start. Returns the bytes copied.
    int64_t CopyFrom(TStream* Source, int64_t Count);

    int64_t Position();
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t NewSize);
    virtual void SetSize(int NewSize) { SetSize(int64_t(NewSize)); }
};

// The handle type THandleStream holds: a win32 file handle.
using THandle = win32::HANDLE;
inline const THandle INVALID_THANDLE = win32::INVALID_HANDLE_VALUE;

// A stream over an open file handle, which it does not close. Failed reads
// and writes return 0; a failed seek returns -1.
class THandleStream : public TStream {
    RTL_CLASS(THandleStream, TStream)
public:
    explicit THandleStream(THandle AHandle) : handle_(AHandle) {}

    int Read(void* Buffer, int Count) override;
    int Write(const void* Buffer, int Count) override;
    using TStream::Seek;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    using TStream::SetSize;
    // Moves to NewSize and cuts or extends the file there; EOSError on failure.
    void SetSize(int64_t NewSize) override;

    THandle Handle() const { return handle_; }

protected:
    THandle handle_;
};

// A stream over a file it opens by name and closes. Mode is fmCreate (create
// or truncate) or fmOpenRead/fmOpenWrite/fmOpenReadWrite, ORed with a share
// mode; as in the VCL, fmShareCompat and fmShareExclusive share nothing with
// other opens of the file. Failing to open raises
// EFOpenError, failing to create EFCreateError, naming the file.
class TFileStream : public THandleStream {
    RTL_CLASS(TFileStream, THandleStream)
public:
    TFileStream(const UnicodeString& AFileName, win32::WORD Mode);
    ~TFileStream() override;

    const UnicodeString& FileName() const { return fileName_; }

private:
    UnicodeString fileName_;
};

// A stream over a block of memory.
class TCustomMemoryStream : public TStream {
    RTL_CLASS(TCustomMemoryStream, TStream)
public:
    int Read(void* Buffer, int Count) override;
    using TStream::Seek;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SaveToStream(TStream* Stream);
    // Replaces the file through a temporary one, so a failure never leaves it
    // cut short; EFCreateError when it cannot.
    void SaveToFile(const UnicodeString& FileName);

    int64_t Size() override { return size_; }

    void* Memory() const { return memory_; }

protected:
    // Shows Size bytes at Ptr; the memory stays the caller's.
    void SetPointer(void* Ptr, int64_t Size);

    void* memory_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// A memory stream that owns its growing memory. Bytes that growth adds,
// by SetSize or by writing past the end, are zero.
class TMemoryStream : public TCustomMemoryStream {
    RTL_CLASS(TMemoryStream, TCustomMemoryStream)
public:
    ~TMemoryStream() override;

    int Write(const void* Buffer, int Count) override;
    using TStream::SetSize;
    void SetSize(int64_t NewSize) override;
    void Clear();
    void LoadFromStream(TStream* Stream);
    void LoadFromFile(const UnicodeString& FileName);

    int64_t Capacity() const { return capacity_; }
    // Reserves memory (in blocks of 8 KiB); below Size it cuts the content.
    void SetCapacity(int64_t NewCapacity);

private:
    // Makes the content newSize bytes long, zeroing the bytes it gains.
    void resize(int64_t newSize);
    int64_t capacity_ = 0;
};

// A memory stream holding text in an encoding (the ANSI code page unless
// another is given).
class TStringStream : public TMemoryStream {
    RTL_CLASS(TStringStream, TMemoryStream)
public:
    TStringStream() : TStringStream(UnicodeString()) {}
    explicit TStringStream(const UnicodeString& AString);
    // With AOwnsEncoding the stream frees AEncoding, unless it is one of the
    // shared encodings of TEncoding.
    TStringStream(const UnicodeString& AString, TEncoding* AEncoding, bool AOwnsEncoding = true);
    ~TStringStream() override;

    // The whole content, decoded.
    UnicodeString DataString() const;
    // Decodes up to Count bytes from the position and moves past them.
    UnicodeString ReadString(int Count);
    // Encodes AString and writes it at the position.
    void WriteString(const UnicodeString& AString);

    TEncoding* Encoding() const { return encoding_; }

private:
    TEncoding* encoding_;
    bool ownsEncoding_;
};

} // namespace rtl
