#include "packs/memtable/ValueCompare.h"

#include <unicode/uchar.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace memtable::detail {

namespace {

// Windows-1252 letters folded to capitals.
constexpr std::array<unsigned char, 256> makeUpperTable()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7)
            t[size_t(c)] = static_cast<unsigned char>(c - 32);
    t[0x9A] = 0x8A; // s caron
    t[0x9C] = 0x8C; // oe
    t[0x9E] = 0x8E; // z caron
    t[0xFF] = 0x9F; // y diaeresis
    return t;
}
constexpr auto kUpper = makeUpperTable();

// A UTF-16 code unit folded to its capital when it has one of its own
// (surrogates and characters outside the first plane stay as they are).
char16_t upperUnit(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    const UChar32 upper = u_toupper(c);
    return upper <= 0xFFFF ? char16_t(upper) : c;
}

int rank(const FieldValue& v)
{
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    return std::holds_alternative<std::string>(v) || std::holds_alternative<std::u16string>(v) ? 2 : 1;
}

// Text of either kind as UTF-16; ANSI text only where a filter's literal
// meets a wide column.
std::u16string wideText(const FieldValue& v)
{
    if (auto* wide = std::get_if<std::u16string>(&v))
        return *wide;
    return std::u16string(UnicodeString(AnsiString(std::get<std::string>(v))).view());
}

double number(const FieldValue& v)
{
    if (auto* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    if (auto* i = std::get_if<std::int64_t>(&v))
        return double(*i);
    return std::get<double>(v);
}

// Kinds of value in a key, in the order compareValues gives them.
enum KeyTag : char { kNullTag = 1, kIntegerTag, kFloatTag, kTextTag };

void appendBigEndian(std::string& key, std::uint64_t bits)
{
    if constexpr (std::endian::native == std::endian::little)
        bits = __builtin_bswap64(bits);
    key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
}

} // namespace

void appendKey(std::string& key, const FieldValue& value, bool caseInsensitive)
{
    constexpr std::uint64_t kSign = std::uint64_t(1) << 63;
    if (auto* text = std::get_if<std::string>(&value)) {
        // A NUL byte is escaped so that the end mark (two NULs) sorts below
        // any further text.
        const std::size_t start = key.size();
        key += char(kTextTag);
        key += *text;
        if (caseInsensitive)
            for (char* c = key.data() + start + 1; c != key.data() + key.size(); ++c)
                *c = char(kUpper[static_cast<unsigned char>(*c)]);
        if (text->find('\0') != std::string::npos) {
            std::string escaped;
            for (char c : std::string_view(key).substr(start + 1)) {
                escaped += c;
                if (c == 0)
                    escaped += '\xFF';
            }
            key.replace(start + 1, std::string::npos, escaped);
        }
        key.append(2, '\0');
    } else if (auto* wide = std::get_if<std::u16string>(&value)) {
        // Each unit in as few bytes as keep the units' order and no unit's
        // bytes the start of another's: 01-7F as they are, units up to 3FFF
        // as 80-BF and the low byte, the others as C0 and both bytes. A NUL
        // unit is 00 FF, so that the end mark (two NULs) sorts below any
        // further text.
        key += char(kTextTag);
        for (char16_t c : *wide) {
            if (caseInsensitive)
                c = upperUnit(c);
            if (c == 0) {
                key += '\0';
                key += '\xFF';
            } else if (c < 0x80) {
                key += char(c);
            } else if (c < 0x4000) {
                key += char(0x80 | c >> 8);
                key += char(c & 0xFF);
            } else {
                key += '\xC0';
                key += char(c >> 8);
                key += char(c & 0xFF);
            }
        }
        key.append(2, '\0');
    } else if (auto* d = std::get_if<double>(&value)) {
        // The sign bit flipped for positives, every bit for negatives: the
        // bits then order as the numbers. -0 is 0; NaN sorts last.
        double x = *d == 0 ? 0.0 : std::isnan(*d) ? std::numeric_limits<double>::quiet_NaN() : *d;
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        key += char(kFloatTag);
        appendBigEndian(key, bits & kSign ? ~bits : bits | kSign);
    } else if (std::holds_alternative<std::monostate>(value)) {
        key += char(kNullTag);
    } else {
        const std::int64_t i = std::holds_alternative<bool>(value) ? std::get<bool>(value) : std::get<std::int64_t>(value);
        key += char(kIntegerTag);
        appendBigEndian(key, std::uint64_t(i) ^ kSign);
    }
}

int compareAnsi(std::string_view a, std::string_view b, bool caseInsensitive)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (caseInsensitive) {
            x = kUpper[x];
            y = kUpper[y];
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int compareWide(std::u16string_view a, std::u16string_view b, bool caseInsensitive)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (caseInsensitive) {
            x = upperUnit(x);
            y = upperUnit(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int compareValues(const FieldValue& a, const FieldValue& b, bool caseInsensitive)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 2) {
        auto* x = std::get_if<std::string>(&a);
        auto* y = std::get_if<std::string>(&b);
        if (x && y)
            return compareAnsi(*x, *y, caseInsensitive);
        return compareWide(wideText(a), wideText(b), caseInsensitive);
    }
    if (auto* x = std::get_if<std::int64_t>(&a))
        if (auto* y = std::get_if<std::int64_t>(&b))
            return *x == *y ? 0 : *x < *y ? -1 : 1;
    const double x = number(a), y = number(b);
    return x == y ? 0 : x < y ? -1 : 1;
}

FieldValue storedValue(const rtl::Variant& value, TFieldType type)
{
    if (value.IsNull() || value.IsEmpty())
        return std::monostate();
    switch (type) {
    case ftString: return AnsiString(value.ToString()).str();
    case ftWideString: return std::u16string(value.ToString().view());
    case ftBoolean: return value.ToBool();
    case ftDateTime: return value.ToDateTime().Val;
    case ftInteger:
    case ftLargeint:
    case ftAutoInc: return value.ToInt64();
    case ftUnknown: break;
    }
    return std::monostate();
}

} // namespace memtable::detail
