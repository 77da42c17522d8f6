#include "win32/CodePages.h"

#include "win32/Errors.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace win32 {

namespace {

// Windows-1252 bytes 0x80..0x9F; the undefined ones map to their C1 code point.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t cp1252ToUnicode(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char16_t(b);
}

// -1 when the code unit has no Windows-1252 byte.
int unicodeToCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

bool isAnsi(UINT cp)
{
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_WINDOWS_1252;
}

// Decodes one UTF-8 sequence; returns the code point or -1 when invalid, and
// the number of bytes consumed (at least 1).
int32_t decodeUtf8(const unsigned char* s, size_t n, size_t& used)
{
    unsigned char b = s[0];
    used = 1;
    if (b < 0x80)
        return b;
    int len;
    int32_t cp;
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; }
    else return -1;
    for (int i = 1; i < len; ++i) {
        if (size_t(i) >= n || (s[i] & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (s[i] & 0x3F);
        used = i + 1;
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
        || (cp >= 0xD800 && cp <= 0xDFFF)) {
        used = 1;
        return -1;
    }
    return cp;
}

// Writes one code point and returns the position behind it.
char16_t* putUtf16(char16_t* out, int32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *out++ = char16_t(0xD800 + (cp >> 10));
        *out++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        *out++ = char16_t(cp);
    }
    return out;
}

char* putUtf8(char* out, int32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Code points from a UTF-16 text: a surrogate pair is one, a lone surrogate
// is `lone`.
int32_t nextCodePoint(const WCHAR* s, size_t n, size_t& i, int32_t lone)
{
    int32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = lone;
    }
    return cp;
}

// Runs iconv over the whole input. An input sequence iconv rejects is
// skipped (`skip` bytes) and `replacement` is converted in its place, so
// broken input never stops the conversion.
bool convertWithIconv(const char* to, const char* from, std::string_view in, size_t skip,
                      std::string_view replacement, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    char buffer[1024];
    auto drain = [&](char** inPtr, size_t* inLeft) {
        for (;;) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            size_t r = iconv(cd, inPtr, inLeft, &outPtr, &outLeft);
            out.append(buffer, size_t(outPtr - buffer));
            if (r != size_t(-1))
                return 0;
            if (errno != E2BIG)
                return errno;
        }
    };
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    while (inLeft > 0) {
        int err = drain(&inPtr, &inLeft);
        if (err == 0)
            break;
        // EILSEQ or a truncated sequence at the end (EINVAL).
        const size_t n = std::min(skip, inLeft);
        inPtr += n;
        inLeft -= n;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* r = const_cast<char*>(replacement.data());
        size_t rLeft = replacement.size();
        drain(&r, &rLeft);
    }
    drain(nullptr, nullptr); // closes an open shift sequence
    iconv_close(cd);
    return true;
}

std::u16string utf7ToUtf16(const char* src, size_t n)
{
    std::string bytes;
    if (!convertWithIconv("UTF-16LE", "UTF-7", std::string_view(src, n), 1, "+//0-", bytes))
        return {};
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(char16_t((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
    return out;
}

std::string utf16ToUtf7(const WCHAR* src, size_t n)
{
    std::string le;
    le.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        le.push_back(char(src[i] & 0xFF));
        le.push_back(char(src[i] >> 8));
    }
    std::string out;
    convertWithIconv("UTF-7", "UTF-16LE", le, 2, std::string_view("\xFD\xFF", 2), out);
    return out;
}

// Copies a converted result into the caller's buffer with Windows' rules.
template <typename Char, typename String>
int deliver(const String& out, Char* dst, int dstLen)
{
    if (dstLen == 0)
        return int(out.size());
    if (out.size() > size_t(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size() * sizeof(Char));
    return int(out.size());
}

// The converters below write into a buffer that holds their worst case and
// return how many units they wrote, or -1 when strict and the input is
// invalid.
constexpr long kInvalid = -1;

long ansiToUtf16(const unsigned char* s, size_t n, char16_t* out)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = cp1252ToUnicode(s[i]);
    return long(n);
}

long utf8ToUtf16(const unsigned char* s, size_t n, bool strict, char16_t* out)
{
    char16_t* const start = out;
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            *out++ = s[i++];
            continue;
        }
        size_t used;
        int32_t cp = decodeUtf8(s + i, n - i, used);
        if (cp < 0) {
            if (strict)
                return kInvalid;
            cp = 0xFFFD;
        }
        out = putUtf16(out, cp);
        i += used;
    }
    return long(out - start);
}

