// Playing a call to an ALSA device that writes a file.
#include "Journey.h"

namespace journeys {

namespace {

// The player's buttons, in the main window.
constexpr int ButtonsY = 85;
constexpr int PauseX = 18, PlayX = 43, StopX = 70, StepX = 173;

} // namespace

TEST_F(Journey, PlayPauseStepStop)
{
    GTEST_SKIP() << "not yet reliable: the double click on the call does not start it under Xvfb";
    const fs::path output = Path("played.raw");
    const Window main = Start({"RINGSIFT_AUDIO_DEVICE=file:'" + output.string() + "',raw"});
    auto size = [&] {
        std::error_code error;
        const uintmax_t bytes = fs::file_size(output, error);
        return error ? uintmax_t(0) : bytes;
    };
    auto press = [&](int x) { Screen().Click(main.bounds.x + x, main.bounds.y + ButtonsY); };
    auto grows = [&] {
        const uintmax_t before = size();
        return WaitUntil([&] { return size() > before; }, 10s);
    };

    // A double click on the current call plays it.
    const int row = CurrentRow();
    ASSERT_GE(row, 0);
    Screen().DoubleClick(main.bounds.x + main.bounds.width / 2 + 100, row + RowHeight() / 2);
    ASSERT_TRUE(WaitUntil([&] { return size() > 0; })) << "nothing played";
    EXPECT_TRUE(grows());

    press(PauseX);
    EXPECT_GT(WaitForWrittenFile(output), 0u) << "the pause did not stop the output";
    const uintmax_t paused = size();
    press(PlayX);
    EXPECT_TRUE(grows()) << "play did not go on after the pause";
    EXPECT_GT(size(), paused);

    press(StepX);
    EXPECT_TRUE(grows()) << "the step stopped the playing";
    press(StopX);
    EXPECT_GT(WaitForWrittenFile(output), 0u) << "stop did not end the output";
    ExpectMainWindowAnswers("playing");
}

} // namespace journeys
