// Floating-point numbers to and from text, as the VCL's FloatToText and
// TextToFloat: the value is taken as 17 significant decimal digits and then
// rounded half away from zero, so 2.5 gives "3" and 0.125 gives "0.13".
#include "rtl/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace rtl {

namespace {

// |value| = 0.d1 d2 d3 ... * 10^exponent; no digits for zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal toDecimal(double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16e", std::fabs(value));
    // buf is "d.ddddddddddddddddde[+-]xx"
    std::string s(buf);
    size_t e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.exponent = std::atoi(s.c_str() + e + 1) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
    return d;
}

// Keeps `count` significant digits, rounding half away from zero.
void roundTo(Decimal& d, int count)
{
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    if (int(d.digits.size()) <= count)
        return;
    const bool up = d.digits[size_t(count)] >= '5';
    d.digits.resize(size_t(count));
    if (up) {
        int i = count - 1;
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
    return i >= 0 && i < int(d.digits.size()) ? char16_t(d.digits[size_t(i)]) : u'0';
}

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
    return out + exponentText(d.digits.empty() ? 0 : d.exponent - 1, expDigits, plusSign);
}

// Integer part (grouped when asked) and `decimals` digits after the separator.
std::u16string fixed(const Decimal& d, int decimals, bool grouped, const TFormatSettings& fs)
{
    std::u16string whole;
    const int intDigits = std::max(d.exponent, 1);
    for (int i = 0; i < intDigits; ++i) {
        const int index = d.exponent > 0 ? i : -1; // 0.xxx has "0" before the separator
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
const char16_t* const negativeCurrency[] = {
    u"($#)", u"-$#", u"$-#", u"$#-", u"(#$)", u"-#$", u"#-$", u"#$-",
    u"-# $", u"-$ #", u"# $-", u"$ #-", u"$ -#", u"#- $", u"($ #)", u"(# $)"};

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

std::u16string notFinite(double value)
{
    if (std::isnan(value))
        return u"NAN";
    return value < 0 ? u"-INF" : u"INF";
}

} // namespace

UnicodeString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return UnicodeString(notFinite(value));
    precision = std::clamp(precision, 1, 17);
    Decimal d = toDecimal(value);
    roundTo(d, precision);
    std::u16string body;
    switch (format) {
    case ffGeneral:
        if (d.exponent > precision || d.exponent < -4) {
            body = scientific(d, int(d.digits.size()) - 1, digits, false, fs);
        } else {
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
        if (d.exponent > precision) {
            body = scientific(d, precision - 1, 0, true, fs);
            format = ffExponent;
            break;
        }
        // Round once more to the decimals asked for, starting from the
        // full digits so the value is rounded only once.
        d = toDecimal(value);
        roundTo(d, std::min(precision, d.exponent + digits));
        body = fixed(d, digits, format != ffFixed, fs);
        break;
    }
    const bool negative = d.negative && !d.digits.empty();
    if (format == ffCurrency)
        return UnicodeString(currencyLayout(body, negative, fs));
    return UnicodeString(negative ? u"-" + body : body);
}

UnicodeString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

UnicodeString FloatToStr(double value, const TFormatSettings& settings)
{
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

UnicodeString FloatToStr(double value)
{
    return FloatToStr(value, FormatSettings);
}

bool TryStrToFloat(const UnicodeString& text, double& value, const TFormatSettings& fs)
{
    const std::u16string s = Trim(text).str();
    // Copy into ASCII with '.' as the separator; the syntax is checked here,
    // from_chars does the exact conversion.
    std::string ascii;
    size_t i = 0;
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
        if (!expDigits)
            return false;
    }
    if (i != s.size())
        return false;
    double v;
    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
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

Currency::Currency(double value) : Val(std::llround(value * 10000.0)) {}

} // namespace rtl
