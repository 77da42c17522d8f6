/*
 * Checks how TAppUtil reads version values from module files, splits them into text and build
 * number, and derives the ini path. File names pass through path() first, which turns native names
 * into the form TAppUtil takes.
 */
#include "shell/AppUtility.h"

#include "rtl/SysUtils.h"
#include "win32/CodePages.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using rtl::UnicodeString;

UnicodeString path(const char* native)
{
    return UnicodeString(win32::PathFromNative(native));
}

TEST(AppUtilityTest, VersionTextAndBuildNumber)
{
    // The text is the first three parts and the build number the fourth, cut to five characters:
    // 1.2.3.45678901234567 is exactly 20 long and gives 1.2.3 and 45678. Without a fourth part, or
    // without a readable version, the build is n/a.
    struct {
        const char* module;
        const char16_t* value; // FileVersion as read, cut to 20 characters
        const char16_t* text;
        const char16_t* build;
    } const cases[] = {
        {RINGSIFT_VERSION_FOUR_PARTS, u"1.2.3.45", u"1.2.3", u"45"},
        {RINGSIFT_VERSION_TWO_PARTS, u"1.2", u"1.2", u"n/a"},
        {RINGSIFT_VERSION_LONG, u"1.2.3.45678901234567", u"1.2.3", u"45678"},
        {RINGSIFT_VERSION_PLAIN, u"", u"", u"n/a"},
        {"no-such-file.so", u"", u"", u"n/a"},
    };
    TAppUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        const UnicodeString file = path(c.module);
        EXPECT_EQ(util.GetVersionInfoValue(file, u"FileVersion"), c.value);
        EXPECT_EQ(util.GetVersionText(file), c.text);
        EXPECT_EQ(util.GetBuildNumber(file), c.build);
    }
}

TEST(AppUtilityTest, ValueNamesOutsideTheBlockGiveNothing)
{
    TAppUtil util;
    const UnicodeString file = path(RINGSIFT_VERSION_FOUR_PARTS);
    // The lookup ignores case; an absent or empty name gives an empty string.
    EXPECT_EQ(util.GetVersionInfoValue(file, u"fileversion"), u"1.2.3.45");
    EXPECT_EQ(util.GetVersionInfoValue(file, u"CompanyName"), u"");
    EXPECT_EQ(util.GetVersionInfoValue(file, u""), u"");
}

TEST(AppUtilityTest, IniPathIsTheProgramWithIniExtension)
{
    TAppUtil util;
    // Resolving the link first matters: the extension must replace that of the real program file.
    const UnicodeString program = path(std::filesystem::canonical("/proc/self/exe").c_str());
    EXPECT_EQ(util.IniPath, rtl::ChangeFileExt(program, u".ini"));
}

} // namespace
