/*
 * Checks where debug texts go: to an installed sink as UTF-16, or without one to stderr as UTF-8
 * if that is switched on. The fixture installs a capturing sink and puts the previous one back
 * after each test. The startup default is checked in a new process per case, which gets its own
 * arguments and environment.
 */
#include "win32/DebugOutput.h"

#include "PeerProcess.h"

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
        // The sink holds this fixture's address, so TearDown must remove it before the object
        // goes. The text is only a view and is copied into the list.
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
    // A null text arrives as an empty one; it is not dropped.
    OutputDebugStringW(nullptr);
    EXPECT_EQ(captured, (std::vector<std::u16string>{u"Entering SearchForCalls()", u"price \u20ac 5", u""}));
}

TEST_F(DebugOutput, WithoutASinkTextsGoToStderrOnlyWhenEnabled)
{
    SetDebugOutputSink(nullptr);
    EnableDebugOutputToStderr(true);
    ::testing::internal::CaptureStderr();
    OutputDebugStringW(u"caf\u00e9");
    // A line end is added only where the text has none: the first text gains one, this one keeps
    // its own.
    OutputDebugStringW(u"two\n");
    EnableDebugOutputToStderr(false);
    OutputDebugStringW(u"not shown");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "caf\xc3\xa9\ntwo\n");
}

TEST(DebugOutputDefault, StderrOnlyWithTheSwitchOrTheVariable)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool shown;
    };
    // The variable's value counts, not just its presence: 0 leaves the output off.
    const Case cases[] = {
        {{}, {}, false},
        {{"/DEBUGVIEW"}, {}, true},
        {{"other", "-debugview"}, {}, true},
        {{"DEBUGVIEW"}, {}, false}, // not a switch without "-" or "/"
        {{}, {"RINGSIFT_DEBUGVIEW=1"}, true},
        {{}, {"RINGSIFT_DEBUGVIEW=0"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"debug"};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        auto result = win32::testing::RunPeer(args, c.environment);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.errorOutput, c.shown ? "peer says hello\n" : "") << ::testing::PrintToString(c.arguments);
    }
}
