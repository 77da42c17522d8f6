// Number texts in the tests are written with '.'; N() puts the separator of
// the running locale in its place, so one table serves '.' and ','.
#pragma once

#include "data/kruMathString.h"

#include <string>

namespace Nkruaf::test {

inline rtl::AnsiString N(std::string text)
{
    for (char& c : text) {
        if (c == '.')
            c = MathStringSeparator();
    }
    return rtl::AnsiString(std::move(text));
}

// The setting as it was when the test started comes back at its end.
class SettingsGuard {
public:
    SettingsGuard()
        : precision_(TKRUMathString::DefaultPrecision), validate_(TKRUMathString::ValidateNumbers) {}
    ~SettingsGuard()
    {
        TKRUMathString::DefaultPrecision = precision_;
        TKRUMathString::ValidateNumbers = validate_;
    }

private:
    unsigned precision_;
    bool validate_;
};

} // namespace Nkruaf::test
