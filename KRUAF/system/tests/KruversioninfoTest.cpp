/*
 * Reads version resources from modules built for the tests and checks the fixed numbers, the
 * choice of translation and the string values. The user's locale decides which translation becomes
 * current, so most tests set it before they create the reader. Later lookups go to the current
 * translation until SetLocale names another. Other tests cover files with nothing to read, reuse
 * of one object for a second module, and the decoding of the fixed part from hand-filled
 * structures.
 */
#include "system/Kruversioninfo.h"

#include "foundation/Kruconsts.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

using namespace Nkruaf;
using rtl::WideString;

namespace {

const WideString kModule = win32::PathFromNative(RINGSIFT_VERSION_MODULE);
const WideString kPlainModule = win32::PathFromNative(RINGSIFT_PLAIN_VERSION_MODULE);
// The code page is in the high word and the language in the low word: 0x04B0 is 1200, the code
// page for UTF-16, and 0x0409 is US English.
constexpr unsigned long kEnglish = 0x04B00409, kGerman = 0x04B00407, kSwissGerman = 0x04B00807;

// Sets the user's locale (LC_ALL) for one test and puts the old one back.
class UserLocale {
public:
    explicit UserLocale(const char16_t* locale)
    {
        char16_t old[256];
        const auto length = win32::GetEnvironmentVariableW(u"LC_ALL", old, 256);
        // The call returns the length without the terminator, 0 if there is nothing to return, and
        // the needed size if the buffer is too small. Only a length from 1 to 255 therefore means
        // that old holds the whole value; otherwise m_old stays empty.
        if (length > 0 && length < 256)
            m_old = std::u16string(old, length);
        win32::SetEnvironmentVariableW(u"LC_ALL", locale);
    }
    // A null value deletes the variable, which restores the state in which nothing was saved.
    ~UserLocale() { win32::SetEnvironmentVariableW(u"LC_ALL", m_old ? m_old->c_str() : nullptr); }

private:
    std::optional<std::u16string> m_old;
};

// Gives the exception's message as text, or a fixed phrase if nothing was raised, so a missing
// exception fails the comparison too.
template <typename F>
std::string messageOf(F call)
{
    try {
        call();
    } catch (const EKRUException& error) {
        return rtl::UTF8String(error.Message).c_str();
    }
    return "no exception";
}

} // namespace

TEST(KruversioninfoTest, FixedPartOfAModule)
{
    UserLocale user(u"en_US.UTF-8");
    // The cast selects the overload that takes a TStrings pointer, since a bare nullptr has no
    // such type.
    TKRUFileVersionInfo info(kModule, static_cast<rtl::TStrings*>(nullptr));
    EXPECT_EQ(info.FileName, kModule);
    EXPECT_EQ(info.FileVersion, (std::array<win32::WORD, 4>{3, 1, 4, 15}));
    EXPECT_EQ(info.ProductVersion, (std::array<win32::WORD, 4>{3, 1, 4, 15}));
    // Only flags that the mask admits: patched is in neither, "info inferred" not in the mask.
    EXPECT_EQ(info.BuildAttributes, TKRUBuildAttributes() << baDebug << baPreRelease << baPrivateBuild
                                                          << baSpecialBuild);
    EXPECT_EQ(info.FileOS, fosNTWindows32);
    EXPECT_EQ(info.FileType, ftDLL);
    EXPECT_EQ(info.DriverSubtype, dsNone);
    EXPECT_EQ(info.FontSubtype, fsNone);
    // A TDateTime counts days, so the added 0.5 is noon on 1 January 2023.
    EXPECT_DOUBLE_EQ(info.FileDate, rtl::EncodeDate(2023, 1, 1) + 0.5);
    EXPECT_EQ(info.Translations, nullptr);

    // An assertion, because the lookups below make sense only if all three translations were read.
    ASSERT_EQ(info.LanguageData.size(), 3u);
    EXPECT_EQ(info.LanguageData[kEnglish].LanguageName, WideString(u"English (United States)"));
    EXPECT_EQ(info.LanguageData[kGerman].LanguageName, WideString(u"German (Germany)"));
    EXPECT_EQ(info.LanguageData[kSwissGerman].LanguageName, WideString(u"German (Switzerland)"));
}

