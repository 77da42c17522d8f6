// Playing a call to an ALSA device that writes a file.
#include "Journey.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace journeys {

namespace {

// The player's buttons, in the main window under a tool bar of one row.
constexpr int OneRowButtonsY = 85;
constexpr int PauseX = 18, PlayX = 43, StopX = 70, StepX = 173;

// The player's clock texts, both the same while a call plays: where they
// start in the window and the tops of their rows, under a tool bar of one
// row.
constexpr int ClockX = 540;
constexpr int OneRowClockTops[] = {51, 71};
constexpr int ClockRowHeight = 18;

// The level bar, right of the volume bars, with some of the panel around it.
constexpr Rect OneRowLevelBar{1055, 52, 110, 66};

// The calls are 8 kHz, played as 16-bit mono.
constexpr uintmax_t BytesPerSecond = 16000;

// A speaker on the far end of ALSA's file device: the file is a pipe this
// side reads at the pace of a sound card, so the program plays in real
// time (the device itself takes everything at once). It sees what a
// listener hears: how much was played, and whether the program has the
// device open (a stopped program closes it).
class Speaker {
public:
    explicit Speaker(const fs::path& pipe)
    {
        if (mkfifo(pipe.c_str(), 0600) != 0)
            return;
        fd_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        // The least the pipe holds: a pause is heard at once.
        if (fd_ >= 0)
            fcntl(fd_, F_SETPIPE_SZ, 4096);
        reader_ = std::thread([this] { listen(); });
    }
    ~Speaker()
    {
        done_ = true;
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    bool Ready() const { return fd_ >= 0; }
    // Real time, or as fast as the program writes.
    void SetRealTime(bool on) { realTime_ = on; }
    // How often the program has started to play, and how much it played
    // since it last started.
    int Plays() const { return plays_; }
    uintmax_t Played() const { return played_; }
    bool Open() const { return open_; }
    // Waits until nothing more comes for a second; whether it did
    // before the bound.
    bool WaitForSilence(std::chrono::milliseconds bound = 10s) const
    {
        uintmax_t before = Played();
        int still = 0;
        return WaitUntil(
            [&] {
                const uintmax_t now = Played();
                still = now == before ? still + 1 : 0;
                before = now;
                return still >= 50;
            },
            bound);
    }
    // Waits until more than that was played.
    bool WaitForMoreThan(uintmax_t bytes, std::chrono::milliseconds bound = 10s) const
    {
        return WaitUntil([&] { return Played() > bytes; }, bound);
    }

private:
    void listen()
    {
        std::vector<char> buffer(BytesPerSecond);
        while (!done_) {
            // A hundredth of a second's worth each hundredth of a second.
            const size_t want = realTime_ ? BytesPerSecond / 100 : buffer.size();
            const ssize_t got = read(fd_, buffer.data(), want);
            if (got > 0) {
                if (!sounding_) {
                    sounding_ = true;
                    played_ = 0;
                    ++plays_;
                }
                open_ = true;
                played_ += uintmax_t(got);
            } else if (got < 0 && errno == EAGAIN) {
                open_ = true; // a writer, with nothing to say yet
            } else {
                open_ = sounding_ = false; // no writer: the device is closed
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> done_{false};
    std::atomic<bool> realTime_{true};
    std::atomic<uintmax_t> played_{0};
    std::atomic<bool> open_{false};
    bool sounding_ = false; // the reader's own
    std::atomic<int> plays_{0};
};

// A text as it stands in a row of the picture, from its first dark pixel
// to its last one before a blank wider than a space between its words.
struct TextInk {
    Image ink;
    int firstGlyphBottom = -1; // lowest dark row of its first letter
    int lastGlyphBottom = -1; // and of its last
};

TextInk textFrom(const Image& row)
{
    const auto dark = [](uint32_t p) { return (p >> 16) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80; };
    std::vector<int> bottoms(size_t(row.width), -1);
    for (int x = 0; x < row.width; ++x)
        for (int y = 0; y < row.height; ++y)
            if (dark(row.At(x, y)))
                bottoms[size_t(x)] = y;
    TextInk text;
    int first = -1, last = -1, blank = 0;
    for (int x = 0; x < row.width && blank < 12; ++x) {
        if (bottoms[size_t(x)] < 0) {
            ++blank;
            continue;
        }
        if (first < 0)
            first = x;
        last = x;
        blank = 0;
    }
    if (first < 0)
        return text;
    // A glyph is a run of columns with dark pixels.
    const auto glyphBottom = [&](int from, int step) {
        int bottom = -1;
        for (int x = from; x >= first && x <= last && bottoms[size_t(x)] >= 0; x += step)
            bottom = std::max(bottom, bottoms[size_t(x)]);
        return bottom;
    };
    text.ink = row.Crop({first, 0, last - first + 1, row.height});
    text.firstGlyphBottom = glyphBottom(first, 1);
    text.lastGlyphBottom = glyphBottom(last, -1);
    return text;
}

} // namespace

// The clock texts of a call being played ("0:00:05 / 0:00:11  (08:15:35)")
// stand whole in the window's first-run size: beside "Now Playing:" and
// below it, the same text, ending in its closing parenthesis, which reaches
// lower than the digits.
TEST_F(Journey, TheClockShowsWholeWhilePlaying)
{
    const fs::path pipe = Path("speaker");
    Speaker speaker(pipe);
    ASSERT_TRUE(speaker.Ready());
    const Window main = Start({"RINGSIFT_AUDIO_DEVICE=file:'" + pipe.string() + "',raw"});
    const int row = CurrentRow();
    ASSERT_GE(row, 0);
    ASSERT_TRUE(WaitUntil([&] {
        const int before = speaker.Plays();
        Screen().DoubleClick(main.bounds.x + main.bounds.width / 2 + 100, row + RowHeight() / 2);
        return WaitUntil([&] { return speaker.Plays() > before; }, 5s);
    })) << "the double click played nothing";
    ASSERT_TRUE(speaker.WaitForMoreThan(BytesPerSecond));
    Screen().Click(main.bounds.x + PauseX, main.bounds.y + OneRowButtonsY + ToolBarGrowth());
    ASSERT_TRUE(speaker.WaitForSilence()) << "the pause did not stop the sound";

    std::vector<TextInk> clocks;
    const bool whole = WaitUntil([&] {
        clocks.clear();
        for (int top : OneRowClockTops)
            clocks.push_back(textFrom(Picture({ClockX - 4, top + ToolBarGrowth(), 400, ClockRowHeight})));
        return clocks[0].ink == clocks[1].ink && clocks[0].lastGlyphBottom > clocks[0].firstGlyphBottom;
    }, 5s);
    if (!whole)
        SaveScreen("clock");
    ASSERT_EQ(clocks.size(), 2u);
    EXPECT_GT(clocks[0].ink.width, 100) << "no clock text found";
    EXPECT_TRUE(clocks[0].ink == clocks[1].ink)
        << "the two clock texts differ: " << clocks[0].ink.width << " and " << clocks[1].ink.width << " pixels wide";
    for (const TextInk& clock : clocks)
        EXPECT_GT(clock.lastGlyphBottom, clock.firstGlyphBottom) << "a clock text does not end in its parenthesis";
}

TEST_F(Journey, PlayPauseStepStop)
{
    const fs::path pipe = Path("speaker");
    Speaker speaker(pipe);
    ASSERT_TRUE(speaker.Ready());
    const Window main = Start({"RINGSIFT_AUDIO_DEVICE=file:'" + pipe.string() + "',raw"});
    const int row = CurrentRow();
    ASSERT_GE(row, 0);
    const int buttonsY = OneRowButtonsY + ToolBarGrowth();
    // A double click on the current call, and the sound it starts.
    auto doubleClickCall = [&] {
        const int before = speaker.Plays();
        Screen().DoubleClick(main.bounds.x + main.bounds.width / 2 + 100, row + RowHeight() / 2);
        return WaitUntil([&] { return speaker.Plays() > before; });
    };
    auto press = [&](int x) { Screen().Click(main.bounds.x + x, main.bounds.y + buttonsY); };
    // The Play button turns on (its arrow black) once the start-up has
    // found the device.
    auto playOn = [&] {
        const Image button = Picture({PlayX - 6, buttonsY - 6, 12, 12});
        const auto dark = [](uint32_t p) { return (p >> 16) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50; };
        return std::count_if(button.pixels.begin(), button.pixels.end(), dark) > 10;
    };
    ASSERT_TRUE(WaitUntil(playOn)) << "the Play button stayed off";
    const Rect levelBar{OneRowLevelBar.x, OneRowLevelBar.y + ToolBarGrowth(), OneRowLevelBar.width,
                        OneRowLevelBar.height};
    const Image silent = SettledPicture(levelBar);

    // A double click on the current call plays it; played through at once,
    // the whole call.
    speaker.SetRealTime(false);
    ASSERT_TRUE(doubleClickCall()) << "the double click played nothing";
    ASSERT_TRUE(WaitUntil([&] { return !speaker.Open(); })) << "the call did not end";
    const uintmax_t whole = speaker.Played();
    ASSERT_GT(whole, 9 * BytesPerSecond) << "the demo's current call is about ten seconds long";

    // Again, in real time: play a second of it, pause.
    speaker.SetRealTime(true);
    ASSERT_TRUE(doubleClickCall()) << "the double click did not play the call again";
    ASSERT_TRUE(speaker.WaitForMoreThan(BytesPerSecond));
    press(PauseX);
    EXPECT_TRUE(speaker.WaitForSilence()) << "the pause did not stop the sound";
    const uintmax_t paused = speaker.Played();
    WaitUntil([] { return false; }, 1s);
    EXPECT_EQ(speaker.Played(), paused) << "sound while paused";
    EXPECT_TRUE(speaker.Open()) << "the pause closed the device";

    // Play goes on from where it paused; a step skips seven seconds of the
    // call, which then ends sooner.
    press(PlayX);
    EXPECT_TRUE(speaker.WaitForMoreThan(paused + BytesPerSecond / 2)) << "play did not go on after the pause";
    const uintmax_t stepped = speaker.Played();
    press(StepX);
    ASSERT_TRUE(WaitUntil([&] { return !speaker.Open(); }, 20s)) << "the call did not end after the step";
    const uintmax_t skipped = whole - speaker.Played();
    const uintmax_t left = whole - stepped;
    EXPECT_GT(skipped, std::min(6 * BytesPerSecond, left - BytesPerSecond / 2))
        << "the step did not skip: " << speaker.Played() << " of " << whole << " played";
    EXPECT_LT(skipped, 8 * BytesPerSecond) << "the step skipped more than seven seconds, or play started afresh";

    // Stop ends the sound and closes the device before the call's end, and
    // the level bar falls back as at a call's end.
    ASSERT_TRUE(doubleClickCall()) << "the double click did not play the call a third time";
    ASSERT_TRUE(speaker.WaitForMoreThan(BytesPerSecond / 2));
    EXPECT_TRUE(WaitUntil([&] { return Picture(levelBar) != silent; }, 5s)) << "the level bar showed no sound";
    press(StopX);
    EXPECT_TRUE(WaitUntil([&] { return !speaker.Open(); }, 5s)) << "stop did not close the device";
    EXPECT_LT(speaker.Played(), whole / 2) << "stop did not end the sound";
    if (!WaitUntil([&] { return Picture(levelBar) == silent; }, 5s)) {
        SaveScreen("level-after-stop");
        ADD_FAILURE() << "the level bar stayed up after Stop";
    }
    ExpectMainWindowAnswers("playing");
}

} // namespace journeys
