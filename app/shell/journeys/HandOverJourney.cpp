// A second start handing a file list over while the user works in a window.
#include "Journey.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace journeys {

namespace {

constexpr int FileMenu = 0;
constexpr int EditMenu = 1;

// Copies of count of today's recordings into folder, one folder per line as
// they came, and a list naming them; the list.
fs::path ListOfCopies(const fs::path& recordings, const std::string& today, const fs::path& folder, int count)
{
    const fs::path list = folder.string() + ".txt";
    std::ofstream out(list);
    int listed = 0;
    for (const auto& line : fs::directory_iterator(recordings)) {
        if (!fs::is_directory(line.path() / today))
            continue;
        for (const auto& file : fs::directory_iterator(line.path() / today)) {
            if (file.path().extension() != ".au" || listed == count)
                continue;
            const fs::path copy = folder / line.path().filename() / file.path().filename();
            fs::create_directories(copy.parent_path());
            fs::copy_file(file.path(), copy);
            out << copy.string() << "\n";
            ++listed;
        }
    }
    EXPECT_EQ(listed, count) << "too few recordings today";
    return list;
}

std::vector<fs::path> Listed(const fs::path& list)
{
    std::vector<fs::path> paths;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        paths.emplace_back(line);
    return paths;
}

bool AnyExists(const std::vector<fs::path>& paths)
{
    return std::any_of(paths.begin(), paths.end(), [](const fs::path& p) { return fs::exists(p); });
}

bool AllExist(const std::vector<fs::path>& paths)
{
    return std::all_of(paths.begin(), paths.end(), [](const fs::path& p) { return fs::exists(p); });
}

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

// Preferences open, two second starts hand over a list each at one moment:
// neither is lost. Once Preferences is cancelled, each list is searched in
// its turn; the first one's copies ("filelist") go only once the second
// replaced it, and the second one's at File > Exit.
TEST_F(Journey, TwoListsHandedOverAtOneMomentAreEachShownBeforeTheyGo)
{
    Start({}, {"/DEBUGVIEW"});
    const fs::path lists[] = {ListOfCopies(Recordings(), Today(), Path("first"), 3),
                              ListOfCopies(Recordings(), Today(), Path("second"), 2)};
    const std::vector<fs::path> copies[] = {Listed(lists[0]), Listed(lists[1])};

    Menu(EditMenu, {"r"});
    const std::optional<Window> preferences = WaitForDialog("Preferences");
    ASSERT_TRUE(preferences) << "Preferences did not open";
    const size_t searched = Searches();
    EXPECT_EQ(StartSeconds({{"/filelist", lists[0].string()}, {"/filelist", lists[1].string()}}),
              (std::vector<int>{0, 0}));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Screen().Find(preferences->id)) << "a hand-over closed Preferences";
    EXPECT_EQ(Searches(), searched) << "a list was searched while Preferences was open";

    Screen().Key("Escape");
    ASSERT_TRUE(Screen().WaitForNoWindow("Preferences")) << "Escape left Preferences open";
    ASSERT_TRUE(WaitUntil([&] { return Searches() == searched + 2; }, 60s))
        << "not both lists were searched: " << Searches() - searched;
    // The starts came at one moment, in either order: the list shown first
    // went, copies and all, when the other replaced it.
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(lists[0]) || !fs::exists(lists[1]); }));
    const int gone = fs::exists(lists[0]) ? 1 : 0;
    const int shown = 1 - gone;
    EXPECT_FALSE(AnyExists(copies[gone]));
    EXPECT_TRUE(fs::exists(lists[shown]));
    EXPECT_TRUE(AllExist(copies[shown]));
    ClickIntoMainWindow();
    ASSERT_TRUE(WaitUntil([&] { return HighlightedRows().size() == 1; }));
    Screen().Key("ctrl+a");
    EXPECT_TRUE(WaitUntil([&] { return int(HighlightedRows().size()) == (shown == 0 ? 3 : 2); }))
        << "the rows shown are not the last list's";

    ASSERT_TRUE(Exit()) << "File > Exit did not end the program";
    EXPECT_FALSE(fs::exists(lists[shown]));
    EXPECT_FALSE(AnyExists(copies[shown]));
}

// A list handed over, then File > Select Recording Folder confirmed: Begin
// Search searches the folder, not the list again. The list ("filelist")
// goes only at File > Exit.
TEST_F(Journey, BeginSearchAfterChoosingAFolderSearchesTheFolder)
{
    Start({}, {"/DEBUGVIEW"});
    const fs::path list = ListOfCopies(Recordings(), Today(), Path("listed"), 2);
    const std::vector<fs::path> copies = Listed(list);
    const size_t beforeList = Searches();
    EXPECT_EQ(StartSecond({"/filelist", list.string()}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Searches() > beforeList; }, 60s)) << "the list was not searched";

    ClickIntoMainWindow();
    Menu(FileMenu, {"Return"}); // Select Recording Folder: Preferences and its folder browser
    AnswerFileDialog("Select Recordings Folder", Recordings());
    ASSERT_TRUE(Screen().WaitForNoWindow("Preferences")) << "the folder choice left Preferences open";
    ClickIntoMainWindow();
    const size_t beforeFolder = Searches();
    Screen().Key("alt+b"); // Begin Search
    ASSERT_TRUE(WaitUntil([&] { return Searches() > beforeFolder; }, 60s)) << "Begin Search did not search";
    ClickIntoMainWindow();
    Screen().Key("ctrl+a");
    EXPECT_TRUE(WaitUntil([&] { return HighlightedRows().size() > 2; }))
        << "Begin Search showed the list's two rows, not the folder's";
    EXPECT_TRUE(AllExist(copies));
    EXPECT_TRUE(fs::exists(list));

    ASSERT_TRUE(Exit()) << "File > Exit did not end the program";
    EXPECT_FALSE(AnyExists(copies));
    EXPECT_FALSE(fs::exists(list));
}

} // namespace journeys
