// Any bytes as an item list and a STRRET naming text in it, in place or in
// task memory. StrRetToBufW may read only inside the list (built exactly
// sized) and must leave a NUL-terminated text that fits the buffer.
//
// Input: item count (low 3 bits), then per item a length byte and its
// bytes; then the STRRET's form (low 2 bits, 3 being no form), the buffer
// size, a 16-bit offset, and the rest as the text.
#include "win32/Heap.h"
#include "win32/ShellStrings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace win32;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    const std::uint8_t* Take(std::size_t& count)
    {
        count = std::min(count, size_ - at_);
        const std::uint8_t* taken = data_ + at_;
        at_ += count;
        return taken;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    std::vector<BYTE> list;
    for (int items = input.Byte() & 7; items > 0; --items) {
        std::size_t length = input.Byte();
        const std::uint8_t* bytes = input.Take(length);
        const WORD cb = WORD(2 + length);
        list.insert(list.end(), reinterpret_cast<const BYTE*>(&cb), reinterpret_cast<const BYTE*>(&cb) + 2);
        list.insert(list.end(), bytes, bytes + length);
    }
    list.insert(list.end(), {0, 0});

    STRRET str {};
    str.uType = input.Byte() & 3;
    const UINT bufferSize = UINT(input.Byte() % 100) + 1;
    str.uOffset = UINT(input.Byte() | input.Byte() << 8);
    std::size_t textLength = MAX_PATH;
    const std::uint8_t* text = input.Take(textLength);
    if (str.uType == STRRET_CSTR) {
        std::memcpy(str.cStr, text, textLength);
    } else if (str.uType == STRRET_WSTR) {
        str.pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((textLength / 2 + 1) * sizeof(WCHAR)));
        for (std::size_t i = 0; i < textLength / 2; ++i)
            str.pOleStr[i] = char16_t(text[2 * i] | text[2 * i + 1] << 8);
        str.pOleStr[textLength / 2] = u'\0';
    }

    std::vector<WCHAR> buffer(bufferSize, u'#');
    const HRESULT hr = StrRetToBufW(&str, reinterpret_cast<LPCITEMIDLIST>(list.data()), buffer.data(), bufferSize);
    if (std::find(buffer.begin(), buffer.end(), u'\0') == buffer.end())
        std::abort();
    if (hr == S_OK && str.uType == STRRET_WSTR && str.pOleStr)
        std::abort();
    return 0;
}
