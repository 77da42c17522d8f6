// The window's language and the preferences kept between starts.
#include "Journey.h"

#include "testsupport/FakePrograms.h"

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>

namespace journeys {

namespace {

constexpr int FileMenu = 0;
constexpr int LanguageMenu = 3;
constexpr int EditMenu = 1;

// A time of day the settings file holds (eight bytes of a day's fraction),
// in seconds; -1 when it holds none.
double StoredSeconds(const std::string& settings, const std::string& name)
{
    const std::string key = "\"" + name + "\"=hex:";
    const size_t at = settings.find(key);
    if (at == std::string::npos)
        return -1;
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(std::stoul(settings.substr(at + key.size() + 3 * i, 2), nullptr, 16));
    double days;
    std::memcpy(&days, bytes, sizeof days);
    return days * 86400;
}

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
    const auto settled = [&] { return SettledPicture(whole); };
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

// Alt and a label's letter give the keyboard to the label's field, in
// either language: the times typed next are the search times kept.
TEST_F(Journey, ALabelsLetterGivesItsFieldTheKeyboard)
{
    Start();
    ClickIntoMainWindow();
    Screen().Key("alt+a"); // "St&art Time"
    Screen().Type("093000");
    Menu(LanguageMenu, {"Down", "Return"});
    Screen().Key("alt+i"); // "Heure de f&in"
    Screen().Type("171500");
    Menu(LanguageMenu, {"Return"});
    ASSERT_TRUE(Exit()) << "File > Exit did not end the program";
    const std::string settings = ReadFile(Path("registry") / "HKEY_CURRENT_USER.reg");
    EXPECT_NEAR(StoredSeconds(settings, "StartTime"), 9 * 3600 + 30 * 60, 0.5) << "the start time took no keys";
    EXPECT_NEAR(StoredSeconds(settings, "EndTime"), 17 * 3600 + 15 * 60, 0.5) << "the end time took no keys";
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

// The window stays where the window manager put it, at its size, while
// the settings are saved (Preferences > OK) and put back (Cancel, a second
// start handing over a file list); a size the user gave it after the last
// save is kept too.
TEST_F(Journey, TheWindowStaysWhereItIs)
{
    UseWindowManager();
    Window before = Start({}, {"/DEBUGVIEW"});
    const auto expectInPlace = [&](const std::string& after) {
        Window now;
        WaitUntil([&] {
            now = Main();
            return now.bounds.x == before.bounds.x && now.bounds.y == before.bounds.y &&
                   now.bounds.width == before.bounds.width && now.bounds.height == before.bounds.height;
        }, 5s);
        EXPECT_EQ(now.bounds.x, before.bounds.x) << "after " << after;
        EXPECT_EQ(now.bounds.y, before.bounds.y) << "after " << after;
        EXPECT_EQ(now.bounds.width, before.bounds.width) << "after " << after;
        EXPECT_EQ(now.bounds.height, before.bounds.height) << "after " << after;
    };

    for (const char* key : {"Return", "Escape", "Escape"}) {
        ClickIntoMainWindow();
        Menu(EditMenu, {"r"});
        ASSERT_TRUE(WaitForDialog("Preferences"));
        Screen().Key(key);
        ASSERT_TRUE(Screen().WaitForNoWindow("Preferences"));
        expectInPlace(std::string("Preferences and ") + key);
    }

    const fs::path list = Path("list.txt");
    {
        std::ofstream out(list);
        for (const auto& line : fs::directory_iterator(Recordings()))
            if (fs::is_directory(line.path() / Today()))
                for (const auto& file : fs::directory_iterator(line.path() / Today()))
                    if (file.path().extension() == ".au")
                        out << file.path().string() << "\n";
    }
    const size_t searched = Searches();
    // Narrower, as the least width allows.
    Screen().Resize(before, before.bounds.width - 40, before.bounds.height);
    ASSERT_TRUE(WaitUntil([&] { return Main().bounds.width == before.bounds.width - 40; })) << "no resize";
    before = Main();
    EXPECT_EQ(StartSecond({"/filelist_nodelete", list.string()}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Searches() > searched; }, 60s)) << "the handed-over list was not searched";
    expectInPlace("a hand-over");
}

namespace {

// Whether a picture of a message box shows a painted box where the screen
// showed something else before: mostly its light background, with text.
bool PaintedOver(const Image& box, const Image& before)
{
    std::map<uint32_t, size_t> colours;
    size_t ink = 0, changed = 0;
    for (size_t i = 0; i < box.pixels.size(); ++i) {
        const uint32_t pixel = box.pixels[i];
        ++colours[pixel];
        ink += (pixel >> 16) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
        changed += pixel != before.pixels[i];
    }
    const auto background = std::max_element(colours.begin(), colours.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
    const bool light = (background->first >> 16) >= 0xC0 && ((background->first >> 8) & 0xFF) >= 0xC0 &&
                       (background->first & 0xFF) >= 0xC0;
    const size_t all = box.pixels.size();
    return light && background->second * 2 > all && ink > 200 && changed * 3 > all;
}

} // namespace

// Settings that cannot be saved at the close are told in a message that
// paints at once, on a screen without a window manager as well; answered,
// the program ends.
TEST_F(Journey, TheCloseSaysInAPaintedMessageThatTheSettingsCannotBeSaved)
{
    const Window main = Start();
    // Each search saves the settings as it ends: the hive is made read-only
    // once the start's searches are over.
    const auto searchesRunning = [&] {
        const std::string log = Log();
        const auto count = [&](const std::string& text) {
            size_t n = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++n;
            return n;
        };
        return count("Entering SearchExecute()") != count("Exiting SearchExecute()");
    };
    ASSERT_TRUE(WaitUntil([&] { return !searchesRunning() && !WaitUntil(searchesRunning, 1s); }));
    const fs::path hive = Path("registry") / "HKEY_CURRENT_USER.reg";
    fs::permissions(hive, fs::perms::owner_read);
    // A setting to save: the clock format (the tool bar's "12/24"), which
    // the time fields of the left column show. A key sent as the window
    // takes the keyboard may be lost: it is pressed again until they change.
    const Rect times{4, 123 + ToolBarGrowth(), 266, 160};
    const Image shown = SettledPicture(times);
    ASSERT_TRUE(WaitUntil([&] {
        ClickIntoMainWindow();
        Screen().Key("alt+1");
        return WaitUntil([&] { return Picture(times) != shown; }, 2s);
    })) << "the clock format did not change";
    const Image before = Screen().Grab(Screen().ScreenBounds());

    Screen().Key("alt+f");
    Screen().Key("x");
    std::optional<Window> box;
    ASSERT_TRUE(WaitUntil([&] {
        for (const Window& w : Screen().Windows())
            if (w.id > main.id && !w.popup && w.title == "Ringsift")
                box = w;
        return bool(box);
    })) << "the close said nothing";
    const bool painted =
        WaitUntil([&] { return PaintedOver(Screen().Grab(box->bounds), before.Crop(box->bounds)); }, 5s);
    SaveScreen("message");
    EXPECT_TRUE(painted) << "the message stayed unpainted";
    AnswerMessage("Ringsift");
    EXPECT_GE(Program().WaitForExit(), 0) << "the program did not end";
    fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write);
}

// What a session's end must keep: the clock format and the filter panel,
// changed after the search's save.
class SessionEnd : public Journey {
protected:
    // Changes both; the left column as it then stays.
    Image ChangeClockAndFilterPanel()
    {
        const Image first = SettledPicture(LeftColumn());
        ClickIntoMainWindow();
        Screen().Key("alt+1"); // the tool bar's "12/24"
        const Window main = Main();
        Screen().Click(main.bounds.x + 100, main.bounds.y + 381 + ToolBarGrowth()); // "Click to expand filter panel"
        Screen().MoveTo(0, 0);
        EXPECT_TRUE(WaitUntil([&] { return Picture(LeftColumn()) != first; })) << "nothing changed";
        return SettledPicture(LeftColumn());
    }
    // The left column from the dates down past the filter panel, which
    // stand lower under a tool bar of more rows.
    Rect LeftColumn() { return Rect{4, 123 + ToolBarGrowth(), 266, 400}; }
    void ExpectKept()
    {
        const std::string stored = ReadFile(Path("registry") / "HKEY_CURRENT_USER.reg");
        EXPECT_NE(stored.find("\"TimeFormat\"=sz:\"hh:nn:ss AM/PM\""), std::string::npos)
            << "the clock format is not kept";
        EXPECT_NE(stored.find("\"Filter Panel State\"=dword:00000000"), std::string::npos)
            << "the open filter panel is not kept";
    }
};

// SIGTERM (logout, shutdown, kill) closes the window as File > Exit does,
// and the next start shows what changed.
TEST_F(SessionEnd, ATerminationKeepsWhatChanged)
{
    Start();
    const Image changed = ChangeClockAndFilterPanel();
    Program().Signal(SIGTERM);
    const int status = Program().WaitForExit();
    EXPECT_TRUE(status >= 0 && status < 128) << "the program did not close by itself: " << status;
    ExpectKept();

    Start();
    Screen().MoveTo(0, 0);
    EXPECT_TRUE(WaitUntil([&] { return Picture(LeftColumn()) == changed; })) << "the next start shows them otherwise";
}

// The copies handed to the mail client wait for it until the window
// closes, and a termination closes it too.
TEST_F(SessionEnd, ATerminationRemovesTheMailedCopies)
{
    testsupport::FakePrograms programs;
    programs.Add("xdg-email");
    const fs::path temporary = Path("tmp");
    fs::create_directories(temporary);
    Start({"TMPDIR=" + temporary.string()});
    ClickRow(0);
    Menu(FileMenu, {"r"}); // Email Current File
    const auto calls = programs.WaitForCalls("xdg-email", 1);
    ASSERT_EQ(calls.size(), 1u);
    const fs::path copy = calls[0].at(1);
    EXPECT_TRUE(fs::exists(copy));
    Program().Signal(SIGTERM);
    EXPECT_GE(Program().WaitForExit(), 0) << "the program did not end";
    EXPECT_FALSE(fs::exists(copy.parent_path())) << "left behind: " << copy;
}

// The display's end closes the window too, before the program ends.
TEST_F(SessionEnd, TheDisplaysEndKeepsWhatChanged)
{
    Start();
    ChangeClockAndFilterPanel();
    EndDisplay();
    EXPECT_GE(Program().WaitForExit(), 0) << "the program did not end";
    ExpectKept();
}

} // namespace journeys

namespace journeys {

// A screen too small for the window's designed size, with a panel along
// its bottom.
class SmallScreen : public Journey, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    SmallScreen() : Journey(GetParam().first, GetParam().second) {}

