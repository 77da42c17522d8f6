// The call list: searched, exported, selected with the mouse and the keys,
// copied and joined.
#include "Journey.h"

#include <algorithm>

namespace journeys {

namespace {

constexpr int RecordingListMenu = 2;

// How often the text occurs.
int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// Recording List > Export List..., Ok, a file name: the file lists every
// call of today's search.
TEST_F(Journey, ExportTheList)
{
    Start();
    const fs::path file = Path("calls.slk");
    Menu(RecordingListMenu, {"x"});
    ASSERT_TRUE(WaitForDialog("Export"));
    Screen().Key("Return");
    AnswerFileDialog("Save Recording List", file);
    // "Show the exported file?" No.
    AnswerMessage("Escape");
    ASSERT_GT(WaitForWrittenFile(file), 0u);
    const std::string exported = ReadFile(file);
    for (const std::string& time : RecordingTimes(Today()))
        EXPECT_EQ(Count(exported, time), 1) << time;
    ExpectMainWindowActive();
    ExpectMainWindowAnswers("the export");
}

// Rows picked with a click, the arrow keys, Shift and Ctrl clicks, after a
// sort by a column: Copy Selected Files copies exactly the rows highlighted.
TEST_F(Journey, CopyTheHighlightedRows)
{
    Start();
    const struct {
        const char* how;
        std::vector<std::pair<int, std::string>> clicks; // row, modifier
        int downs;
    } picks[] = {
        {"a click, then Down twice", {{2, ""}}, 2},
        {"a click, a Shift click and a Ctrl click", {{1, ""}, {3, "shift"}, {5, "ctrl"}}, 0},
    };
    int copy = 0;
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.how);
        for (const auto& [row, modifier] : pick.clicks)
            ClickRow(row, modifier);
        for (int i = 0; i < pick.downs; ++i)
            Screen().Key("Down");
        std::vector<int> highlighted;
        WaitUntil([&] {
            const std::vector<int> now = HighlightedRows();
            const bool same = now == highlighted;
            highlighted = now;
            return same && !now.empty();
        });
        const fs::path folder = Path("copy" + std::to_string(++copy));
        fs::create_directories(folder);
        Menu(RecordingListMenu, {"c"});
        AnswerFileDialog("Copy Selected Files", folder);
        size_t copied = 0;
        WaitUntil([&] {
            copied = size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
            return copied >= highlighted.size();
        });
        WaitUntil([] { return false; }, 1s); // no more come
        copied = size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
        EXPECT_EQ(copied, highlighted.size()) << "rows highlighted on the screen";
        ExpectMainWindowActive();
    }
}

// Ctrl clicks on three calls, Ctrl+T, Ok, a file name: the joined
// recording holds the three.
TEST_F(Journey, ConcatenateThreeCalls)
{
    const Window main = Start();
    ClickRow(0);
    ClickRow(1, "ctrl");
    ClickRow(2, "ctrl");
    ASSERT_TRUE(WaitUntil([&] { return HighlightedRows().size() == 3; })) << "three rows not highlighted";
    Screen().Key("ctrl+t");
    ASSERT_TRUE(WaitForDialog("Concatenate"));
    Screen().Key("Return");
    const fs::path joined = Path("joined.au");
    AnswerFileDialog("Save the updated recording", joined);
    const uintmax_t size = WaitForWrittenFile(joined);
    // Three recordings of several seconds each, at 8000 bytes a second.
    EXPECT_GT(size, 3u * 8000u * 3);
    // A message or a folder may follow; the main window stays usable.
    for (const Window& w : Screen().Windows())
        if (w.id != main.id)
            Screen().CloseBox(w);
    Screen().Focus(main);
    Screen().Key("ctrl+u");
    ExpectMainWindowAnswers("the concatenation");
}

// Dates and times typed into the search fields: the search lists exactly
// the calls of that range.
TEST_F(Journey, SearchATypedDateAndTimeRange)
{
    Start();
    const struct {
        const char* field;
        Rect where; // in the main window
        std::string text;
    } fields[] = {
        {"start date", {8, 140, 90, 22}, DaysAgo(3, "%m/%d/%Y")},
        {"end date", {138, 140, 90, 22}, DaysAgo(2, "%m/%d/%Y")},
        {"start time", {8, 185, 90, 22}, "09:00:00"},
        {"end time", {138, 185, 90, 22}, "12:30:00"},
    };
    for (const auto& field : fields) {
        Screen().Click(Main().bounds.x + field.where.x + 4, Main().bounds.y + field.where.CentreY());
        Screen().Key("Home");
        Screen().Type(field.text);
        Screen().Key("Tab");
    }
    Screen().Key("alt+b"); // Begin Search
    WaitUntil([&] { return HighlightedRows().size() == 1; }, 60s);
    const fs::path file = Path("range.slk");
    Menu(RecordingListMenu, {"x"});
    ASSERT_TRUE(WaitForDialog("Export"));
    Screen().Key("Return");
    AnswerFileDialog("Save Recording List", file);
    AnswerMessage("Escape");
    ASSERT_GT(WaitForWrittenFile(file), 0u);
    const std::string exported = ReadFile(file);

    int inRange = 0;
    for (int day = 2; day <= 3; ++day)
        for (const std::string& time : RecordingTimes(DaysAgo(day, "%Y%m%d")))
            if (time >= "09:00:00" && time <= "12:30:00") {
                ++inRange;
                EXPECT_EQ(Count(exported, DaysAgo(day, "%m/%d/%Y") + " " + time), 1) << time;
            }
    EXPECT_EQ(Count(exported, "/" + DaysAgo(0, "%Y")), inRange) << "calls outside the range listed";
}

} // namespace journeys
