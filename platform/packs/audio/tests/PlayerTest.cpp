/*
 * Runs an audio player against a sink held in memory, where the test itself decides how many
 * samples the device plays. At 8000 samples a second, a Play of 8000 moves the position by exactly
 * one second, so times can be compared without tolerance. The player's reports wait in a queue
 * until Pump runs them and the chain records them in events and levels. Each test therefore plays,
 * waits for the position, pumps, and then looks at the records.
 */
#include "ChainFixture.h"
#include "SunFiles.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace audio;
using audiotest::Chain;
using audiotest::Second;

namespace {

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four seconds make 32000 samples of one byte each, the total that the tests below count
        // against.
        audiotest::writeFile(folder_.path("call.au"), audiotest::sunBytes(audiotest::toneData(4)));
        chain_.player.SetFileName(folder_.Wide("call.au"));
        chain_.player.SetEnabled(true);
    }

    testsupport::TempFolder folder_;
    // Declared after folder_, so it is destroyed first and the player is gone before the folder
    // that holds its file.
    Chain chain_;
    TALDSAudioPlayer& player_ = chain_.player;
    TMemorySink& sink() { return *chain_.sink; }
};

} // namespace

TEST_F(PlayerTest, ReportsProgressAndOneEndOnceTheDeviceHasDrained)
{
    EXPECT_EQ(player_.DurationTime(), 4 * Second);
    ASSERT_EQ(sink().Play(8000), 8000u);
    ASSERT_TRUE(chain_.WaitForTime(Second));
    chain_.Pump();
    ASSERT_FALSE(chain_.events.empty());
    for (const auto& e : chain_.events) {
        // Progress events count in samples, 4 * 8000 = 32000, while DurationTime and CurrentTime
        // count in units of Second.
        EXPECT_EQ(e.end, 32000);
        EXPECT_LE(e.current, 8000);
    }
    EXPECT_FALSE(chain_.levels.empty());

    // Everything written, but the device still holds 50 ms: no end yet.
    ASSERT_EQ(sink().Play(32000 - 8000 - 400), 32000u - 8000 - 400);
    chain_.Pump(150);
    EXPECT_EQ(chain_.Ends(), 0);
    ASSERT_EQ(sink().Play(400), 400u);
    EXPECT_TRUE(chain_.Pump(2000, [&] { return chain_.Ends() > 0; }));
    // Pumps on after the first end, so that a second one would be counted too.
    chain_.Pump(150);
    EXPECT_EQ(chain_.Ends(), 1);
    EXPECT_EQ(player_.CurrentTime(), 4 * Second);
}

TEST_F(PlayerTest, PauseDropsWhatTheDeviceHoldsAndResumeGoesOnFromThere)
{
    ASSERT_EQ(sink().Play(8000), 8000u);
    ASSERT_TRUE(chain_.WaitForTime(Second));
    player_.Pause();
    EXPECT_EQ(player_.CurrentTime(), Second);
    // The sink is asked for 800 samples and must have none: what was written ahead of the pause is
    // dropped, not played late.
    EXPECT_EQ(sink().Play(800, 200), 0u) << "heard after the pause";
    player_.Resume();
    ASSERT_EQ(sink().Play(4000), 4000u);
    // 8000 samples before the pause and 4000 after it make 12000, or 1.5 seconds; dropped samples
    // that were not written again would show here.
    EXPECT_TRUE(chain_.WaitForTime(Second * 3 / 2));
}

TEST_F(PlayerTest, SeeksAreClampedAndASeekPastTheEndEndsTheFileOnce)
{
    ASSERT_EQ(sink().Play(4000), 4000u);
    player_.SetCurrentTime(-5 * Second);
    EXPECT_EQ(player_.CurrentTime(), 0);
    player_.SetCurrentTime(3 * Second);
    EXPECT_EQ(player_.CurrentTime(), 3 * Second);
    ASSERT_EQ(sink().Play(4000), 4000u);
    // 4000 samples are half a second, so the position goes from 3 to 3.5.
    EXPECT_TRUE(chain_.WaitForTime(Second * 7 / 2));

    // 3.5 + 7 seconds lies past the end and is cut to 4. The end event must then come without
    // another Play.
    player_.SetCurrentTime(player_.CurrentTime() + 7 * Second);
    EXPECT_EQ(player_.CurrentTime(), 4 * Second);
    EXPECT_TRUE(chain_.Pump(2000, [&] { return chain_.Ends() > 0; }));
    chain_.Pump(150);
    EXPECT_EQ(chain_.Ends(), 1);
}

TEST_F(PlayerTest, NothingStaleArrivesAfterStop)
{
    ASSERT_EQ(sink().Play(8000), 8000u);
    ASSERT_TRUE(chain_.WaitForTime(Second));
    chain_.Pump();
    // A level is measured past the meter's interval, its report queued
    // but not yet run when the player stops; progress is queued too.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(sink().Play(800), 800u);
    ASSERT_TRUE(sink().WaitHeld(800));
    player_.Stop();
    // Empties the records after the stop, so whatever they hold later was delivered after it.
    chain_.events.clear();
    chain_.levels.clear();
    chain_.Pump(200);
    EXPECT_TRUE(chain_.events.empty());
    EXPECT_TRUE(chain_.levels.empty()) << "a level of the stopped play came after the stop";
    EXPECT_FALSE(player_.Enabled());
    EXPECT_EQ(player_.CurrentTime(), 0);
    EXPECT_FALSE(sink().IsOpen());
}

TEST_F(PlayerTest, ANewFileStopsTheOldOneAndBadFilesFailAtOnce)
{
    ASSERT_EQ(sink().Play(8000), 8000u);
    audiotest::writeFile(folder_.path("alaw.au"), audiotest::sunBytes(audiotest::toneData(1), 27));
    EXPECT_THROW(player_.SetFileName(folder_.Wide("alaw.au")), EAudioFileError);
    EXPECT_FALSE(player_.Enabled());
    // The refused file does not leave the old one in place: asking for the duration or starting
    // again throws as well.
    EXPECT_THROW(player_.DurationTime(), EAudioFileError);
    EXPECT_THROW(player_.SetEnabled(true), EAudioFileError);
    EXPECT_THROW(player_.SetFileName(folder_.Wide("missing.au")), rtl::Exception);

    player_.SetFileName(folder_.Wide("call.au"));
    player_.SetEnabled(true);
    ASSERT_EQ(sink().Play(800), 800u);
    EXPECT_TRUE(chain_.WaitForTime(Second / 10));
}

TEST(Player, GoingAwayWhilePlayingDropsItsQueuedEvents)
{
    testsupport::TempFolder folder;
    audiotest::writeFile(folder.path("call.au"), audiotest::sunBytes(audiotest::toneData(2)));
    {
        Chain chain(false); // free clock: events pile up at once
        // The chain lives in an inner block and dies before the queue is run below, while the
        // folder outlives it.
        chain.player.SetFileName(folder.Wide("call.au"));
        chain.player.SetEnabled(true);
        chain.sink->WaitHeld(0);
        // Nothing is pumped here, so events queued by the playing chain are still waiting when it
        // is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Anything left would call into the destroyed chain.
    EXPECT_NO_FATAL_FAILURE(rtl::CheckSynchronize(50));
}