    // Turns the mouse wheel over a point of the main window until what the
    // window shows stays the same.
    void WheelUntilTheEnd(int x, int y, int button)
    {
        const Rect whole{0, 0, Main().bounds.width, Main().bounds.height};
        Image before = Picture(whole);
        for (int turn = 0; turn < 40; ++turn) {
            for (int notch = 0; notch < 5; ++notch)
                Screen().Click(Main().bounds.x + x, Main().bounds.y + y, button);
            Image now = SettledPicture(whole);
            if (now == before)
                return;
            before = std::move(now);
        }
        ADD_FAILURE() << "the window scrolled on and on";
    }
};

// A first run opens the window, frame included, as large as the work area
// (the screen less the panel) holds; the parts the window is too small to
// show come into view through its scroll bars: the player's right-hand
// controls and the grid's navigator, and the status bar, whose text
// follows a switch of language there.
TEST_P(SmallScreen, AFirstRunFitsTheWorkAreaAndEveryControlCanBeReached)
{
    constexpr int PanelHeight = 32;
    Screen().AddPanel(PanelHeight);
    UseWindowManager();
    const Rect screen = Screen().ScreenBounds();
    ASSERT_TRUE(WaitUntil([&] { return Screen().WorkArea().height == screen.height - PanelHeight; }))
        << "the panel keeps no strip of the screen: the work area is " << Screen().WorkArea().height << " high";
    const Rect area = Screen().WorkArea();
    Start();
    Rect framed;
    const bool fits = WaitUntil(
        [&] {
            framed = Screen().Framed(Main());
            return framed.x >= area.x && framed.y >= area.y && framed.x + framed.width <= area.x + area.width &&
                   framed.y + framed.height <= area.y + area.height;
        },
        10s);
    EXPECT_TRUE(fits) << "the window with its frame stands at " << framed.x << "," << framed.y << " "
                      << framed.width << "x" << framed.height;
    EXPECT_EQ(framed.width, area.width);
    EXPECT_EQ(framed.height, area.height);
    SaveScreen("first-run");

    // The scroll bars run along the window's right and bottom edges.
    const Window main = Main();
    const Rect whole{0, 0, main.bounds.width, main.bounds.height};
    const Image first = SettledPicture(whole);
    const int rightEdge = main.bounds.width - 5;
    const int bottomEdge = main.bounds.height - 5;
    WheelUntilTheEnd(main.bounds.width / 2, bottomEdge, 5);
    const Image right = SettledPicture(whole);
    EXPECT_TRUE(right != first) << "nothing came into view on the right";
    // The level meter, the player's rightmost control: an empty white bar
    // at the right end of the player's row, which nothing else there shows
    // (the grid's rows have lines between them).
    const auto meterShown = [](const Image& image) {
        constexpr int Width = 60, Height = 40;
        for (int top = 0; top + Height <= image.height; ++top)
            for (int left = std::max(0, image.width - 140); left + Width <= image.width; left += 4) {
                bool white = true;
                for (int y = top; y < top + Height && white; y += 2)
                    for (int x = left; x < left + Width && white; x += 2)
                        white = image.At(x, y) == 0xFFFFFF;
                if (white)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(meterShown(right)) << "the level meter is not in view";
    SaveScreen("right");

    // The status bar stands at the bottom of the client area, above the
    // horizontal scroll bar; its first panel's text changes with the
    // language (whose tool bar takes more or fewer rows).
    const Rect statusText{0, main.bounds.height - 40, 250, 22};
    const auto statusAtTheEnd = [&] {
        WheelUntilTheEnd(rightEdge, main.bounds.height / 2, 5);
        WheelUntilTheEnd(main.bounds.width / 2, bottomEdge, 4);
        return SettledPicture(statusText);
    };
    Menu(LanguageMenu, {"Down", "Return"});
    const Image french = statusAtTheEnd();
    SaveScreen("bottom-french");
    Menu(LanguageMenu, {"Return"});
    EXPECT_TRUE(statusAtTheEnd() != french) << "no status bar came into view";
    SaveScreen("bottom");
}

INSTANTIATE_TEST_SUITE_P(Journey, SmallScreen, ::testing::Values(std::pair(1024, 600), std::pair(800, 600)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace journeys
