#include "rtl/UString.h"

#include "win32/CodePages.h"

#include <ostream>

namespace rtl::detail {

namespace {

std::u16string toWide(unsigned codePage, std::string_view s)
{
    if (s.empty())
        return {};
    int n = win32::MultiByteToWideChar(codePage, 0, s.data(), int(s.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    win32::MultiByteToWideChar(codePage, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

std::string toBytes(unsigned codePage, std::u16string_view s)
{
    if (s.empty())
        return {};
    int n = win32::WideCharToMultiByte(codePage, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    win32::WideCharToMultiByte(codePage, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::u16string utf8ToUtf16(std::string_view s)
{
    return toWide(win32::CP_UTF8, s);
}

std::string utf16ToUtf8(std::u16string_view s)
{
    return toBytes(win32::CP_UTF8, s);
}

std::u16string ansiToUtf16(std::string_view s)
{
    return toWide(win32::CP_ACP, s);
}

std::string utf16ToAnsi(std::u16string_view s)
{
    return toBytes(win32::CP_ACP, s);
}

} // namespace rtl::detail

namespace rtl {

std::ostream& operator<<(std::ostream& os, const UnicodeString& s)
{
    return os << s.ToUtf8();
}

std::ostream& operator<<(std::ostream& os, const WideString& s)
{
    return os << s.ToUtf8();
}

std::ostream& operator<<(std::ostream& os, const AnsiString& s)
{
    return os << s.ToUtf8();
}

std::ostream& operator<<(std::ostream& os, const UTF8String& s)
{
    return os << s.str();
}

} // namespace rtl
