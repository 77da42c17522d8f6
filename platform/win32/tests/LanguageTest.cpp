/*
 * Checks the English names given for language ids, their cutting to a short buffer, and the
 * language ids derived from POSIX locale names.
 */
#include "win32/Language.h"

#include <gtest/gtest.h>

#include <string>

using namespace win32;

TEST(LanguageTest, EnglishNamesOfLanguageIds)
{
    struct {
        DWORD id;
        const char16_t* name; // empty: no locale answers
    } const cases[] = {
        {0x0409, u"English (United States)"},
        {0x0407, u"German (Germany)"},
        {0x0807, u"German (Switzerland)"},
        {0x04B00409, u"English (United States)"}, // a translation key: the code page is ignored
        {0x0000, u"Language Neutral"},
        {0x7EEE, u""},
    };
    for (const auto& c : cases) {
        char16_t buffer[256];
        const DWORD length = VerLanguageNameW(c.id, buffer, 256);
        // The returned length leaves out the NUL; an unknown id returns 0, which makes the empty
        // string.
        EXPECT_EQ(std::u16string(buffer, length), c.name) << std::hex << c.id;
    }
}

TEST(LanguageTest, NameIsCutToTheBuffer)
{
    char16_t buffer[8];
    // Of the 8 units one goes to the NUL, which leaves 7: the letters of "English".
    ASSERT_EQ(VerLanguageNameW(0x0409, buffer, 8), 7u);
    EXPECT_EQ(std::u16string(buffer), u"English");
}

TEST(LanguageTest, LanguageIdOfLocaleNames)
{
    // C, POSIX, empty and unknown names fall back to 0x0409.
    struct {
        const char* locale;
        LANGID id;
    } const cases[] = {
        {"de_CH.UTF-8", 0x0807}, {"de_DE@euro", 0x0407}, {"en_GB", 0x0809}, {"es_ES.UTF-8", 0x0C0A},
        {"C", 0x0409},           {"POSIX", 0x0409},      {"C.UTF-8", 0x0409}, {"", 0x0409},
        {"xx_YY", 0x0409},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LangIdFromLocaleName(c.locale), c.id) << c.locale;
}
