/*
 * Implements string and byte helpers as free functions that keep no state between calls. Overloads
 * for the various string classes mostly convert or unwrap their argument and hand it to a shared
 * worker, so a change in a worker reaches several public forms. Bytes become UTF-16 through one
 * little-endian loop and go back through its mirror image. UTF-8 input has a single strict
 * decoder, which the UTF-32 and UTF-16 conversions both call. String conversions that use
 * caller-style buffers run twice over the same input: a pass with null output validates and
 * measures, then a second fills storage of exactly that size.
 */
#include "foundation/Krustrutils.h"

#include "foundation/Kruconsts.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruUpdateGuard.h"
#include "rtl/Encoding.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "win32/SecureMemory.h"

#include <algorithm>

namespace Nkruaf {

using rtl::AnsiString;
using rtl::UnicodeString;
using rtl::UTF8String;
using rtl::WideString;

namespace {

// Reduces the collation result to -1, 0 or 1, so callers never see its magnitude.
int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

// ------------------------------------------------------------- comparison

namespace {

// Empty strings sort first without asking the locale.
int compareUtf16(const UnicodeString& a, const UnicodeString& b, int (*collate)(const UnicodeString&, const UnicodeString&))
{
    // Comparing a string object with itself is answered by address, without a collation call.
    if (&a == &b || (a.IsEmpty() && b.IsEmpty()))
        return 0;
    if (a.IsEmpty())
        return -1;
    if (b.IsEmpty())
        return 1;
    return sign(collate(a, b));
}

} // namespace

int KRUStringCompare(const UnicodeString& a, const UnicodeString& b)
{
    return compareUtf16(a, b, rtl::AnsiCompareStr);
}

int KRUStringCompareIC(const UnicodeString& a, const UnicodeString& b)
{
    return compareUtf16(a, b, rtl::AnsiCompareText);
}

int KRUStringCompare(const AnsiString& a, const AnsiString& b)
{
    return sign(rtl::AnsiCompareStr(UnicodeString(a), UnicodeString(b)));
}

int KRUStringCompareIC(const AnsiString& a, const AnsiString& b)
{
    return sign(rtl::AnsiCompareText(UnicodeString(a), UnicodeString(b)));
}

int StringPosIC(const UnicodeString& text, const UnicodeString& sub)
{
    if (sub.IsEmpty())
        return 0;
    // Both sides are lower-cased first, so the position returned is counted in the lower-cased
    // copy of text.
    return rtl::AnsiLowerCase(text).Pos(rtl::AnsiLowerCase(sub));
}

// ------------------------------------------------------------- hex dumps

UnicodeString ConvertToHexString(const unsigned char* data, unsigned length, bool spaced, bool lowercase)
{
    const char16_t* digits = lowercase ? u"0123456789abcdef" : u"0123456789ABCDEF";
    std::u16string text;
    // Three units per byte is the spaced upper bound; the spaced text really takes one less, as no
    // blank follows the last byte.
    text.reserve(length * 3);
    for (unsigned i = 0; i < length; ++i) {
        if (spaced && i > 0)
            text += u' ';
        // High nibble first: 0x3C gives digits[3] and then digits[12], "3C" or "3c".
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return UnicodeString(std::move(text));
}

UnicodeString ConvertToHexString(const AnsiString& text, bool spaced, bool lowercase)
{
    return ConvertToHexString(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.Length()), spaced,
                              lowercase);
}

// Dumps the UTF-16 code units low byte first, as StringToBuffer lays them out: the letter A
// (0x0041) appears as "4100", not "0041".
UnicodeString ConvertToHexString(const UnicodeString& text, bool spaced, bool lowercase)
{
    TKRUByteArray bytes;
    StringToBuffer(text, &bytes);
    return ConvertToHexString(bytes, spaced, lowercase);
}

UnicodeString ConvertToHexString(rtl::TStream* stream, bool spaced, bool lowercase)
{
    const auto size = stream->Size();
    if (size == 0)
        stream->SetPosition(0);
    TKRUByteArray bytes(size_t(size), 0);
    if (!bytes.empty())
        stream->Read(bytes.data(), int(bytes.size()));
    return ConvertToHexString(bytes, spaced, lowercase);
}

UnicodeString ConvertToHexString(const TKRUByteArray& bytes, bool spaced, bool lowercase)
{
    return ConvertToHexString(bytes.data(), unsigned(bytes.size()), spaced, lowercase);
}

// ---------------------------------------------------------------- trimming

namespace {
// Takes in tab, CR, LF and NUL along with the space, but not blanks above 0x20 such as the
// no-break space U+00A0.
bool isBlank(char16_t c)
{
    return c <= u' ';
}
} // namespace

WideString WideStrTrim(const WideString& s)
{
    return WideStrTrimRight(WideStrTrimLeft(s));
}

WideString WideStrTrimLeft(const WideString& s)
{
    const auto& text = s.str();
    // For an all-blank string the search ends at end(), and the empty range gives an empty result.
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    return WideString(std::u16string(first, text.end()));
}

WideString WideStrTrimRight(const WideString& s)
{
    const auto& text = s.str();
    // Searches backwards for the last unit to keep. base() of a reverse iterator points one past
    // that unit, which is just the end the copy needs: for "ab" plus two blanks it stands after
    // the b. With nothing but blanks it equals begin() and the result is empty.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank);
    return WideString(std::u16string(text.begin(), last.base()));
}

// ----------------------------------------------------------------- quoting

UnicodeString QuoteCommaText(const UnicodeString& text)
{
    // Only a double quote triggers the wrapping; text with commas or blanks alone comes back as it
    // is. Inner quotes are not doubled, so a,"b c" becomes "a,"b c"".
    if (text.str().find(u'"') == std::u16string::npos)
        return text;
    return u"\"" + text + u"\"";
}

UnicodeString ExtractQuotedText(const UnicodeString& text)
{
    // Indexes are 1-based, so text[Length()] is the last unit. The length test keeps a lone quote
    // from counting as both the opening and the closing one. A quoted ab has length 4 and yields
    // SubString(2, 2); a bare pair of quotes yields an empty string.
    if (text.Length() > 1 && text[1] == u'"' && text[text.Length()] == u'"')
        return text.SubString(2, text.Length() - 2);
    return text;
}

// ------------------------------------------------- byte buffers and strings

namespace {

// Shared by the BSTR, WideString and UnicodeString forms. It only assembles code units and does
// not check that surrogates are paired.
std::u16string utf16FromBytes(const unsigned char* data, unsigned length)
{
    if (length % 2 != 0)
        throw EKRUException(LoadResString(E_InvalidInputLength));
    std::u16string text(length / 2, u'\0');
    // The low byte comes first whatever the host's byte order: 3D D8 becomes 0xD83D.
    for (unsigned i = 0; i < length / 2; ++i)
        text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

} // namespace

void BufferToString(const unsigned char* data, unsigned length, AnsiString* out)
{
    *out = BufferToRawString(data, length);
}

void BufferToString(const TKRUByteArray& bytes, AnsiString* out)
{
    *out = BufferToRawString(bytes);
}

void BufferToString(const unsigned char* data, unsigned length, com::BSTR* out)
{
    // Decoding comes before the free, so an odd length raises with *out still intact, and data may
    // even point into the old BSTR. Since the old value is freed, *out must be initialised before
    // the call.
    const std::u16string text = utf16FromBytes(data, length);
    com::SysFreeString(*out);
    *out = com::SysAllocStringLen(text.data(), com::UINT(text.size()));
}

void BufferToString(const TKRUByteArray& bytes, com::BSTR* out)
{
    BufferToString(bytes.data(), unsigned(bytes.size()), out);
}

void BufferToString(const unsigned char* data, unsigned length, UnicodeString* out)
{
    *out = UnicodeString(utf16FromBytes(data, length));
}

void BufferToString(const TKRUByteArray& bytes, UnicodeString* out)
{
    BufferToString(bytes.data(), unsigned(bytes.size()), out);
}

AnsiString BufferToRawString(const unsigned char* data, unsigned length)
{
    // The explicit length keeps zero bytes inside the data; a construction from the pointer alone
    // would stop at the first one.
    return AnsiString(std::string(reinterpret_cast<const char*>(data), length));
}

AnsiString BufferToRawString(const TKRUByteArray& bytes)
{
    return BufferToRawString(bytes.data(), unsigned(bytes.size()));
}

WideString BufferToWideString(const unsigned char* data, unsigned length)
{
    return WideString(utf16FromBytes(data, length));
}

WideString BufferToWideString(const TKRUByteArray& bytes)
{
    return BufferToWideString(bytes.data(), unsigned(bytes.size()));
}

UnicodeString BufferToString(const unsigned char* data, unsigned length)
{
    return UnicodeString(utf16FromBytes(data, length));
}

UnicodeString BufferToString(const TKRUByteArray& bytes)
{
    return BufferToString(bytes.data(), unsigned(bytes.size()));
}

void StringToBuffer(const char* text, unsigned length, TKRUByteArray* buffer)
{
    // Replaces the former contents of the buffer. The text must not lie inside that same buffer,
    // because assign does not allow a source range from its own vector.
    buffer->assign(text, text + length);
}

void StringToBuffer(const AnsiString& text, TKRUByteArray* buffer)
{
    StringToBuffer(text.data(), unsigned(text.Length()), buffer);
}

void StringToBuffer(const UnicodeString& text, TKRUByteArray* buffer)
{
    // Two bytes per code unit with no terminator added, so utf16FromBytes restores the same text
    // from the result.
    buffer->resize(size_t(text.Length()) * 2);
    for (int i = 0; i < text.Length(); ++i) {
        // str() is indexed from 0, unlike the string class's own operator[], which counts from 1.
        const char16_t c = text.str()[size_t(i)];
        (*buffer)[2 * size_t(i)] = static_cast<unsigned char>(c & 0xFF);
        (*buffer)[2 * size_t(i) + 1] = static_cast<unsigned char>(c >> 8);
    }
}

// --------------------------------------------------------------- splitting

void SplitString(const UnicodeString& text, rtl::TStrings* list, unsigned chunkLength)
{
    // With a step of 0 the loop below would never advance. The test comes first, so even an empty
    // text raises.
    if (chunkLength == 0)
        throw EKRUInvalidParameter();
    const auto& units = text.str();
    // The last substr is cut at the end of the text: 7 units in chunks of 3 give pieces of 3, 3
    // and 1. Cuts fall by code unit and can separate the halves of a surrogate pair.
    for (size_t at = 0; at < units.size(); at += chunkLength)
        list->Add(UnicodeString(units.substr(at, chunkLength)));
}

void TextToStrings(const UnicodeString& text, rtl::TStrings* list)
{
    list->Clear();
    // Lives until the function returns, so it covers the whole run of Add calls but not the Clear
    // before it.
    const TKRUStringsGuard update(list);
    const std::u16string_view units(text.c_str()); // up to the first NUL
    const std::u16string_view crlf = cCRLF.view();
    size_t at = 0;
    // A CR LF at the very end leaves at equal to the size, so no empty line follows it: a CR LF b
    // CR LF gives two lines, a and b. Two CR LF in a row do give an empty line between them.
    while (at < units.size()) {
        const size_t pair = units.find(crlf, at);
        // The rest of the text has no line end and becomes the last line; a lone CR or LF stays
        // inside it.
        if (pair == std::u16string_view::npos) {
            list->Add(UnicodeString(units.substr(at)));
            break;
        }
        list->Add(UnicodeString(units.substr(at, pair - at)));
        at = pair + crlf.size();
    }
}

// ------------------------------------------------------------------ padding

void PadString(const UnicodeString& text, int length, char16_t pad, UnicodeString* out)
{
    *out = PadString(text, length, pad);
}

UnicodeString PadString(const UnicodeString& text, int length, char16_t pad)
{
    // Also keeps the count passed to StringOfChar positive; a zero or negative length simply
    // returns the text.
    if (text.Length() >= length)
        return text;
    return text + UnicodeString::StringOfChar(pad, length - text.Length());
}

void PadString(const AnsiString& text, int length, char pad, AnsiString* out)
{
    *out = PadString(text, length, pad);
}

AnsiString PadString(const AnsiString& text, int length, char pad)
{
    if (text.Length() >= length)
        return text;
    return text + AnsiString::StringOfChar(pad, length - text.Length());
}

namespace {
template <typename T>
void padVector(std::vector<T>* buffer, unsigned size, T pad)
{
    // The test is needed because resize would otherwise cut a longer buffer down to size.
    if (buffer->size() < size)
        buffer->resize(size, pad);
}
} // namespace

void PadBuffer(TKRUByteArray* buffer, unsigned size, unsigned char pad)
{
    padVector(buffer, size, pad);
}

void PadBuffer(std::vector<char16_t>* buffer, unsigned size, char16_t pad)
{
    padVector(buffer, size, pad);
}

TKRUByteArray PadBuffer(const TKRUByteArray& buffer, unsigned size, unsigned char pad)
{
    TKRUByteArray copy = buffer;
    padVector(&copy, size, pad);
    return copy;
}

std::vector<char16_t> PadBuffer(const std::vector<char16_t>& buffer, unsigned size, char16_t pad)
{
    std::vector<char16_t> copy = buffer;
    padVector(&copy, size, pad);
    return copy;
}

// ---------------------------------------------------------- placeholders

UnicodeString FormatStringEx(const UnicodeString& format, const UnicodeString* args, int count)
{
    UnicodeString result = format;
    // Placeholders count from 1 while args counts from 0, and args must hold at least count
    // strings. The closing bracket keeps <_1> from matching inside <_10>. Inserted text is
    // searched again for later numbers: format <_1> with arguments <_2> and x ends as x.
    for (int i = 1; i <= count; ++i)
        result = rtl::StringReplace(result, u"<_" + rtl::IntToStr(i) + u">", args[i - 1], rtl::rfReplaceAll);
    return result;
}

// --------------------------------------------------------------- encodings

rtl::TEncoding* EncodingFormatAsTEncoding(TKRUEncodingFormat format)
{
    switch (format) {
    case efASCII: return rtl::TEncoding::ASCII;
    case efBigEndianUnicode: return rtl::TEncoding::BigEndianUnicode;
    case efUnicode: return rtl::TEncoding::Unicode;
    case efUTF7: return rtl::TEncoding::UTF7;
    case efUTF8: return rtl::TEncoding::UTF8;
    case efDefault: break;
    }
    return rtl::TEncoding::Default;
}

// ---------------------------------------------------------- UTF-8/16/32

int UTF8BufferToUTF32Buffer(const char* utf8, int length, std::uint32_t* out, int outCapacity, int* bytesUsed)
{
    // Cleared up front, so that every -1 return below leaves it at 0.
    if (bytesUsed)
        *bytesUsed = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    int at = 0;
    int count = 0;
    while (at < length) {
        // Capacity matters only when there is an output. Stopping here leaves the remaining bytes
        // unchecked, so the caller must go on from bytesUsed to validate them.
        if (out && outCapacity <= 0)
            break;
        const unsigned char lead = bytes[at];
        int size;
        std::uint32_t value;
        // The default range is that of any continuation byte. Four lead bytes narrow it below,
        // which excludes overlong forms, surrogates and values above U+10FFFF without a test on
        // the finished value.
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (lead < 0x80) {
            size = 1;
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            value = lead & 0x0F;
            // E0 9F BF would be 0x7FF, which fits in two bytes, so E0 needs A0 or more next. ED A0
            // 80 would be 0xD800, the first surrogate, so ED allows at most 9F.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            value = lead & 0x07;
            // F0 8F BF BF would be 0xFFFF, which fits in three bytes; F4 90 80 80 would be
            // 0x110000, just past the last code point.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Reached by a stray continuation byte (80 to BF), by C0 and C1, which could only
            // begin overlong forms, and by F5 to FF.
            return -1;
        }
        // Compares with the bytes left, before any of them is read, and avoids the overflow that
        // at + size could run into.
        if (size > length - at)
            return -1;
        for (int i = 1; i < size; ++i) {
            const unsigned char next = bytes[at + i];
            if (i == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80)
                return -1;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        if (out) {
            *out++ = value;
            --outCapacity;
        }
        ++count;
        at += size;
    }
    if (bytesUsed)
        *bytesUsed = at;
    return count;
}

namespace {

// Being noreturn, it can end a branch in the conversions without a return after it.
[[noreturn]] void invalid(const rtl::TResStringRec& message)
{
    throw EKRUException(LoadResString(message));
}

// Every element but a terminating 0.
size_t convertedLength(const TKRUUTF32String& text)
{
    // Drops one trailing 0 at most: 0x41, 0, 0 still converts its first two elements. The empty
    // test must come first, since back() needs an element.
    return !text.empty() && text.back() == 0 ? text.size() - 1 : text.size();
}

} // namespace

TKRUUTF32String UTF8StringToUTF32String(const UTF8String& text)
{
    // The counting pass checks the whole input, so the second pass over the same bytes cannot fail
    // and its result is not needed.
    const int count = UTF8BufferToUTF32Buffer(text.data(), text.Length(), nullptr, 0, nullptr);
    if (count < 0)
        invalid(E_InvalidUTF8Conversion);
    // The extra zero-filled element is the terminating 0; an empty text gives an array holding
    // just that.
    TKRUUTF32String result(size_t(count) + 1, 0);
    if (count > 0)
        UTF8BufferToUTF32Buffer(text.data(), text.Length(), result.data(), count, nullptr);
    return result;
}

TKRUUTF32String UTF16StringToUTF32String(const UnicodeString& text)
{
    const auto& units = text.str();
    auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    TKRUUTF32String result;
    result.reserve(units.size() + 1);
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (isHigh(c)) {
            // The bounds test comes first, so a high surrogate at the very end raises instead of
            // reading past the text.
            if (i + 1 >= units.size() || !isLow(units[i + 1]))
                invalid(E_InvalidUTF32Conversion);
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // low half is then skipped by the extra increment.
            result.push_back(0x10000 + ((std::uint32_t(c) & 0x3FF) << 10) + (units[i + 1] & 0x3FF));
            ++i;
        } else if (isLow(c)) {
            // A low half that belongs to a pair was consumed with its high half, so one met here
            // stands alone.
            invalid(E_InvalidUTF32Conversion);
        } else {
            result.push_back(c);
        }
    }
    result.push_back(0);
    return result;
}

UnicodeString UTF32StringToUTF16String(const TKRUUTF32String& text)
{
    const size_t length = convertedLength(text);
    std::u16string units;
    units.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        std::uint32_t v = text[i];
        if (v > 0x10FFFF)
            invalid(E_InvalidUTF16Conversion);
        if (v < 0x10000) {
            units += char16_t(v);
        } else {
            // Splits the 20 bits left after the offset: 0x1F600 becomes 0xF600, giving D800 + 3D
            // and DC00 + 200, that is D83D DE00.
            v -= 0x10000;
            units += char16_t(0xD800 + (v >> 10));
            units += char16_t(0xDC00 + (v & 0x3FF));
        }
    }
    return UnicodeString(std::move(units));
}

UTF8String UTF32StringToUTF8String(const TKRUUTF32String& text)
{
    const size_t length = convertedLength(text);
    std::string bytes;
    bytes.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const std::uint32_t v = text[i];
        // Surrogate values are refused as well, since well-formed UTF-8 has no encoding for them.
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            invalid(E_InvalidUTF8Conversion);
        if (v <= 0x7F) {
            bytes += char(v);
        } else if (v <= 0x7FF) {
            // The lead byte takes the bits above the lowest six: U+00E9 gives C0 | 3 and 80 | 29,
            // that is C3 A9.
            bytes += char(0xC0 | (v >> 6));
            bytes += char(0x80 | (v & 0x3F));
        } else if (v <= 0xFFFF) {
            bytes += char(0xE0 | (v >> 12));
            bytes += char(0x80 | ((v >> 6) & 0x3F));
            bytes += char(0x80 | (v & 0x3F));
        } else {
            bytes += char(0xF0 | (v >> 18));
            bytes += char(0x80 | ((v >> 12) & 0x3F));
            bytes += char(0x80 | ((v >> 6) & 0x3F));
            bytes += char(0x80 | (v & 0x3F));
        }
    }
    return UTF8String(std::move(bytes));
}

std::size_t UTF16BufferToUTF8Buffer(const char16_t* text, std::size_t length, char* out)
{
    auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::size_t size = 0;
    // Counts each byte whether or not it is stored, so measuring and writing share one path and
    // cannot disagree on the size.
    auto put = [&](unsigned value) {
        if (out)
            out[size] = char(value);
        ++size;
    };
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t v = text[i];
        if (isHigh(text[i])) {
            if (i + 1 >= length || !isLow(text[i + 1]))
                invalid(E_InvalidUTF32Conversion);
            // Advances i onto the low half, so the loop's own increment then moves past the whole
            // pair.
            v = 0x10000 + ((v & 0x3FF) << 10) + (text[++i] & 0x3FF);
        } else if (isLow(text[i])) {
            invalid(E_InvalidUTF32Conversion);
        }
        if (v <= 0x7F) {
            put(v);
        } else if (v <= 0x7FF) {
            put(0xC0 | (v >> 6));
            put(0x80 | (v & 0x3F));
        } else if (v <= 0xFFFF) {
            put(0xE0 | (v >> 12));
            put(0x80 | ((v >> 6) & 0x3F));
            put(0x80 | (v & 0x3F));
        } else {
            put(0xF0 | (v >> 18));
            put(0x80 | ((v >> 12) & 0x3F));
            put(0x80 | ((v >> 6) & 0x3F));
            put(0x80 | (v & 0x3F));
        }
    }
    return size;
}

