// Every dialog of the menus and the tool bar, opened and closed each way it
// closes: the main window answers afterwards.
#include "Journey.h"

#include <cstdio>

namespace journeys {

namespace {

struct Dialog {
    const char* name;
    std::vector<std::string> open; // keys, or "click x,y" in the main window
    const char* title;
    std::vector<std::string> closeWays; // a key, "click x,y" in the dialog, or "close box"
};

void PrintTo(const Dialog& dialog, std::ostream* out) { *out << dialog.name; }

class DialogJourney : public Journey, public ::testing::WithParamInterface<Dialog> {
protected:
    void Act(const std::string& step, const Window& target)
    {
        int x, y;
        if (step == "close box")
            Screen().CloseBox(target);
        else if (std::sscanf(step.c_str(), "click %d,%d", &x, &y) == 2)
            Screen().Click(target.bounds.x + x, target.bounds.y + y);
        else
            Screen().Key(step);
    }
};

// The Recording List menu is the third; its mnemonic is shared with the
// Language menu's, so the menus are walked with the arrow keys.
const Dialog dialogs[] = {
    {"About", {"alt+f", "Left", "Up", "Return"}, "About", {"alt+c", "close box"}},
    {"Preferences", {"alt+f", "Right", "r"}, "Preferences", {"Return", "Escape", "close box"}},
    {"PreferencesToolButton", {"click 207,33"}, "Preferences", {"Escape"}},
    {"Concatenation", {"ctrl+a", "ctrl+t"}, "Concatenate", {"Escape", "close box"}},
    {"Export", {"alt+f", "Right", "Right", "x"}, "Export", {"Escape", "close box", "click 345,174"}}, // Cancel
};

} // namespace

TEST_P(DialogJourney, TheMainWindowAnswersAfterEachWayOfClosing)
{
    const Dialog& dialog = GetParam();
    const Window main = Start();
    for (const std::string& way : dialog.closeWays) {
        SCOPED_TRACE(way);
        for (const std::string& step : dialog.open)
            Act(step, main);
        std::optional<Window> shown = WaitForDialog(dialog.title);
        ASSERT_TRUE(shown) << "the dialog did not open";
        Act(way, *shown);
        ASSERT_TRUE(Screen().WaitForNoWindow(dialog.title)) << "the dialog stayed open";
        // Unselects what the dialog was opened for.
        if (dialog.open.front() == "ctrl+a")
            Screen().Key("ctrl+u");
        ClickIntoMainWindow();
        ExpectMainWindowAnswers(std::string(dialog.name) + " closed by " + way);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogJourney, ::testing::ValuesIn(dialogs),
                         [](const auto& info) { return std::string(info.param.name); });

// A recordings folder typed into Preferences that does not exist is told
// once, whether Enter, a click on OK or OK's letter takes it, and the
// window stays open with the folder left for correction; one Escape then
// closes it, in English and in French, and the folder stays the one the
// settings name.
TEST_F(Journey, AMissingFolderTypedIntoPreferencesIsTold)
{
    constexpr int EditMenu = 1, LanguageMenu = 3;
    Start();
    const std::string missing = Path("missing").string();
    const struct {
        const char* way;
        bool french;
    } tries[] = {{"Return", false}, {"click OK", false}, {"alt+o", false}, {"alt+o", true}};
    for (const auto& attempt : tries) {
        const std::string way = attempt.way;
        SCOPED_TRACE(way + (attempt.french ? " in French" : ""));
        ClickIntoMainWindow();
        if (attempt.french) {
            Menu(LanguageMenu, {"Down", "Return"});
            ClickIntoMainWindow();
        }
        Menu(EditMenu, {"Up", "Return"}); // its last item
        const std::optional<Window> preferences = WaitForDialog(attempt.french ? "Préférences" : "Preferences");
        ASSERT_TRUE(preferences) << "Preferences did not open";
        const Rect& at = preferences->bounds;
        Screen().Click(at.x + 100, at.y + 40); // into the folder box
        Screen().Key("ctrl+a");
        Screen().Type(missing);
        if (way == "click OK")
            Screen().Click(at.x + at.width - 146, at.y + at.height - 30); // OK, left of Cancel
        else
            Screen().Key(way);
        AnswerMessage("Ringsift"); // the program's title, not the window's
        // One message, and the window stays.
        WaitUntil([] { return false; }, 2s);
        for (const Window& w : Screen().Windows())
            EXPECT_FALSE(w.id > preferences->id && !w.popup) << "a second window: " << w.title;
        ASSERT_TRUE(Screen().Find(preferences->id)) << "Preferences closed";
        // Escape, where the box has the keyboard, puts the folder back and
        // closes the window.
        Screen().Focus(*preferences);
        Screen().Key("Escape");
        if (!WaitUntil([&] { return !Screen().Find(preferences->id); }, 5s)) {
            SaveScreen("after-escape");
            Screen().Key("Escape");
            ASSERT_TRUE(Screen().WaitForNoWindow(preferences->title)) << "a second Escape left Preferences open";
            ADD_FAILURE() << "one Escape left Preferences open";
        }
    }
    ClickIntoMainWindow();
    Menu(LanguageMenu, {"Return"});
    ClickIntoMainWindow();
    ExpectMainWindowAnswers("the missing folder told");
    ASSERT_TRUE(Exit());
    EXPECT_NE(ReadFile(Path("registry") / "HKEY_CURRENT_USER.reg").find("\"Path\"=sz:\"" + Recordings().string() + "\""),
              std::string::npos)
        << "the recordings folder changed";
}

// About opens the change log modally in turn: closing that gives input back
// to About, and closing About gives it back to the main window.
TEST_F(Journey, NestedDialogsGiveInputBackInTurn)
{
    Start();
    for (const char* key : {"alt+f", "Left", "Up", "Return"})
        Screen().Key(key);
    const std::optional<Window> about = WaitForDialog("About");
    ASSERT_TRUE(about);
    // Twice: About still opens it after the first one closed.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        Screen().Key("alt+a");
        const std::optional<Window> log = WaitForDialog("Change Log");
        ASSERT_TRUE(log) << "About did not open the change log";
        Screen().CloseBox(*log);
        ASSERT_TRUE(Screen().WaitForNoWindow("Change Log"));
        Screen().Focus(*about);
    }
    Screen().Key("alt+c");
    ASSERT_TRUE(Screen().WaitForNoWindow("About"));
    ClickIntoMainWindow();
    ExpectMainWindowAnswers("About and its change log closed");
}

// Letters reach menu items and the controls of Preferences, in English and
// in French: with the Help menu open, About's letter opens About; in
// Preferences, the big "Now Playing" panel's letter ticks its box and OK's
// letter keeps it, as the stored settings then say.
TEST_F(Journey, LettersReachMenuItemsAndPreferencesControls)
{
    Start();
    struct Language {
        const char* name;
        std::vector<std::string> about; // keys from the main window
        const char* aboutTitle;
        std::vector<std::string> preferences;
        const char* preferencesTitle;
        const char* bigPanel; // its box's letter
        const char* stored;   // the setting as OK leaves it
    };
    const Language languages[] = {
        {"English", {"alt+h", "a"}, "About", {"alt+e", "r"}, "Preferences", "alt+b", "\"DisplayBigTextPanel\"=dword:00000001"},
        {"French", {"alt+a", "p"}, "propos", {"alt+d", "p"}, "Préférences", "alt+g", "\"DisplayBigTextPanel\"=dword:00000000"},
    };
    const fs::path settings = Path("registry") / "HKEY_CURRENT_USER.reg";
    // A key sent as the window takes the keyboard may be lost: the keys are
    // pressed again, from no menu open, until the window shows.
    const auto open = [&](const std::vector<std::string>& keys, const std::string& title) {
        std::optional<Window> shown;
        WaitUntil([&] {
            ClickIntoMainWindow();
            for (const std::string& key : keys)
                Screen().Key(key);
            if ((shown = Screen().WaitForWindow(title, 5s)))
                return true;
            Screen().Key("Escape");
            Screen().Key("Escape");
            return false;
        }, 40s);
        if (shown)
            Screen().Focus(*shown);
        return shown;
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        if (std::string(language.name) == "French") {
            ClickIntoMainWindow();
            for (const char* key : {"alt+n", "f"}) // Language > French
                Screen().Key(key);
        }
        const std::optional<Window> about = open(language.about, language.aboutTitle);
        ASSERT_TRUE(about) << "About's letter did not open it";
        Screen().CloseBox(*about);
        ASSERT_TRUE(Screen().WaitForNoWindow(language.aboutTitle));

        ASSERT_TRUE(open(language.preferences, language.preferencesTitle)) << "Preferences did not open";
        Screen().Key(language.bigPanel);
        Screen().Key("alt+o");
        ASSERT_TRUE(Screen().WaitForNoWindow(language.preferencesTitle)) << "OK's letter did not close Preferences";
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(settings).find(language.stored) != std::string::npos; }, 5s))
            << "the box's letter did not tick it";
    }
    // The window answers its menu still: Fichier > Quitter ends the program.
    ClickIntoMainWindow();
    Screen().Key("alt+f");
    Screen().Key("q");
    EXPECT_GE(Program().WaitForExit(), 0) << "Fichier > Quitter did not end the program";
}

} // namespace journeys
