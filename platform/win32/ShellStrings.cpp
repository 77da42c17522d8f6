/*
 * Turns each form of STRRET into NUL-terminated UTF-16 text cut to the caller's buffer. ANSI text
 * is measured within a bound, widened by CopyAnsi and then cut by CopyCut, which takes the wide
 * form directly.
 */
#include "win32/ShellStrings.h"

#include "win32/CodePages.h"
#include "win32/Heap.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace win32 {

namespace {

// The bytes of an item list, its closing empty item included.
size_t ItemListSize(LPCITEMIDLIST list)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(list);
    size_t size = 0;
    while (true) {
        WORD cb;
        std::memcpy(&cb, bytes + size, sizeof cb);
        if (cb == 0)
            return size + sizeof cb;
        // The walk ends only at a cb of 0, so the list must be well formed. One item of 7 bytes
        // and the closing word give 9.
        size += cb;
    }
}

void CopyCut(std::u16string_view text, LPWSTR buffer, UINT size)
{
    // size must be at least 1, or size - 1 wraps around; StrRetToBufW turns 0 away first. A size
    // of 4 keeps three characters.
    const size_t count = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count * sizeof(WCHAR));
    buffer[count] = u'\0';
}

void CopyAnsi(const char* text, size_t length, LPWSTR buffer, UINT size)
{
    // One UTF-16 unit per byte: the ANSI code page is single-byte.
    std::u16string wide(length, u'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text, int(length), wide.data(), int(length));
    CopyCut(wide, buffer, size);
}

} // namespace

HRESULT StrRetToBufW(STRRET* str, LPCITEMIDLIST list, LPWSTR buffer, UINT size)
{
    if (!buffer || size == 0)
        return E_INVALIDARG;
    buffer[0] = u'\0';
    if (!str)
        return E_INVALIDARG;
    switch (str->uType) {
    case STRRET_WSTR:
        if (!str->pOleStr)
            return E_INVALIDARG;
        CopyCut(str->pOleStr, buffer, size);
        // Freed only after the copy; clearing the pointer then keeps a second call from freeing
        // the block again.
        CoTaskMemFree(str->pOleStr);
        str->pOleStr = nullptr;
        return S_OK;
    case STRRET_CSTR:
        CopyAnsi(str->cStr, strnlen(str->cStr, sizeof str->cStr), buffer, size);
        return S_OK;
    case STRRET_OFFSET: {
        if (!list)
            return E_INVALIDARG;
        const size_t listSize = ItemListSize(list);
        if (str->uOffset >= listSize)
            return E_INVALIDARG;
        const char* text = reinterpret_cast<const char*>(list) + str->uOffset;
        CopyAnsi(text, strnlen(text, listSize - str->uOffset), buffer, size);
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

} // namespace win32
