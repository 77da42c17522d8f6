// The runtime's string types.
//
// UnicodeString  UTF-16 text (char16_t); the string type of the whole system.
// WideString     UTF-16 text too, kept a distinct type (the COM BSTR string).
// AnsiString     bytes in the ANSI code page (Windows-1252).
// UTF8String     UTF-8 bytes.
//
// All four are value types with the VCL's API: indexes are 1-based
// (operator[], SubString, Pos, Delete, Insert) and lengths are `int`.
// Converting between them is implicit, as in the VCL; a `const char*`
// given to UnicodeString or WideString is read as UTF-8 (our sources are UTF-8),
// one given to AnsiString is taken as ANSI bytes.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

namespace rtl {

struct UnicodeTag;
struct WideTag;
struct AnsiTag;
struct Utf8Tag;

template <typename Char, typename Tag>
class BasicString;

using UnicodeString = BasicString<char16_t, UnicodeTag>;
using WideString = BasicString<char16_t, WideTag>;
using AnsiString = BasicString<char, AnsiTag>;
using UTF8String = BasicString<char, Utf8Tag>;

namespace detail {
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);
std::u16string ansiToUtf16(std::string_view s);
std::string utf16ToAnsi(std::u16string_view s);
// Behind Trim*/AnsiUpperCase/AnsiLowerCase (rtl/SysUtils.h) and the members below.
std::u16string trimmed(std::u16string_view s, bool left, bool right);
std::u16string caseMapped(std::u16string_view s, bool upper);

// The UTF-16 text of any of the four string types.
template <typename Tag>
std::u16string toUtf16(std::string_view bytes)
{
    if constexpr (std::is_same_v<Tag, AnsiTag>)
        return ansiToUtf16(bytes);
    else
        return utf8ToUtf16(bytes);
}
template <typename Tag>
std::string fromUtf16(std::u16string_view text)
{
    if constexpr (std::is_same_v<Tag, AnsiTag>)
        return utf16ToAnsi(text);
    else
        return utf16ToUtf8(text);
}
} // namespace detail

template <typename Char, typename Tag>
class BasicString {
public:
    using value_type = Char;
    using StdString = std::basic_string<Char>;
    using View = std::basic_string_view<Char>;

    BasicString() = default;
    BasicString(const Char* s) : d_(s ? s : View()) {}
    BasicString(const Char* s, int length) : d_(s, s ? size_t(length < 0 ? 0 : length) : 0) {}
    BasicString(StdString s) : d_(std::move(s)) {}
    BasicString(View s) : d_(s) {}
    BasicString(Char c) : d_(1, c) {}

    // UTF-8 source text for the UTF-16 types.
    BasicString(const char* utf8)
        requires std::is_same_v<Char, char16_t>
        : d_(detail::utf8ToUtf16(utf8 ? std::string_view(utf8) : std::string_view())) {}
    BasicString(std::string_view utf8)
        requires std::is_same_v<Char, char16_t>
        : d_(detail::utf8ToUtf16(utf8)) {}

    // Conversions from the other three string types.
    template <typename Char2, typename Tag2>
        requires(!std::is_same_v<Tag2, Tag>)
    BasicString(const BasicString<Char2, Tag2>& other) : d_(convert(other)) {}

    int Length() const { return int(d_.size()); }
    bool IsEmpty() const { return d_.empty(); }
    const Char* c_str() const { return d_.c_str(); }
    const Char* data() const { return d_.data(); }
    Char* data() { return d_.data(); }
    const StdString& str() const { return d_; }
    StdString& str() { return d_; }
    View view() const { return d_; }

    // 1-based, as in the VCL.
    Char operator[](int index) const { return d_[size_t(index - 1)]; }
    Char& operator[](int index) { return d_[size_t(index - 1)]; }

