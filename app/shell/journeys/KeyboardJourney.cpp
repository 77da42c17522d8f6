// The main window from the keyboard alone: out of the call grid to the
// controls after it, and into the folded filter panel, which stays open
// while its filter is on.
#include "Journey.h"

#include <fstream>

namespace journeys {

namespace {

constexpr int LanguageMenu = 3;

class Keyboard : public Journey {
protected:
    // The position bar and the texts above it, which show nothing else
    // while no call plays.
    Rect PositionBar() { return Rect{240, 55 + ToolBarGrowth(), 500, 60}; }
    // Whether the key moves the grid's current row, as it does while the
    // grid has the keyboard.
    bool GridTakes(const std::string& key)
    {
        const int row = CurrentRow();
        Screen().Key(key);
        return WaitUntil([&] { return CurrentRow() != row; }, 2s);
    }
    // Presses the key and waits until the position bar shows the focus.
    bool ReachesThePositionBar(const std::string& key)
    {
        const Image before = SettledPicture(PositionBar());
        Screen().Key(key);
        return WaitUntil([&] { return Picture(PositionBar()) != before; }, 5s);
    }

    // The header of the folded filter panel, and the panel's body below
    // it as far as the panel reaches open.
    Rect Header() { return Rect{8, 373 + ToolBarGrowth(), 254, 16}; }
    Rect Body() { return Rect{8, 394 + ToolBarGrowth(), 254, 100}; }
    // Waits until the body shows other than it did folded.
    bool Opened(const Image& folded)
    {
        return WaitUntil([&] { return Picture(Body()) != folded; }, 5s);
    }
    // With the panel open and the focus on Filter Mode, Space ticks it and
    // a second Space clears it again.
    void ExpectFilterModeFocused()
    {
        const Image open = SettledPicture(Body());
        Screen().Key("space");
        EXPECT_TRUE(WaitUntil([&] { return Picture(Body()) != open; }, 5s)) << "Space ticked nothing";
        Screen().Key("space");
        EXPECT_TRUE(WaitUntil([&] { return Picture(Body()) == open; }, 5s)) << "Space did not clear Filter Mode";
    }
};

} // namespace

// Ctrl+Tab moves from any cell to the control after the grid, the position
// bar, and Shift+Tab comes back; Tab moves from cell to cell and from the
// last cell on to the position bar too; Ctrl+Shift+Tab leaves backwards.
TEST_F(Keyboard, TheKeyboardLeavesTheCallGrid)
{
    Start();
    Screen().MoveTo(0, 0); // no row under the pointer
    EXPECT_TRUE(ReachesThePositionBar("ctrl+Tab")) << "Ctrl+Tab did not reach the position bar";
    EXPECT_FALSE(GridTakes("Down")) << "Ctrl+Tab left the keyboard in the grid";
    Screen().Key("shift+Tab");
    EXPECT_TRUE(GridTakes("Down")) << "Shift+Tab from the position bar did not come back to the grid";

    // The last cell: the row's last column, then pages down to the last row.
    Screen().Key("End");
    for (int page = 0; page < 20; ++page)
        Screen().Key("Next");
    EXPECT_TRUE(ReachesThePositionBar("Tab")) << "Tab after the last cell did not reach the position bar";
    EXPECT_FALSE(GridTakes("Up")) << "Tab after the last cell left the keyboard in the grid";
    Screen().Key("shift+Tab");
    EXPECT_TRUE(GridTakes("Up")) << "Shift+Tab from the position bar did not come back to the grid";

    Screen().Key("ctrl+shift+Tab");
    EXPECT_FALSE(GridTakes("Up")) << "Ctrl+Shift+Tab left the keyboard in the grid";
}

// Folded, the filter panel's header takes the focus by Tab, and Space
// opens the panel.
TEST_F(Keyboard, TabAndSpaceOpenTheFoldedFilterPanel)
{
    Start();
    Screen().MoveTo(0, 0);
    const Image header = SettledPicture(Header());
    const Image folded = SettledPicture(Body());
    // From the grid on through the window's controls until the header
    // shows the focus.
    bool reached = false;
    for (int tab = 0; tab < 40 && !reached; ++tab) {
        Screen().Key(tab == 0 ? "ctrl+Tab" : "Tab");
        reached = WaitUntil([&] { return Picture(Header()) != header; }, 1s);
    }
    ASSERT_TRUE(reached) << "Tab never reached the filter panel's header";
    Screen().Key("space");
    EXPECT_TRUE(Opened(folded)) << "Space did not open the filter panel";
    SaveScreen("opened-by-space");
}

// Folded, Alt and Filter Mode's letter open the panel with the focus on
// Filter Mode, in English and in French.
TEST_F(Keyboard, FilterModesLetterOpensTheFoldedPanel)
{
    Start();
    Screen().MoveTo(0, 0);
    const Image folded = SettledPicture(Body());
    Screen().Key("alt+m"); // "Filter &Mode"
    ASSERT_TRUE(Opened(folded)) << "Alt+M did not open the filter panel";
    ExpectFilterModeFocused();

    // Folded again from the header, in French: "&Mode filtre".
    Screen().Key("shift+Tab");
    Screen().Key("space");
    ASSERT_TRUE(WaitUntil([&] { return Picture(Body()) == folded; }, 5s)) << "the header did not fold the panel";
    Menu(LanguageMenu, {"Down", "Return"});
    const Image french = SettledPicture(Body());
    ClickIntoMainWindow();
    Screen().Key("alt+m");
    ASSERT_TRUE(Opened(french)) << "Alt+M did not open the filter panel in French";
    ExpectFilterModeFocused();
    SaveScreen("opened-in-french");
}

// The panel opened by Alt+M, Filter Mode ticked and a name typed, then a
// second start hands a list of every recording over: the search of the
// list runs the start-up again, which must not fold the panel over the
// filter that still hides rows.
TEST_F(Keyboard, AHandOverLeavesTheFilterInSight)
{
    Start();
    Screen().MoveTo(0, 0);
    const Image folded = SettledPicture(Body());
    Screen().Key("alt+m");
    ASSERT_TRUE(Opened(folded)) << "Alt+M did not open the filter panel";
    Screen().Key("space"); // Filter Mode
    Screen().Key("Tab");   // on to the text
    Screen().Type("ALICE");

    const fs::path list = Path("list.txt");
    {
        std::ofstream out(list);
        for (const auto& entry : fs::recursive_directory_iterator(Recordings()))
            if (entry.path().extension() == ".au")
                out << entry.path().string() << "\n";
    }
    const size_t searched = Searches();
    EXPECT_EQ(StartSecond({"/filelist_nodelete", list.string()}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Searches() > searched; }, 60s)) << "the handed-over list was not searched";
    const Image after = SettledPicture(Body());
    if (after == folded)
        SaveScreen("folded");
    EXPECT_TRUE(after != folded) << "the hand-over folded the panel over the filter";
}

} // namespace journeys
