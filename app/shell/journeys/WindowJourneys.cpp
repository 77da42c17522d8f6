// The window's language and the preferences kept between starts.
#include "Journey.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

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
    const Image first = settled();

    Menu(LanguageMenu, {"Down", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return Picture(menuBar) != first.Crop(menuBar); })) << "the menus stayed in English";
    const Image french = settled();
    EXPECT_NE(french.Crop(statusBar), first.Crop(statusBar)) << "the status bar stayed in English";
    SaveScreen("french");

    Menu(LanguageMenu, {"Return"});
    ASSERT_TRUE(WaitUntil([&] { return Picture(menuBar) == first.Crop(menuBar); })) << "the menus stayed in French";
    // The first picture may hold paint of the start-up that a repaint does
    // not give again; a second round judges the whole window.
    const Image english = settled();
    EXPECT_EQ(english.Crop(statusBar), first.Crop(statusBar)) << "the status bar stayed in French";
    Menu(LanguageMenu, {"Down", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return Picture(menuBar) == french.Crop(menuBar); }));
    Menu(LanguageMenu, {"Return"});
    // The disabled volume slider paints its tick marks in one shade or
    // another (a dozen pixels), depending on when it last painted; a text
    // left in French differs by far more.
    const auto differing = [](const Image& a, const Image& b) {
        size_t count = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            count += a.pixels[i] != b.pixels[i];
        return count;
    };
    if (!WaitUntil([&] { return differing(Picture(whole), english) < 20; })) {
        ADD_FAILURE() << "English again looks otherwise";
        english.SavePng(fs::path(RINGSIFT_JOURNEY_PICTURES) / "Journey.FrenchAndBack-english.png");
        Picture(whole).SavePng(fs::path(RINGSIFT_JOURNEY_PICTURES) / "Journey.FrenchAndBack-english-again.png");
    }
    ExpectMainWindowAnswers("the language switches");
}

// A preference changed and confirmed is there after a restart: in the
// settings the program writes and in the box's look. The window opens
// centred on the main window, in the first run as after it.
TEST_F(Journey, PreferencesAreKeptOverARestart)
{
    const fs::path settings = Path("registry") / "HKEY_CURRENT_USER.reg";
    auto stored = [&](bool on) {
        return ReadFile(settings).find(std::string("\"OpenFolderAfterCopying\"=dword:0000000") + (on ? "1" : "0")) !=
               std::string::npos;
    };
    // "Open destination folder after copying", off at first: a white box,
    // or one with a black check mark (the mouse's hover greys the box).
    auto box = [](const Window& preferences) { return Rect{preferences.bounds.x + 12, preferences.bounds.y + 160, 18, 20}; };
    auto looks = [&](const Rect& area, bool checked) {
        const Image image = Screen().Grab(area);
        const auto dark = std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t p) {
            return (p >> 16) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50;
        });
        const auto white = std::count(image.pixels.begin(), image.pixels.end(), 0xFFFFFFu);
        return checked ? dark > 10 : dark == 0 && white > 50;
    };
    auto expectCentred = [&](const Window& preferences) {
        const Window main = Main();
        EXPECT_NEAR(preferences.bounds.CentreX(), main.bounds.CentreX(), 2) << "left " << preferences.bounds.x;
        EXPECT_NEAR(preferences.bounds.CentreY(), main.bounds.CentreY(), 2) << "top " << preferences.bounds.y;
    };

    Start();
    Menu(EditMenu, {"r"});
    std::optional<Window> preferences = WaitForDialog("Preferences");
    ASSERT_TRUE(preferences);
    expectCentred(*preferences);
    const Rect check = box(*preferences);
    ASSERT_TRUE(WaitUntil([&] { return looks(check, false); })) << "the box is not shown unchecked";
    EXPECT_TRUE(stored(false)) << "the dialog did not save the settings as it opened";
    Screen().Click(check.x + 7, check.CentreY());
    Screen().MoveTo(0, 0); // no hover look
    ASSERT_TRUE(WaitUntil([&] { return looks(check, true); })) << "the click did not check the box";
    Screen().Key("Return");
    ASSERT_TRUE(Screen().WaitForNoWindow("Preferences"));
    ClickIntoMainWindow();
    ASSERT_TRUE(Exit()) << "File > Exit did not end the program";
    EXPECT_TRUE(stored(true)) << "the settings do not hold the preference";

    Start();
    Menu(EditMenu, {"r"});
    preferences = WaitForDialog("Preferences");
    ASSERT_TRUE(preferences);
    expectCentred(*preferences);
    EXPECT_TRUE(WaitUntil([&] { return looks(box(*preferences), true); })) << "the box is not checked after the restart";
    Screen().Key("Escape");
}

// F1 on a desktop where nothing opens the help page (no browser): the
// desktop's opener fails, and the window says so instead of nothing.
TEST_F(Journey, HelpNothingCanOpenIsSaid)
{
    const fs::path programs = Path("programs");
    fs::create_directories(programs);
    std::ofstream(programs / "xdg-open") << "#!/bin/sh\necho 'xdg-open: no method available for opening' \"$1\" >&2\n"
                                            "exit 3\n";
    fs::permissions(programs / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    Start({"PATH=" + programs.string() + ":" + (path ? path : "/usr/bin:/bin")});
    ClickIntoMainWindow();
    Screen().Key("F1");
    AnswerMessage("Ringsift");
    ClickIntoMainWindow();
    ExpectMainWindowAnswers("the message");
}

} // namespace journeys
