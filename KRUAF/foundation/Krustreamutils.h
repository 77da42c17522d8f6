// Typed values, texts, string lists and byte buffers in streams, and editing
// a stream in place.
//
// Numbers are stored little-endian in their in-memory form with nothing in
// between: a stream written here is the plain concatenation of its values.
// The value functions come in twins for the VCL's TStream and the
// framework's TKRUStream.
//
// Reading is strict: a short read raises EReadError, and a count read from
// the stream (text lengths, list sizes) that asks for more bytes than the
// stream has left raises EReadError before anything is allocated. Writing
// raises EWriteError when the stream does not take every byte. Only the free
// ReadBuffer and WriteBuffer functions return the count instead.
//
// Texts: WriteString stores an int32 count of UTF-16 code units and, when it
// is not 0, an int32 byte count and the text's bytes in the encoding (null:
// TEncoding::Default). WriteWideString stores an int32 length and the code
// units. WriteStrings stores an int32 item count and each item as
// WriteString does.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/UString.h"

#include <cstdint>

namespace rtl {
class TEncoding;
class TStream;
class TStrings;
} // namespace rtl

namespace Nkruaf {

class TKRUStream;

// ------------------------------------------------------------ TStream

short ReadShort(rtl::TStream* stream);
unsigned short ReadUShort(rtl::TStream* stream);
std::int32_t ReadInt(rtl::TStream* stream);
std::uint32_t ReadUInt(rtl::TStream* stream);
std::int32_t ReadLong(rtl::TStream* stream);
std::uint32_t ReadULong(rtl::TStream* stream);
std::int64_t ReadInt64(rtl::TStream* stream);
std::uint64_t ReadUInt64(rtl::TStream* stream);
float ReadFloat(rtl::TStream* stream);
double ReadDouble(rtl::TStream* stream);
rtl::TDateTime ReadDateTime(rtl::TStream* stream);
rtl::Currency ReadCurrency(rtl::TStream* stream);
// Any non-zero byte is true.
bool ReadBool(rtl::TStream* stream);
char ReadChar(rtl::TStream* stream);
char16_t ReadWChar(rtl::TStream* stream);

void WriteShort(rtl::TStream* stream, short value);
void WriteUShort(rtl::TStream* stream, unsigned short value);
void WriteInt(rtl::TStream* stream, std::int32_t value);
void WriteUInt(rtl::TStream* stream, std::uint32_t value);
void WriteLong(rtl::TStream* stream, std::int32_t value);
void WriteULong(rtl::TStream* stream, std::uint32_t value);
void WriteInt64(rtl::TStream* stream, std::int64_t value);
void WriteUInt64(rtl::TStream* stream, std::uint64_t value);
void WriteFloat(rtl::TStream* stream, float value);
void WriteDouble(rtl::TStream* stream, double value);
void WriteDateTime(rtl::TStream* stream, rtl::TDateTime value);
void WriteCurrency(rtl::TStream* stream, rtl::Currency value);
void WriteBool(rtl::TStream* stream, bool value);

void WriteString(rtl::TStream* stream, const rtl::UnicodeString& text, rtl::TEncoding* encoding = nullptr);
rtl::UnicodeString ReadString(rtl::TStream* stream, rtl::TEncoding* encoding = nullptr);
void WriteWideString(rtl::TStream* stream, const rtl::WideString& text);
rtl::WideString ReadWideString(rtl::TStream* stream);
void WriteStrings(rtl::TStream* stream, rtl::TStrings* list, rtl::TEncoding* encoding = nullptr);
void ReadStrings(rtl::TStream* stream, rtl::TStrings* list, bool clearFirst, rtl::TEncoding* encoding = nullptr);
// The text and the line end in the encoding; no length, no byte-order mark.
void WriteLn(rtl::TStream* stream, const rtl::UnicodeString& text, const rtl::UnicodeString& lineEnd,
             rtl::TEncoding* encoding = nullptr);

// One Read or Write; the count it returned.
int ReadBuffer(rtl::TStream* stream, void* buffer, int count);
// count 0: the whole stream from position 0.
int ReadBuffer(rtl::TStream* stream, TKRUByteArray* bytes, int count);
int WriteBuffer(rtl::TStream* stream, const void* buffer, int count);
// count 0: the whole vector.
int WriteBuffer(rtl::TStream* stream, const TKRUByteArray& bytes, int count);

// The stream becomes exactly the vector's bytes.
int CopyBufferToStream(const TKRUByteArray& bytes, rtl::TStream* stream);
// The whole stream from position 0.
int CopyStreamToBuffer(rtl::TStream* stream, TKRUByteArray* bytes);

// ------------------------------------------------------------ TKRUStream

short ReadShort(TKRUStream* stream);
unsigned short ReadUShort(TKRUStream* stream);
std::int32_t ReadInt(TKRUStream* stream);
std::uint32_t ReadUInt(TKRUStream* stream);
std::int32_t ReadLong(TKRUStream* stream);
std::uint32_t ReadULong(TKRUStream* stream);
std::int64_t ReadInt64(TKRUStream* stream);
float ReadFloat(TKRUStream* stream);
double ReadDouble(TKRUStream* stream);
rtl::TDateTime ReadDateTime(TKRUStream* stream);
rtl::Currency ReadCurrency(TKRUStream* stream);
bool ReadBool(TKRUStream* stream);
char ReadChar(TKRUStream* stream);
char16_t ReadWChar(TKRUStream* stream);

void WriteShort(TKRUStream* stream, short value);
void WriteUShort(TKRUStream* stream, unsigned short value);
void WriteInt(TKRUStream* stream, std::int32_t value);
void WriteUInt(TKRUStream* stream, std::uint32_t value);
void WriteLong(TKRUStream* stream, std::int32_t value);
void WriteULong(TKRUStream* stream, std::uint32_t value);
void WriteInt64(TKRUStream* stream, std::int64_t value);
void WriteFloat(TKRUStream* stream, float value);
void WriteDouble(TKRUStream* stream, double value);
void WriteDateTime(TKRUStream* stream, rtl::TDateTime value);
void WriteCurrency(TKRUStream* stream, rtl::Currency value);
void WriteBool(TKRUStream* stream, bool value);

void WriteString(TKRUStream* stream, const rtl::UnicodeString& text, rtl::TEncoding* encoding = nullptr);
rtl::UnicodeString ReadString(TKRUStream* stream, rtl::TEncoding* encoding = nullptr);
// Without writeLength only the code units are written.
void WriteWideString(TKRUStream* stream, const rtl::WideString& text, bool writeLength = true);
rtl::WideString ReadWideString(TKRUStream* stream);
void WriteStrings(TKRUStream* stream, rtl::TStrings* list, rtl::TEncoding* encoding = nullptr);
void ReadStrings(TKRUStream* stream, rtl::TStrings* list, bool clearFirst, rtl::TEncoding* encoding = nullptr);
void WriteLn(TKRUStream* stream, const rtl::UnicodeString& text, const rtl::UnicodeString& lineEnd,
             rtl::TEncoding* encoding = nullptr);

int ReadBuffer(TKRUStream* stream, void* buffer, int count);
int ReadBuffer(TKRUStream* stream, TKRUByteArray* bytes, int count);
int WriteBuffer(TKRUStream* stream, const void* buffer, int count);
int WriteBuffer(TKRUStream* stream, const TKRUByteArray& bytes, int count);

// ------------------------------------------------------------ editing

// count 0: the whole source from its start. The bytes go to the target's
// current position.
void StreamAppendStream(rtl::TStream* target, rtl::TStream* source, std::uint32_t count);
void StreamAppendBuffer(rtl::TStream* target, const TKRUByteArray& bytes, std::uint32_t count);
void StreamAppendBuffer(rtl::TStream* target, const unsigned char* data, std::uint32_t count);

// Inserts count bytes of the source (0: all of it, from its start) at
// position; the bytes behind move up and the target ends positioned at its
// end. A position outside the target raises EKRUInvalidParameter.
void StreamInsertStream(rtl::TStream* target, int position, rtl::TStream* source, std::uint32_t count);
void StreamInsertBuffer(rtl::TStream* target, int position, const unsigned char* data, std::uint32_t count);
// Removes count bytes at position; a range outside the target raises
// EKRUInvalidParameter.
void StreamDeleteStream(rtl::TStream* target, int position, std::uint32_t count);

// Copies the source (from its start) into the target with every
// non-overlapping occurrence of the pattern replaced; true when the target's
// size changed. Without an occurrence nothing is written.
bool StreamReplace(rtl::TStream* source, rtl::TStream* target, const unsigned char* pattern, int patternLength,
                   const unsigned char* replacement, int replacementLength, bool caseSensitive);
// Pattern and replacement as their UTF-16 little-endian bytes.
bool StreamReplace(rtl::TStream* source, rtl::TStream* target, const rtl::UnicodeString& pattern,
                   const rtl::UnicodeString& replacement, bool caseSensitive);
// The list's Name=Value pairs one after another, each on the previous
// one's output; true when any of them replaced something.
bool StreamReplace(rtl::TStream* source, rtl::TStream* target, rtl::TStrings* pairs, bool caseSensitive);

} // namespace Nkruaf
