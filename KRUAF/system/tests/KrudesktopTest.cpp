/*
 * Checks that desktop names are appended to a queue, found again by exact case, and read for a
 * thread, with an unknown thread id giving an empty name.
 */
#include "system/Krudesktop.h"

#include "win32/Desktops.h"

#include <gtest/gtest.h>

using namespace Nkruaf;

TEST(Desktop, ListsAndFindsDesktopNames)
{
    EnumerateCurrentDesktopNames(nullptr);

    TKRUStringQ names{u"Kept"};
    win32::AddDesktopNameForTesting(u"Screen-saver");
    EnumerateCurrentDesktopNames(&names);
    EnumerateCurrentDesktopNames(&names); // the station handle stays usable
    win32::ClearTestDesktopNames();
    // Each call appends without clearing or dropping duplicates, so Default stands at 1 and 3, and
    // the search below returns the first.
    EXPECT_EQ(names, (TKRUStringQ{u"Kept", u"Default", u"Screen-saver", u"Default", u"Screen-saver"}));

    const auto [at, found] = DesktopNameExists(names, u"Default");
    EXPECT_TRUE(found);
    EXPECT_EQ(at - names.begin(), 1);
    const auto [end, lowerFound] = DesktopNameExists(names, u"default");
    EXPECT_FALSE(lowerFound);
    EXPECT_TRUE(end == names.end());
}

TEST(Desktop, NamesTheDesktopOfAThread)
{
    EXPECT_EQ(GetThreadDesktopName(0), u"Default");
    EXPECT_EQ(GetUserDesktopObjectName(0, win32::UOI_NAME), u"") << "0 is no thread id at this level";
    EXPECT_EQ(GetThreadDesktopName(0xFFFFFFF0u), u"");
}
