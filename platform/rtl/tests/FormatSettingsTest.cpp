#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace rtl;

namespace {
// Made while the program starts, as locale-derived constants are.
const UnicodeString separatorsAtStart = UnicodeString(FormatSettings.DecimalSeparator) + FormatSettings.DateSeparator;
} // namespace

TEST(FormatSettings, ReadyForStaticInitialisersOfOtherFiles)
{
    EXPECT_EQ(separatorsAtStart, UnicodeString(FormatSettings.DecimalSeparator) + FormatSettings.DateSeparator);
    EXPECT_EQ(separatorsAtStart.Length(), 2);
}

// Each test runs in a process of its own, so the global settings here are
// the ones captured at start. CTest runs this once more with RINGSIFT_LOCALE
// set to fr-FR.
TEST(FormatSettings, StartsFromTheEnvironment)
{
    const char* locale = std::getenv("RINGSIFT_LOCALE");
    const bool french = locale && std::string(locale) == "fr-FR";
    EXPECT_EQ(FormatSettings.DecimalSeparator, french ? u',' : u'.');
    EXPECT_EQ(FormatSettings.ShortDateFormat, UnicodeString(french ? u"dd/MM/yyyy" : u"M/d/yyyy"));
}

TEST(FormatSettings, TestApiSwitchesTheGlobalSettings)
{
    const TFormatSettings saved = FormatSettings;
    SetFormatLocale(u"fr-FR");
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
    EXPECT_EQ(FloatToStr(2.5), UnicodeString(u"2,5"));
    SetFormatLocale(u"xx-YY"); // unknown names give en-US
    EXPECT_EQ(FormatSettings.DecimalSeparator, u'.');
    FormatSettings = saved;
}
