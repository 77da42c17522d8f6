/*
 * Gives streams their shared behaviour and keeps memory streams in a growable block. TStream
 * builds exact reads and writes, copying and sizing on the Read, Write and Seek of the derived
 * class. The memory streams share a pointer, a size and a position, and a position may lie past
 * the end. TMemoryStream changes its block in SetCapacity and its content length mostly through
 * resize, so growth is zeroed in one place. TStringStream encodes text into that content and
 * decodes it again.
 */
#include "rtl/Streams.h"

#include "rtl/AtomicFile.h"
#include "rtl/Encoding.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rtl {

RTL_IMPLEMENT_CLASS(TStream, "Classes")
RTL_IMPLEMENT_CLASS(THandleStream, "Classes")
RTL_IMPLEMENT_CLASS(TFileStream, "Classes")
RTL_IMPLEMENT_CLASS(TCustomMemoryStream, "Classes")
RTL_IMPLEMENT_CLASS(TMemoryStream, "Classes")
RTL_IMPLEMENT_CLASS(TStringStream, "Classes")

// --- TStream

int TStream::Seek(int Offset, win32::WORD Origin)
{
    // The int64_t cast selects the virtual 64-bit Seek. The origin converts directly because
    // soFromBeginning, soFromCurrent and soFromEnd have the same values 0, 1 and 2 as TSeekOrigin.
    return int(Seek(int64_t(Offset), TSeekOrigin(Origin)));
}

int64_t TStream::Position() { return Seek(int64_t(0), soCurrent); }

int64_t TStream::Size()
{
    // The size is found by moving to the end, so the position is noted first and put back
    // afterwards.
    const int64_t pos = Seek(int64_t(0), soCurrent);
    const int64_t size = Seek(int64_t(0), soEnd);
    Seek(pos, soBeginning);
    return size;
}

// A stream whose size cannot be set ignores the request without an error.
void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* Buffer, int Count)
{
    // A stream over a pipe may deliver a block in pieces.
    auto* bytes = static_cast<unsigned char*>(Buffer);
    int total = 0;
    while (total < Count) {
        const int n = Read(bytes + total, Count - total);
        // Zero means the end or a failure; without this exit the loop would never finish.
        if (n <= 0)
            throw EReadError(u"Stream read error");
        total += n;
    }
}

void TStream::WriteBuffer(const void* Buffer, int Count)
{
    const auto* bytes = static_cast<const unsigned char*>(Buffer);
    int total = 0;
    while (total < Count) {
        const int n = Write(bytes + total, Count - total);
        if (n <= 0)
            throw EWriteError(u"Stream write error");
        total += n;
    }
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count)
{
    constexpr int64_t MaxBufSize = 0xF000;
    if (Count <= 0) {
        Source->SetPosition(0);
        Count = Source->Size();
    }
    // Count runs down to zero in the loop, so the number to return is kept here.
    const int64_t result = Count;
    std::vector<unsigned char> buffer(size_t(std::min(Count, MaxBufSize)));
    while (Count > 0) {
        // A Count of 100000 goes as one block of 61440 bytes and one of 38560. If Source ends
        // early, ReadBuffer raises, and the blocks already written stay written.
        const int n = int(std::min(Count, MaxBufSize));
        Source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        Count -= n;
    }
    return result;
}

// --- TCustomMemoryStream

void TCustomMemoryStream::SetPointer(void* Ptr, int64_t Size)
{
    memory_ = Ptr;
    size_ = Size;
}

int TCustomMemoryStream::Read(void* Buffer, int Count)
{
    // Seek does not limit the position, so one before the start or past the end is caught here and
    // reads nothing.
    if (position_ < 0 || Count <= 0 || position_ >= size_)
        return 0;
    const int n = int(std::min<int64_t>(Count, size_ - position_));
    std::memcpy(Buffer, static_cast<const unsigned char*>(memory_) + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning: position_ = Offset; break;
    case soCurrent: position_ += Offset; break;
    // An offset from the end is added, so with a size of 10 an Offset of -3 gives position 7.
    case soEnd: position_ = size_ + Offset; break;
    }
    return position_;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream)
{
    // WriteBuffer takes an int count, so large content goes out in pieces of at most 1 GiB. The
    // whole content is written, wherever position_ stands.
    for (int64_t done = 0; done < size_;) {
        const int n = int(std::min<int64_t>(size_ - done, 0x40000000));
        Stream->WriteBuffer(static_cast<const unsigned char*>(memory_) + done, n);
        done += n;
    }
}

void TCustomMemoryStream::SaveToFile(const UnicodeString& FileName)
{
    if (!WriteFileAtomically(FileName, std::string_view(static_cast<const char*>(memory_), size_t(size_))))
        throw EFCreateError(u"Cannot create file \"" + ExpandFileName(FileName) + u"\". "
                            + SysErrorMessage(win32::GetLastError()));
}

// --- TMemoryStream

TMemoryStream::~TMemoryStream() { std::free(memory_); }

