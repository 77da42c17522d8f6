// The file pickers in French: the folder browser of File > Select Recording
// Folder has a French title and Qt's own labels, buttons and columns in
// French; back in English it is English again.
#include "Journey.h"

namespace journeys {

namespace {

constexpr int LanguageMenu = 3;

} // namespace

TEST_F(Journey, TheFolderBrowserSpeaksTheLanguageChosen)
{
    Start();
    // The browser as it shows once it stopped painting, the title bar
    // aside, kept as a picture of the screen too; closed again with Escape,
    // and Preferences, which it opens over, too.
    const auto browse = [&](const std::string& title, const std::string& preferences,
                            const std::string& picture) -> std::optional<Image> {
        ClickIntoMainWindow();
        Menu(0, {"Return"}); // the File menu's first item
        const std::optional<Window> browser = WaitForDialog(title);
        if (!browser)
            return std::nullopt;
        Image last = Screen().Grab(browser->bounds);
        int still = 0;
        WaitUntil([&] {
            Image now = Screen().Grab(browser->bounds);
            still = now == last ? still + 1 : 0;
            last = std::move(now);
            return still >= 10;
        });
        SaveScreen(picture);
        Screen().Key("Escape");
        EXPECT_TRUE(Screen().WaitForNoWindow(title)) << "the browser stayed open";
        if (const std::optional<Window> under = Screen().WaitForWindow(preferences, 3s)) {
            Screen().Focus(*under);
            Screen().Key("Escape");
            EXPECT_TRUE(Screen().WaitForNoWindow(preferences)) << "Preferences stayed open";
        }
        return last;
    };

    const std::optional<Image> english = browse("Select Recordings Folder:", "Preferences", "folder-browser");
    ASSERT_TRUE(english) << "no folder browser";
    ClickIntoMainWindow();
    Menu(LanguageMenu, {"Down", "Return"});
    const std::optional<Image> french =
        browse("Choisir le dossier des enregistrements :", "Préférences", "folder-browser-french");
    ASSERT_TRUE(french) << "the browser's title stayed English";
    EXPECT_NE(*french, *english) << "Qt's labels and buttons stayed English";
    ClickIntoMainWindow();
    Menu(LanguageMenu, {"Return"});
    EXPECT_TRUE(browse("Select Recordings Folder:", "Preferences", "folder-browser-english-again"))
        << "the browser's title stayed French";
}

} // namespace journeys
