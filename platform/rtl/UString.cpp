#include "rtl/UString.h"

#include "win32/CodePages.h"

#include <ostream>

namespace rtl::detail {

namespace {

// One pass into a buffer of the largest possible size: every input byte
// gives at most one UTF-16 code unit.
std::u16string toWide(unsigned codePage, std::string_view s)
{
    if (s.empty())
        return {};
    std::u16string out(s.size(), u'\0');
    int n = win32::MultiByteToWideChar(codePage, 0, s.data(), int(s.size()), out.data(), int(out.size()));
    out.resize(size_t(n));
    return out;
}

// One pass as well: a UTF-16 code unit gives at most three bytes.
std::string toBytes(unsigned codePage, std::u16string_view s)
{
    if (s.empty())
        return {};
    std::string out(s.size() * 3, '\0');
    int n = win32::WideCharToMultiByte(codePage, 0, s.data(), int(s.size()), out.data(), int(out.size()),
                                       nullptr, nullptr);
    out.resize(size_t(n));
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
