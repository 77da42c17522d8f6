#include "catalogue/PhoneNumber.h"

#include "rtl/SysUtils.h"

using rtl::UnicodeString;

namespace {

constexpr int kMaxRest = 100; // the longest tail kept behind a prefix or a group

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

void mask(UnicodeString& text, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        text[i] = u'5';
}

void stripPrefix(UnicodeString& text, const UnicodeString& prefix)
{
    if (!prefix.IsEmpty() && text.SubString(1, prefix.Length()) == prefix)
        text = text.SubString(prefix.Length() + 1, kMaxRest);
}

} // namespace

UnicodeString FormatPhoneNumber(const TPhoneNumberOptions& options, const UnicodeString& original,
                                bool withAreaCode, bool unformatted)
{
    if (!options.FormatNumbers)
        return original;
    for (char16_t c : original.view())
        if (c == u'<' || c == u'>' || c == u'O' || c == u'U')
            return original;
    if (original.Length() < 7 || !isDigit(original[1]))
        return original;

    UnicodeString text = original;
    if (options.Demo) {
        if (text.Length() >= 10)
            mask(text, text[1] == u'1' ? 5 : 4, 3);
        if (text.Length() == 7)
            mask(text, 1, 3);
    }

    stripPrefix(text, options.LocalOutsidePrefix);
    stripPrefix(text, options.LongOutsidePrefix);
    if (text.IsEmpty())
        return text;

    if (withAreaCode && options.PrependAreaCode && text.Length() > 6 && text[1] != u'1' && text.Length() < 10
        && text.SubString(1, 3) != options.AreaCode)
        text.Insert(options.AreaCode, 1);

    if (unformatted)
        return text;

    const UnicodeString remembered = text;
    const bool leadingOne = text[1] == u'1';
    if (leadingOne)
        text.Delete(1, 1);

    const int n = text.Length();
    UnicodeString result;
    if (n >= 7 && n <= 9) {
        result = text.SubString(1, 3) + u"-" + text.SubString(4, 4) + u" " + text.SubString(8, kMaxRest);
    } else if (n >= 10) {
        result = UnicodeString(leadingOne ? u"1 (" : u"(") + text.SubString(1, 3) + u") " + text.SubString(4, 3)
            + u"-" + text.SubString(7, 4) + u" " + text.SubString(11, kMaxRest);
    } else {
        result = remembered;
    }
    return rtl::Trim(result);
}