void TMemoryStream::SetCapacity(int64_t NewCapacity)
{
    // Memory grows in blocks of 8 KiB, as the VCL's does.
    constexpr int64_t MemoryDelta = 0x2000;
    // Rounds up to whole blocks: 5000 becomes 8192 and 8193 becomes 16384. A capacity equal to the
    // size is left as it is, so memory can be trimmed to fit the content exactly.
    if (NewCapacity > 0 && NewCapacity != size_)
        NewCapacity = (NewCapacity + MemoryDelta - 1) & ~(MemoryDelta - 1);
    if (NewCapacity == capacity_)
        return;
    if (NewCapacity <= 0) {
        std::free(memory_);
        memory_ = nullptr;
        capacity_ = 0;
    } else {
        // The result goes to its own variable because a failed realloc leaves the old block
        // allocated; memory_ must still point to it when the exception leaves.
        void* grown = std::realloc(memory_, size_t(NewCapacity));
        if (!grown)
            throw EStreamError(u"Out of memory while expanding memory stream");
        memory_ = grown;
        capacity_ = NewCapacity;
    }
    // Less memory than content cuts the content.
    size_ = std::min(size_, capacity_);
}

void TMemoryStream::resize(int64_t newSize)
{
    if (newSize > capacity_)
        SetCapacity(newSize);
    // The gained bytes start at the old size_, so this must run before size_ is updated.
    if (newSize > size_)
        std::memset(static_cast<unsigned char*>(memory_) + size_, 0, size_t(newSize - size_));
    size_ = newSize;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0)
        NewSize = 0;
    const int64_t oldPosition = position_;
    SetCapacity(NewSize);
    // SetCapacity alone may not change the size: going from 100 bytes to 50 still rounds to a
    // capacity of 8192, and only resize cuts the content.
    resize(NewSize);
    if (oldPosition > NewSize)
        Seek(int64_t(0), soEnd);
}

int TMemoryStream::Write(const void* Buffer, int Count)
{
    if (position_ < 0 || Count <= 0)
        return 0;
    const int64_t end = position_ + Count;
    // Writing past the end first grows the content. With a size of 10, 5 bytes written at position
    // 20 make it 25 long, and bytes 10 to 19 are zero.
    if (end > size_)
        resize(end);
    std::memcpy(static_cast<unsigned char*>(memory_) + position_, Buffer, size_t(Count));
    position_ = end;
    return Count;
}

void TMemoryStream::Clear()
{
    SetCapacity(0);
    size_ = 0;
    // SetCapacity never touches the position, so it is reset here.
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream)
{
    Stream->SetPosition(0);
    const int64_t count = Stream->Size();
    // The memory must have its full length before the loop, which reads straight into it. This
    // stream's own position stays, unless it lay past the new end.
    SetSize(count);
    for (int64_t done = 0; done < count;) {
        const int n = int(std::min<int64_t>(count - done, 0x40000000));
        Stream->ReadBuffer(static_cast<unsigned char*>(memory_) + done, n);
        done += n;
    }
}

void TMemoryStream::LoadFromFile(const UnicodeString& FileName)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

// --- TStringStream

namespace {

bool isSharedEncoding(const TEncoding* encoding)
{
    // Compares pointers, not kinds of encoding: only these shared objects must survive the stream.
    for (const TEncoding* shared : {TEncoding::ASCII, TEncoding::Default, TEncoding::UTF7, TEncoding::UTF8,
                                    TEncoding::Unicode, TEncoding::BigEndianUnicode})
        if (encoding == shared)
            return true;
    return false;
}

} // namespace

TStringStream::TStringStream(const UnicodeString& AString) : TStringStream(AString, TEncoding::Default, false) {}

TStringStream::TStringStream(const UnicodeString& AString, TEncoding* AEncoding, bool AOwnsEncoding)
    : encoding_(AEncoding ? AEncoding : TEncoding::Default),
      ownsEncoding_(AEncoding && AOwnsEncoding && !isSharedEncoding(AEncoding))
{
    WriteString(AString);
    // Writing left the position at the end; the first read should start at the beginning.
    SetPosition(0);
}

TStringStream::~TStringStream()
{
    if (ownsEncoding_)
        delete encoding_;
}

UnicodeString TStringStream::DataString() const
{
    const auto* bytes = static_cast<const uint8_t*>(memory_);
    return encoding_->GetString(TBytes(bytes, bytes + size_));
}

UnicodeString TStringStream::ReadString(int Count)
{
    // A position past the end leaves nothing available. With a size of 10 and position 8, a Count
    // of 5 reads 2 bytes. Count is in bytes, so a read can end inside a multi-byte character.
    const int64_t available = position_ < 0 ? 0 : std::max<int64_t>(size_ - position_, 0);
    const int64_t n = std::clamp<int64_t>(Count, 0, available);
    const auto* bytes = static_cast<const uint8_t*>(memory_) + (n > 0 ? position_ : 0);
    position_ += n;
    return encoding_->GetString(TBytes(bytes, bytes + n));
}

void TStringStream::WriteString(const UnicodeString& AString)
{
    const TBytes bytes = encoding_->GetBytes(AString);
    // Writing overwrites in place, so a shorter text leaves the old bytes after it standing.
    WriteBuffer(bytes.data(), int(bytes.size()));
}

} // namespace rtl
