/*
 * Text, path, number and system error helpers for the runtime. Case and comparison functions come
 * in two families: the plain ones fold ASCII letters only and order by UTF-16 code unit, while the
 * Ansi ones go through ICU. The Ansi comparisons share one cached pair of collators, guarded by a
 * mutex and rebuilt after SetCollationLocale. String positions are one-based, with 0 for "not
 * found", and the path functions rely on that. Paths are edited as text; only the functions that
 * test, create or expand names ask the system.
 */
#include "rtl/SysUtils.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace rtl {

const char* Exception::what() const noexcept
{
    try {
        // The converted text is kept in the exception, so the returned pointer stays valid until
        // the next call or the end of the object.
        what_ = Message.ToUtf8();
    } catch (...) {
        // The conversion can throw, for instance when memory runs out, and leaving a noexcept
        // function that way would end the program.
        return "Exception";
    }
    return what_.c_str();
}

UnicodeString SysErrorMessage(std::uint32_t errorCode)
{
    char16_t buffer[256];
    win32::DWORD length = win32::FormatMessageW(
        win32::FORMAT_MESSAGE_FROM_SYSTEM | win32::FORMAT_MESSAGE_IGNORE_INSERTS
            | win32::FORMAT_MESSAGE_ARGUMENT_ARRAY,
        nullptr, errorCode, 0, buffer, 256, nullptr);
    // System messages usually end with a full stop and a line break; both go, so the text can
    // stand inside a longer message. A length of 0 gives an empty string.
    while (length > 0 && (buffer[length - 1] <= u' ' || buffer[length - 1] == u'.'))
        --length;
    return UnicodeString(buffer, int(length));
}

void RaiseLastOSError()
{
    RaiseLastOSError(win32::GetLastError());
}

void RaiseLastOSError(std::uint32_t errorCode)
{
    EOSError error = errorCode != 0 ? EOSError(msg::SOSError, {errorCode, SysErrorMessage(errorCode)})
                                    : EOSError(msg::SUnkOSError);
    // Set for code 0 as well, where the message has no number to show.
    error.ErrorCode = errorCode;
    throw error;
}

int Win32Check(int result)
{
    // Zero means failure. The error code is read only now, so call this straight after the system
    // function, before another one can change the code.
    if (!result)
        RaiseLastOSError();
    return result;
}

// ------------------------------------------------------------------- strings

namespace detail {

// Control characters and blanks: everything up to ' '.
std::u16string trimmed(std::u16string_view s, bool left, bool right)
{
    // Both loops stop where begin meets end, so a string of blanks only gives an empty result.
    size_t begin = 0, end = s.size();
    while (left && begin < end && s[begin] <= u' ')
        ++begin;
    while (right && end > begin && s[end - 1] <= u' ')
        --end;
    return std::u16string(s.substr(begin, end - begin));
}

// The Unicode simple case mapping, one code point at a time; a mapping that
// would change the UTF-16 length is not taken, so positions stay valid.
std::u16string caseMapped(std::u16string_view in, bool upper)
{
    std::u16string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        UChar32 c;
        // Moves i by one or two units. An unpaired surrogate comes back as itself and is written
        // out unchanged.
        U16_NEXT(in.data(), i, in.size(), c);
        UChar32 m = upper ? u_toupper(c) : u_tolower(c);
        // Simple mapping never turns one character into several: "ß" stays "ß" in upper case
        // instead of becoming "SS". StringReplace depends on the unchanged length.
        if (U16_LENGTH(m) != U16_LENGTH(c))
            m = c;
        if (m <= 0xFFFF) {
            out += char16_t(m);
        } else {
            out += U16_LEAD(m);
            out += U16_TRAIL(m);
        }
    }
    return out;
}

} // namespace detail

