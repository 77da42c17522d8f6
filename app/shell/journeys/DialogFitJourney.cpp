// Dialogs on a low screen with a panel: however a dialog is opened, it
// stands in the work area with its frame, its buttons on the screen.
#include "Journey.h"

#include <sstream>

namespace journeys {

namespace {

constexpr int FileMenu = 0;
constexpr int EditMenu = 1;
constexpr int LanguageMenu = 3;
constexpr int PanelHeight = 48;

bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const Rect& r)
{
    std::ostringstream text;
    text << r.width << "x" << r.height << " at " << r.x << "," << r.y;
    return text.str();
}

} // namespace

class DialogFit : public Journey, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    DialogFit() : Journey(GetParam().first, GetParam().second) {}

    // Waits for the dialog of that title, then until it stands in the work
    // area with its frame; false (with where it stands) when it does not.
    ::testing::AssertionResult OpensInTheWorkArea(const std::string& title, Window& dialog)
    {
        const std::optional<Window> shown = WaitForDialog(title);
        if (!shown)
            return ::testing::AssertionFailure() << "no window \"" << title << "\"";
        dialog = *shown;
        const Rect area = Screen().WorkArea();
        Rect framed;
        const bool fits = WaitUntil(
            [&] {
                const std::optional<Window> now = Screen().Find(shown->id);
                framed = now ? Screen().Framed(*now) : Rect{};
                return now && Inside(framed, area);
            },
            10s);
        if (fits)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << title << "\" stands, with its frame, " << Describe(framed)
                                             << " in a work area " << Describe(area);
    }
};

// In French, Preferences opened from the Edit menu and cancelled; French
// chosen again (the language it is already), then the recordings folder
// chosen from the File menu: Preferences opens in first-run mode, under
// the folder browser, and must fit as it does from the Edit menu.
TEST_P(DialogFit, PreferencesFitTheWorkAreaWhicheverWayTheyOpen)
{
    Screen().AddPanel(PanelHeight);
    UseWindowManager();
    const Rect screen = Screen().ScreenBounds();
    ASSERT_TRUE(WaitUntil([&] { return Screen().WorkArea().height == screen.height - PanelHeight; }))
        << "the panel keeps no strip of the screen";
    const Window main = Start();
    const Rect menuBar{0, 0, main.bounds.width, 20};
    const Image english = SettledPicture(menuBar);
    Menu(LanguageMenu, {"Down", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return Picture(menuBar) != english; })) << "the menus stayed in English";
    const auto editPreferences = [&](const std::string& step) {
        ClickIntoMainWindow();
        Menu(EditMenu, {"Up", "Return"});
        Window preferences;
        EXPECT_TRUE(OpensInTheWorkArea("Préférences", preferences)) << step;
        Screen().Key("Escape");
        ASSERT_TRUE(Screen().WaitForNoWindow("Préférences")) << step;
    };
    editPreferences("the first opening");

    ClickIntoMainWindow();
    Menu(LanguageMenu, {"Down", "Return"});
    ClickIntoMainWindow();
    Menu(FileMenu, {"Return"});
    Window preferences;
    EXPECT_TRUE(OpensInTheWorkArea("Préférences", preferences)) << "from the File menu";
    SaveScreen("select-folder");
    // The folder browser comes up by itself; cancelled, Preferences closes
    // with OK.
    const std::optional<Window> browser = WaitForDialog("Choisir le dossier des enregistrements");
    ASSERT_TRUE(browser) << "no folder browser";
    Screen().Focus(*browser);
    Screen().Key("Escape");
    ASSERT_TRUE(Screen().WaitForNoWindow("Préférences"));

    editPreferences("after the folder was chosen");
}

INSTANTIATE_TEST_SUITE_P(Journey, DialogFit, ::testing::Values(std::pair(1024, 600), std::pair(800, 600)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace journeys