std::size_t UTF8BufferToUTF16Buffer(const char* text, std::size_t length, char16_t* out)
{
    // Decoded a few code points at a time through a small buffer that is
    // wiped at the end.
    constexpr int Chunk = 64;
    std::uint32_t points[Chunk];
    std::size_t size = 0;
    while (length) {
        // The decoder takes an int length, hence the cap. It never splits a sequence in practice:
        // the decoder stops after 64 code points, at most 256 bytes, long before the cap.
        const int part = int(std::min<std::size_t>(length, 1u << 30));
        int used = 0;
        const int count = UTF8BufferToUTF32Buffer(text, part, points, Chunk, &used);
        // The used test guards against a round that consumes nothing, which would loop forever.
        // The wipe must precede invalid, which throws and so never reaches the wipe at the end.
        if (count < 0 || used == 0) {
            win32::SecureZeroMemory(points, sizeof points);
            invalid(E_InvalidUTF8Conversion);
        }
        for (int k = 0; k < count; ++k) {
            const std::uint32_t v = points[k];
            if (v < 0x10000) {
                if (out)
                    out[size] = char16_t(v);
                ++size;
            } else {
                if (out) {
                    out[size] = char16_t(0xD800 + ((v - 0x10000) >> 10));
                    out[size + 1] = char16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
                }
                // A code point above U+FFFF takes two units, so out must be sized by the measured
                // length and not by the number of code points.
                size += 2;
            }
        }
        // used ends on a code point boundary, so the next round starts at a lead byte.
        text += used;
        length -= std::size_t(used);
    }
    win32::SecureZeroMemory(points, sizeof points);
    return size;
}

UnicodeString UTF8StringToUTF16String(const UTF8String& text)
{
    // Ill-formed input raises in this measuring pass, before the result is allocated.
    const std::size_t length = UTF8BufferToUTF16Buffer(text.data(), std::size_t(text.Length()), nullptr);
    std::u16string units(length, u'\0');
    UTF8BufferToUTF16Buffer(text.data(), std::size_t(text.Length()), units.data());
    return UnicodeString(std::move(units));
}

UTF8String UTF16StringToUTF8String(const UnicodeString& text)
{
    // Unpaired surrogates raise here, so the writing pass below works on text already checked and
    // fills bytes exactly.
    const std::size_t length = UTF16BufferToUTF8Buffer(text.data(), std::size_t(text.Length()), nullptr);
    std::string bytes(length, '\0');
    UTF16BufferToUTF8Buffer(text.data(), std::size_t(text.Length()), bytes.data());
    return UTF8String(std::move(bytes));
}

} // namespace Nkruaf
