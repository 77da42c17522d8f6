#include "packs/playerctl/VrControls.h"

#include <gtest/gtest.h>

#include <vector>

namespace playerctl {
namespace {

struct Clicks {
    void Button(rtl::TObject*, TVrButtonType button) { seen.push_back(button); }
    std::vector<TVrButtonType> seen;
};

TEST(VrControls, NavigatorReportsOnlyEnabledButtons)
{
    TVrNavigator navigator(nullptr);
    Clicks clicks;
    navigator.OnButtonClick = rtl::MakeClosure<&Clicks::Button>(&clicks);
    navigator.SetEnabledButtons(TVrButtonSet() << btPlay);
    navigator.ButtonClick(btPause);
    navigator.ButtonClick(btPlay);
    navigator.SetEnabledButtons(TVrButtonSet());
    navigator.ButtonClick(btPlay);
    EXPECT_EQ(clicks.seen, std::vector<TVrButtonType>{btPlay});
}

TEST(VrControls, LevelBarLightsWholeStepsWithinItsRange)
{
    TVrLevelBar bar(nullptr);
    bar.SetMaxValue(70);
    bar.SetStep(5);
    const std::pair<int, int> cases[] = {{0, 0}, {12, 10}, {70, 70}, {90, 70}, {-10, 0}};
    for (auto [position, shown] : cases) {
        bar.SetPosition(position);
        EXPECT_EQ(bar.Position(), shown) << position;
    }
}

} // namespace
} // namespace playerctl
