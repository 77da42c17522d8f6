/*
 * Checks the window station "WinSta0" and its desktops: their names and types, the walk over the
 * desktop names, and the desktop a thread is on. Names added for testing stay until they are
 * cleared, so the test that adds them clears them before it goes on. Both helpers also serve as
 * checks or input for the tests below.
 */
#include "win32/Desktops.h"

#include "win32/Errors.h"
#include "win32/ThreadIds.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::u16string> desktopNames()
{
    std::vector<std::u16string> names;
    // A lambda used as a C callback cannot capture, so the list travels as the integer parameter.
    // Returning TRUE keeps the walk going.
    win32::EnumDesktopsW(
        win32::GetProcessWindowStation(),
        [](win32::LPWSTR name, intptr_t list) {
            reinterpret_cast<std::vector<std::u16string>*>(list)->push_back(name);
            return win32::TRUE;
        },
        reinterpret_cast<intptr_t>(&names));
    return names;
}

std::u16string objectName(win32::HANDLE object, int index = win32::UOI_NAME)
{
    win32::DWORD needed = 0;
    // The size query has to fail and report the bytes needed, NUL included. "Default" needs 16
    // bytes, which makes 8 units, and the resize below cuts the NUL to leave 7.
    EXPECT_FALSE(win32::GetUserObjectInformationW(object, index, nullptr, 0, &needed));
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INSUFFICIENT_BUFFER);
    std::u16string text(needed / 2, u'\0');
    EXPECT_TRUE(win32::GetUserObjectInformationW(object, index, text.data(), needed, &needed));
    text.resize(text.size() - 1);
    return text;
}

} // namespace

TEST(Desktops, OneStationWithTheDefaultDesktop)
{
    EXPECT_EQ(desktopNames(), std::vector<std::u16string>{u"Default"});
    win32::AddDesktopNameForTesting(u"Winlogon");
    EXPECT_EQ(desktopNames(), (std::vector<std::u16string>{u"Default", u"Winlogon"}));
    win32::ClearTestDesktopNames();

    int calls = 0;
    // With two names in the list, a count of 1 can only come from stopping early.
    win32::AddDesktopNameForTesting(u"Second");
    EXPECT_FALSE(win32::EnumDesktopsW(
        win32::GetProcessWindowStation(),
        [](win32::LPWSTR, intptr_t count) {
            ++*reinterpret_cast<int*>(count);
            return win32::FALSE;
        },
        reinterpret_cast<intptr_t>(&calls)));
    EXPECT_EQ(calls, 1) << "a FALSE from the callback stops the walk";
    win32::ClearTestDesktopNames();

    EXPECT_EQ(objectName(win32::GetProcessWindowStation()), u"WinSta0");
    EXPECT_EQ(objectName(win32::GetProcessWindowStation(), win32::UOI_TYPE), u"WindowStation");
    // The process's own station cannot be closed.
    EXPECT_FALSE(win32::CloseWindowStation(win32::GetProcessWindowStation()));
}

TEST(Desktops, EveryThreadOfTheProcessIsOnDefault)
{
    win32::HDESK mine = win32::GetThreadDesktop(win32::GetCurrentThreadId());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(objectName(mine), u"Default");
    EXPECT_EQ(objectName(mine, win32::UOI_TYPE), u"Desktop");

    win32::HDESK other = nullptr;
    // The join comes before other is read, so the two threads never touch it at once.
    std::thread([&] { other = win32::GetThreadDesktop(win32::GetCurrentThreadId()); }).join();
    EXPECT_EQ(other, mine);

    EXPECT_EQ(win32::GetThreadDesktop(0), nullptr);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_PARAMETER);

    win32::DWORD needed = 0;
    // The address of a local is not null but was never given out as a handle, so it must be
    // refused.
    EXPECT_FALSE(win32::GetUserObjectInformationW(&needed, win32::UOI_NAME, nullptr, 0, &needed));
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);
    char16_t shortBuffer[3];
    EXPECT_FALSE(win32::GetUserObjectInformationW(mine, win32::UOI_NAME, shortBuffer, sizeof shortBuffer, &needed));
    // Three units are 6 bytes, too few for "Default"; the size reported is still the full 8 units
    // of 2 bytes.
    EXPECT_EQ(needed, 16u);
}
