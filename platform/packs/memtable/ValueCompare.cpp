#include "packs/memtable/ValueCompare.h"

#include <array>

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

int rank(const FieldValue& v)
{
    return std::holds_alternative<std::monostate>(v) ? 0 : std::holds_alternative<std::string>(v) ? 2 : 1;
}

double number(const FieldValue& v)
{
    if (auto* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    if (auto* i = std::get_if<std::int64_t>(&v))
        return double(*i);
    return std::get<double>(v);
}

} // namespace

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

int compareValues(const FieldValue& a, const FieldValue& b, bool caseInsensitive)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 2)
        return compareAnsi(std::get<std::string>(a), std::get<std::string>(b), caseInsensitive);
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