TEST(KruversioninfoTest, OnlyAVersionNumber)
{
    UserLocale user(u"C");
    TKRUFileVersionInfo info(kPlainModule, static_cast<rtl::TStrings*>(nullptr));
    EXPECT_EQ(info.FileVersion, (std::array<win32::WORD, 4>{1, 2, 0, 0}));
    EXPECT_EQ(info.FileType, ftApplication);
    EXPECT_EQ(info.FileDate, cNullDate); // a zero file time
    EXPECT_EQ(info.CurrentLocale, kEnglish);
    EXPECT_EQ(info.GetDefaultKeyValue(2), WideString(u"1.2"));
}

TEST(KruversioninfoTest, BestTranslationForTheUser)
{
    // An exact match wins, then the first key with the same low byte, then the first key of all.
    // Austrian German is 0x0C07; its low byte 07 fits both German entries, and 0x04B00407 sorts
    // before 0x04B00807. Spanish fits none and also ends at 0x04B00407, the lowest key.
    struct {
        const char16_t* locale;
        unsigned long translation;
        const char16_t* comments;
    } const cases[] = {
        {u"en_US.UTF-8", kEnglish, u"English"},
        {u"C", kEnglish, u"English"},
        {u"de_CH.UTF-8", kSwissGerman, u"Schweizerdeutsch"}, // exact, though de-DE matches earlier by its low byte
        {u"de_AT.UTF-8", kGerman, u"Deutsch"},                // the first low-byte match
        {u"es_ES.UTF-8", kGerman, u"Deutsch"},                // none: the first key, not the table's first
    };
    for (const auto& c : cases) {
        // Must come before info, which picks its translation while reading the module. It is
        // destroyed at the end of each round, so the next case saves and replaces the original
        // value again.
        UserLocale user(c.locale);
        TKRUFileVersionInfo info(kModule, static_cast<rtl::TStrings*>(nullptr));
        EXPECT_EQ(info.BestLocale, c.translation) << rtl::UTF8String(WideString(c.locale)).c_str();
        EXPECT_EQ(info.CurrentLocale, c.translation);
        EXPECT_EQ(info.GetDefaultKeyValue(8), WideString(c.comments));
    }
}

TEST(KruversioninfoTest, KeyValues)
{
    UserLocale user(u"en_US.UTF-8");
    // One key that the resource has, one that it lacks and one that is already among the default
    // keys.
    TKRUWStringQ extra = {u"Department", u"NoSuchKey", u"CompanyName"};
    TKRUFileVersionInfo info;
    info.SetModule(kModule, extra);

    EXPECT_EQ(info.GetDefaultKeyValue(0), WideString(u"Vornak, Inc."));
    // Found under our spelling, though the resource writes "OriginalFilename".
    EXPECT_EQ(info.GetDefaultKeyValue(5), WideString(u"libsystem_version_module.so"));
    EXPECT_EQ(info.GetKeyValue(u"OriginalFileName"), WideString(u"libsystem_version_module.so"));
    EXPECT_EQ(info.GetKeyValue(u"Department"), WideString(u"Calls"));
    // A key that was asked for but is absent and a key that was not asked for both read as an
    // empty string, not as an error.
    EXPECT_EQ(info.GetKeyValue(u"NoSuchKey"), WideString());
    EXPECT_EQ(info.GetKeyValue(u"NotAskedFor"), WideString());
    // Index 11 is the last valid one and merely has no value here, while 12 and -1 are out of
    // range and raise.
    EXPECT_EQ(info.GetDefaultKeyValue(11), WideString());
    // Twelve default keys plus Department and NoSuchKey make 14. The absent key keeps an entry,
    // and the repeated CompanyName adds none.
    EXPECT_EQ(info.LanguageData[kEnglish].KeyValues.size(), 14u); // the extra CompanyName is the default one
    EXPECT_THROW(info.GetDefaultKeyValue(12), rtl::EListError);
    EXPECT_THROW(info.GetDefaultKeyValue(-1), rtl::EListError);

    // Language 0x0407 and code page 1200 combine to 0x04B00407, the German key.
    info.SetLocale(TKRULangCodePage(0x0407, 1200));
    EXPECT_EQ(info.CurrentLocale, kGerman);
    EXPECT_EQ(info.GetDefaultKeyValue(0), WideString(u"Vornak GmbH"));
    // Values belong to one translation: the English text for Department must not show through
    // here.
    EXPECT_EQ(info.GetKeyValue(u"Department"), WideString());
    EXPECT_EQ(info.GetLanguageName(), WideString(u"German (Germany)"));

    EXPECT_EQ(messageOf([&] { info.SetLocale(0x04B0040Cul); }), "Locale information not available");
    // The refused locale must leave the previous choice in force.
    EXPECT_EQ(info.CurrentLocale, kGerman);
}