    // The count characters from index (1-based); clamped to the text like the VCL's.
    BasicString SubString(int index, int count) const
    {
        if (index < 1)
            index = 1;
        if (count <= 0 || index > Length())
            return {};
        return BasicString(d_.substr(size_t(index - 1), size_t(count)));
    }
    // 1-based position of the first occurrence, 0 when absent or sub is empty.
    int Pos(const BasicString& sub) const
    {
        if (sub.IsEmpty())
            return 0;
        size_t p = d_.find(sub.d_);
        return p == StdString::npos ? 0 : int(p) + 1;
    }
    BasicString& Delete(int index, int count)
    {
        if (index >= 1 && index <= Length() && count > 0)
            d_.erase(size_t(index - 1), size_t(count));
        return *this;
    }
    BasicString& Insert(const BasicString& s, int index)
    {
        if (index < 1)
            index = 1;
        if (index > Length() + 1)
            index = Length() + 1;
        d_.insert(size_t(index - 1), s.d_);
        return *this;
    }
    BasicString& SetLength(int length)
    {
        d_.resize(size_t(length < 0 ? 0 : length));
        return *this;
    }
    // The member forms of Trim, TrimLeft, TrimRight, AnsiUpperCase and
    // AnsiLowerCase, for the UTF-16 types.
    BasicString Trim() const requires std::is_same_v<Char, char16_t> { return detail::trimmed(d_, true, true); }
    BasicString TrimLeft() const requires std::is_same_v<Char, char16_t> { return detail::trimmed(d_, true, false); }
    BasicString TrimRight() const requires std::is_same_v<Char, char16_t> { return detail::trimmed(d_, false, true); }
    BasicString UpperCase() const requires std::is_same_v<Char, char16_t> { return detail::caseMapped(d_, true); }
    BasicString LowerCase() const requires std::is_same_v<Char, char16_t> { return detail::caseMapped(d_, false); }

    static BasicString StringOfChar(Char c, int count) { return BasicString(StdString(size_t(count < 0 ? 0 : count), c)); }

    BasicString& operator+=(const BasicString& s) { d_ += s.d_; return *this; }
    BasicString& operator+=(Char c) { d_ += c; return *this; }
    friend BasicString operator+(BasicString a, const BasicString& b) { a.d_ += b.d_; return a; }
    friend BasicString operator+(BasicString a, const Char* b) { a.d_ += b; return a; }
    friend BasicString operator+(const Char* a, const BasicString& b) { return BasicString(a) + b; }
    friend BasicString operator+(BasicString a, Char b) { a.d_ += b; return a; }

    // Ordinal comparison of the code units; locale-aware comparison is
    // AnsiCompareStr/AnsiCompareText.
    friend bool operator==(const BasicString& a, const BasicString& b) { return a.d_ == b.d_; }
    friend std::strong_ordering operator<=>(const BasicString& a, const BasicString& b) { return a.d_ <=> b.d_; }
    friend bool operator==(const BasicString& a, const Char* b) { return a.d_ == (b ? View(b) : View()); }

    // UTF-8 text, for the OS and for diagnostics.
    std::string ToUtf8() const
    {
        if constexpr (std::is_same_v<Tag, Utf8Tag>)
            return d_;
        else if constexpr (std::is_same_v<Char, char16_t>)
            return detail::utf16ToUtf8(d_);
        else
            return detail::utf16ToUtf8(detail::ansiToUtf16(d_));
    }

private:
    template <typename Char2, typename Tag2>
    static StdString convert(const BasicString<Char2, Tag2>& other)
    {
        constexpr bool toWide = std::is_same_v<Char, char16_t>;
        constexpr bool fromWide = std::is_same_v<Char2, char16_t>;
        if constexpr (toWide && fromWide)
            return other.str();
        else if constexpr (toWide)
            return detail::toUtf16<Tag2>(other.view());
        else if constexpr (fromWide)
            return detail::fromUtf16<Tag>(other.view());
        else
            return detail::fromUtf16<Tag>(detail::toUtf16<Tag2>(other.view()));
    }

    StdString d_;
};

std::ostream& operator<<(std::ostream& os, const UnicodeString& s);
std::ostream& operator<<(std::ostream& os, const WideString& s);
std::ostream& operator<<(std::ostream& os, const AnsiString& s);
std::ostream& operator<<(std::ostream& os, const UTF8String& s);

} // namespace rtl

template <typename Char, typename Tag>
struct std::hash<rtl::BasicString<Char, Tag>> {
    size_t operator()(const rtl::BasicString<Char, Tag>& s) const noexcept
    {
        return std::hash<std::basic_string_view<Char>>()(s.view());
    }
};
