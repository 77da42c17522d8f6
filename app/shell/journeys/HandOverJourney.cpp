// A second start handing a file list over while the user works in a window.
#include "Journey.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace journeys {

namespace {

constexpr int EditMenu = 1;

} // namespace

// Preferences open, "Show file name" ticked, a second start hands a list
// over: Preferences stays open with the tick, the list loads once it is
// confirmed, the tick is applied and stored, and Preferences opens again.
TEST_F(Journey, AHandOverWaitsForPreferencesAndKeepsTheTick)
{
    const fs::path settings = Path("registry") / "HKEY_CURRENT_USER.reg";
    // "Show file name": a white box, or one with a black check mark.
    const auto box = [](const Window& preferences) {
        return Rect{preferences.bounds.x + 22, preferences.bounds.y + 252, 18, 20};
    };
    const auto looks = [&](const Rect& area, bool checked) {
        const Image image = Screen().Grab(area);
        const auto dark = std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t p) {
            return (p >> 16) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50;
        });
        const auto white = std::count(image.pixels.begin(), image.pixels.end(), 0xFFFFFFu);
        return checked ? dark > 10 : dark == 0 && white > 50;
    };

    Start({}, {"/DEBUGVIEW"});
    const fs::path list = Path("list.txt");
    {
        std::ofstream out(list);
        int listed = 0;
        for (const auto& line : fs::directory_iterator(Recordings()))
            if (fs::is_directory(line.path() / Today()))
                for (const auto& file : fs::directory_iterator(line.path() / Today()))
                    if (file.path().extension() == ".au" && listed++ < 3)
                        out << file.path().string() << "\n";
        ASSERT_GE(listed, 3) << "fewer than three recordings today";
    }

    Menu(EditMenu, {"r"});
    const std::optional<Window> preferences = WaitForDialog("Preferences");
    ASSERT_TRUE(preferences) << "Preferences did not open";
    const Rect check = box(*preferences);
    ASSERT_TRUE(WaitUntil([&] { return looks(check, false); })) << "\"Show file name\" is not shown unchecked";
    Screen().Click(check.x + 7, check.CentreY());
    Screen().MoveTo(0, 0); // no hover look
    ASSERT_TRUE(WaitUntil([&] { return looks(check, true); })) << "the click did not tick \"Show file name\"";

    const size_t searched = Searches();
    EXPECT_EQ(StartSecond({"/filelist_nodelete", list.string()}), 0);
    // The hand-over waits: Preferences stays, as the user left it.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(Screen().Find(preferences->id)) << "the hand-over closed Preferences";
    EXPECT_TRUE(looks(check, true)) << "the hand-over dropped the tick";
    EXPECT_EQ(Searches(), searched) << "the list was searched while Preferences was open";
    EXPECT_TRUE(fs::exists(list));

    Screen().Key("Return");
    ASSERT_TRUE(Screen().WaitForNoWindow("Preferences")) << "OK left Preferences open";
    ASSERT_TRUE(WaitUntil([&] { return Searches() > searched; }, 60s)) << "the handed-over list was not searched";
    EXPECT_NE(ReadFile(settings).find("\"HideFileNameInGrid\"=dword:00000001"), std::string::npos)
        << "the tick is not stored";

    ClickIntoMainWindow();
    Menu(EditMenu, {"r"});
    const std::optional<Window> again = WaitForDialog("Preferences");
    ASSERT_TRUE(again) << "Preferences did not open after the hand-over";
    EXPECT_TRUE(WaitUntil([&] { return looks(box(*again), true); })) << "the tick is gone";
    Screen().Key("Escape");
    ASSERT_TRUE(Screen().WaitForNoWindow("Preferences"));
    ClickIntoMainWindow();
    ExpectMainWindowAnswers("Preferences after the hand-over");
}

// A second start that cannot hand its list over, cannot have the
// single-instance mutex or cannot look the running window up says so and
// ends with a failure: the list is neither lost unseen nor shown in a
// second window.
TEST_F(Journey, ASecondStartThatCannotHandOverSaysSo)
{
    const Window main = Start();
    const fs::path list = Path("list.txt");
    std::ofstream(list) << (Recordings() / "nothing.au").string() << "\n";
    const struct {
        const char* folder; // made open to others, so it is refused
        const char* told;
    } cases[] = {
        {"ringsift", "could not be handed over"},
        {"ringsift-objects", "cannot learn whether it runs already"},
        {"ringsift-windows", "cannot look for its running window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = Path("run") / c.folder;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::all);
        const std::unique_ptr<RunningProgram> second = StartSecondRunning({"/filelist_nodelete", list.string()});
        // The box has the program's name as its title, as the main window has.
        std::optional<Window> box;
        std::string seen;
        WaitUntil([&] {
            seen.clear();
            for (const Window& w : Screen().Windows()) {
                seen += "\"" + w.title + "\" ";
                if (w.id != main.id && !w.popup && w.title.find("Ringsift") != std::string::npos)
                    box = w;
            }
            return bool(box);
        });
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_TRUE(box) << "no message from the second start among " << seen << ": " << second->Output();
        EXPECT_NE(second->Output().find(c.told), std::string::npos) << second->Output();
        Screen().Click(box->bounds.x + box->bounds.width - 51, box->bounds.y + box->bounds.height - 22);
        EXPECT_EQ(second->WaitForExit(), 1) << second->Output();
    }
    EXPECT_TRUE(fs::exists(list));
    ClickIntoMainWindow();
    ExpectMainWindowAnswers("the second starts");
}

} // namespace journeys