long utf16ToAnsi(const WCHAR* s, size_t n, char replacement, bool& usedDefault, char* out)
{
    char* const start = out;
    for (size_t i = 0; i < n; ++i) {
        const int b = unicodeToCp1252(s[i]);
        if (b >= 0) {
            *out++ = char(b);
            continue;
        }
        usedDefault = true;
        nextCodePoint(s, n, i, 0); // a surrogate pair is one character: one replacement
        *out++ = replacement;
    }
    return long(out - start);
}

long utf16ToUtf8(const WCHAR* s, size_t n, bool strict, char* out)
{
    char* const start = out;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) {
            *out++ = char(s[i]);
            continue;
        }
        const int32_t cp = nextCodePoint(s, n, i, kInvalid);
        if (cp == kInvalid && strict)
            return kInvalid;
        out = putUtf8(out, cp == kInvalid ? 0xFFFD : cp);
    }
    return long(out - start);
}

// Converts straight into the caller's buffer when it holds the worst case
// (as the runtime's string types size it), else into a scratch buffer that
// is then handed over by Windows' buffer rules. A strict conversion never
// leaves half a result in the caller's buffer.
template <typename Char, typename Convert>
int convertInto(size_t worst, bool strict, Char* dst, int dstLen, Convert convert)
{
    if (!strict && dstLen > 0 && size_t(dstLen) >= worst)
        return int(convert(dst));
    std::basic_string<Char> out(worst, Char());
    const long n = convert(out.data());
    if (n == kInvalid) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    out.resize(size_t(n));
    return deliver(out, dst, dstLen);
}

} // namespace

UINT GetACP()
{
    return CP_WINDOWS_1252;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen,
                        WCHAR* dst, int dstLen)
{
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && dst == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t n = srcLen == -1 ? std::strlen(src) + 1 : size_t(srcLen);
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    if (isAnsi(codePage))
        return convertInto(n, false, dst, dstLen, [&](char16_t* out) { return ansiToUtf16(s, n, out); });
    if (codePage == CP_UTF8) {
        const bool strict = flags & MB_ERR_INVALID_CHARS;
        return convertInto(n, strict, dst, dstLen, [&](char16_t* out) { return utf8ToUtf16(s, n, strict, out); });
    }
    if (codePage == CP_UTF7) {
        if (flags != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        return deliver(utf7ToUtf16(src, n), dst, dstLen);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, BOOL* usedDefaultChar)
{
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && dst == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    if (srcLen == -1) {
        while (src[n] != 0)
            ++n;
        ++n;
    } else {
        n = size_t(srcLen);
    }
    if (isAnsi(codePage)) {
        const char replacement = defaultChar ? *defaultChar : '?';
        bool usedDefault = false;
        const int written = convertInto(n, false, dst, dstLen, [&](char* out) {
            return utf16ToAnsi(src, n, replacement, usedDefault, out);
        });
        if (usedDefaultChar)
            *usedDefaultChar = usedDefault ? TRUE : FALSE;
        return written;
    }
    if (codePage == CP_UTF8) {
        if (defaultChar || usedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const bool strict = flags & WC_ERR_INVALID_CHARS;
        return convertInto(n * 3, strict, dst, dstLen, [&](char* out) { return utf16ToUtf8(src, n, strict, out); });
    }
    if (codePage == CP_UTF7) {
        if (flags != 0 || defaultChar || usedDefaultChar) {
            SetLastError(flags != 0 ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
            return 0;
        }
        return deliver(utf16ToUtf7(src, n), dst, dstLen);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

} // namespace win32

namespace win32 {

std::string PathToNative(std::u16string_view path)
{
    std::string out(path.size() * 3, '\0');
    char* p = out.data();
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] < 0x80)
            *p++ = char(path[i]);
        else if (path[i] >= 0xDC80 && path[i] <= 0xDCFF)
            *p++ = char(path[i] - 0xDC00); // an undecodable byte, given back as it was
        else
            p = putUtf8(p, nextCodePoint(path.data(), path.size(), i, 0xFFFD));
    }
    out.resize(size_t(p - out.data()));
    return out;
}

std::u16string PathFromNative(std::string_view native)
{
    std::u16string out(native.size(), u'\0');
    char16_t* p = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(native.data());
    for (size_t i = 0; i < native.size();) {
        size_t used;
        const int32_t cp = decodeUtf8(s + i, native.size() - i, used);
        if (cp < 0) {
            *p++ = char16_t(0xDC00 + s[i]);
            i += 1;
            continue;
        }
        p = putUtf16(p, cp);
        i += used;
    }
    out.resize(size_t(p - out.data()));
    return out;
}

} // namespace win32