namespace {

// Maps a copy unit by unit, so s stays as it was and the length cannot change.
template <typename Map>
UnicodeString mapAscii(const UnicodeString& s, Map map)
{
    UnicodeString r = s;
    for (char16_t& c : r.str())
        c = map(c);
    return r;
}

char16_t asciiUpper(char16_t c)
{
    // The two ASCII cases lie 32 apart: 'a' is 97 and 'A' is 65. Anything outside the range,
    // accented letters included, passes through.
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The mutex covers all the other fields. An empty collator pointer means "build it from locale at
// the next comparison".
struct CollationState {
    std::mutex mutex;
    std::shared_ptr<const icu::Collator> caseSensitive;
    std::shared_ptr<const icu::Collator> caseInsensitive;
    std::string locale = "en-US";
};

CollationState& collation()
{
    // Built on first use, so comparisons made while other static objects are being initialised
    // find it ready.
    static CollationState state;
    return state;
}

std::shared_ptr<const icu::Collator> makeCollator(const std::string& locale, bool ignoreCase)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(
        icu::Collator::createInstance(icu::Locale::forLanguageTag(locale, status), status));
    // An unknown or malformed language tag falls back to the root collation order; only when that
    // fails too is an exception raised.
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!c)
        throw EOutOfMemory(msg::SOutOfMemory);
    // Secondary strength: accents still count, case does not.
    c->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    return std::shared_ptr<const icu::Collator>(std::move(c));
}

std::shared_ptr<const icu::Collator> collator(bool ignoreCase)
{
    CollationState& state = collation();
    std::lock_guard lock(state.mutex);
    auto& slot = ignoreCase ? state.caseInsensitive : state.caseSensitive;
    if (!slot)
        slot = makeCollator(state.locale, ignoreCase);
    // The caller gets its own reference, so it can compare after the lock is released, even if
    // SetCollationLocale drops the cached collator meanwhile.
    return slot;
}

int collate(const UnicodeString& a, const UnicodeString& b, bool ignoreCase)
{
    UErrorCode status = U_ZERO_ERROR;
    auto c = collator(ignoreCase);
    UCollationResult r = c->compare(reinterpret_cast<const UChar*>(a.c_str()), a.Length(),
                                    reinterpret_cast<const UChar*>(b.c_str()), b.Length(), status);
    // If ICU reports an error the strings are ordered by code unit, reduced to -1, 0 or 1 like the
    // normal result.
    if (U_FAILURE(status))
        return sign(CompareStr(a, b));
    return int(r);
}

} // namespace

UnicodeString UpperCase(const UnicodeString& s)
{
    return mapAscii(s, asciiUpper);
}

UnicodeString LowerCase(const UnicodeString& s)
{
    return mapAscii(s, asciiLower);
}

UnicodeString AnsiUpperCase(const UnicodeString& s)
{
    return detail::caseMapped(s.view(), true);
}

UnicodeString AnsiLowerCase(const UnicodeString& s)
{
    return detail::caseMapped(s.view(), false);
}

int CompareStr(const UnicodeString& a, const UnicodeString& b)
{
    // Orders by the numeric value of the UTF-16 units, so "Z" (90) comes before "a" (97). Rely
    // only on the sign of the result.
    return a.view().compare(b.view());
}

int CompareText(const UnicodeString& a, const UnicodeString& b)
{
    // The first differing pair decides: "abc" against "ABD" gives 67 - 68 = -1. When one string is
    // the start of the other, the shorter one comes first.
    const size_t n = std::min(a.str().size(), b.str().size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = asciiUpper(a.str()[i]);
        char16_t y = asciiUpper(b.str()[i]);
        if (x != y)
            return int(x) - int(y);
    }
    return sign(int(a.str().size() > b.str().size()) - int(a.str().size() < b.str().size()));
}

bool SameStr(const UnicodeString& a, const UnicodeString& b)
{
    return a == b;
}

bool SameText(const UnicodeString& a, const UnicodeString& b)
{
    // ASCII folding keeps the length, so strings of different length can be told apart without
    // comparing them.
    return a.Length() == b.Length() && CompareText(a, b) == 0;
}

int AnsiCompareStr(const UnicodeString& a, const UnicodeString& b)
{
    return collate(a, b, false);
}

int AnsiCompareText(const UnicodeString& a, const UnicodeString& b)
{
    return collate(a, b, true);
}

