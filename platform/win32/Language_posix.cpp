/*
 * Translates between Windows language ids and POSIX locale names with the help of ICU.
 * GetUserDefaultLangID picks the locale name from the environment and leaves its conversion to
 * LangIdFromLocaleName.
 */
#include "win32/Language.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace win32 {

namespace {

constexpr LANGID kUsEnglish = 0x0409;

} // namespace

DWORD VerLanguageNameW(DWORD language, LPWSTR buffer, DWORD size)
{
    std::u16string name;
    if (WORD(language) == 0) {
        name = u"Language Neutral";
    } else {
        char locale[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_getLocaleForLCID(WORD(language), locale, sizeof locale, &status);
        if (U_FAILURE(status) || !*locale)
            return 0;
        UChar display[256];
        status = U_ZERO_ERROR;
        const int32_t length = uloc_getDisplayName(locale, "en", display, 256, &status);
        if (U_FAILURE(status) || length <= 0)
            return 0;
        // ICU can fill all 256 units with no more than a warning, so the length is held to 255.
        name.assign(display, display + std::min(length, 255));
    }
    if (!buffer || size == 0)
        return 0;
    // Leaves room for the NUL: with size 8, "Language Neutral" becomes "Languag" and 7 is
    // returned.
    const DWORD copied = std::min<DWORD>(DWORD(name.size()), size - 1);
    std::copy_n(name.data(), copied, buffer);
    buffer[copied] = 0;
    return copied;
}

LANGID LangIdFromLocaleName(std::string_view locale)
{
    // Codeset and modifier are cut off first: "de_CH.UTF-8@euro" is looked up as "de_CH", which
    // gives 0x0807.
    const std::string name(locale.substr(0, locale.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX")
        return kUsEnglish;
    const uint32_t lcid = uloc_getLCID(name.c_str());
    return lcid ? LANGID(lcid & 0xFFFF) : kUsEnglish;
}

LANGID GetUserDefaultLangID()
{
    // The first variable that is set and not empty decides, even if its locale turns out to be
    // unknown.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return LangIdFromLocaleName(value);
    return kUsEnglish;
}

} // namespace win32
