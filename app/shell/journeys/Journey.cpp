/*
 * Runs the program on an X display of its own and works it as a user would, with keys, clicks and
 * pictures of the screen. SetUp makes the recordings, writes settings that name them and starts
 * the display; Start then runs the program and waits until a call is listed; TearDown stops the
 * program before the display it draws on. The state of the list is read from pixels: one scan
 * finds bands of marked rows and keeps the row height and right edge it measured. Clicks on rows
 * rely on those measurements, and second starts on the environment Start stored, so Start has to
 * come first.
 */
#include "Journey.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sys/wait.h>

namespace journeys {

namespace {

// A file that cannot be opened reads as an empty string, so a caller can poll for text in a file
// that is not there yet.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The grid's current cell: yellow, shaded where the focus frame is.
bool currentCell(uint32_t pixel)
{
    // Pixels are 0xRRGGBB. Pure yellow 0xFFFF00 passes; white 0xFFFFFF fails, since its blue part
    // 0xFF is above 0x30.
    return (pixel >> 16) >= 0xE0 && ((pixel >> 8) & 0xFF) >= 0xE0 && (pixel & 0xFF) <= 0x30;
}

// The grid's highlighted rows: navy while the grid has no focus, blue
// (lighter under the mouse) while it has, the current cell yellow.
bool highlighted(uint32_t pixel)
{
    // The three blues are compared whole, so a pixel's top byte has to be zero for a match.
    return pixel == 0x000080 || pixel == 0x308CC6 || pixel == 0x54A0D0 || currentCell(pixel);
}

} // namespace

// ---------------------------------------------------------- RunningProgram

RunningProgram::RunningProgram(const std::vector<std::string>& environment, const fs::path& log,
                               const std::vector<std::string>& arguments)
    : log_(log)
{
    std::vector<std::string> argv{RINGSIFT_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = Spawn(argv, environment, log);
}

// A program still running is killed, then waited for, so that no zombie stays behind. SIGKILL
// cannot be caught, so the wait needs no bound.
RunningProgram::~RunningProgram()
{
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Gives the exit status, or 128 plus the signal's number when a signal ended the program: 137 for
// SIGKILL (9). It gives -1 when the bound passes first, and also on a second call after the end,
// because the status can be collected only once.
int RunningProgram::WaitForExit(std::chrono::milliseconds bound)
{
    int status = 0;
    if (ended_ || !WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, bound))
        return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string RunningProgram::Output() const { return readAll(log_); }

// Once the end was collected, the system may give the process id to another process, so nothing is
// sent any more.
void RunningProgram::Signal(int signal)
{
    if (pid_ > 0 && !ended_)
        kill(pid_, signal);
}

// ----------------------------------------------------------------- Journey

void Journey::SetUp()
{
    recordings_ = folder_.Folder("recordings");
    const fs::path log = Path("recgen.log");
    const int recgen = Spawn({RINGSIFT_RECGEN, "--out", recordings_.string(), "--preset", "demo", "--today", Today()},
                             EnvironmentWith({}), log);
    // Starts as a failure, so a wait that yields no status is not taken for success.
    int status = -1;
    ASSERT_GT(recgen, 0);
    waitpid(recgen, &status, 0);
    ASSERT_EQ(status, 0) << readAll(log);

    // The settings name the recordings folder, as after a first choice.
    const fs::path registry = folder_.Folder("registry");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before any
    // program can read the settings.
    std::ofstream(registry / "HKEY_CURRENT_USER.reg")
        << "RINGSIFT REGISTRY HIVE 1\n[\"Software\\\\Vornak, Inc.\\\\Ringsift\"]\n\"Path\"=sz:\"" << recordings_.string()
        << "\"\n";

    // The server comes first, because the desktop connects to the display it offers.
    server_ = std::make_unique<XServer>(screenWidth_, screenHeight_);
    ASSERT_TRUE(server_->Running()) << "Xvfb did not start (scripts/setup installs it)";
    desktop_ = std::make_unique<Desktop>(server_->Display());
    ASSERT_TRUE(desktop_->Connected());
}

void Journey::TearDown()
{
    // The picture and the log are taken while program and display still live. A SetUp that failed
    // early leaves no desktop, and then there is nothing to picture.
    if (HasFailure() && desktop_) {
        SaveScreen("failed");
        std::cerr << "The program's output:\n" << Log() << '\n';
    }
    // The clients go before the server, so the program is not ended by the loss of its display.
    program_.reset();
    desktop_.reset();
    windowManager_.reset();
    server_.reset();
}


// The file is named after suite, test and picture. Parameterised tests have slashes in their
// names, which would act as folders, so "Journey/DialogFit" becomes "Journey_DialogFit".
void Journey::SaveScreen(const std::string& name)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string(test->test_suite_name()) + "." + test->name() + "-" + name + ".png";
    std::replace(file.begin(), file.end(), '/', '_');
    Screen().Grab(Screen().ScreenBounds()).SavePng(fs::path(RINGSIFT_JOURNEY_PICTURES) / file);
}

void Journey::UseWindowManager()
{
    windowManager_ = std::make_unique<WindowManager>(server_->Display());
    ASSERT_TRUE(windowManager_->Running()) << "openbox did not start (scripts/setup installs it)";
}

// Takes the display away while the program is left running. With the desktop gone, TearDown saves
// neither picture nor output for a later failure.
void Journey::EndDisplay()
{
    desktop_.reset();
    windowManager_.reset();
    server_.reset();
}

// The second program lives only for this statement: if it has not ended within the default bound,
// the result is -1 and its destructor kills it.
int Journey::StartSecond(const std::vector<std::string>& arguments)
{
    return StartSecondRunning(arguments)->WaitForExit();
}

// Runs with the environment the last Start stored, so both programs share display, settings and
// runtime folder. The counter gives each start a log of its own, so one program's output does not
// mix with another's.
std::unique_ptr<RunningProgram> Journey::StartSecondRunning(const std::vector<std::string>& arguments)
{
    auto second = std::make_unique<RunningProgram>(environment_, Path("program-" + std::to_string(++starts_) + ".log"),
                                                   arguments);
    EXPECT_TRUE(second->Started());
    return second;
}

// All programs are started before the first is waited for, so that they overlap. The statuses come
// in the order of the argument lists, not in the order the programs ended.
std::vector<int> Journey::StartSeconds(const std::vector<std::vector<std::string>>& argumentLists)
{
    std::vector<std::unique_ptr<RunningProgram>> seconds;
    for (const std::vector<std::string>& arguments : argumentLists) {
        seconds.push_back(std::make_unique<RunningProgram>(
            environment_, Path("program-" + std::to_string(++starts_) + ".log"), arguments));
        EXPECT_TRUE(seconds.back()->Started());
    }
    std::vector<int> statuses;
    for (const auto& second : seconds)
        statuses.push_back(second->WaitForExit());
    return statuses;
}

Window Journey::Start(const std::vector<std::string>& moreEnvironment, const std::vector<std::string>& arguments)
{
    const fs::path run = folder_.Folder("run");
    // A runtime directory must be open to its owner alone (mode 0700).
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> environment{
        "DISPLAY=" + server_->Display(),
        "QT_QPA_PLATFORM=xcb",
        "XDG_RUNTIME_DIR=" + run.string(),
        "RINGSIFT_REGISTRY_DIR=" + Path("registry").string(),
        "XDG_CONFIG_HOME=" + folder_.Folder("config").string(),
        "XDG_DATA_HOME=" + folder_.Folder("data").string(),
        "RINGSIFT_COMMON_APPDATA=" + folder_.Folder("common").string(),
        "HOME=" + folder_.Folder("home").string(),
        "RINGSIFT_DEBUGVIEW=1",
        "LSAN_OPTIONS=suppressions=" RINGSIFT_LSAN_SUPPRESSIONS,
    };
    environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
    // The former program has to be gone before the next one starts. Assigning alone would destroy
    // it only after the new one was running, which would then be a second start.
    program_.reset();
    environment_ = EnvironmentWith(environment);
    program_ = std::make_unique<RunningProgram>(environment_, Path("program-" + std::to_string(++starts_) + ".log"),
                                                arguments);
    EXPECT_TRUE(program_->Started());

    // The main window is the one that holds the menu bar; the splash
    // window comes and goes before it.
    std::optional<Window> main = Screen().WaitForWindow("Ringsift", 120s);
    EXPECT_TRUE(main) << "no main window";
    if (!main)
        return {};
    main_ = main->id;
    // Search today's calls: File > Search, which stays off until the
    // start-up is done, so it is asked for again until a search runs, as
    // the status bar shows. The search's status window takes the keyboard
    // while it runs; the user clicks into the window again.
    const Rect statusBar{main->bounds.x, main->bounds.y + main->bounds.height - 18, main->bounds.width, 18};
    EXPECT_TRUE(WaitUntil(
        [&] {
            const Image status = Screen().Grab(statusBar);
            Screen().Focus(*main);
            Screen().Key("alt+f");
            Screen().Key("s");
            const auto listed = [&] { return HighlightedRows().size() == 1; };
            // A status bar unchanged for 3 s means the keys had no effect, and they are sent
            // again. If it changed, a search is taken to be running and gets 10 s more to list a
            // call.
            return WaitUntil([&] { return listed() || Screen().Grab(statusBar) != status; }, 3s) &&
                   WaitUntil(listed, 10s);
        },
        120s))
        << "no call listed";
    Screen().Focus(*main);
    // Clicking the current row's last cell takes the keyboard to the grid.
    firstRow_ = CurrentRow();
    // CurrentRow also measured the row height and right edge that the next click uses.
    EXPECT_GE(firstRow_, 0) << "no current row";
    Screen().Click(rowRight_ - 4, firstRow_ + rowHeight_ / 2);
    return Main();
}

// Zero for a tool bar of one row. With the window at y 10 and the first row at y 202, the growth
// is 202 - 10 - 168 = 24. The first row is the one Start measured; it is not looked up again here.
int Journey::ToolBarGrowth()
{
    // The first row's top in the window under a tool bar of one row.
    constexpr int kFirstRowTop = 168;
    return firstRow_ - Main().bounds.y - kFirstRowTop;
}

// True for any end within the bound, whatever the exit status; the main window needs the keyboard
// beforehand.
bool Journey::Exit()
{
    Screen().Key("alt+f");
    Screen().Key("x");
    return program_->WaitForExit() >= 0;
}

// Looked up afresh each time, so the bounds are current. A window that is gone comes back with id
// 0.
Window Journey::Main()
{
    std::optional<Window> main = Screen().Find(main_);
    return main ? *main : Window{};
}

// Finds the screen y of the top of each marked row. A pixel line belongs to a band when more than
// least of its pixels are marked; each band is then cut into rows. As a side effect it updates
// rowRight_ and, the first time a current cell is seen, rowHeight_.
std::vector<int> Journey::rowsWhere(bool (*marked)(uint32_t), int least)
{
    const Window main = Main();
    if (main.id == 0)
        return {};
    const Image image = Screen().Grab(main.bounds);
    std::vector<int> tops;
    int top = -1;
    // Runs one line past the image, where the count stays 0, so that a band touching the bottom
    // edge is closed too.
    for (int y = 0; y <= image.height; ++y) {
        int count = 0;
        int right = 0;
        for (int x = 0; y < image.height && x < image.width; ++x)
            if (marked(image.At(x, y))) {
                ++count;
                right = x;
            }
        const bool inBand = count > least;
        if (inBand)
            rowRight_ = main.bounds.x + right;
        if (inBand && top < 0)
            top = y;
        if (!inBand && top >= 0) {
            // The current cell is one row, a grid line apart from the next;
            // adjacent rows can make one band. Other bands (a menu's or a
            // progress bar over the window) say nothing of the rows' height.
            if (rowHeight_ == 0 && marked == currentCell)
                rowHeight_ = y - top + 1;
            // With a height of 18, a band from 168 up to 203 gives rows at 168 and 186; 204 is
            // dropped, as its middle 213 lies past the end. A remnant of half a row or less thus
            // counts as none. Before the height is known, a band is one row.
            const int step = rowHeight_ > 0 ? rowHeight_ : y - top + 1;
            for (int row = top; row + step / 2 < y; row += step)
                tops.push_back(main.bounds.y + row);
            top = -1;
        }
    }
    return tops;
}

// A row is highlighted where more of it is than a narrow column's width: the
// current cell alone (the time column) makes one.
std::vector<int> Journey::HighlightedRows() { return rowsWhere(highlighted, 100); }

// Gives -1 when no band or more than one is found, so a caller can poll until the picture is
// unambiguous.
int Journey::CurrentRow()
{
    const std::vector<int> rows = rowsWhere(currentCell, 40);
    return rows.size() == 1 ? rows[0] : -1;
}

// Windows are told apart by id, so the list must be taken before the action that opens the new
// one. Empty when the bound passes.
std::optional<Window> Journey::WaitForNewWindow(const std::vector<Window>& before, std::chrono::milliseconds bound)
{
    std::optional<Window> found;
    WaitUntil(
        [&] {
            for (const Window& w : Screen().Windows())
                if (std::none_of(before.begin(), before.end(), [&](const Window& b) { return b.id == w.id; }))
                    return bool(found = w);
            return false;
        },
        bound);
    return found;
}

std::string Journey::Today() { return DaysAgo(0, "%Y%m%d"); }

// Steps back in units of 86400 seconds and formats the local time. The text must fit in 31
// characters, beyond which strftime leaves the buffer undefined.
std::string Journey::DaysAgo(int days, const char* format)
{
    const std::time_t then = std::time(nullptr) - std::time_t(days) * 86400;
    std::tm local{};
    localtime_r(&then, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string Journey::ReadFile(const fs::path& file) { return readAll(file); }

// The count grows over the program's whole run, so tests note it before an action and compare
// afterwards.
size_t Journey::Searches() const
{
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find("Exiting SearchExecute()"); at != std::string::npos;
         at = log.find("Exiting SearchExecute()", at + 1))
        ++count;
    return count;
}

// Waits for a size above zero that stops changing. When the bound passes, the last size seen is
// returned, even if the file was still growing; 0 means missing or empty.
uintmax_t Journey::WaitForWrittenFile(const fs::path& file, std::chrono::milliseconds bound)
{
    uintmax_t size = 0;
    int steady = 0;
    std::error_code error;
    WaitUntil(
        [&] {
            const uintmax_t now = fs::file_size(file, error);
            // Sizes read as 0, 400, 900, 900 leave steady at 1; any change or error starts the
            // count again.
            steady = !error && now > 0 && now == size ? steady + 1 : 0;
            size = error ? 0 : now;
            return steady >= 25; // half a second unchanged
        },
        bound);
    return size;
}

std::vector<std::string> Journey::RecordingTimes(const std::string& day) const
{
    std::vector<std::string> times;
    for (const auto& line : fs::directory_iterator(recordings_))
        if (fs::is_directory(line.path() / day))
            for (const auto& file : fs::directory_iterator(line.path() / day)) {
                // A stem such as "134507" becomes "13:45:07"; stems of another length are passed
                // over. With two digits for each part, sorting as text is sorting by time.
                const std::string name = file.path().stem().string();
                if (file.path().extension() == ".au" && name.size() == 6)
                    times.push_back(name.substr(0, 2) + ":" + name.substr(2, 2) + ":" + name.substr(4, 2));
            }
    std::sort(times.begin(), times.end());
    return times;
}

// Menus count from File as 0, so index 3 presses Right three times. The main window must have the
// keyboard first.
void Journey::Menu(int index, const std::vector<std::string>& keys)
{
    Screen().Key("alt+f");
    for (int i = 0; i < index; ++i)
        Screen().Key("Right");
    for (const std::string& key : keys)
        Screen().Key(key);
}

// Fails no test by itself: the caller must check for an empty result.
std::optional<Window> Journey::WaitForDialog(const std::string& titlePart)
{
    std::optional<Window> dialog = Screen().WaitForWindow(titlePart);
    if (dialog)
        Screen().Focus(*dialog);
    return dialog;
}

void Journey::AnswerMessage(const std::string& titlePart)
{
    // The box is the newest window the user answers (the program's windows
    // get rising ids); the dialog that asked may not be unmapped yet.
    std::optional<Window> box;
    WaitUntil([&] {
        // The main window's title can hold the same text, so its id and all lower ones are ruled
        // out. Among the matches the highest id wins.
        for (const Window& w : Screen().Windows())
            if (w.id > main_ && !w.popup && w.title.find(titlePart) != std::string::npos && w.bounds.width >= 150 &&
                w.bounds.height >= 60 && (!box || w.id > box->id))
                box = w;
        return bool(box);
    });
    ASSERT_TRUE(box) << "no message box \"" << titlePart << "\"";
    // Its last button (No, Cancel) sits in its bottom right corner.
    Screen().Click(box->bounds.x + box->bounds.width - 51, box->bounds.y + box->bounds.height - 22);
    EXPECT_TRUE(WaitUntil([&] { return !Screen().Find(box->id); })) << "the message box stayed open";
}

void Journey::AnswerFileDialog(const std::string& title, const fs::path& path)
{
    const std::optional<Window> dialog = WaitForDialog(title);
    ASSERT_TRUE(dialog) << "no file dialog \"" << title << "\"";
    // Selects what the name box holds, so that the typed path replaces it.
    Screen().Key("ctrl+a");
    Screen().Type(path.string());
    // The first Enter may only take the completion list's choice.
    bool closed = false;
    for (int enter = 0; enter < 3 && !closed; ++enter) {
        Screen().Key("Return");
        closed = Screen().WaitForNoWindow(title, 5s);
    }
    EXPECT_TRUE(closed) << "the file dialog stayed open";
}

// Row 0 is the first row as Start found it: with its top at 200 and a height of 18, row 2 is
// clicked at 200 + 36 + 9 = 245. Any modifier other than "ctrl" holds Shift.
void Journey::ClickRow(int row, const std::string& modifier)
{
    const int y = firstRow_ + row * rowHeight_ + rowHeight_ / 2;
    if (!modifier.empty())
        Screen().KeyDown(modifier == "ctrl" ? "Control_L" : "Shift_L");
    Screen().Click(rowRight_ - 4, y);
    if (!modifier.empty())
        Screen().KeyUp(modifier == "ctrl" ? "Control_L" : "Shift_L");
}

Image Journey::Picture(const Rect& inWindow)
{
    const Window main = Main();
    return Screen().Grab({main.bounds.x + inWindow.x, main.bounds.y + inWindow.y, inWindow.width, inWindow.height});
}

// Returns once 25 comparisons in a row found no change. If the picture never settles, the last one
// is returned when the wait runs out.
Image Journey::SettledPicture(const Rect& inWindow)
{
    Image last = Picture(inWindow);
    int still = 0;
    WaitUntil([&] {
        Image now = Picture(inWindow);
        still = now == last ? still + 1 : 0;
        last = std::move(now);
        return still >= 25;
    });
    return last;
}

// Waits for two equal pictures in succession before giving the window the keyboard, since keys
// sent while it still repaints may be lost. The first picture is compared with an empty image, so
// at least two are taken.
void Journey::ClickIntoMainWindow()
{
    Image before;
    WaitUntil([&] {
        Image now = Picture({0, 0, Main().bounds.width, Main().bounds.height});
        const bool still = now == before;
        before = std::move(now);
        return still;
    });
    Screen().Focus(Main());
}

// Checks the grid with the Down key, then the menu bar with Alt+F. A visible row is needed below
// the current one, or Down has nowhere to move.
void Journey::ExpectMainWindowAnswers(const std::string& after)
{
    SCOPED_TRACE("after " + after);
    int row = -1;
    WaitUntil([&] { return (row = CurrentRow()) >= 0; });
    ASSERT_GE(row, 0) << "no current row";
    // A click on the current row takes the keyboard to the grid.
    Screen().Click(rowRight_ - 4, row + rowHeight_ / 2);
    Screen().Key("Down");
    EXPECT_TRUE(WaitUntil([&] { return CurrentRow() == row + RowHeight(); })) << "Down did not move the current row";

    // Taken before Alt+F, so the menu is recognised as the window that was not there.
    const std::vector<Window> before = Screen().Windows();
    Screen().Key("alt+f");
    const std::optional<Window> menu = WaitForNewWindow(before);
    EXPECT_TRUE(menu) << "Alt+F opened no menu";
    if (menu) {
        Screen().Key("Escape");
        EXPECT_TRUE(WaitUntil([&] { return !Screen().Find(menu->id); })) << "Escape left the menu open";
        // Escape on the menu bar gives the keys back to the grid.
        Screen().Key("Escape");
    }
}

} // namespace journeys
