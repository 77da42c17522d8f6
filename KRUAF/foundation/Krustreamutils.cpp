/*
 * Stores numbers, texts, string lists and byte vectors in streams and edits stream contents.
 * Templates hold the shared logic, small overloads hide the differing member names of the two
 * stream classes, and macros generate the public functions for both. The data carries no type
 * tags, so a reader must follow the order of the writes and pass the same encoding. The editing
 * functions work on TStream: insertion and deletion park the bytes behind the edit in a memory
 * stream, while replacement searches memory and writes to another stream.
 */
#include "foundation/Krustreamutils.h"

#include "foundation/Kruboyermoore.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"
#include "rtl/Encoding.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Nkruaf {

using rtl::TEncoding;
using rtl::TStream;
using rtl::TStrings;
using rtl::UnicodeString;
using rtl::WideString;

static_assert(std::endian::native == std::endian::little, "values are stored in their in-memory form");

namespace {

// The two stream families differ only in the names of a few members.
std::int64_t sizeOf(TStream* stream)
{
    return stream->Size();
}
std::int64_t sizeOf(TKRUStream* stream)
{
    return stream->GetSize();
}
std::int64_t positionOf(TStream* stream)
{
    return stream->Position();
}
std::int64_t positionOf(TKRUStream* stream)
{
    return stream->GetPosition();
}

// The unnamed argument only selects the overload, so that each stream family raises EReadError
// with its own message.
[[noreturn]] void raiseReadError(TStream*)
{
    throw rtl::EReadError(u"Stream read error");
}
[[noreturn]] void raiseReadError(TKRUStream*)
{
    throw rtl::EReadError(LoadResString(E_StreamReadException));
}

// A count read from the stream that asks for more bytes than are left marks
// a damaged stream; it is refused before anything is allocated for it.
template <typename S>
void checkBytesLeft(S* stream, std::int64_t bytes)
{
    // The sign test catches a damaged count that reads as negative, which would pass the second
    // comparison and then become a huge size_t. In a 10-byte stream at position 6, a count of 4
    // passes and 5 is refused.
    if (bytes < 0 || bytes > sizeOf(stream) - positionOf(stream))
        raiseReadError(stream);
}

// The bytes go straight into the object, so T must be a plain value type. ReadBuffer raises on a
// short read, so a partly filled value is not returned.
template <typename T, typename S>
T readValue(S* stream)
{
    T value;
    stream->ReadBuffer(&value, sizeof value);
    return value;
}

// Callers name T explicitly because its size is the stored width; a deduced type could change the
// format when an argument's type changes.
template <typename T, typename S>
void writeValue(S* stream, T value)
{
    stream->WriteBuffer(&value, sizeof value);
}

TEncoding* encodingOrDefault(TEncoding* encoding)
{
    return encoding ? encoding : TEncoding::Default;
}

// "Aé" in UTF-8 is stored as the count 2, the byte count 3 and three bytes, 11 bytes in total,
// while an empty text takes just the four bytes of its zero count. The encoding itself is not
// recorded.
template <typename S>
void writeString(S* stream, const UnicodeString& text, TEncoding* encoding)
{
    writeValue<std::int32_t>(stream, text.Length());
    if (text.Length() == 0)
        return;
    const rtl::TBytes bytes = encodingOrDefault(encoding)->GetBytes(text);
    writeValue<std::int32_t>(stream, static_cast<std::int32_t>(bytes.size()));
    stream->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

template <typename S>
UnicodeString readString(S* stream, TEncoding* encoding)
{
    // The code unit count serves here only to recognise an empty text, which has no byte count
    // after it. The length of the result comes from decoding the bytes.
    if (readValue<std::int32_t>(stream) == 0)
        return {};
    const std::int32_t byteCount = readValue<std::int32_t>(stream);
    // Must come before the vector is sized, since the byte count is still unchecked stream data.
    checkBytesLeft(stream, byteCount);
    rtl::TBytes bytes(static_cast<size_t>(byteCount));
    stream->ReadBuffer(bytes.data(), byteCount);
    return encodingOrDefault(encoding)->GetString(bytes);
}

// Writes two bytes per code unit and no length. Both WriteWideString functions decide for
// themselves whether a length goes in front.
template <typename S>
void writeCodeUnits(S* stream, const WideString& text)
{
    stream->WriteBuffer(text.data(), text.Length() * 2);
}

template <typename S>
WideString readWideString(S* stream)
{
    const std::int32_t length = readValue<std::int32_t>(stream);
    // A negative length is treated like an empty text and does not raise.
    if (length <= 0)
        return {};
    // Widened before doubling: a length of 1500000000 asks for 3000000000 bytes, which does not
    // fit in 32 bits.
    checkBytesLeft(stream, std::int64_t(length) * 2);
    WideString text;
    text.str().resize(static_cast<size_t>(length));
    stream->ReadBuffer(text.data(), length * 2);
    return text;
}

// An empty list is stored as a single zero count. Empty items keep their place because each still
// writes its own zero count.
template <typename S>
void writeStrings(S* stream, TStrings* list, TEncoding* encoding)
{
    writeValue<std::int32_t>(stream, list->Count());
    for (int i = 0; i < list->Count(); ++i)
        writeString(stream, list->Strings(i), encoding);
}

template <typename S>
void readStrings(S* stream, TStrings* list, bool clearFirst, TEncoding* encoding)
{
    // The list is cleared before anything is read, so a failing read does not bring the old items
    // back. Items added before a later failure stay in the list as well.
    if (clearFirst)
        list->Clear();
    const std::int32_t count = readValue<std::int32_t>(stream);
    if (count <= 0)
        return;
    // Every item takes at least its four-byte count.
    checkBytesLeft(stream, std::int64_t(count) * 4);
    // The check above covers only the smallest possible size, 12 bytes for three items. readString
    // checks the real byte count of each item as it reaches it.
    for (std::int32_t i = 0; i < count; ++i)
        list->Add(readString(stream, encoding));
}

template <typename S>
void writeLn(S* stream, const UnicodeString& text, const UnicodeString& lineEnd, TEncoding* encoding)
{
    // One conversion and one write: log files call this for every line.
    const rtl::TBytes line = encodingOrDefault(encoding)->GetBytes(text + lineEnd);
    stream->WriteBuffer(line.data(), static_cast<std::int32_t>(line.size()));
}

// A non-zero count reads from the current position, while 0 rewinds first. The vector keeps the
// requested size even if Read delivers less: with 10 requested and 6 read, the last four bytes
// stay zero. Callers must therefore use the returned count to know how much is data.
template <typename S>
int readBytes(S* stream, TKRUByteArray* bytes, int count)
{
    if (count == 0) {
        stream->SetPosition(0);
        count = static_cast<int>(static_cast<std::uint32_t>(sizeOf(stream)));
    }
    if (count < 0)
        throw EKRUInvalidParameter();
    bytes->assign(static_cast<size_t>(count), 0);
    return count == 0 ? 0 : stream->Read(bytes->data(), count);
}

// A count of 0 stands for the whole vector, and a larger count than the vector holds is refused
// because Write would read past its end. An empty vector returns 0 without touching the stream.
template <typename S>
int writeBytes(S* stream, const TKRUByteArray& bytes, int count)
{
    if (count == 0)
        count = static_cast<int>(bytes.size());
    if (count < 0 || static_cast<size_t>(count) > bytes.size())
        throw EKRUInvalidParameter();
    return count == 0 ? 0 : stream->Write(bytes.data(), count);
}

} // namespace

// The typed values of both families from one definition each.
#define KRU_STREAM_VALUE(Stream, Name, Type)                                   \
    Type Read##Name(Stream* stream) { return readValue<Type>(stream); }        \
    void Write##Name(Stream* stream, Type value) { writeValue<Type>(stream, value); }

// Generates one set of overloads per stream class, told apart by the pointer type. A value type
// added here appears in both families and needs its declarations in the header for each. Long and
// ULong are fixed at 32 bits, dates are stored as a double, Currency as its raw 64-bit integer and
// bool as one byte holding 0 or 1. ReadBuffer and WriteBuffer forward to Read and Write, which
// report a count, and not to the raising members of the same names.
#define KRU_STREAM_FAMILY(Stream)                                              \
    KRU_STREAM_VALUE(Stream, Short, short)                                     \
    KRU_STREAM_VALUE(Stream, UShort, unsigned short)                           \
    KRU_STREAM_VALUE(Stream, Int, std::int32_t)                                \
    KRU_STREAM_VALUE(Stream, UInt, std::uint32_t)                              \
    KRU_STREAM_VALUE(Stream, Long, std::int32_t)                               \
    KRU_STREAM_VALUE(Stream, ULong, std::uint32_t)                             \
    KRU_STREAM_VALUE(Stream, Int64, std::int64_t)                              \
    KRU_STREAM_VALUE(Stream, Float, float)                                     \
    KRU_STREAM_VALUE(Stream, Double, double)                                   \
    rtl::TDateTime ReadDateTime(Stream* stream) { return readValue<double>(stream); } \
    void WriteDateTime(Stream* stream, rtl::TDateTime value) { writeValue<double>(stream, value.Val); } \
    rtl::Currency ReadCurrency(Stream* stream) { return rtl::Currency::FromRaw(readValue<std::int64_t>(stream)); } \
    void WriteCurrency(Stream* stream, rtl::Currency value) { writeValue<std::int64_t>(stream, value.Val); } \
    bool ReadBool(Stream* stream) { return readValue<unsigned char>(stream) != 0; } \
    void WriteBool(Stream* stream, bool value) { writeValue<unsigned char>(stream, value ? 1 : 0); } \
    char ReadChar(Stream* stream) { return readValue<char>(stream); }         \
    char16_t ReadWChar(Stream* stream) { return readValue<char16_t>(stream); } \
    void WriteString(Stream* stream, const UnicodeString& text, TEncoding* encoding) \
    {                                                                          \
        writeString(stream, text, encoding);                                   \
    }                                                                          \
    UnicodeString ReadString(Stream* stream, TEncoding* encoding) { return readString(stream, encoding); } \
    WideString ReadWideString(Stream* stream) { return readWideString(stream); } \
    void WriteStrings(Stream* stream, TStrings* list, TEncoding* encoding) { writeStrings(stream, list, encoding); } \
    void ReadStrings(Stream* stream, TStrings* list, bool clearFirst, TEncoding* encoding) \
    {                                                                          \
        readStrings(stream, list, clearFirst, encoding);                       \
    }                                                                          \
    void WriteLn(Stream* stream, const UnicodeString& text, const UnicodeString& lineEnd, TEncoding* encoding) \
    {                                                                          \
        writeLn(stream, text, lineEnd, encoding);                              \
    }                                                                          \
    int ReadBuffer(Stream* stream, void* buffer, int count) { return stream->Read(buffer, count); } \
    int ReadBuffer(Stream* stream, TKRUByteArray* bytes, int count) { return readBytes(stream, bytes, count); } \
    int WriteBuffer(Stream* stream, const void* buffer, int count) { return stream->Write(buffer, count); } \
    int WriteBuffer(Stream* stream, const TKRUByteArray& bytes, int count) { return writeBytes(stream, bytes, count); }

// UInt64 is generated for TStream alone, matching the header, which declares no TKRUStream twin.
KRU_STREAM_FAMILY(TStream)
KRU_STREAM_FAMILY(TKRUStream)
KRU_STREAM_VALUE(TStream, UInt64, std::uint64_t)

#undef KRU_STREAM_FAMILY
#undef KRU_STREAM_VALUE

void WriteWideString(TStream* stream, const WideString& text)
{
    writeValue<std::int32_t>(stream, text.Length());
    writeCodeUnits(stream, text);
}

void WriteWideString(TKRUStream* stream, const WideString& text, bool writeLength)
{
    // ReadWideString expects the length first, so text written without it has to be read by code
    // that knows the length from elsewhere.
    if (writeLength)
        writeValue<std::int32_t>(stream, text.Length());
    writeCodeUnits(stream, text);
}

int CopyBufferToStream(const TKRUByteArray& bytes, TStream* stream)
{
    // Setting the size drops old content behind the new bytes: a 10-byte stream given a 4-byte
    // vector ends with 4 bytes. The final 0 means the whole vector, so an empty vector leaves an
    // empty stream and returns 0.
    stream->SetPosition(0);
    stream->SetSize(static_cast<std::int64_t>(bytes.size()));
    return WriteBuffer(stream, bytes, 0);
}

int CopyStreamToBuffer(TStream* stream, TKRUByteArray* bytes)
{
    stream->SetPosition(0);
    return ReadBuffer(stream, bytes, 0);
}

// ------------------------------------------------------------ editing

void StreamAppendStream(TStream* target, TStream* source, std::uint32_t count)
{
    // Only a count of 0 rewinds the source; otherwise reading starts at its current position. The
    // target is not moved in either case, so the caller must place it at its end for a true
    // append.
    if (count == 0) {
        source->SetPosition(0);
        count = static_cast<std::uint32_t>(source->Size());
    }
    // Bounds the memory used for large sources. A count of 100000 is copied as 65535 and then
    // 34465 bytes. An empty source gives an empty chunk and the loop does not run.
    constexpr std::uint32_t chunkSize = 65535;
    TKRUByteArray chunk(std::min(count, chunkSize));
    while (count > 0) {
        const auto n = static_cast<int>(std::min(count, chunkSize));
        source->ReadBuffer(chunk.data(), n);
        target->WriteBuffer(chunk.data(), n);
        count -= static_cast<std::uint32_t>(n);
    }
}

// A count of 0 writes the whole vector here, whereas the pointer overload below has no length to
// fall back on and asks for zero bytes.
void StreamAppendBuffer(TStream* target, const TKRUByteArray& bytes, std::uint32_t count)
{
    WriteBuffer(target, bytes, static_cast<int>(count));
}

void StreamAppendBuffer(TStream* target, const unsigned char* data, std::uint32_t count)
{
    WriteBuffer(target, data, static_cast<int>(count));
}

// Inserting 3 bytes at position 4 of a 10-byte target first saves the 6 bytes from position 4,
// then writes the new bytes at 4 to 6 and the saved ones at 7 to 12, giving 13 bytes. The tail
// must be saved first because the new bytes overwrite it.
void StreamInsertStream(TStream* target, int position, TStream* source, std::uint32_t count)
{
    const std::int64_t size = target->Size();
    if (position < 0 || position > size)
        throw EKRUInvalidParameter();

    rtl::TMemoryStream tail;
    const std::int64_t tailLength = size - position;
    // A position equal to the size is a plain append with no tail. CopyFrom takes a count of 0 as
    // the whole source stream, so the copy must be skipped then, or the entire target would land
    // in the tail.
    if (tailLength > 0) {
        target->SetPosition(position);
        tail.CopyFrom(target, tailLength);
    }
    if (count == 0) {
        source->SetPosition(0);
        count = static_cast<std::uint32_t>(source->Size());
    }
    // Saving the tail left the target at its end, so it has to be moved back before writing.
    target->SetPosition(position);
    if (count > 0)
        target->CopyFrom(source, count);
    if (tailLength > 0) {
        tail.SetPosition(0);
        target->CopyFrom(&tail, tailLength);
    }
}

// Presents the caller's memory as a stream so that the insertion logic exists once. The 0 passed
// on means all of that stream, whose length is already count.
void StreamInsertBuffer(TStream* target, int position, const unsigned char* data, std::uint32_t count)
{
    TKRUVoidStream source(static_cast<const void*>(data), static_cast<int>(count));
    StreamInsertStream(target, position, &source, 0);
}

void StreamDeleteStream(TStream* target, int position, std::uint32_t count)
{
    // Zero removes nothing here, unlike the append and insert functions, where it stands for the
    // whole source.
    if (count == 0)
        return;
    const std::int64_t size = target->Size();
    // The sum is formed in 64 bits so that a large count cannot wrap around and pass the range
    // test.
    if (position < 0 || std::int64_t(position) + count > size)
        throw EKRUInvalidParameter();

    // Removing 3 bytes at position 2 of a 10-byte target moves the 5 bytes from position 5 down to
    // 2 and then cuts the size to 7. Cutting must come last, since it would otherwise discard
    // bytes not yet moved. When the range reaches the end there is no tail and the cut alone is
    // enough.
    const std::int64_t tailLength = size - position - count;
    if (tailLength > 0) {
        rtl::TMemoryStream tail;
        target->SetPosition(position + std::int64_t(count));
        tail.CopyFrom(target, tailLength);
        tail.SetPosition(0);
        target->SetPosition(position);
        target->CopyFrom(&tail, tailLength);
    }
    target->SetSize(size - count);
}

// Output goes to the target's current position. The target must not be the memory stream being
// searched, because a write could move or change the block that the search still points into.
bool StreamReplace(TStream* source, TStream* target, const unsigned char* pattern, int patternLength,
                   const unsigned char* replacement, int replacementLength, bool caseSensitive)
{
    const std::int64_t targetSize = target->Size();

    // The search runs over memory: a memory stream in place, anything else
    // through a copy.
    rtl::TMemoryStream copy;
    auto* memoryStream = dynamic_cast<rtl::TCustomMemoryStream*>(source);
    if (!memoryStream) {
        source->SetPosition(0);
        copy.CopyFrom(source, 0);
        memoryStream = &copy;
    }

    TKRUBoyerMoore searcher;
    searcher.CaseSensitive = caseSensitive;
    searcher.SetPattern(pattern, patternLength);

    const auto* memory = static_cast<const unsigned char*>(memoryStream->Memory());
    const auto size = static_cast<int>(memoryStream->Size());
    // Without a first match the loop is skipped, which is why an unchanged source is not copied to
    // the target.
    int found = size > 0 ? searcher.FindForward(memory, size) : -1;
    int start = 0;
    // Replacing X by YY in abXcdX finds 2, writes ab and YY and sets start to 3. The next search
    // returns 2 relative to start, so found becomes 5, cd and YY follow, and start reaches the
    // size 6. Searching resumes behind the match and never in the replacement, so inserted text is
    // not replaced again.
    while (found != -1) {
        if (found > start)
            target->WriteBuffer(memory + start, found - start);
        target->WriteBuffer(replacement, replacementLength);
        start = found + patternLength;
        // The match ended the source, so there is no remainder to search or copy.
        if (start >= size)
            break;
        const int next = searcher.FindForward(memory + start, size - start);
        // No further match: the rest of the source is copied unchanged in one piece.
        if (next == -1) {
            target->WriteBuffer(memory + start, size - start);
            break;
        }
        found = start + next;
    }
    return target->Size() != targetSize;
}

bool StreamReplace(TStream* source, TStream* target, const UnicodeString& pattern, const UnicodeString& replacement,
                   bool caseSensitive)
{
    TKRUByteArray patternBytes;
    TKRUByteArray replacementBytes;
    StringToBuffer(pattern, &patternBytes);
    StringToBuffer(replacement, &replacementBytes);
    return StreamReplace(source, target, patternBytes.data(), static_cast<int>(patternBytes.size()),
                         replacementBytes.data(), static_cast<int>(replacementBytes.size()), caseSensitive);
}

// Two memory streams take turns as input and output, so the source is not written to and the
// target receives just the final result. If no pair matches, the target stays untouched.
bool StreamReplace(TStream* source, TStream* target, TStrings* pairs, bool caseSensitive)
{
    if (pairs->Count() == 0)
        return false;

    rtl::TMemoryStream first;
    rtl::TMemoryStream second;
    TStream* input = source;
    TStream* output = &first;
    bool lastReplaced = false;
    bool anyReplaced = false;
    for (int i = 0; i < pairs->Count(); ++i) {
        const UnicodeString name = pairs->Names(i);
        // The value is looked up by name and not by index, so pairs that share a name also share
        // the value this lookup returns.
        const UnicodeString value = pairs->Values(name);
        // Streams change roles only after a pair that replaced something. The first change makes
        // first the input and second the output; later ones swap the two. A pair without a match
        // wrote nothing, so the next one can reuse the same input and output.
        if (lastReplaced) {
            TStream* spare = input == source ? (output == &first ? &second : &first) : input;
            input = output;
            output = spare;
            input->SetPosition(0);
            // The new output may still hold the result of an earlier pair, which would otherwise
            // remain behind shorter new content.
            output->SetSize(int64_t(0));
            output->SetPosition(0);
        }
        lastReplaced = StreamReplace(input, output, name, value, caseSensitive);
        anyReplaced = anyReplaced || lastReplaced;
    }

    // If the last pair matched, its result is in output. If it did not but an earlier one did, the
    // newest result is still the input. With three pairs of which only the first matches, that is
    // first.
    TStream* result = lastReplaced ? output : anyReplaced ? input : nullptr;
    if (result && result->Size() > 0) {
        result->SetPosition(0);
        target->CopyFrom(result, result->Size());
    }
    return anyReplaced;
}

} // namespace Nkruaf
