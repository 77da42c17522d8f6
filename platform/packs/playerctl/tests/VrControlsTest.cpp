/*
 * Exercises the three player controls through their public interface and checks what they report.
 * Recorder structs are bound to the events as closures and append each call to a list, which the
 * tests compare with the expected sequence. The navigator is driven by ButtonClick, the track bar
 * by a simulated mouse click on its widget, and the level bar by setting positions and reading
 * them back.
 */
#include "packs/playerctl/VrControls.h"

#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace playerctl {
namespace {

struct Clicks {
    void Button(rtl::TObject*, TVrButtonType button) { seen.push_back(button); }
    std::vector<TVrButtonType> seen;
};

// What a track bar reported, with its position at the time.
struct TrackEvents {
    void Down(rtl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { add("down"); }
    void Up(rtl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { add("up"); }
    void Click(rtl::TObject*) { add("click"); }
    void Change(rtl::TObject*) { add("change"); }
    // Reads the position while the event is running, so bar must be set before any event can fire.
    void add(const char* what) { seen.push_back(what + std::string(" ") + std::to_string(bar->Position())); }
    TVrTrackBar* bar = nullptr;
    std::vector<std::string> seen;
};

TEST(VrControls, NavigatorReportsOnlyEnabledButtons)
{
    TVrNavigator navigator(nullptr);
    Clicks clicks;
    navigator.OnButtonClick = rtl::MakeClosure<&Clicks::Button>(&clicks);
    // Play and Pause are both visible by default, so the enabled set alone decides: Pause is
    // dropped, Play is recorded once, and Play is dropped again after the set is emptied.
    navigator.SetEnabledButtons(TVrButtonSet() << btPlay);
    navigator.ButtonClick(btPause);
    navigator.ButtonClick(btPlay);
    navigator.SetEnabledButtons(TVrButtonSet());
    navigator.ButtonClick(btPlay);
    EXPECT_EQ(clicks.seen, std::vector<TVrButtonType>{btPlay});
}

TEST(VrControls, TrackBarClickMovesToThePointAndReportsDownUpClick)
{
    TVrTrackBar bar(nullptr);
    bar.SetMaxValue(100);
    bar.Widget()->resize(400, 30);
    bar.Widget()->show();
    TrackEvents events;
    events.bar = &bar;
    bar.OnMouseDown = rtl::MakeClosure<&TrackEvents::Down>(&events);
    bar.OnMouseUp = rtl::MakeClosure<&TrackEvents::Up>(&events);
    bar.OnClick = rtl::MakeClosure<&TrackEvents::Click>(&events);
    bar.OnChange = rtl::MakeClosure<&TrackEvents::Change>(&events);

    QTest::mouseClick(bar.Widget(), Qt::LeftButton, {}, QPoint(300, 15));
    // An ASSERT, since the lines below index four entries.
    ASSERT_EQ(events.seen.size(), 4u);
    // The press is reported before the slider handles it, so the position is still the old one.
    EXPECT_EQ(events.seen[0], "down 0");
    EXPECT_TRUE(events.seen[1].starts_with("change "));
    EXPECT_EQ(events.seen[2].substr(0, 3), "up ");
    EXPECT_EQ(events.seen[3].substr(0, 6), "click ");
    // Three quarters along, give or take the handle's width.
    EXPECT_NEAR(bar.Position(), 75, 6);
    EXPECT_EQ(events.seen[3], "click " + std::to_string(bar.Position()));
}

TEST(VrControls, LevelBarLightsWholeStepsWithinItsRange)
{
    TVrLevelBar bar(nullptr);
    bar.SetMaxValue(70);
    bar.SetStep(5);
    // Pairs of position set and position shown. With step 5, 12 gives 12 / 5 * 5 = 10, while 90
    // and -10 are first clamped to 70 and 0.
    const std::pair<int, int> cases[] = {{0, 0}, {12, 10}, {70, 70}, {90, 70}, {-10, 0}};
    for (auto [position, shown] : cases) {
        bar.SetPosition(position);
        EXPECT_EQ(bar.Position(), shown) << position;
    }
}

} // namespace
} // namespace playerctl
