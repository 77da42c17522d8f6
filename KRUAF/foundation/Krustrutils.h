// Free string functions: locale comparison and case-blind search, hex dumps,
// trimming, comma-text quoting, raw copies between bytes and strings,
// splitting, padding, numbered placeholders, the encoding mapping, and strict
// conversions between UTF-8, UTF-16 and UTF-32.
//
// Byte copies never convert a code page: bytes go into and out of strings as
// they are; UTF-16 strings give and take their little-endian bytes.
#pragma once

#include "com/BStr.h"
#include "foundation/kruTypes.h"
#include "rtl/UString.h"

#include <cstdint>
#include <vector>

namespace rtl {
class TEncoding;
class TStream;
class TStrings;
} // namespace rtl

namespace Nkruaf {

// ------------------------------------------------------------- comparison

// Locale collation (user locale): negative, 0 or positive. An empty string
// sorts before any other.
int KRUStringCompare(const rtl::UnicodeString& a, const rtl::UnicodeString& b);
int KRUStringCompareIC(const rtl::UnicodeString& a, const rtl::UnicodeString& b);
int KRUStringCompare(const rtl::AnsiString& a, const rtl::AnsiString& b);
int KRUStringCompareIC(const rtl::AnsiString& a, const rtl::AnsiString& b);

// 1-based position of sub in text, both lower-cased; 0 when absent or empty.
int StringPosIC(const rtl::UnicodeString& text, const rtl::UnicodeString& sub);

// ------------------------------------------------------------- hex dumps

// Two hex digits per byte, upper case unless lowercase, one blank between
// bytes when spaced.
rtl::UnicodeString ConvertToHexString(const unsigned char* data, unsigned length, bool spaced, bool lowercase);
rtl::UnicodeString ConvertToHexString(const rtl::AnsiString& text, bool spaced, bool lowercase);
rtl::UnicodeString ConvertToHexString(const rtl::UnicodeString& text, bool spaced, bool lowercase);
// Size() bytes read from the current position; what the stream does not
// deliver stays 0x00.
rtl::UnicodeString ConvertToHexString(rtl::TStream* stream, bool spaced, bool lowercase);
rtl::UnicodeString ConvertToHexString(const TKRUByteArray& bytes, bool spaced, bool lowercase);

// ---------------------------------------------------------------- trimming

// A code unit of 0x20 or below counts as blank.
rtl::WideString WideStrTrim(const rtl::WideString& s);
rtl::WideString WideStrTrimLeft(const rtl::WideString& s);
rtl::WideString WideStrTrimRight(const rtl::WideString& s);

// ----------------------------------------------------------------- quoting

// Wraps text holding a double quote in one more pair, so that a store which
// strips one pair on reading gives the comma text back.
rtl::UnicodeString QuoteCommaText(const rtl::UnicodeString& text);
// Without the enclosing pair of double quotes, when there is one.
rtl::UnicodeString ExtractQuotedText(const rtl::UnicodeString& text);

// ------------------------------------------------- byte buffers and strings

// The UTF-16 forms raise EKRUException "Invalid input length" for an odd
// byte count, before anything is written.
void BufferToString(const unsigned char* data, unsigned length, rtl::AnsiString* out);
void BufferToString(const TKRUByteArray& bytes, rtl::AnsiString* out);
// The BSTR in *out is freed and replaced.
void BufferToString(const unsigned char* data, unsigned length, com::BSTR* out);
void BufferToString(const TKRUByteArray& bytes, com::BSTR* out);
void BufferToString(const unsigned char* data, unsigned length, rtl::UnicodeString* out);
void BufferToString(const TKRUByteArray& bytes, rtl::UnicodeString* out);
rtl::AnsiString BufferToRawString(const unsigned char* data, unsigned length);
rtl::AnsiString BufferToRawString(const TKRUByteArray& bytes);
rtl::WideString BufferToWideString(const unsigned char* data, unsigned length);
rtl::WideString BufferToWideString(const TKRUByteArray& bytes);
rtl::UnicodeString BufferToString(const unsigned char* data, unsigned length);
rtl::UnicodeString BufferToString(const TKRUByteArray& bytes);

void StringToBuffer(const char* text, unsigned length, TKRUByteArray* buffer);
void StringToBuffer(const rtl::AnsiString& text, TKRUByteArray* buffer);
void StringToBuffer(const rtl::UnicodeString& text, TKRUByteArray* buffer);

// --------------------------------------------------------------- splitting

// Appends pieces of chunkLength code units (the last one shorter) without
// clearing the list. A chunk length of 0 raises EKRUInvalidParameter.
void SplitString(const rtl::UnicodeString& text, rtl::TStrings* list, unsigned chunkLength);
// Replaces the list by the lines of text; only CR LF ends a line, and the
// text ends at its first NUL.
void TextToStrings(const rtl::UnicodeString& text, rtl::TStrings* list);

// ------------------------------------------------------------------ padding

// text followed by pad up to length characters; longer text is unchanged.
void PadString(const rtl::UnicodeString& text, int length, char16_t pad, rtl::UnicodeString* out);
rtl::UnicodeString PadString(const rtl::UnicodeString& text, int length, char16_t pad);
// The pad byte is appended as it is, whatever its value.
void PadString(const rtl::AnsiString& text, int length, char pad, rtl::AnsiString* out);
rtl::AnsiString PadString(const rtl::AnsiString& text, int length, char pad);

// Grows the buffer to size with pad bytes; a larger buffer is unchanged.
void PadBuffer(TKRUByteArray* buffer, unsigned size, unsigned char pad);
void PadBuffer(std::vector<char16_t>* buffer, unsigned size, char16_t pad);
TKRUByteArray PadBuffer(const TKRUByteArray& buffer, unsigned size, unsigned char pad);
std::vector<char16_t> PadBuffer(const std::vector<char16_t>& buffer, unsigned size, char16_t pad);

// ---------------------------------------------------------- placeholders

// Replaces every <_1> by args[0], then every <_2> by args[1] ... up to count,
// each step working on the text the previous one left.
rtl::UnicodeString FormatStringEx(const rtl::UnicodeString& format, const rtl::UnicodeString* args, int count);

// --------------------------------------------------------------- encodings

enum TKRUEncodingFormat { efASCII, efBigEndianUnicode, efDefault, efUnicode, efUTF7, efUTF8 };

// The runtime's shared encoding object (not to be freed); efDefault and
// anything unknown give the ANSI code page.
rtl::TEncoding* EncodingFormatAsTEncoding(TKRUEncodingFormat format);

// ---------------------------------------------------------- UTF-8/16/32

// Code points with a terminating 0 as the last element.
using TKRUUTF32String = std::vector<std::uint32_t>;

// Decodes well-formed UTF-8 (RFC 3629) into out (null: count only). Returns
// the number of code points, or -1 for ill-formed or truncated input (out may
// then hold the code points before the fault, bytesUsed stays 0). Stops early
// when out is full; bytesUsed gets the bytes consumed.
int UTF8BufferToUTF32Buffer(const char* utf8, int length, std::uint32_t* out, int outCapacity, int* bytesUsed);

// Each raises EKRUException naming the form it failed to produce ("Invalid
// UTF-32 conversion" for bad UTF-16 input, "Invalid UTF-8 conversion" for bad
// UTF-8 input or a code point UTF-8 cannot hold, "Invalid UTF-16 conversion"
// for one above U+10FFFF) and builds nothing then.
TKRUUTF32String UTF8StringToUTF32String(const rtl::UTF8String& text);
TKRUUTF32String UTF16StringToUTF32String(const rtl::UnicodeString& text);
// The terminating 0 is not converted; an array without one keeps every
// element.
rtl::UnicodeString UTF32StringToUTF16String(const TKRUUTF32String& text);
rtl::UTF8String UTF32StringToUTF8String(const TKRUUTF32String& text);
rtl::UnicodeString UTF8StringToUTF16String(const rtl::UTF8String& text);
rtl::UTF8String UTF16StringToUTF8String(const rtl::UnicodeString& text);

// The conversions between UTF-16 and UTF-8 straight into a caller's buffer,
// with no copy of the text on the way: a secret goes only where the caller
// puts it (and wipes it). Each returns the length of the whole converted text
// in code units; a null out only measures, else out must hold that many.
// They raise as UTF16StringToUTF8String and UTF8StringToUTF16String.
std::size_t UTF16BufferToUTF8Buffer(const char16_t* text, std::size_t length, char* out);
std::size_t UTF8BufferToUTF16Buffer(const char* text, std::size_t length, char16_t* out);

} // namespace Nkruaf
