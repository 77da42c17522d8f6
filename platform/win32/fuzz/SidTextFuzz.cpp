// Any bytes (one character each, up to a NUL) as the text of a SID. What
// reads as a SID must print as a text that reads back as the same SID and
// prints the same again.
#include "win32/Heap.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Sids.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace win32;

namespace {

std::u16string Printed(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        std::abort();
    std::u16string printed(text);
    LocalFree(text);
    return printed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (size_t i = 0; i < size && data[i] != 0; ++i)
        text += char16_t(data[i]);
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text.c_str(), &sid))
        return 0;
    if (!IsValidSid(sid))
        std::abort();
    const std::u16string printed = Printed(sid);
    PSID again = nullptr;
    if (!ConvertStringSidToSidW(printed.c_str(), &again) || !EqualSid(sid, again) || Printed(again) != printed)
        std::abort();
    LocalFree(again);
    LocalFree(sid);
    return 0;
}