TEST(KruversioninfoTest, NothingRead)
{
    const std::string text = testing::TempDir() + "kruversioninfo.txt";
    std::FILE* file = std::fopen(text.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("no resources here", file);
    std::fclose(file);

    // A file without resources, a missing file and an empty name all give an object with default
    // values; the constructor raises for none of them.
    for (const WideString& name : {WideString(win32::PathFromNative(text)), WideString(u"/no/such/file"), WideString()}) {
        TKRUFileVersionInfo info(name, static_cast<rtl::TStrings*>(nullptr));
        EXPECT_TRUE(info.LanguageData.empty());
        EXPECT_EQ(info.FileDate, cNullDate);
        EXPECT_EQ(info.FileVersion, (std::array<win32::WORD, 4>{}));
        // Reading by index gives an empty string when there is no translation, whereas GetKeyValue
        // below raises.
        EXPECT_EQ(info.GetDefaultKeyValue(5), WideString());
        EXPECT_EQ(info.GetLanguageName(), WideString());
        // Asking for the language name adds no entry for the missing locale.
        EXPECT_EQ(messageOf([&] { info.GetKeyValue(u"CompanyName"); }),
                  "Version information does not exist for the locale in use");
    }
    std::remove(text.c_str());
}

TEST(KruversioninfoTest, DatePastWhatATDateTimeHolds)
{
    TKRUFileVersionInfo info(win32::PathFromNative(RINGSIFT_FAR_FUTURE_MODULE), static_cast<rtl::TStrings*>(nullptr));
    // A date that cannot be represented becomes 0, and the rest of the fixed part is still read.
    EXPECT_EQ(double(info.FileDate), 0.0);
    EXPECT_EQ(info.FileVersion, (std::array<win32::WORD, 4>{2, 0, 0, 0}));
}

TEST(KruversioninfoTest, ResetByTheNextModule)
{
    UserLocale user(u"en_US.UTF-8");
    const win32::HMODULE module = win32::LoadLibraryW(kModule.c_str());
    ASSERT_NE(module, nullptr);
    TKRUFileVersionInfo info(module, static_cast<rtl::TStrings*>(nullptr));
    // The module is released before the checks, so the object has to hold its own copies and not
    // point into the module.
    win32::FreeLibrary(module);
    EXPECT_EQ(info.FileName, kModule);
    EXPECT_EQ(info.LanguageData.size(), 3u);

    // The second module has fewer translations, no flags and no date. Anything left from the first
    // would show up as a count of 3, a set flag or an old date.
    info.SetModule(kPlainModule, static_cast<rtl::TStrings*>(nullptr));
    EXPECT_EQ(info.LanguageData.size(), 1u);
    EXPECT_TRUE(info.BuildAttributes.Empty());
    EXPECT_EQ(info.FileDate, cNullDate);
}

TEST(KruversioninfoTest, FixedPartDecoding)
{
    // The subtype counts only together with the type: 3 means TrueType for a font (type 4) and is
    // ignored for a static library (type 7). For a driver, 0 gives dsUnknown but 12 gives dsNone.
    // Likewise 0x40005 is not split into its halves, so the unlisted low half makes the whole
    // value unknown.
    struct {
        win32::DWORD os, type, subtype;
        TKRUFileOS fileOS;
        TKRUFileType fileType;
        TKRUDriverSubtype driver;
        TKRUFontSubtype font;
    } const cases[] = {
        {0x40004, 3, 0, fosNTWindows32, ftDriver, dsUnknown, fsNone},
        {0x10001, 3, 11, fosDOSWindows16, ftDriver, dsInputMethod, fsNone},
        {0x00004, 3, 12, fosWindows32, ftDriver, dsNone, fsNone}, // versioned printer: no member
        {0x30003, 4, 0, fosOS2_32PM32, ftFont, dsNone, fsNone},
        {0x40000, 4, 3, fosNT, ftFont, dsNone, fsTrueType},
        {0x50000, 7, 3, fosUnknown, ftStaticLibrary, dsNone, fsNone},
        {0x40005, 6, 1, fosUnknown, ftUnknown, dsNone, fsNone},
    };
    for (const auto& c : cases) {
        win32::VS_FIXEDFILEINFO fixed{};
        fixed.dwFileOS = c.os;
        fixed.dwFileType = c.type;
        fixed.dwFileSubtype = c.subtype;
        // A new object for each case, so a subtype from the row before cannot pass for a result of
        // this one.
        TKRUFileVersionInfo info;
        info.GetOSType(&fixed);
        info.GetFileType(&fixed);
        EXPECT_EQ(info.FileOS, c.fileOS) << std::hex << c.os;
        EXPECT_EQ(info.FileType, c.fileType) << c.type;
        EXPECT_EQ(info.DriverSubtype, c.driver) << c.type << "/" << c.subtype;
        EXPECT_EQ(info.FontSubtype, c.font) << c.type << "/" << c.subtype;
    }
}

#ifdef RINGSIFT_PE_FIXTURES
#include "PEFixtures.h"

// The version block of both PE images, read as pefile reads it, for an
// English and a German user.
TEST(KruversioninfoTest, PEImagesAgreeWithPefile)
{
    for (const char* arch : {"i686", "x86_64"}) {
        const std::string file = std::string(RINGSIFT_PE_FIXTURES) + "/peimage-" + arch + ".exe";
        const auto oracle = pefixtures::Oracle(file);
        std::array<win32::WORD, 4> version{};
        std::vector<std::array<std::string, 3>> strings; // language and code page, key, value
        for (const std::string& line : oracle) {
            unsigned long ms = 0, ls = 0;
            // Each number packs two parts, the first in its high word: 0x00030001 gives 3 and 1.
            // The WORD casts drop the upper bits.
            if (std::sscanf(line.c_str(), "version %lu %lu", &ms, &ls) == 2)
                version = {win32::WORD(ms >> 16), win32::WORD(ms), win32::WORD(ls >> 16), win32::WORD(ls)};
            if (line.rfind("string ", 0) == 0) {
                // In "string 040904b0 CompanyName=X" the eight digits start at 7, the next space
                // is at 15 and the key starts at 16. The value starts after the first '=', so it
                // may contain further ones.
                const size_t key = line.find(' ', 7) + 1, value = line.find('=', key);
                strings.push_back({line.substr(7, 8), line.substr(key, value - key), line.substr(value + 1)});
            }
        }
        // Without this check an empty reference list would let the comparison loop below pass
        // without comparing anything.
        ASSERT_EQ(strings.size(), 6u) << arch;
        for (const auto& [locale, translation] : {std::pair{u"en_US.UTF-8", "040904b0"}, {u"de_DE.UTF-8", "040704b0"}}) {
            UserLocale user(locale);
            TKRUFileVersionInfo info(win32::PathFromNative(file), static_cast<rtl::TStrings*>(nullptr));
            EXPECT_EQ(info.FileVersion, version) << arch;
            char current[9];
            // The resource writes the language first, so the words are swapped: 0x04B00409 prints
            // as 040904b0. The buffer holds those eight digits and the terminator.
            std::snprintf(current, sizeof current, "%04lx%04lx", info.CurrentLocale & 0xFFFF, info.CurrentLocale >> 16);
            EXPECT_STREQ(current, translation) << arch;
            for (const auto& [language, key, value] : strings)
                if (language == translation)
                    EXPECT_EQ(rtl::UTF8String(info.GetKeyValue(WideString(key))).c_str(), value) << arch << " " << key;
        }
    }
}
#endif
