/*
 * Builds and reads strings whose pointer addresses the first character, while the byte count lies
 * in the same malloc block just before it. The allocators all end in SysAllocStringLen, the one
 * place that writes the count. The length functions and SysFreeString step back through header()
 * to reach it, so they need null or a pointer made here.
 */
#include "com/BStr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace com {

namespace {
// The byte count sits in the four bytes before the characters.
constexpr size_t prefix = sizeof(std::uint32_t);

std::uint32_t* header(BSTR text)
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - prefix);
}
} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Keeps count, characters and terminator within 32 bits: with two-byte characters the largest
    // accepted length is 2147483644.
    if (length > (std::numeric_limits<std::uint32_t>::max() - prefix) / sizeof(OLECHAR) - 1)
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(prefix + (size_t(length) + 1) * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const std::uint32_t bytes = length * sizeof(OLECHAR);
    std::memcpy(block, &bytes, prefix);
    auto* chars = reinterpret_cast<BSTR>(block + prefix);
    if (text)
        std::memcpy(chars, text, bytes);
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    UINT length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(header(text));
}

UINT SysStringLen(BSTR text)
{
    return text ? *header(text) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR text)
{
    return text ? *header(text) : 0;
}

BSTR SysAllocString(const rtl::WideString& text)
{
    return SysAllocStringLen(text.data(), UINT(text.Length()));
}

rtl::WideString WideStringFromBSTR(BSTR text)
{
    if (!text)
        return rtl::WideString();
    return rtl::WideString(std::u16string(text, SysStringLen(text)));
}

} // namespace com
