/*
 * Turns numbers, dates, lists and variants into text and back, through overloads picked by the
 * argument's type. Integer and floating-point input share one path: the characters are checked
 * against the kind of target, the text is narrowed to ASCII, and the standard parser must then
 * consume all of it. The result is stored only after that. Strings, lists and dates go to the
 * runtime's own conversions, while variants take a separate path that turns a failed conversion
 * into empty text.
 */
#include "foundation/Krutypeconversions.h"

#include "foundation/Kruexceptionstrings.h"
#include "rtl/FormatSettings.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"

#include <charconv>
#include <string>
#include <system_error>

namespace Nkruaf {

using rtl::EConvertError;
using rtl::UnicodeString;

namespace {

[[noreturn]] void cannotConvert(const UnicodeString& text)
{
    throw EConvertError(rtl::Format(LoadResString(E_CannotConvertValue), {text}));
}

// '.' counts whatever the locale, because floatText writes it; with ',' as the setting, "1.5" and
// "1,5" both read as 1.5.
bool isDecimalSeparator(char16_t c)
{
    return c == u'.' || c == rtl::FormatSettings.DecimalSeparator;
}

enum class Kind { Signed, Unsigned, Float };

// Checks the characters only; the parser then takes the whole text or raises.
void validateNumericText(const UnicodeString& text, Kind kind)
{
    // Neither the position nor the number of signs matters here: "1-2" and a lone "-" pass and are
    // turned down by from_chars in parseNumber. Empty text passes too, and its meaning is left to
    // the caller.
    for (char16_t c : text.str()) {
        if (c == u'-') {
            if (kind == Kind::Unsigned)
                throw EConvertError(LoadResString(E_CannotConvertSignedValue));
        } else if (c >= u'0' && c <= u'9') {
        } else if (isDecimalSeparator(c)) {
            if (kind != Kind::Float)
                throw EConvertError(LoadResString(E_CannotConvertDecimalValue));
        } else if (kind == Kind::Float && (c == u'e' || c == u'E' || c == u'+')) {
        } else {
            // For integers 'e' and '+' are stray as well; Float needs them because floatText
            // writes 1e20 as "1e+20".
            cannotConvert(text);
        }
    }
}

// The validated text as ASCII, decimal separators as '.'.
std::string asciiOf(const UnicodeString& text)
{
    std::string ascii;
    ascii.reserve(size_t(text.Length()));
    // Relies on validateNumericText having run: the cast to char loses nothing because only
    // digits, signs and exponent letters are left. from_chars ignores the locale, so its separator
    // has to become '.'.
    for (char16_t c : text.str())
        ascii += isDecimalSeparator(c) ? '.' : char(c);
    return ascii;
}

template <typename T>
void parseNumber(const UnicodeString& text, T* out, Kind kind)
{
    validateNumericText(text, kind);
    // Tested apart because from_chars reports an error for an empty range.
    if (text.IsEmpty()) {
        *out = T(0);
        return;
    }
    const std::string ascii = asciiOf(text);
    // Parsed into a local, so that a failure below leaves *out untouched.
    T value{};
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer is compared too: "1-2" yields 1 with end at the second '-', and raises. A leading
    // '+' is not accepted either.
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        cannotConvert(text);
    *out = value;
}

// Takes the sign rule from T: "-1" raises for std::uint16_t but is read for std::int16_t.
template <typename T>
void parseInteger(const UnicodeString& text, T* out)
{
    parseNumber(text, out, std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned);
}

template <typename T>
UnicodeString integerText(T value)
{
    return UnicodeString(std::to_string(value));
}

// The value with `precision` significant digits; when that text would not
// read back at all (the largest double rounds up out of range), the shortest
// text that reads back exactly.
template <typename T>
UnicodeString floatText(T value, int precision)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    // Only the range is tested. The largest double, 1.7976931348623157e+308, becomes
    // 1.79769313486232e+308 at 15 digits, which is too large to parse, so it is written again
    // without a precision. A value that merely loses digits keeps its rounded text: 0.1 + 0.2
    // gives "0.3".
    T back{};
    if (std::from_chars(buffer, result.ptr, back).ec != std::errc())
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return UnicodeString(std::string_view(buffer, size_t(result.ptr - buffer)));
}

} // namespace

UnicodeString ConvertToString(rtl::TStrings* value) { return value->CommaText(); }
UnicodeString ConvertToString(const TKRUStringList& value) { return value->CommaText(); }
UnicodeString ConvertToString(const rtl::TDateTime& value) { return rtl::DateTimeToStr(value); }
UnicodeString ConvertToString(const bool& value) { return value ? u"1" : u"0"; }
UnicodeString ConvertToString(const rtl::AnsiString& value) { return UnicodeString(value); }
UnicodeString ConvertToString(const UnicodeString& value) { return value; }
// Val is the scaled integer, so 1.5 is written as "15000"; the reader expects the same raw form
// and raises on "1.5".
UnicodeString ConvertToString(const rtl::Currency& value) { return integerText(value.Val); }
UnicodeString ConvertToString(const std::int32_t& value) { return integerText(value); }
UnicodeString ConvertToString(const std::uint32_t& value) { return integerText(value); }
UnicodeString ConvertToString(const std::int16_t& value) { return integerText(value); }
UnicodeString ConvertToString(const std::uint16_t& value) { return integerText(value); }
UnicodeString ConvertToString(const std::int64_t& value) { return integerText(value); }
UnicodeString ConvertToString(const std::uint64_t& value) { return integerText(value); }
UnicodeString ConvertToString(const float& value) { return floatText(value, 7); }
UnicodeString ConvertToString(const double& value) { return floatText(value, 15); }
UnicodeString ConvertToString(const long double& value) { return floatText(value, 18); }
// The step through signed char gives the same result whether or not plain char is signed: byte
// 0xE9 becomes 0xFFE9, and reading back keeps the low 8 bits, 0xE9.
UnicodeString ConvertToString(const char& value) { return UnicodeString(char16_t(std::int16_t(static_cast<signed char>(value)))); }
UnicodeString ConvertToString(const unsigned char& value) { return integerText(unsigned(value)); }
UnicodeString ConvertToString(const char16_t& value) { return UnicodeString(value); }

