#include "win32/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win32;

namespace {

class DebugOutput : public ::testing::Test
{
protected:
    void SetUp()
    {
        previous = SetDebugOutputSink([this](std::u16string_view text) { captured.emplace_back(text); });
    }
    void TearDown() { SetDebugOutputSink(previous); }

    DebugOutputSink previous;
    std::vector<std::u16string> captured;
};

} // namespace

TEST_F(DebugOutput, TextsReachTheInstalledSink)
{
    OutputDebugStringW(u"Entering SearchForCalls()");
    OutputDebugStringA("price \x80 5"); // ANSI: 0x80 is the euro sign
    OutputDebugStringW(nullptr);
    EXPECT_EQ(captured, (std::vector<std::u16string>{u"Entering SearchForCalls()", u"price \u20ac 5", u""}));
}

TEST_F(DebugOutput, WithoutASinkTextsGoToStderrOnlyWhenEnabled)
{
    SetDebugOutputSink(nullptr);
    EnableDebugOutputToStderr(true);
    ::testing::internal::CaptureStderr();
    OutputDebugStringW(u"caf\u00e9");
    OutputDebugStringW(u"two\n");
    EnableDebugOutputToStderr(false);
    OutputDebugStringW(u"not shown");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "caf\xc3\xa9\ntwo\n");
}
