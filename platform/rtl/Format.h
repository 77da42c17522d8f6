// Delphi-style Format over UTF-16 text with a typed argument list.
//
//   Format(u"%s has %d calls", {name, count})
//
// A specifier is  % [index:] [-] [width] [.precision] type  where index,
// width and precision may be '*' (taken from the next Integer argument) and
// type is one of d u x e f g n m p s (either case); "%%" writes one '%'.
// An argument of the wrong kind for its specifier, or a broken specifier,
// raises EConvertError "Format '<format>' invalid or incompatible with
// argument"; a missing argument raises "No argument for format '<format>'".
// Numbers use the global FormatSettings (decimal and thousand separators,
// currency layout).
#pragma once

#include "rtl/UString.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace rtl {

struct TFormatSettings;

// Signed 64-bit count of ten-thousandths, as the VCL's Currency.
struct Currency {
    std::int64_t Val = 0;

    Currency() = default;
    Currency(double value);
    Currency(int value) : Val(std::int64_t(value) * 10000) {}
    static Currency FromRaw(std::int64_t raw)
    {
        Currency c;
        c.Val = raw;
        return c;
    }
    operator double() const { return double(Val) / 10000.0; }

    friend bool operator==(Currency a, Currency b) { return a.Val == b.Val; }
    friend auto operator<=>(Currency a, Currency b) { return a.Val <=> b.Val; }
};

// One argument of Format: the value and the kind it was given as.
class TVarRec {
public:
    enum Kind { vtInteger, vtInt64, vtExtended, vtCurrency, vtBoolean, vtChar, vtString, vtPointer };

    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
    TVarRec(T v)
    {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= sizeof(std::int32_t)) {
            kind_ = vtInteger;
            int_ = v;
        } else {
            // Unsigned and 64-bit values travel as Int64; an unsigned 64-bit
            // value keeps its bits and prints right through %u and %x.
            kind_ = vtInt64;
            int_ = std::int64_t(v);
        }
    }
    TVarRec(bool v) : kind_(vtBoolean), int_(v) {}
    TVarRec(char16_t c) : kind_(vtChar), string_(c) {}
    TVarRec(char c) : kind_(vtChar), string_(AnsiString(c)) {}
    TVarRec(double v) : kind_(vtExtended), float_(v) {}
    TVarRec(float v) : kind_(vtExtended), float_(v) {}
    TVarRec(long double v) : kind_(vtExtended), float_(double(v)) {}
    TVarRec(Currency v) : kind_(vtCurrency), int_(v.Val) {}
    TVarRec(const UnicodeString& s) : kind_(vtString), string_(s) {}
    TVarRec(const WideString& s) : kind_(vtString), string_(s) {}
    TVarRec(const AnsiString& s) : kind_(vtString), string_(s) {}
    TVarRec(const UTF8String& s) : kind_(vtString), string_(s) {}
    TVarRec(const char* utf8) : kind_(vtString), string_(utf8) {}
    TVarRec(const char16_t* s) : kind_(vtString), string_(s) {}
    TVarRec(std::u16string_view s) : kind_(vtString), string_(s) {}
    TVarRec(const void* p) : kind_(vtPointer), pointer_(p) {}
    TVarRec(std::nullptr_t) : kind_(vtPointer) {}

    Kind VType() const { return kind_; }
    std::int64_t IntValue() const { return int_; }
    double FloatValue() const { return float_; }
    const UnicodeString& StringValue() const { return string_; }
    const void* PointerValue() const { return pointer_; }

private:
    Kind kind_;
    std::int64_t int_ = 0;
    double float_ = 0;
    UnicodeString string_;
    const void* pointer_ = nullptr;
};

UnicodeString Format(const UnicodeString& format, std::span<const TVarRec> args);
UnicodeString Format(const UnicodeString& format, std::span<const TVarRec> args,
                     const TFormatSettings& settings);
inline UnicodeString Format(const UnicodeString& format, std::initializer_list<TVarRec> args)
{
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()));
}
inline UnicodeString Format(const UnicodeString& format, std::initializer_list<TVarRec> args,
                            const TFormatSettings& settings)
{
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()), settings);
}

} // namespace rtl
