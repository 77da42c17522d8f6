/*
 * Converts between UTF-16 strings and byte arrays in six encodings. The public GetBytes and
 * GetString calls unwrap the strings, check any range and hand over to the virtual encode and
 * decode of the chosen object. Code pages and UTF-8 go through the Windows conversion functions,
 * while ASCII and UTF-16 are converted here directly. The encoding objects are statics that
 * conversions do not change, and the public TEncoding pointers refer to them. GetBufferEncoding
 * works the other way round, from the first bytes of a buffer to one of those pointers.
 */
#include "rtl/Encoding.h"

#include "win32/CodePages.h"

#include <algorithm>

namespace rtl {

namespace {

// An encoding carried by the code-page functions.
class CodePageEncoding : public TEncoding {
public:
    constexpr explicit CodePageEncoding(unsigned codePage) : codePage_(codePage) {}

protected:
    TBytes encode(std::u16string_view text) const override
    {
        // Windows treats a source length of 0 as an error, so empty text is answered before the
        // call.
        if (text.empty())
            return {};
        // With no output buffer the call only measures. The explicit source length means embedded
        // nulls are converted and no terminator is counted: U+00E9 in UTF-8 gives n = 2.
        const int n = win32::WideCharToMultiByte(codePage_, 0, text.data(), int(text.size()), nullptr, 0,
                                                 nullptr, nullptr);
        // A failed measurement gives 0 and so an empty result; the max keeps a negative count from
        // turning into a huge size_t.
        TBytes out(size_t(std::max(n, 0)));
        if (n > 0)
            win32::WideCharToMultiByte(codePage_, 0, text.data(), int(text.size()),
                                       reinterpret_cast<char*>(out.data()), n, nullptr, nullptr);
        return out;
    }

    std::u16string decode(const std::uint8_t* bytes, size_t count) const override
    {
        if (count == 0)
            return {};
        const char* src = reinterpret_cast<const char*>(bytes);
        // n counts UTF-16 units, not characters: a four-byte UTF-8 sequence gives 2, a surrogate
        // pair.
        const int n = win32::MultiByteToWideChar(codePage_, 0, src, int(count), nullptr, 0);
        std::u16string out(size_t(std::max(n, 0)), u'\0');
        if (n > 0)
            win32::MultiByteToWideChar(codePage_, 0, src, int(count), out.data(), n);
        return out;
    }

private:
    unsigned codePage_;
};

class Utf8Encoding : public CodePageEncoding {
public:
    constexpr Utf8Encoding() : CodePageEncoding(win32::CP_UTF8) {}
    // encode does not write this mark, so whoever wants it in the output has to put it in front.
    TBytes GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
};

class AsciiEncoding : public TEncoding {
public:
    constexpr AsciiEncoding() = default;

protected:
    TBytes encode(std::u16string_view text) const override
    {
        TBytes out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            // A surrogate pair is one character and gives one '?'.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                ++i;
            // An unpaired surrogate also ends up here and gives its own '?'.
            out.push_back(c < 0x80 ? std::uint8_t(c) : std::uint8_t('?'));
        }
        return out;
    }

    std::u16string decode(const std::uint8_t* bytes, size_t count) const override
    {
        std::u16string out;
        out.reserve(count);
        for (size_t i = 0; i < count; ++i)
            out.push_back(bytes[i] < 0x80 ? char16_t(bytes[i]) : u'?');
        return out;
    }
};

class Utf16Encoding : public TEncoding {
public:
    constexpr explicit Utf16Encoding(bool bigEndian) : bigEndian_(bigEndian) {}

    TBytes GetPreamble() const override
    {
        return bigEndian_ ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE};
    }

protected:
    TBytes encode(std::u16string_view text) const override
    {
        TBytes out;
        out.reserve(text.size() * 2);
        // Units are copied without looking at surrogates, so even unpaired ones survive a round
        // trip. U+20AC becomes AC 20 in little-endian order and 20 AC in big-endian order.
        for (char16_t c : text) {
            const std::uint8_t hi = std::uint8_t(c >> 8), lo = std::uint8_t(c & 0xFF);
            out.push_back(bigEndian_ ? hi : lo);
            out.push_back(bigEndian_ ? lo : hi);
        }
        return out;
    }

    // An odd last byte is not a code unit and is left out.
    std::u16string decode(const std::uint8_t* bytes, size_t count) const override
    {
        std::u16string out;
        out.reserve(count / 2);
        // Written as i + 1 < count because count - 1 would wrap around for an empty buffer.
        for (size_t i = 0; i + 1 < count; i += 2) {
            const unsigned first = bytes[i], second = bytes[i + 1];
            out.push_back(char16_t(bigEndian_ ? (first << 8 | second) : (second << 8 | first)));
        }
        return out;
    }

private:
    bool bigEndian_;
};

// constinit guarantees these objects are ready before any dynamic initialization, so static
// initializers in other source files can use them through the TEncoding pointers.
constinit AsciiEncoding asciiEncoding;
constinit CodePageEncoding ansiEncoding(win32::CP_ACP);
constinit CodePageEncoding utf7Encoding(win32::CP_UTF7);
constinit Utf8Encoding utf8Encoding;
constinit Utf16Encoding utf16LeEncoding(false);
constinit Utf16Encoding utf16BeEncoding(true);

bool startsWith(const TBytes& buffer, const TBytes& prefix)
{
    // An empty prefix counts as no match. The size test has to come before std::equal, which reads
    // prefix.size() bytes from buffer.
    return !prefix.empty() && buffer.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), buffer.begin());
}

} // namespace

TEncoding* const TEncoding::ASCII = &asciiEncoding;
TEncoding* const TEncoding::Default = &ansiEncoding;
TEncoding* const TEncoding::UTF7 = &utf7Encoding;
TEncoding* const TEncoding::UTF8 = &utf8Encoding;
TEncoding* const TEncoding::Unicode = &utf16LeEncoding;
TEncoding* const TEncoding::BigEndianUnicode = &utf16BeEncoding;

TBytes TEncoding::GetBytes(const UnicodeString& text) const
{
    return encode(text.view());
}

UnicodeString TEncoding::GetString(const TBytes& bytes) const
{
    return UnicodeString(decode(bytes.data(), bytes.size()));
}

UnicodeString TEncoding::GetString(const TBytes& bytes, int index, int count) const
{
    // The index is checked first so that the subtraction cannot wrap. With 10 bytes, index 4 and
    // count 7, 7 > 6 raises the error and reports 11, the end of the range; index 10 with count 0
    // is valid and gives an empty string.
    if (index < 0 || count < 0 || size_t(index) > bytes.size() || size_t(count) > bytes.size() - size_t(index))
        throw EEncodingError(u"Byte index out of bounds (%d)", {index < 0 || size_t(index) > bytes.size() ? index : index + count});
    return UnicodeString(decode(bytes.data() + index, size_t(count)));
}

int TEncoding::GetBufferEncoding(const TBytes& buffer, TEncoding*& encoding)
{
    if (encoding) {
        const TBytes preamble = encoding->GetPreamble();
        return startsWith(buffer, preamble) ? int(preamble.size()) : 0;
    }
    // The three marks differ in their first byte, so the order of the candidates does not matter.
    // FF FE 41 00 selects Unicode and returns 2, the number of bytes to skip before decoding.
    for (TEncoding* candidate : {UTF8, Unicode, BigEndianUnicode}) {
        const TBytes preamble = candidate->GetPreamble();
        if (startsWith(buffer, preamble)) {
            encoding = candidate;
            return int(preamble.size());
        }
    }
    encoding = Default;
    return 0;
}

} // namespace rtl
