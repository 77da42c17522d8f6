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

} // namespace journeys
