// Floating-point numbers to and from text, as the VCL's FloatToText and
// TextToFloat: the value is taken as 18 significant decimal digits (the
// 80-bit extended type carries them) and then rounded half away from zero,
// so 2.5 gives "3" and 0.125 gives "0.13".
#include "rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rtl {

namespace {

// |value| = 0.d1 d2 d3 ... * 10^exponent; no digits for zero.
struct Decimal {
    // Stays set for negative zero and for values rounded away to nothing, so it counts only while
    // digits is not empty.
    bool negative = false;
    // Has no leading or trailing zeros once toDecimal or roundTo is done, which lets an empty
    // string stand for zero.
    std::string digits;
    // 123.45 is "12345" with exponent 3; 0.00123 is "123" with exponent -2.
    int exponent = 0;
};

// Needs a finite value: the text for infinity or NaN has no 'e' to split at, so callers deal with
// those first.
Decimal toDecimal(long double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    // buf is "d.dddddddddddddddde[+-]xx"
    const char* begin = buf;
    const char* e = std::find(begin, begin + n, 'e');
    d.digits.assign(1, *begin);
    // Starting at begin + 2 skips the separator whatever character it is, so a C locale with a
    // decimal comma does no harm.
    d.digits.append(begin + 2, e);
    // printf puts one digit before the point and Decimal puts none, hence the + 1: 250 prints as
    // 2.50...e+02 and becomes "25" with exponent 3.
    d.exponent = std::atoi(e + 1) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
    return d;
}

// Keeps `count` significant digits, rounding half away from zero.
void roundTo(Decimal& d, int count)
{
    // A negative count means the value lies entirely below the rounding position. 0.004 to one
    // decimal has exponent -2, so count is -1 and the result is zero.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    if (int(d.digits.size()) <= count)
        return;
    // count may be 0, and the first digit then decides alone: 0.06 to one decimal is "6" with
    // exponent -1, which rounds up to "1" with exponent 0, that is 0.1.
    const bool up = d.digits[size_t(count)] >= '5';
    d.digits.resize(size_t(count));
    if (up) {
        int i = count - 1;
        // The carry runs left through the nines. 9.97 to two digits turns "99" into "00", then
        // gets a new leading 1 and a higher exponent, giving "1" with exponent 2, or 10.
        while (i >= 0 && d.digits[size_t(i)] == '9')
            d.digits[size_t(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[size_t(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

char16_t digitAt(const Decimal& d, int i)
{
    // Positions outside the stored digits read as '0' on both sides, so callers get leading and
    // trailing zeros without special cases.
    return i >= 0 && i < int(d.digits.size()) ? char16_t(d.digits[size_t(i)]) : u'0';
}

// minDigits pads but does not cut: -7 gives E-007 with 3 and E-7 with 0.
std::u16string exponentText(int exponent, int minDigits, bool plusSign)
{
    std::u16string out(1, u'E');
    if (exponent < 0)
        out += u'-';
    else if (plusSign)
        out += u'+';
    std::string n = std::to_string(std::abs(exponent));
    if (int(n.size()) < minDigits)
        n.insert(0, size_t(minDigits) - n.size(), '0');
    out.append(n.begin(), n.end());
    return out;
}

// d.ddd with `decimals` digits after the separator (trailing zeros kept).
std::u16string scientific(const Decimal& d, int decimals, int expDigits, bool plusSign,
                          const TFormatSettings& fs)
{
    std::u16string out(1, digitAt(d, 0));
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        for (int i = 1; i <= decimals; ++i)
            out += digitAt(d, i);
    }
    // Zero has exponent 0 in Decimal and would print E-1 without the special case.
    return out + exponentText(d.digits.empty() ? 0 : d.exponent - 1, expDigits, plusSign);
}

// Integer part (grouped when asked) and `decimals` digits after the separator.
std::u16string fixed(const Decimal& d, int decimals, bool grouped, const TFormatSettings& fs)
{
    std::u16string whole;
    const int intDigits = std::max(d.exponent, 1);
    for (int i = 0; i < intDigits; ++i) {
        const int index = d.exponent > 0 ? i : -1; // 0.xxx has "0" before the separator
        // Counts the digits still to come, so 1234567 gets separators before its second and fifth
        // digits. A null ThousandSeparator switches grouping off.
        if (grouped && i > 0 && (intDigits - i) % 3 == 0 && fs.ThousandSeparator)
            whole += fs.ThousandSeparator;
        whole += digitAt(d, index);
    }
    if (decimals > 0) {
        whole += fs.DecimalSeparator;
        for (int i = 0; i < decimals; ++i)
            whole += digitAt(d, d.exponent + i);
    }
    return whole;
}

// The positive and negative Windows currency layouts; '#' stands for the
// number and '$' for the currency string.
const char16_t* const positiveCurrency[] = {u"$#", u"#$", u"$ #", u"# $"};
// NegCurrFormat is used as the index, so the order of the entries must not change.
const char16_t* const negativeCurrency[] = {
    u"($#)", u"-$#", u"$-#", u"$#-", u"(#$)", u"-#$", u"#-$", u"#$-",
    u"-# $", u"-$ #", u"# $-", u"$ #-", u"$ -#", u"#- $", u"($ #)", u"(# $)"};

// The number must come without a sign, because the minus or the parentheses are part of the
// layout. The remainder keeps a setting past the end of its table inside it.
std::u16string currencyLayout(const std::u16string& number, bool negative, const TFormatSettings& fs)
{
    const char16_t* layout = negative ? negativeCurrency[fs.NegCurrFormat % 16]
                                      : positiveCurrency[fs.CurrencyFormat % 4];
    std::u16string out;
    for (const char16_t* p = layout; *p; ++p) {
        if (*p == u'#')
            out += number;
        else if (*p == u'$')
            out += fs.CurrencyString.str();
        else
            out += *p;
    }
    return out;
}

std::u16string notFinite(long double value)
{
    // NaN has to be tested first: it compares false with everything and would otherwise come out
    // as INF.
    if (std::isnan(value))
        return u"NAN";
    return value < 0 ? u"-INF" : u"INF";
}

} // namespace

UnicodeString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return UnicodeString(notFinite(value));
    // toDecimal delivers 18 significant digits, so a higher precision would add nothing.
    precision = std::clamp(precision, 1, 18);
    const Decimal full = toDecimal(value);
    Decimal d = full;
    roundTo(d, precision);
    std::u16string body;
    switch (format) {
    case ffGeneral:
        // The test uses the rounded value. With precision 15, 1E14 is still written out and 1E15
        // (exponent 16) is not; 0.00001 has exponent -4 and stays fixed, while 0.000001 becomes
        // 1E-6.
        if (d.exponent > precision || d.exponent < -4) {
            body = scientific(d, int(d.digits.size()) - 1, digits, false, fs);
        } else {
            // Just the decimals that are stored: 12.5 is "125" with exponent 2 and needs one,
            // while 1200 is "12" with exponent 4 and the max turns -2 into 0.
            const int decimals = std::max(int(d.digits.size()) - d.exponent, 0);
            body = fixed(d, decimals, false, fs);
        }
        break;
    case ffExponent:
        body = scientific(d, precision - 1, std::clamp(digits, 0, 4), true, fs);
        break;
    case ffFixed:
    case ffNumber:
    case ffCurrency:
        digits = std::clamp(digits, 0, 18);
        // The integer part needs more digits than the precision allows. The rounded value decides,
        // so 999.5 with precision 3 becomes 1000 and prints as 1.00E+3.
        if (d.exponent > precision) {
            body = scientific(d, precision - 1, 0, true, fs);
            // Changing the format here keeps the currency layout below from being applied to an
            // exponent form.
            format = ffExponent;
            break;
        }
        // Round to the decimals asked for, starting from the full digits so
        // the value is rounded only once.
        d = full;
        // exponent + digits is the number of significant digits up to the last decimal wanted.
        // 0.1449 with precision 3 and two decimals gives 0.14 from the full digits; going through
        // 0.145 would give 0.15.
        roundTo(d, std::min(precision, d.exponent + digits));
        body = fixed(d, digits, format != ffFixed, fs);
        break;
    }
    // A value rounded to nothing loses its sign: -0.004 with two decimals prints 0.00.
    const bool negative = d.negative && !d.digits.empty();
    if (format == ffCurrency)
        return UnicodeString(currencyLayout(body, negative, fs));
    return UnicodeString(negative ? u"-" + body : body);
}

UnicodeString FloatToStrF(long double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

UnicodeString FloatToStr(long double value, const TFormatSettings& settings)
{
    // A double keeps any decimal number of 15 digits, so 0.1 prints as 0.1 without digits from its
    // binary form.
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

UnicodeString FloatToStr(long double value)
{
    return FloatToStr(value, FormatSettings);
}

namespace {

// One section of a FormatFloat picture, with what its placeholders ask for.
struct Picture {
    std::u16string text;
    int integerPlaces = 0;  // placeholders before the point
    int integerZeros = 0;   // minimum integer digits (from the first '0')
    int decimalPlaces = 0;  // placeholders after the point
    int decimalZeros = 0;   // minimum decimals (up to the last '0')
    bool grouped = false;
    bool scientific = false;
    bool hasDigits = false;

    // Scans the section once, skipping quoted text. "#,##0.00#" gives 4 integer places with 1
    // zero, 3 decimal places with 2 zeros, and grouping.
    explicit Picture(std::u16string section) : text(std::move(section))
    {
        bool afterPoint = false;
        bool zeroSeen = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'\'' || c == u'"') {
                size_t end = text.find(c, i + 1);
                // An unclosed quote takes the rest of the section as literal text; sections and
                // applyPicture follow the same rule.
                i = end == std::u16string::npos ? text.size() : end;
            } else if ((c == u'E' || c == u'e') && i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-')) {
                scientific = true;
                // Stops here so that the zeros of the exponent are not counted as placeholders. An
                // E with no sign after it is ordinary text.
                break;
            } else if (c == u'.') {
                afterPoint = true;
            } else if (c == u',') {
                grouped = true;
            } else if (c == u'0' || c == u'#') {
                hasDigits = true;
                if (afterPoint) {
                    ++decimalPlaces;
                    if (c == u'0')
                        decimalZeros = decimalPlaces;
                } else {
                    ++integerPlaces;
                    zeroSeen = zeroSeen || c == u'0';
                    if (zeroSeen)
                        ++integerZeros;
                }
            }
        }
    }
};

// Splits at semicolons outside quotes into one to three sections, so element 0 exists even for an
// empty format. Quotes are kept because Picture and applyPicture read them again; semicolons after
// the second stay in the third section as text.
std::vector<std::u16string> sections(const std::u16string& format)
{
    std::vector<std::u16string> out(1);
    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        if (c == u'\'' || c == u'"') {
            size_t end = format.find(c, i + 1);
            end = end == std::u16string::npos ? format.size() : end + 1;
            out.back().append(format, i, end - i);
            i = end - 1;
        } else if (c == u';' && out.size() < 3) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Works in two stages: the value is rounded and cut into whole and fraction digits, then the
// picture is walked and its placeholders take those digits. The sign is ignored, so callers pass a
// value that is not negative and handle the minus themselves.
std::u16string applyPicture(const Picture& p, double value, const TFormatSettings& fs)
{
    // The digits that fill the placeholders.
    std::u16string whole, fraction;
    int exponent = 0;
    Decimal d = toDecimal(value);
    if (p.scientific) {
        const int places = std::max(p.integerPlaces, 1);
        roundTo(d, std::min(places + p.decimalPlaces, 15));
        // Taken after rounding so that a carry is included. "00.0E+0" with 1234 has 2 places,
        // rounds to "123" with exponent 4 and prints 12.3E+2.
        exponent = d.digits.empty() ? 0 : d.exponent - places;
        for (int i = 0; i < places; ++i)
            whole += digitAt(d, i);
        for (int i = 0; i < p.decimalPlaces; ++i)
            fraction += digitAt(d, places + i);
    } else {
        // The loops below use the exponent after rounding: 9.96 with "0.0" becomes "1" with
        // exponent 2, giving whole "10" and fraction "0".
        roundTo(d, std::min(15, d.exponent + p.decimalPlaces));
        for (int i = 0; i < d.exponent; ++i)
            whole += digitAt(d, i);
        for (int i = 0; i < p.decimalPlaces; ++i)
            fraction += digitAt(d, d.exponent + i);
    }
    // Matters for zero in a scientific picture, where digitAt filled the integer places with '0'.
    while (int(whole.size()) > p.integerZeros && !whole.empty() && whole[0] == u'0')
        whole.erase(0, 1);
    // 0.5 has no integer digits: "0.00" pads it to 0.50, while "#.00" leaves .50.
    if (int(whole.size()) < p.integerZeros)
        whole.insert(0, size_t(p.integerZeros) - whole.size(), u'0');
    while (int(fraction.size()) > p.decimalZeros && fraction.back() == u'0')
        fraction.pop_back();

    std::u16string out;
    int integerPlace = 0;
    size_t nextFraction = 0;
    bool afterPoint = false;
    auto putWholeDigit = [&](size_t j) {
        out += whole[j];
        // Separators follow the digit count and not the position of the comma in the picture.
        const size_t left = whole.size() - 1 - j;
        if (p.grouped && left > 0 && left % 3 == 0 && fs.ThousandSeparator)
            out += fs.ThousandSeparator;
    };
    const std::u16string& t = p.text;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c == u'\'' || c == u'"') {
            size_t end = t.find(c, i + 1);
            if (end == std::u16string::npos)
                end = t.size();
            out.append(t, i + 1, end - i - 1);
            i = end;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                if (nextFraction < fraction.size())
                    out += fraction[nextFraction++];
                continue;
            }
            // Right-align the digits on the placeholders; the first one takes
            // any digits beyond the placeholders' count.
            const int fromRight = p.integerPlaces - 1 - integerPlace++;
            const int j = int(whole.size()) - 1 - fromRight;
            if (integerPlace == 1) {
                for (int k = 0; k <= j; ++k)
                    putWholeDigit(size_t(k));
            } else if (j >= 0) {
                putWholeDigit(size_t(j));
            }
        } else if (c == u'.') {
            // With no decimals left the separator is dropped too, so 2 with "0.##" prints as 2.
            if (!afterPoint && !fraction.empty())
                out += fs.DecimalSeparator;
            afterPoint = true;
        } else if (c == u',') {
            // grouping is decided for the whole integer part
        } else if (p.scientific && (c == u'E' || c == u'e') && i + 1 < t.size() && (t[i + 1] == u'+' || t[i + 1] == u'-')) {
            // The zeros after the sign set the least number of exponent digits. With E+ a positive
            // exponent shows its plus; with E- only a negative one shows a sign.
            size_t zeros = 0;
            while (i + 2 + zeros < t.size() && t[i + 2 + zeros] == u'0')
                ++zeros;
            std::u16string e = exponentText(exponent, int(zeros), t[i + 1] == u'+');
            e[0] = c; // E or e as written
            out += e;
            // Leaves i on the last character of the exponent, since the loop adds one more.
            i += 1 + zeros;
            afterPoint = true; // nothing after the exponent takes digits
            nextFraction = fraction.size();
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

UnicodeString FormatFloat(const UnicodeString& format, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return UnicodeString(notFinite(value));
    const std::vector<std::u16string> parts = sections(format.str());
    if (parts.size() == 1 && parts[0].empty())
        return FloatToStrF(value, ffGeneral, 15, 0, fs);

    const Picture positive(parts[0]);
    // Zero is judged after rounding to the positive section's decimals.
    Decimal rounded = toDecimal(value);
    // The positive section's decimals decide for negative values as well: -0.004 with
    // "0.00;(0.00);nil" rounds to zero and prints nil.
    roundTo(rounded, positive.scientific ? 15 : std::min(15, rounded.exponent + positive.decimalPlaces));
    const bool zero = rounded.digits.empty();
    if (zero && parts.size() == 3 && !parts[2].empty())
        return UnicodeString(applyPicture(Picture(parts[2]), 0.0, fs));
    // The negative section receives the magnitude and has to show the sign itself: -5 with "0;(0)"
    // prints (5).
    if (value < 0 && !zero && parts.size() >= 2 && !parts[1].empty())
        return UnicodeString(applyPicture(Picture(parts[1]), -value, fs));
    const std::u16string body = applyPicture(positive, std::fabs(value), fs);
    // Without a negative section the minus goes in front of the whole text, literals included, but
    // not when the picture has no placeholders.
    return UnicodeString(value < 0 && !zero && positive.hasDigits ? u"-" + body : body);
}

UnicodeString FormatFloat(const UnicodeString& format, double value)
{
    return FormatFloat(format, value, FormatSettings);
}

// Returns false for bad syntax and for numbers out of range, and writes value only on success.
bool TryStrToFloat(const UnicodeString& text, double& value, const TFormatSettings& fs)
{
    const std::u16string s = Trim(text).str();
    // Copy into ASCII with '.' as the separator; the syntax is checked here,
    // from_chars does the exact conversion.
    std::string ascii;
    size_t i = 0;
    // from_chars accepts a leading minus but no plus, so the plus is dropped here.
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        if (s[i] == u'-')
            ascii += '-';
        ++i;
    }
    bool digitsSeen = false;
    bool pointSeen = false;
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
            ascii += char(c);
            digitsSeen = true;
        } else if (c == fs.DecimalSeparator && !pointSeen) {
            ascii += '.';
            pointSeen = true;
        } else {
            // Anything else ends the number, including a thousands separator or a second decimal
            // separator; the check for leftover characters then rejects the text.
            break;
        }
    }
    if (!digitsSeen)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ascii += char(s[i++]);
        bool expDigits = false;
        for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            ascii += char(s[i]);
            expDigits = true;
        }
        // from_chars alone would read "1e" as 1 and stop before the e, so an exponent without
        // digits is refused here.
        if (!expDigits)
            return false;
    }
    if (i != s.size())
        return false;
    double v;
    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // 1E999 has valid syntax but fails here with a range error.
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size())
        return false;
    value = v;
    return true;
}

bool TryStrToFloat(const UnicodeString& s, double& value)
{
    return TryStrToFloat(s, value, FormatSettings);
}

double StrToFloat(const UnicodeString& s, const TFormatSettings& settings)
{
    double v;
    if (!TryStrToFloat(s, v, settings))
        throw EConvertError(msg::SInvalidFloat, {s});
    return v;
}

double StrToFloat(const UnicodeString& s)
{
    return StrToFloat(s, FormatSettings);
}

// Val counts ten-thousandths, rounded half away from zero: 1.23456 is stored as 12346.
Currency::Currency(double value) : Val(std::llround(value * 10000.0)) {}

} // namespace rtl
