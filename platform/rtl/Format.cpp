#include "rtl/Format.h"

#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstdint>

namespace rtl {

namespace {

// Good for a single run, which moves the output away. It refers to the caller's format, arguments
// and settings without copying them, so they must outlive it.
class Formatter {
public:
    Formatter(const UnicodeString& format, std::span<const TVarRec> args, const TFormatSettings& fs)
        : format_(format), args_(args), fs_(fs) {}

    UnicodeString run()
    {
        const std::u16string& f = format_.str();
        while (pos_ < f.size()) {
            char16_t c = f[pos_++];
            if (c != u'%') {
                out_ += c;
                continue;
            }
            if (pos_ < f.size() && f[pos_] == u'%') {
                out_ += u'%';
                ++pos_;
                continue;
            }
            specifier();
        }
        return UnicodeString(std::move(out_));
    }

private:
    [[noreturn]] void invalid() const { throw EConvertError(msg::SInvalidFormat, {format_}); }

    char16_t peek() const
    {
        // A specifier cut off by the end of the format, such as "%5", fails here, so the parsing
        // code needs no bounds checks of its own.
        if (pos_ >= format_.str().size())
            invalid();
        return format_.str()[pos_];
    }

    const TVarRec& nextArg()
    {
        if (next_ >= args_.size())
            throw EConvertError(msg::SArgumentMissing, {format_});
        return args_[next_++];
    }

    // A number written in the specifier, or '*' taking the next argument;
    // -1 when neither is there.
    int number()
    {
        if (peek() == u'*') {
            ++pos_;
            // The '*' uses up an argument ahead of the value itself: "%*d" with 5 and 42 prints 42
            // padded to five characters.
            const TVarRec& a = nextArg();
            if (a.VType() != TVarRec::vtInteger)
                invalid();
            return int(a.IntValue());
        }
        if (peek() < u'0' || peek() > u'9')
            return -1;
        std::int64_t n = 0;
        while (peek() >= u'0' && peek() <= u'9') {
            // Capping at 1048576 on each round keeps a long run of digits from overflowing, and
            // the result fits an int.
            n = std::min<std::int64_t>(n * 10 + (peek() - u'0'), 1 << 20);
            ++pos_;
        }
        return int(n);
    }

    void specifier()
    {
        // This number may be an argument index or a width; only a ':' after it tells. In "%1:5d"
        // the 1 is the index and the 5 the width.
        int value = number();
        if (peek() == u':') {
            ++pos_;
            if (value < 0)
                value = 0;
            // Later specifiers continue from here: "%1:s %s" prints arguments 1 and 2, counted
            // from 0.
            next_ = size_t(value);
            value = number();
        }
        bool left = false;
        if (value < 0 && peek() == u'-') {
            left = true;
            ++pos_;
            value = number();
        }
        const int width = value;
        int precision = -1;
        if (peek() == u'.') {
            ++pos_;
            precision = number();
            // A point with no number after it means precision 0, unlike no point at all, which
            // leaves -1 and selects the defaults in convert.
            if (precision < 0)
                precision = 0;
        }
        // Setting this bit turns ASCII capitals into lower case, so %D works like %d.
        const char16_t type = char16_t(peek() | 0x20);
        ++pos_;
        std::u16string text = convert(type, nextArg(), precision);
        // Width is a minimum in UTF-16 units; longer text is not cut.
        if (width > int(text.size())) {
            const size_t pad = size_t(width) - text.size();
            if (left)
                text.append(pad, u' ');
            else
                text.insert(0, pad, u' ');
        }
        out_ += text;
    }

    std::u16string convert(char16_t type, const TVarRec& a, int precision)
    {
        const auto kind = a.VType();
        const bool isInt = kind == TVarRec::vtInteger || kind == TVarRec::vtInt64;
        const bool isFloat = kind == TVarRec::vtExtended || kind == TVarRec::vtCurrency;
        const double floatValue = kind == TVarRec::vtCurrency ? double(Currency::FromRaw(a.IntValue()))
                                                              : a.FloatValue();
        switch (type) {
        case u'd':
            if (!isInt)
                invalid();
            return integer(a.IntValue() < 0, magnitude(a.IntValue()), precision, 10);
        case u'u':
            if (!isInt)
                invalid();
            return integer(false, unsignedBits(a), precision, 10);
        case u'x':
            if (!isInt)
                invalid();
            return integer(false, unsignedBits(a), precision, 16);
        case u'p':
            if (kind != TVarRec::vtPointer)
                invalid();
            return detail::toHex(std::uintptr_t(a.PointerValue()), int(sizeof(void*) * 2)).str();
        case u's':
            if (kind != TVarRec::vtString && kind != TVarRec::vtChar)
                invalid();
            // For strings the precision is a maximum length: "%.3s" prints abc for abcdef.
            if (precision >= 0 && precision < a.StringValue().Length())
                return a.StringValue().str().substr(0, size_t(precision));
            return a.StringValue().str();
        case u'e':
            if (!isFloat)
                invalid();
            return FloatToStrF(floatValue, ffExponent, precision < 0 ? 15 : precision, 3, fs_).str();
        case u'g':
            if (!isFloat)
                invalid();
            return FloatToStrF(floatValue, ffGeneral, precision < 0 ? 15 : precision, 0, fs_).str();
        case u'f':
        case u'n':
        case u'm': {
            if (!isFloat)
                invalid();
            const TFloatFormat f = type == u'f' ? ffFixed : (type == u'n' ? ffNumber : ffCurrency);
            // An explicit 0 has to count as given, hence >= 0: "%.0f" prints no decimals, while
            // "%f" prints two.
            const int decimals = precision >= 0 ? precision : (f == ffCurrency ? fs_.CurrencyDecimals : 2);
            // Precision 17 lets integer parts of up to 17 digits print in full; larger values
            // switch to exponent form in FloatToStrF.
            return FloatToStrF(floatValue, f, 17, decimals, fs_).str();
        }
        default:
            invalid();
        }
    }

    // Negating as unsigned also works for the lowest Int64, whose magnitude does not fit a signed
    // 64-bit number.
    static std::uint64_t magnitude(std::int64_t v) { return v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v); }

    // %u and %x show an Integer's 32 bits and an Int64's 64.
    static std::uint64_t unsignedBits(const TVarRec& a)
    {
        if (a.VType() == TVarRec::vtInteger)
            return std::uint32_t(a.IntValue());
        return std::uint64_t(a.IntValue());
    }

    static std::u16string integer(bool negative, std::uint64_t v, int precision, int base)
    {
        std::u16string digits = base == 16 ? detail::toHex(v, 0).str() : detail::unsignedToStr(v).str();
        // Precision is the least number of digits and does not count the sign: "%.5d" with -42
        // prints -00042.
        if (precision > int(digits.size()))
            digits.insert(0, size_t(precision) - digits.size(), u'0');
        return negative ? u"-" + digits : digits;
    }

    const UnicodeString& format_;
    std::span<const TVarRec> args_;
    const TFormatSettings& fs_;
    size_t pos_ = 0;
    size_t next_ = 0;
    std::u16string out_;
};

} // namespace

UnicodeString Format(const UnicodeString& format, std::span<const TVarRec> args,
                     const TFormatSettings& settings)
{
    return Formatter(format, args, settings).run();
}

UnicodeString Format(const UnicodeString& format, std::span<const TVarRec> args)
{
    return Format(format, args, FormatSettings);
}

} // namespace rtl
