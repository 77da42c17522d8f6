/*
 * Implements a decimal number kept as text: construction, checking, sign and zero handling,
 * splitting, comparison and conversion to native types. Constructors store the text and expand
 * exponent notation, while numeric work parses the text into a Number and formats the result back.
 * One separator, fixed at its first use, is shared by every text, so literals and converted floats
 * are adapted to it on the way in and turned back to a point on the way out. The constants pi and
 * e sit behind a mutex and are handed out as copies.
 */
#include "data/kruMathString.h"

#include "data/kruDecimal.h"
#include "data/kruMathStringInternal.h"
#include "foundation/Krutypeconversions.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/FormatSettings.h"

#include <cmath>
#include <mutex>

namespace Nkruaf {

using rtl::AnsiString;
using rtl::UnicodeString;

std::atomic<unsigned> TKRUMathString::DefaultPrecision{18};
// While this is off, a constructor accepts a text such as "abc", and the error appears only when
// Operand parses it for a calculation.
std::atomic<bool> TKRUMathString::ValidateNumbers{false};

char MathStringSeparator()
{
    // Read from the settings once, at the first call, and kept. A later change of the settings has
    // no effect, so texts stored earlier stay readable. An empty setting falls back to a point;
    // AnsiString counts from 1, so text[1] is the first character.
    static const char separator = [] {
        const AnsiString text(UnicodeString(rtl::FormatSettings.DecimalSeparator));
        return text.IsEmpty() ? '.' : text[1];
    }();
    return separator;
}

namespace {

// The texts with the point as the separator.
AnsiString withSeparator(AnsiString text)
{
    const char separator = MathStringSeparator();
    if (separator != '.') {
        for (char& c : text.str()) {
            if (c == '.')
                c = separator;
        }
    }
    return text;
}

// The mutex guards both constants. They are built through withSeparator because the constructor
// and later parsing expect the configured separator.
struct Constants {
    std::mutex lock;
    TKRUMathString pi{withSeparator("3.141592653589793238")};
    TKRUMathString e{withSeparator("2.718281828459045235")};
};

Constants& constants()
{
    // Built on first use, so it does not depend on the order in which static objects of different
    // source files are initialized.
    static Constants instance;
    return instance;
}

template <typename T>
AnsiString floatText(T value)
{
    // NaN and the infinities have no decimal text and are refused here, even when ValidateNumbers
    // is off.
    if (!std::isfinite(value))
        throw EKRUMathStringInvalidValue();
    // The separator has to be adapted before the constructor looks for an exponent, since the
    // mantissa is parsed with the configured one.
    return withSeparator(AnsiString(ConvertToString(value)));
}

// Bounds the length of an expanded text: "1E100000" becomes 100001 digits, and a larger exponent
// in either direction is refused.
constexpr std::uint32_t MaxExponent = 100000;

} // namespace

// ------------------------------------------------------------ construction

TKRUMathString::TKRUMathString() : Text("0") {}

TKRUMathString::TKRUMathString(const AnsiString& text) : Text(text) { ValidateConstructor(); }
TKRUMathString::TKRUMathString(const char* text) : Text(text) { ValidateConstructor(); }
TKRUMathString::TKRUMathString(int value) : Text(ConvertToString(std::int32_t(value))) { ValidateConstructor(); }
TKRUMathString::TKRUMathString(unsigned int value) : Text(ConvertToString(std::uint32_t(value))) { ValidateConstructor(); }
TKRUMathString::TKRUMathString(double value) : Text(floatText(value)) { ValidateConstructor(); }
TKRUMathString::TKRUMathString(long double value) : Text(floatText(value)) { ValidateConstructor(); }
TKRUMathString::TKRUMathString(const UnicodeString& text) : Text(text) { ValidateConstructor(); }

// The parameter is already a copy, so self-assignment works and a failure while copying leaves
// this object unchanged.
TKRUMathString& TKRUMathString::operator=(TKRUMathString other)
{
    Swap(other);
    return *this;
}

void TKRUMathString::Swap(TKRUMathString& other) { Text.str().swap(other.Text.str()); }

void TKRUMathString::ValidateConstructor()
{
    // Runs before the check, because ValidNumber rejects the letter E. "1.5E3" is stored as
    // "1500". A bad mantissa, as in "1xE5", raises even with ValidateNumbers off, since expanding
    // it requires parsing.
    if (Text.view().find_first_of("Ee") != std::string_view::npos)
        Text = ENotationToString(Text);
    if (ValidateNumbers && !ValidNumber(Text))
        throw EKRUMathStringInvalidValue();
}

TKRUMathString TKRUMathString::GetConstant_PI()
{
    Constants& c = constants();
    // The copy is made while the lock is held, so a replacement from another thread cannot change
    // the text halfway through.
    std::lock_guard<std::mutex> hold(c.lock);
    return c.pi;
}

TKRUMathString TKRUMathString::GetConstant_E()
{
    Constants& c = constants();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.e;
}

namespace mathstring {

void ReplaceConstant(bool pi, const TKRUMathString& value)
{
    // Only the assignment runs under the lock; the caller has finished the new value by then.
    // Copies handed out earlier keep their old digits.
    Constants& c = constants();
    std::lock_guard<std::mutex> hold(c.lock);
    (pi ? c.pi : c.e) = value;
}

decimal::Number Operand(const AnsiString& text)
{
    // The strict entry to arithmetic: an empty text, a lone sign or a second separator raises
    // here, whatever ValidateNumbers says.
    decimal::Number number;
    if (!decimal::Parse(text.view(), MathStringSeparator(), number))
        throw EKRUMathStringInvalidValue();
    return number;
}

AnsiString Text(const decimal::Number& value) { return AnsiString(decimal::Format(value, MathStringSeparator())); }

} // namespace mathstring

// ----------------------------------------------------------- text routines

AnsiString TKRUMathString::ENotationToString(const AnsiString& text)
{
    const std::size_t marker = text.view().find_first_of("Ee");
    if (marker == std::string_view::npos)
        return text;
    // The mantissa ends before the first E, so its constructor finds no marker and the recursion
    // stops after one level.
    const TKRUMathString mantissa(AnsiString(text.view().substr(0, marker)));
    std::string_view exponentText = text.view().substr(marker + 1);
    bool negative = false;
    if (!exponentText.empty() && (exponentText[0] == '+' || exponentText[0] == '-')) {
        negative = exponentText[0] == '-';
        exponentText.remove_prefix(1);
    }
    // The sign was taken off above, so the exponent is read as unsigned and a single comparison
    // limits both directions.
    std::uint32_t exponent = 0;
    ConvertFromString(UnicodeString(AnsiString(exponentText)), &exponent);
    if (exponent > MaxExponent)
        throw EKRUMathStringInvalidValue();
    const decimal::Number shifted =
        decimal::Shifted(mathstring::Operand(mantissa.Text), negative ? -std::int64_t(exponent) : std::int64_t(exponent));
    // Shifting up is exact and stays unrounded. Shifting down can add decimals without need, so it
    // is cut to DefaultPrecision: with 18, "2.5E-3" gives 0.0025, "5E-19" rounds up to the last
    // decimal and "1E-19" becomes 0.
    return mathstring::Text(negative ? decimal::Round(shifted, DefaultPrecision) : shifted);
}

bool TKRUMathString::ValidNumber(const AnsiString& text)
{
    const char separator = MathStringSeparator();
    bool separatorSeen = false;
    bool digitSeen = false;
    // Positions count from 1, so a sign passes at i = 1 only. "-.5" and "5." are numbers; "+"
    // fails for lack of a digit.
    for (int i = 1; i <= text.Length(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digitSeen = true;
        } else if (c == separator && !separatorSeen) {
            separatorSeen = true;
        } else if (!((c == '-' || c == '+') && i == 1)) {
            return false;
        }
    }
    return digitSeen;
}

AnsiString TKRUMathString::RemoveLeadingZeroes(const AnsiString& text)
{
    const std::string_view t = text.view();
    // Texts starting with a minus or the separator come back unchanged, so "-007" keeps its zeros.
    if (!t.empty() && (t[0] == '-' || t[0] == MathStringSeparator()))
        return text;
    const std::size_t first = t.find_first_not_of('0');
    if (first == std::string_view::npos)
        return "0";
    // Keeps one zero before the separator: "00.5" gives "0.5". Stepping back one place is valid
    // because a text that starts with the separator has already returned.
    if (t[first] == MathStringSeparator())
        return AnsiString(t.substr(first - 1));
    return AnsiString(t.substr(first));
}

AnsiString TKRUMathString::RemoveTrailingZeroes(const AnsiString& text)
{
    std::string_view t = text.view();
    // Without a separator the final zeros belong to the integer, so "100" must stay as it is.
    if (t.find(MathStringSeparator()) == std::string_view::npos)
        return text;
    while (!t.empty() && t.back() == '0')
        t.remove_suffix(1);
    // Once the zeros are gone the separator may stand last: "5.00" becomes "5." and then "5".
    if (!t.empty() && t.back() == MathStringSeparator())
        t.remove_suffix(1);
    return AnsiString(t);
}

AnsiString TKRUMathString::TrimZeroes(const AnsiString& text) { return RemoveTrailingZeroes(RemoveLeadingZeroes(text)); }

// Turns two texts into digit strings of equal length with a common count of decimals. "12.5" and
// "3.125" become "12500" and "03125" with 3 decimals. The operands must carry no sign, because the
// padding zeros go in front of everything.
void TKRUMathString::AlignDecimalPoints(AnsiString* a, AnsiString* b, unsigned int* decimals)
{
    const char separator = MathStringSeparator();
    auto split = [separator](AnsiString* text, std::size_t* integerDigits) {
        std::string& s = text->str();
        const std::size_t at = s.find(separator);
        if (at == std::string::npos) {
            *integerDigits = s.size();
            return std::size_t(0);
        }
        s.erase(at, 1);
        *integerDigits = at;
        // With the separator erased, everything from its old position onward is a decimal.
        return s.size() - at;
    };
    std::size_t integerA, integerB;
    const std::size_t decimalsA = split(a, &integerA);
    const std::size_t decimalsB = split(b, &integerB);
    const std::size_t common = std::max(decimalsA, decimalsB);
    a->str().append(common - decimalsA, '0');
    b->str().append(common - decimalsB, '0');
    const std::size_t length = std::max(a->str().size(), b->str().size());
    a->str().insert(0, length - a->str().size(), '0');
    b->str().insert(0, length - b->str().size(), '0');
    *decimals = unsigned(common);
}

void TKRUMathString::PrepareMultiply(AnsiString* a, AnsiString* b, int* decimals)
{
    const char separator = MathStringSeparator();
    auto strip = [separator](AnsiString* text) {
        std::string& s = text->str();
        const std::size_t at = s.find(separator);
        if (at == std::string::npos)
            return 0;
        s.erase(at, 1);
        return int(s.size() - at);
    };
    // Decimals add up in a product: "1.2" and "0.05" become "12" and "005" with 3 decimals, and 12
    // × 5 = 60 then reads as 0.060. No zeros are padded, unlike the alignment for sums.
    const int decimalsA = strip(a);
    *decimals = decimalsA + strip(b);
}

bool TKRUMathString::ValueIsNegative(const AnsiString& text) { return !text.IsEmpty() && text[1] == '-'; }

AnsiString TKRUMathString::AbsoluteValue(const AnsiString& text)
{
    const bool hasSign = !text.IsEmpty() && (text[1] == '-' || text[1] == '+');
    return hasSign ? text.SubString(2, text.Length() - 1) : text;
}

AnsiString TKRUMathString::NegateValue(const AnsiString& text)
{
    // Zero has no sign: "-0" gives "0".
    if (mathstring::Operand(text).isZero() || ValueIsNegative(text))
        return AbsoluteValue(text);
    // A leading plus is removed first, so "+5" gives "-5" and not "-+5". The zero test above
    // parses the text, so anything that is no number raises.
    return "-" + AbsoluteValue(text);
}

int TKRUMathString::ValueCompare(const AnsiString& a, const AnsiString& b)
{
    // Compares values, not characters: "1.50" equals "1.5" and "+2" equals "2".
    return decimal::Compare(mathstring::Operand(a), mathstring::Operand(b));
}

// ----------------------------------------------------------------- queries

int TKRUMathString::Compare(const TKRUMathString& other) const { return ValueCompare(Text, other.Text); }

// Looks at the first character only and does not parse, so it works on a text that is no number as
// well.
bool TKRUMathString::IsNegative() const { return ValueIsNegative(Text); }

int TKRUMathString::DecimalCount() const
{
    const std::size_t at = Text.view().find(MathStringSeparator());
    // Counts characters as written, trailing zeros included: "1.50" has 2 decimals and "5." has
    // none.
    return at == std::string_view::npos ? 0 : int(Text.view().size() - at - 1);
}

// Follows the written form, so "5." counts as an integer and "5.00" does not.
bool TKRUMathString::IsInteger() const { return !Text.IsEmpty() && DecimalCount() == 0; }

TKRUMathString TKRUMathString::IntPortion() const
{
    const std::string_view t = Text.view();
    const std::size_t at = t.find(MathStringSeparator());
    if (at == std::string_view::npos)
        return *this;
    if (at == 0)
        return TKRUMathString();
    const std::size_t start = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // In "-.5" the separator follows the sign directly; the integer part is then the default "0".
    if (at == start)
        return TKRUMathString();
    return TKRUMathString(AnsiString(t.substr(start, at - start)));
}

TKRUMathString TKRUMathString::DecPortion() const
{
    const std::string_view t = Text.view();
    const std::size_t at = t.find(MathStringSeparator());
    if (at == std::string_view::npos)
        return TKRUMathString();
    // The cut starts at the separator, so "-3.75" gives "0.75": the sign and integer digits are
    // left behind and a zero is put in front.
    return TKRUMathString(AnsiString("0") + AnsiString(t.substr(at)));
}

// ------------------------------------------------------------- conversions

UnicodeString TKRUMathString::conversionText() const
{
    // Works on a copy, so the stored text keeps its separator while the converter receives a
    // point.
    std::string ascii = Text.str();
    for (char& c : ascii) {
        if (c == MathStringSeparator())
            c = '.';
    }
    return UnicodeString(AnsiString(std::move(ascii)));
}

namespace {

template <typename T>
T converted(const UnicodeString& text)
{
    // Starts from zero, so the variable has a defined value before the conversion writes to it.
    T value{};
    ConvertFromString(text, &value);
    return value;
}

} // namespace

// The accessors name fixed-width types, so the range is decided by the 16, 32 or 64 bits of the
// type and not by the platform's int.
int TKRUMathString::AsInt() const { return converted<std::int32_t>(conversionText()); }
unsigned int TKRUMathString::AsUInt() const { return converted<std::uint32_t>(conversionText()); }
std::int32_t TKRUMathString::AsLong() const { return converted<std::int32_t>(conversionText()); }
std::uint32_t TKRUMathString::AsULong() const { return converted<std::uint32_t>(conversionText()); }
short TKRUMathString::AsShort() const { return converted<std::int16_t>(conversionText()); }
unsigned short TKRUMathString::AsUShort() const { return converted<std::uint16_t>(conversionText()); }
std::int64_t TKRUMathString::AsInt64() const { return converted<std::int64_t>(conversionText()); }
std::uint64_t TKRUMathString::AsUInt64() const { return converted<std::uint64_t>(conversionText()); }
float TKRUMathString::AsFloat() const { return converted<float>(conversionText()); }
double TKRUMathString::AsDouble() const { return converted<double>(conversionText()); }
long double TKRUMathString::AsExtended() const { return converted<long double>(conversionText()); }

AnsiString TKRUMathString::IntegerText(std::int64_t value) { return AnsiString(ConvertToString(value)); }
// A separate unsigned version keeps values above 9223372036854775807 from turning negative.
AnsiString TKRUMathString::IntegerText(std::uint64_t value) { return AnsiString(ConvertToString(value)); }

} // namespace Nkruaf
