// Any text through the validating and the plain constructor, then sum,
// comparison, product, quotient to 18 decimals and rounding. Only the
// framework's own failures may come out; nothing may crash or hang.
#include "data/kruMathString.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>

using Nkruaf::TKRUMathString;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the rounding's decimals; the rest, split at its
    // first newline, gives the two operands.
    if (size < 1)
        return 0;
    const unsigned decimals = data[0] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t half = text.find('\n');
    const rtl::AnsiString a(text.substr(0, half));
    const rtl::AnsiString b(half == std::string::npos ? std::string("7") : text.substr(half + 1));

    for (const bool validate : {true, false}) {
        TKRUMathString::ValidateNumbers = validate;
        try {
            const TKRUMathString x(a);
            const TKRUMathString y(b);
            (void)(x + y);
            (void)x.Compare(y);
            (void)(x * y);
            (void)x.DivideBy(y, 18);
            (void)x.Round(int(decimals));
        } catch (const Nkruaf::EKRUException&) {
        } catch (const rtl::EConvertError&) {
        }
    }
    return 0;
}