bool AnsiSameStr(const UnicodeString& a, const UnicodeString& b)
{
    // No length test here: collation can treat strings of different length as equal, such as a
    // precomposed letter and the same letter with a combining accent.
    return AnsiCompareStr(a, b) == 0;
}

bool AnsiSameText(const UnicodeString& a, const UnicodeString& b)
{
    return AnsiCompareText(a, b) == 0;
}

void SetCollationLocale(const UnicodeString& localeName)
{
    CollationState& state = collation();
    std::lock_guard lock(state.mutex);
    // Both collators are dropped together with the old name, under one lock, so no later
    // comparison mixes locales. Data sorted earlier keeps its old order.
    state.locale = localeName.ToUtf8();
    state.caseSensitive.reset();
    state.caseInsensitive.reset();
}

UnicodeString Trim(const UnicodeString& s)
{
    return detail::trimmed(s.view(), true, true);
}

UnicodeString TrimLeft(const UnicodeString& s)
{
    return detail::trimmed(s.view(), true, false);
}

UnicodeString TrimRight(const UnicodeString& s)
{
    return detail::trimmed(s.view(), false, true);
}

UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern,
                            const UnicodeString& newPattern, TReplaceFlags flags)
{
    // An empty pattern would match at every position without moving on, and the loop below would
    // not end.
    if (oldPattern.IsEmpty())
        return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    // Case folding keeps the length, so positions found in the folded text
    // are positions in the original.
    const std::u16string hay = ignoreCase ? AnsiUpperCase(s).str() : s.str();
    const std::u16string needle = ignoreCase ? AnsiUpperCase(oldPattern).str() : oldPattern.str();
    std::u16string out;
    size_t from = 0;
    for (;;) {
        size_t p = hay.find(needle, from);
        if (p == std::u16string::npos)
            break;
        // The search runs in the folded text, but the copied parts come from s and so keep their
        // case.
        out.append(s.str(), from, p - from);
        out += newPattern.str();
        // Continues behind the match in the source, so inserted text is not searched again:
        // replacing all "aa" by "b" in "aaa" gives "ba".
        from = p + needle.size();
        if (!(flags & rfReplaceAll))
            break;
    }
    out.append(s.str(), from, std::u16string::npos);
    return UnicodeString(std::move(out));
}

UnicodeString QuotedStr(const UnicodeString& s)
{
    return AnsiQuotedStr(s, u'\'');
}

UnicodeString AnsiQuotedStr(const UnicodeString& s, char16_t quote)
{
    // Each quote inside is doubled, so it's becomes 'it''s' with the single quote;
    // AnsiExtractQuotedStr undoes this.
    std::u16string out(1, quote);
    for (char16_t c : s.str()) {
        out += c;
        if (c == quote)
            out += c;
    }
    out += quote;
    return UnicodeString(std::move(out));
}

UnicodeString AnsiExtractQuotedStr(const char16_t*& src, char16_t quote)
{
    // Without an opening quote src does not move, which lets the caller tell this case from an
    // empty quoted string.
    if (!src || *src != quote)
        return {};
    const char16_t* p = src + 1;
    std::u16string out;
    while (*p) {
        if (*p == quote) {
            // A doubled quote stands for one quote character, a single one ends the string. From
            // 'it''s',x this gives it's and leaves src at the comma. If the closing quote is
            // absent, the text up to the terminating null is returned and src stops there.
            if (p[1] != quote) {
                ++p;
                break;
            }
            ++p;
        }
        out += *p++;
    }
    src = p;
    return UnicodeString(std::move(out));
}

int LastDelimiter(const UnicodeString& delimiters, const UnicodeString& s)
{
    size_t p = s.str().find_last_of(delimiters.str());
    // Turns the zero-based position into a one-based one, leaving 0 free for "none": the last of
    // "./" in "a/b.c" is at 4.
    return p == std::u16string::npos ? 0 : int(p) + 1;
}

// --------------------------------------------------------------------- paths

