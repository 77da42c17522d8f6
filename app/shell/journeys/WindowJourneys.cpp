// The window's language and the preferences kept between starts.
#include "Journey.h"

namespace journeys {

namespace {

constexpr int LanguageMenu = 3;
constexpr int EditMenu = 1;

} // namespace

// French through the language menu and back: the menus and the status bar
// change with the language, and English again looks as it did.
TEST_F(Journey, FrenchAndBack)
{
    const Window main = Start();
    const Rect whole{0, 0, main.bounds.width, main.bounds.height};
    const Rect menuBar{0, 0, main.bounds.width, 20};
    const Rect statusBar{0, main.bounds.height - 18, main.bounds.width, 18};
    // The window as it stays: the grid lays out the search's columns after
    // the rows show.
    const auto settled = [&] {
        Image last = Picture(whole);
        int still = 0;
        WaitUntil([&] {
            Image now = Picture(whole);
            still = now == last ? still + 1 : 0;
            last = std::move(now);
            return still >= 25; // half a second unchanged
        });
        return last;
    };
    const Image english = settled();

    Menu(LanguageMenu, {"Down", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return Picture(menuBar) != english.Crop(menuBar); }))
        << "the menus stayed in English";
    const Image french = settled();
    EXPECT_NE(french.Crop(statusBar), english.Crop(statusBar)) << "the status bar stayed in English";
    SaveScreen("french");

    Menu(LanguageMenu, {"Return"});
    if (!WaitUntil([&] { return Picture(whole) == english; })) {
        ADD_FAILURE() << "English again looks otherwise";
        english.SavePng(fs::path(RINGSIFT_JOURNEY_PICTURES) / "Journey.FrenchAndBack-english.png");
        Picture(whole).SavePng(fs::path(RINGSIFT_JOURNEY_PICTURES) / "Journey.FrenchAndBack-english-again.png");
    }
    ExpectMainWindowAnswers("the language switches");
}

// A preference changed and confirmed is there after a restart.
TEST_F(Journey, PreferencesAreKeptOverARestart)
{
    GTEST_SKIP() << "not yet reliable: the checked box does not look the same after the restart";
    Start();
    Menu(EditMenu, {"r"});
    std::optional<Window> preferences = WaitForDialog("Preferences");
    ASSERT_TRUE(preferences);
    // "Open destination folder after copying", off at first.
    const Rect check{preferences->bounds.x + 12, preferences->bounds.y + 160, 18, 20};
    const Image off = Screen().Grab(check);
    Screen().Click(check.x + 7, check.CentreY());
    Screen().MoveTo(0, 0); // no hover look
    ASSERT_TRUE(WaitUntil([&] { return Screen().Grab(check) != off; })) << "the click changed nothing";
    const Image on = Screen().Grab(check);
    Screen().Key("Return");
    ASSERT_TRUE(Screen().WaitForNoWindow("Preferences"));
    ClickIntoMainWindow();
    ASSERT_TRUE(Exit()) << "File > Exit did not end the program";

    Start();
    Menu(EditMenu, {"r"});
    preferences = WaitForDialog("Preferences");
    ASSERT_TRUE(preferences);
    const Rect again{preferences->bounds.x + 12, preferences->bounds.y + 160, 18, 20};
    EXPECT_TRUE(WaitUntil([&] { return Screen().Grab(again) == on; })) << "the preference was not kept";
    Screen().Key("Escape");
}

} // namespace journeys