void ConvertFromString(const UnicodeString& text, rtl::TStrings* out) { out->SetCommaText(text); }
// *out must already point to a list; the list is refilled and the pointer itself does not change.
void ConvertFromString(const UnicodeString& text, rtl::TStrings** out) { (*out)->SetCommaText(text); }
void ConvertFromString(const UnicodeString& text, TKRUStringList* out) { (*out)->SetCommaText(text); }
void ConvertFromString(const UnicodeString& text, rtl::TDateTime* out) { *out = rtl::StrToDateTime(text); }

void ConvertFromString(const UnicodeString& text, bool* out)
{
    // Raises on forms StrToInt would take, such as a sign or a "$" hex prefix. Empty text gets
    // past this check and fails in StrToInt.
    validateNumericText(text, Kind::Unsigned);
    *out = rtl::StrToInt(text) != 0;
}

void ConvertFromString(const rtl::AnsiString& text, UnicodeString* out) { *out = UnicodeString(text); }
void ConvertFromString(const UnicodeString& text, UnicodeString* out) { *out = text; }

void ConvertFromString(const UnicodeString& text, rtl::Currency* out)
{
    // Needs no initial value: parseInteger either sets it or raises.
    std::int64_t raw;
    parseInteger(text, &raw);
    *out = rtl::Currency::FromRaw(raw);
}

void ConvertFromString(const UnicodeString& text, std::int32_t* out) { parseInteger(text, out); }
void ConvertFromString(const UnicodeString& text, std::uint32_t* out) { parseInteger(text, out); }
void ConvertFromString(const UnicodeString& text, std::int16_t* out) { parseInteger(text, out); }
void ConvertFromString(const UnicodeString& text, std::uint16_t* out) { parseInteger(text, out); }
void ConvertFromString(const UnicodeString& text, std::int64_t* out) { parseInteger(text, out); }
void ConvertFromString(const UnicodeString& text, std::uint64_t* out) { parseInteger(text, out); }
void ConvertFromString(const UnicodeString& text, float* out) { parseNumber(text, out, Kind::Float); }
void ConvertFromString(const UnicodeString& text, double* out) { parseNumber(text, out, Kind::Float); }
void ConvertFromString(const UnicodeString& text, long double* out) { parseNumber(text, out, Kind::Float); }

void ConvertFromString(const UnicodeString& text, char* out)
{
    *out = text.IsEmpty() ? char(0) : char(text.str()[0] & 0xFF);
}

void ConvertFromString(const UnicodeString& text, unsigned char* out)
{
    // The 8-bit type makes from_chars enforce the range: "255" is read, "256" raises.
    std::uint8_t value;
    parseInteger(text, &value);
    *out = value;
}

void ConvertFromString(const UnicodeString& text, char16_t* out)
{
    *out = text.IsEmpty() ? char16_t(0) : text.str()[0];
}

rtl::WideString ConvertToWideString(const rtl::Variant& value, bool boolsAsWords)
{
    // Handled before ToString, which is not told about boolsAsWords. -1 is OLE's numeric value for
    // true.
    if (value.VType() == rtl::varBoolean) {
        if (boolsAsWords)
            return rtl::WideString(value.ToBool() ? u"True" : u"False");
        return rtl::WideString(value.ToBool() ? u"-1" : u"0");
    }
    if (value.IsNull() || value.IsArray() || value.VType() == rtl::varUnknown || value.VType() == rtl::varDispatch)
        return rtl::WideString();
    // A value whose conversion fails gives the same empty string as Null, so callers cannot tell
    // the two apart.
    try {
        return rtl::WideString(value.ToString());
    } catch (const rtl::Exception&) {
        return rtl::WideString();
    }
}

void ConvertToWStringQ(const rtl::Variant& value, TKRUWStringQ* out, bool boolsAsWords)
{
    if (!value.IsArray())
        return;
    // The bounds come from the array because it need not start at 0: bounds 1 to 3 append three
    // strings.
    for (int i = value.ArrayLowBound(1); i <= value.ArrayHighBound(1); ++i)
        out->push_back(ConvertToWideString(value.GetElement({i}), boolsAsWords));
}

void ConvertToWStringQ(rtl::TStrings* list, TKRUWStringQ* out)
{
    // Comes before the null test so that a null list also drops the old content.
    out->clear();
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i)
        out->push_back(rtl::WideString(list->Strings(i)));
}

} // namespace Nkruaf