UnicodeString IncludeTrailingPathDelimiter(const UnicodeString& s)
{
    // Index Length() is the last character. An empty string has none, and becomes a lone
    // delimiter.
    if (!s.IsEmpty() && s[s.Length()] == PathDelim)
        return s;
    return s + PathDelim;
}

UnicodeString ExcludeTrailingPathDelimiter(const UnicodeString& s)
{
    // Removes one delimiter at most, so a path that is only a delimiter becomes empty.
    if (!s.IsEmpty() && s[s.Length()] == PathDelim)
        return s.SubString(1, s.Length() - 1);
    return s;
}

UnicodeString ExtractFilePath(const UnicodeString& fileName)
{
    // Keeps the last delimiter, so path and name joined give the input again: "/tmp/a.txt" splits
    // at 5 into "/tmp/" and "a.txt". Without a delimiter the length is 0 and the result empty.
    return fileName.SubString(1, LastDelimiter(UnicodeString(PathDelim), fileName));
}

UnicodeString ExtractFileName(const UnicodeString& fileName)
{
    int p = LastDelimiter(UnicodeString(PathDelim), fileName);
    return fileName.SubString(p + 1, fileName.Length() - p);
}

UnicodeString ExtractFileExt(const UnicodeString& fileName)
{
    // Looks for the slash too, so that a dot in a folder name is not taken for an extension:
    // "a.d/file" has none. The result includes its dot.
    int p = LastDelimiter(u"./", fileName);
    if (p > 0 && fileName[p] == u'.')
        return fileName.SubString(p, fileName.Length() - p + 1);
    return {};
}

UnicodeString ChangeFileExt(const UnicodeString& fileName, const UnicodeString& extension)
{
    int p = LastDelimiter(u"./", fileName);
    // With no extension p is put one past the end, so the whole name is kept. The new extension
    // must bring its own dot, as none is added.
    if (p == 0 || fileName[p] != u'.')
        p = fileName.Length() + 1;
    return fileName.SubString(1, p - 1) + extension;
}

UnicodeString ExpandFileName(const UnicodeString& fileName)
{
    // Works on the text alone: the file need not exist, and symbolic links are not resolved.
    // "/a/./b/../c/" becomes "/a/c/".
    if (fileName.IsEmpty())
        return {};
    std::u16string path = fileName.str();
    if (path[0] != PathDelim) {
        std::vector<char> buf(4096);
        while (!getcwd(buf.data(), buf.size())) {
            // ERANGE means that the buffer is too small, so it is doubled; after any other error
            // the name is returned unchanged.
            if (errno != ERANGE)
                return fileName;
            buf.resize(buf.size() * 2);
        }
        path = win32::PathFromNative(buf.data()) + u'/' + path;
    }
    // Splitting loses a final delimiter, so it is remembered here and put back at the end.
    const bool trailing = path.back() == PathDelim;
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find(PathDelim, i);
        if (j == std::u16string::npos)
            j = path.size();
        std::u16string part = path.substr(i, j - i);
        if (part == u"..") {
            // A ".." at the root has nothing to remove and is dropped.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::u16string out;
    for (const auto& part : parts)
        out += u'/' + part;
    if (out.empty() || trailing)
        out += u'/';
    return UnicodeString(std::move(out));
}

UnicodeString ExtractShortPathName(const UnicodeString& fileName)
{
    // The name comes back unchanged if it exists, as a file or a folder; otherwise the result is
    // empty.
    if (fileName.IsEmpty() || win32::GetFileAttributesW(fileName.c_str()) == win32::INVALID_FILE_ATTRIBUTES)
        return {};
    return fileName;
}

bool FileExists(const UnicodeString& fileName)
{
    const win32::DWORD attributes = win32::GetFileAttributesW(fileName.c_str());
    return attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const UnicodeString& directory)
{
    const win32::DWORD attributes = win32::GetFileAttributesW(directory.c_str());
    return attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ForceDirectories(const UnicodeString& dir)
{
    const UnicodeString folder = ExcludeTrailingPathDelimiter(dir);
    if (folder.IsEmpty())
        return false;
    if (DirectoryExists(folder))
        return true;
    const UnicodeString parent = ExtractFilePath(folder);
    // The root, or a name without a folder above it, ends the climb.
    if (parent.Length() < folder.Length() && !parent.IsEmpty() && !ForceDirectories(parent))
        return false;
    // The second test covers a folder that another thread or process created in the meantime:
    // creation fails, yet the folder is there.
    return win32::CreateDirectoryW(folder.c_str(), nullptr) || DirectoryExists(folder);
}

// ------------------------------------------------------------------- numbers

namespace detail {

UnicodeString signedToStr(std::int64_t v)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. No terminating null is written; r.ptr marks the end.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return UnicodeString(std::u16string(buf, r.ptr));
}

UnicodeString unsignedToStr(std::uint64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return UnicodeString(std::u16string(buf, r.ptr));
}

UnicodeString toHex(std::uint64_t v, int digits)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    // Runs at least once, so 0 gives "0".
    do {
        out.insert(out.begin(), hex[v & 15]);
        v >>= 4;
    } while (v);
    // digits is a minimum: 10 with 4 digits gives "000A", while 0x1A3 with 2 stays "1A3".
    if (int(out.size()) < digits)
        out.insert(0, size_t(digits) - out.size(), u'0');
    return UnicodeString(std::move(out));
}

} // namespace detail

