/*
 * Formats phone numbers with one template that serves both UTF-16 and 8-bit strings. A number
 * passes through fixed stages: texts that are not plain numbers leave unchanged, then come demo
 * masking, prefix stripping, the optional area code and the grouping. The 8-bit formatter gets its
 * options through a cache that converts them to the code page, and goes by way of UTF-16 when they
 * do not survive that conversion.
 */
#include "catalogue/PhoneNumber.h"

#include "catalogue/CallText.h"

using rtl::AnsiString;
using rtl::UnicodeString;

// One implementation serves both forms: it works on code units, and the
// code page maps each byte to one code unit and back, ASCII to ASCII.
namespace {

constexpr size_t kMaxRest = 100; // the longest tail kept behind a prefix or a group

template <typename Char>
bool isDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

// Does not check the range: the caller has to make sure that from + count lies within the text.
template <typename StdString>
void mask(StdString& text, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i)
        text[i] = '5';
}

template <typename StdString, typename View>
void stripPrefix(StdString& text, View prefix)
{
    if (!prefix.empty() && View(text).starts_with(prefix))
        text = text.substr(prefix.size(), kMaxRest);
}

// The tail from pos (0-based), empty when the text is shorter.
template <typename StdString>
auto tail(const StdString& text, size_t pos)
{
    using View = std::basic_string_view<typename StdString::value_type>;
    return pos < text.size() ? View(text).substr(pos, kMaxRest) : View();
}

template <typename String>
String format(const BasicPhoneNumberOptions<String>& options, const String& original, bool withAreaCode,
              bool unformatted)
{
    using Char = typename String::value_type;
    using StdString = typename String::StdString;
    using View = typename String::View;

    if (!options.FormatNumbers)
        return original;
    const View in = original.view();
    for (Char c : in)
        if (c == Char('<') || c == Char('>') || c == Char('O') || c == Char('U'))
            return original;
    // The length test comes first, so in[0] is not read from an empty text.
    if (in.size() < 7 || !isDigit(in[0]))
        return original;

    StdString text(in);
    if (options.Demo) {
        // Masks the three digits behind the area code, one place further on after a leading 1:
        // "2129870123" becomes "2125550123", and "12129870123" becomes "12125550123".
        if (text.size() >= 10)
            mask(text, text[0] == Char('1') ? 4 : 3, 3);
        if (text.size() == 7)
            mask(text, 0, 3);
    }

    // The second prefix is tested on what the first one left. With "9" as the local prefix,
    // "912129870123" becomes "12129870123", and a long prefix "91" no longer matches.
    stripPrefix(text, options.LocalOutsidePrefix.view());
    stripPrefix(text, options.LongOutsidePrefix.view());
    // A prefix may have been the whole text; the code below reads text[0] and needs at least one
    // character.
    if (text.empty())
        return String();

    // Only 7 to 9 characters qualify. With area code "212", "9870123" becomes "2129870123", while
    // "2129870" already starts with the code and stays.
    if (withAreaCode && options.PrependAreaCode && text.size() > 6 && text[0] != Char('1') && text.size() < 10 &&
        View(text).substr(0, 3) != options.AreaCode.view())
        text.insert(0, options.AreaCode.view());

    if (unformatted)
        return String(std::move(text));

    const bool leadingOne = text[0] == Char('1');
    // A view into text, which therefore must not change from here on.
    const View digits = View(text).substr(leadingOne ? 1 : 0);
    const size_t n = digits.size();
    StdString result;
    // "98701234" gives "987-0123 4". With just seven digits the tail is empty, and the blank
    // before it is trimmed at the end.
    if (n >= 7 && n <= 9) {
        result.append(digits.substr(0, 3)).append(1, Char('-')).append(digits.substr(3, 4));
        result.append(1, Char(' ')).append(tail(digits, 7));
    } else if (n >= 10) {
        // The leading 1 is not counted in n, so "12129870123" has n = 10 and gives "1 (212)
        // 987-0123".
        if (leadingOne)
            result.append({Char('1'), Char(' ')});
        result.append(1, Char('(')).append(digits.substr(0, 3)).append({Char(')'), Char(' ')});
        result.append(digits.substr(3, 3)).append(1, Char('-')).append(digits.substr(6, 4));
        result.append(1, Char(' ')).append(tail(digits, 10));
    } else {
        // Fewer than seven digits remain once the prefixes or a leading 1 are taken off, so there
        // is no grouping.
        return String(StdString(TrimmedView(View(text))));
    }
    return String(StdString(TrimmedView(View(result))));
}

// A character that the code page lacks comes back different, or not at all, and so fails the
// comparison.
template <typename Source, typename Target>
bool convertsBothWays(const Source& text, Target& converted)
{
    converted = text;
    return Source(converted) == text;
}

} // namespace

UnicodeString FormatPhoneNumber(const TPhoneNumberOptions& options, const UnicodeString& text, bool withAreaCode,
                                bool unformatted)
{
    return format(options, text, withAreaCode, unformatted);
}

AnsiString FormatPhoneNumber(const TAnsiPhoneNumberOptions& options, const AnsiString& text, bool withAreaCode,
                             bool unformatted)
{
    return format(options, text, withAreaCode, unformatted);
}

bool ToAnsiOptions(const TPhoneNumberOptions& options, TAnsiPhoneNumberOptions& ansi)
{
    ansi.FormatNumbers = options.FormatNumbers;
    ansi.PrependAreaCode = options.PrependAreaCode;
    ansi.Demo = options.Demo;
    // Each result is stored before they are combined, so all three texts are converted even when
    // the first one fails.
    const bool local = convertsBothWays(options.LocalOutsidePrefix, ansi.LocalOutsidePrefix);
    const bool longDistance = convertsBothWays(options.LongOutsidePrefix, ansi.LongOutsidePrefix);
    const bool areaCode = convertsBothWays(options.AreaCode, ansi.AreaCode);
    return local && longDistance && areaCode;
}

const TAnsiPhoneNumberOptions* TAnsiPhoneNumberOptionsCache::Get(const TPhoneNumberOptions& options)
{
    // known_ is needed because options with default values equal the initial source_ although
    // nothing has been converted yet.
    if (!known_ || !(options == source_)) {
        source_ = options;
        convertible_ = ToAnsiOptions(options, ansi_);
        known_ = true;
    }
    return convertible_ ? &ansi_ : nullptr;
}

UnicodeString TPhoneNumberFormatter::Format(const UnicodeString& text, bool withAreaCode, bool unformatted) const
{
    return FormatPhoneNumber(options_, text, withAreaCode, unformatted);
}

AnsiString TPhoneNumberFormatter::Format(const AnsiString& text, bool withAreaCode, bool unformatted) const
{
    if (const TAnsiPhoneNumberOptions* ansi = ansi_.Get(options_))
        return FormatPhoneNumber(*ansi, text, withAreaCode, unformatted);
    return FormatPhoneNumber(options_, UnicodeString(text), withAreaCode, unformatted);
}
