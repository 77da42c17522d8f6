// The call list: searched, exported, selected with the mouse and the keys,
// copied and joined.
#include "Journey.h"

#include <algorithm>
#include <chrono>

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

// Recording List > Export List..., Ok, a file name: the file lists the
// calls of today's search, each once (the one still being recorded is in
// no catalogue yet).
TEST_F(Journey, ExportTheList)
{
    Start();
    const fs::path file = Path("calls.slk");
    Menu(RecordingListMenu, {"x"});
    ASSERT_TRUE(WaitForDialog("Export"));
    Screen().Key("Return");
    AnswerFileDialog("Save Recording List", file);
    AnswerMessage("Confirm"); // "Show the exported file?" No.
    ASSERT_GT(WaitForWrittenFile(file), 0u);
    const std::string exported = ReadFile(file);
    const std::vector<std::string> times = RecordingTimes(Today());
    const int listed = Count(exported, DaysAgo(0, "%m/%d/%Y "));
    int found = 0;
    for (const std::string& time : times) {
        EXPECT_LE(Count(exported, time), 1) << time;
        found += Count(exported, DaysAgo(0, "%m/%d/%Y ") + time);
    }
    EXPECT_EQ(found, listed);
    EXPECT_GE(listed, int(times.size()) - 1);
    ClickIntoMainWindow();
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
        // Read once the rows have stayed as they are for a second: a busy
        // program may not have taken the last click yet.
        std::vector<int> highlighted;
        auto since = std::chrono::steady_clock::now();
        WaitUntil([&] {
            const std::vector<int> now = HighlightedRows();
            if (now != highlighted) {
                highlighted = now;
                since = std::chrono::steady_clock::now();
            }
            return !now.empty() && std::chrono::steady_clock::now() - since >= 1s;
        });
        const fs::path folder = Path("copy" + std::to_string(++copy));
        fs::create_directories(folder);
        Menu(RecordingListMenu, {"c"}); // Copy Selected Files...
        AnswerFileDialog("Copy Selected Files", folder);
        size_t copied = 0;
        WaitUntil([&] {
            copied = size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
            return copied >= highlighted.size();
        });
        WaitUntil([] { return false; }, 1s); // no more come
        copied = size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
        EXPECT_EQ(copied, highlighted.size()) << "rows highlighted on the screen";
        ClickIntoMainWindow();
    }
}

// Ctrl clicks on three calls, Ctrl+T, Ok, a file name: the joined
// recording holds the three.
TEST_F(Journey, ConcatenateThreeCalls)
{
    Start();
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
}

// All of today's calls joined, one of them gone meanwhile: the join's
// "Cannot read file" comes in front of the status window that shows its
// progress, which stays on top of the program's other windows.
TEST_F(Journey, AJoinsMessageComesInFrontOfItsStatusWindow)
{
    UseWindowManager();
    const Window main = Start();
    Screen().Key("ctrl+a");
    Screen().Key("ctrl+t");
    ASSERT_TRUE(WaitForDialog("Concatenate"));
    // Neither the first in time, which heads the join, nor the last, which
    // may be in no catalogue yet.
    std::vector<fs::path> today;
    for (const auto& line : fs::directory_iterator(Recordings()))
        if (fs::is_directory(line.path() / Today()))
            for (const auto& file : fs::directory_iterator(line.path() / Today()))
                if (file.path().extension() == ".au")
                    today.push_back(file.path());
    ASSERT_GE(today.size(), 3u);
    std::sort(today.begin(), today.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename() < b.filename();
    });
    fs::remove(today[today.size() / 2]);

    Screen().Key("Return");
    AnswerFileDialog("Save the updated recording", Path("joined.au"));
    const std::optional<Window> status = Screen().WaitForWindow("Status");
    ASSERT_TRUE(status) << "no status window";
    // The box: the program's title, a window newer than the status window.
    std::optional<Window> box;
    ASSERT_TRUE(WaitUntil([&] {
        for (const Window& w : Screen().Windows())
            if (w.id > status->id && w.id != main.id && !w.popup && w.title.find("Ringsift") != std::string::npos)
                box = w;
        return box.has_value();
    })) << "no message about the recording gone";
    WaitUntil([] { return false; }, 1s); // the window manager has stacked them
    const std::vector<Window> stacked = Screen().Windows(); // bottom first
    const auto level = [&](unsigned long id) {
        return std::find_if(stacked.begin(), stacked.end(), [&](const Window& w) { return w.id == id; }) -
               stacked.begin();
    };
    ASSERT_LT(level(status->id), std::ssize(stacked));
    ASSERT_LT(level(box->id), std::ssize(stacked));
    if (level(box->id) < level(status->id))
        SaveScreen("box-under-status");
    EXPECT_GT(level(box->id), level(status->id)) << "the message box is under the status window";
    Screen().Focus(*box);
    Screen().Key("Return");
    EXPECT_TRUE(Screen().WaitForNoWindow("Status")) << "the join did not end";
    EXPECT_GT(WaitForWrittenFile(Path("joined.au")), 0u);
}

// Dates and times typed into the search fields after a click, as a user
// types them: the search lists exactly the calls of that range.
TEST_F(Journey, SearchATypedDateAndTimeRange)
{
    Start();
    const struct {
        const char* field;
        Rect where; // in the main window, under a tool bar of one row
        std::string text;
    } fields[] = {
        {"start date", {8, 140, 90, 22}, DaysAgo(3, "%m/%d/%Y")},
        {"end date", {138, 140, 90, 22}, DaysAgo(2, "%m/%d/%Y")},
        {"start time", {8, 185, 90, 22}, "09:00:00"},
        {"end time", {138, 185, 90, 22}, "12:30:00"},
    };
    // The click leaves the cursor in the first part; Ctrl+A would select
    // the call list's rows, not the field's text.
    for (const auto& field : fields) {
        Screen().Click(Main().bounds.x + field.where.x + 4, Main().bounds.y + ToolBarGrowth() + field.where.CentreY());
        Screen().Type(field.text);
        Screen().Key("Tab");
    }
    const Rect window{0, 0, Main().bounds.width, Main().bounds.height};
    const Image before = Picture(window);
    Menu(0, {"s"}); // File > Search
    // The list changes, then stays still for half a second.
    ASSERT_TRUE(WaitUntil([&] { return Picture(window) != before; })) << "the search changed nothing on the screen";
    SettledPicture(window);
    const fs::path file = Path("range.slk");
    Menu(RecordingListMenu, {"x"});
    ASSERT_TRUE(WaitForDialog("Export"));
    Screen().Key("Return");
    AnswerFileDialog("Save Recording List", file);
    AnswerMessage("Confirm");
    ASSERT_GT(WaitForWrittenFile(file), 0u);
    const std::string exported = ReadFile(file);

    // "Apply time filter to: Start / End": one span from the first day's
    // start time to the last day's end time.
    int inRange = 0;
    for (int day = 2; day <= 3; ++day)
        for (const std::string& time : RecordingTimes(DaysAgo(day, "%Y%m%d")))
            if (day == 3 ? time >= "09:00:00" : time <= "12:30:00") {
                ++inRange;
                EXPECT_EQ(Count(exported, DaysAgo(day, "%m/%d/%Y") + " " + time), 1) << time;
            }
    int listed = 0;
    for (int day = 0; day < 14; ++day) // the recordings' days
        listed += Count(exported, DaysAgo(day, "%m/%d/%Y "));
    EXPECT_EQ(listed, inRange) << "calls outside the range listed";
}

} // namespace journeys