namespace {

// Parses the VCL's integer syntax into a 64-bit value within [min, max].
bool parseInteger(const UnicodeString& text, std::int64_t min, std::int64_t max, std::int64_t& value)
{
    // Accepts leading blanks or tabs, one sign, then "$" or "0x" for hexadecimal, then digits up
    // to the very end; even a trailing blank fails. On failure value is left alone.
    const std::u16string& s = text.str();
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    // The sign stands before the prefix: "-$10" is -16, but "$-10" is refused.
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    unsigned base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing left to read: the text was empty or blank, or just a sign or prefix.
    if (i == s.size())
        return false;
    // Magnitude limit: |min| for negative numbers, max otherwise.
    const std::uint64_t limit = negative ? std::uint64_t(-(min + 1)) + 1 : std::uint64_t(max);
    // The limit above is formed from min + 1 because negating the lowest 64-bit value itself would
    // overflow. For int it is 2147483647 + 1 = 2147483648.
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        unsigned d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Tested before multiplying, so the sum cannot overflow. With limit 2147483647 and
        // 214748364 read so far, a 7 passes, since 2147483640 / 10 is 214748364; an 8 gives
        // 214748363 and is refused.
        if (magnitude > (limit - d) / base)
            return false;
        magnitude = magnitude * base + d;
    }
    // Negated as an unsigned number, so that a magnitude of 2^63 becomes the lowest 64-bit value
    // without signed overflow.
    value = negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
    return true;
}

} // namespace

bool TryStrToInt64(const UnicodeString& s, std::int64_t& value)
{
    return parseInteger(s, std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max(), value);
}

bool TryStrToInt(const UnicodeString& s, int& value)
{
    // Parsed into a 64-bit temporary but with the limits of int, so the cast below loses nothing
    // and the caller's variable changes only on success.
    std::int64_t v;
    if (!parseInteger(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return false;
    value = int(v);
    return true;
}

int StrToInt(const UnicodeString& s)
{
    int v;
    // Malformed text and a number out of range raise the same error, which carries the text.
    if (!TryStrToInt(s, v))
        throw EConvertError(msg::SInvalidInteger, {s});
    return v;
}

std::int64_t StrToInt64(const UnicodeString& s)
{
    std::int64_t v;
    if (!TryStrToInt64(s, v))
        throw EConvertError(msg::SInvalidInteger, {s});
    return v;
}

int StrToIntDef(const UnicodeString& s, int defaultValue)
{
    int v;
    // The default also replaces a number too large for int, not just malformed text.
    return TryStrToInt(s, v) ? v : defaultValue;
}

std::int64_t StrToInt64Def(const UnicodeString& s, std::int64_t defaultValue)
{
    std::int64_t v;
    return TryStrToInt64(s, v) ? v : defaultValue;
}

} // namespace rtl
