// One journey: the real program on its own X server, with its own settings
// and recordings, driven only through the server as a user drives it.
#pragma once

#include "Desktop.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace journeys {

namespace fs = std::filesystem;

// The program started with an environment of its own; killed with the
// object unless it ended.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& environment, const fs::path& log,
                   const std::vector<std::string>& arguments = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // Waits for the end: the exit status (128 + the signal that ended it),
    // or -1 when it did not end in time.
    int WaitForExit(std::chrono::milliseconds bound = 60s);
    // As the system's `kill` does.
    void Signal(int signal);
    // What it wrote to standard output and error (its debug traces too).
    std::string Output() const;

private:
    fs::path log_;
    int pid_ = -1;
    bool ended_ = false;
};

class Journey : public ::testing::Test {
protected:
    Journey() = default;
    // On a screen of that size.
    Journey(int screenWidth, int screenHeight) : screenWidth_(screenWidth), screenHeight_(screenHeight) {}

    void SetUp() override;
    void TearDown() override;

    // Puts a window manager on the screen before the program starts.
    void UseWindowManager();
    // Starts the program and waits until its main window shows searched
    // calls, a current row highlighted; the window.
    Window Start(const std::vector<std::string>& moreEnvironment = {}, const std::vector<std::string>& arguments = {});
    // The program started by Start().
    RunningProgram& Program() { return *program_; }
    // Ends the X server under the running program, as a session's end may.
    void EndDisplay();
    // Starts the program once more beside the running one, with these
    // arguments, as a second start does; its exit status once it ended.
    int StartSecond(const std::vector<std::string>& arguments);
    // The same, not waited for.
    std::unique_ptr<RunningProgram> StartSecondRunning(const std::vector<std::string>& arguments);
    // Starts it once more for each list of arguments, all at one moment;
    // their exit statuses once they ended.
    std::vector<int> StartSeconds(const std::vector<std::vector<std::string>>& argumentLists);
    // Ends it through File > Exit; whether it ended by itself.
    bool Exit();

    // The main window as it is now.
    Window Main();
    // The grid's highlighted rows (the current row and the selected ones)
    // in the main window: their tops on the screen.
    std::vector<int> HighlightedRows();
    // The top of the row of the current cell, or -1.
    int CurrentRow();
    int RowHeight() const { return rowHeight_; }
    // How much lower than under a tool bar of one row the panels below the
    // tool bar stand (it wraps to more rows in a narrow window or a longer
    // language), learnt from where Start() found the grid's first row.
    int ToolBarGrowth();
    // Waits until the main window has stopped repainting and gives it the
    // keyboard, as the user's click into it would.
    void ClickIntoMainWindow();
    // Whether the main window answers: a click on its current row and Down
    // move its current row, a menu
    // opens on Alt+F and closes on Escape. Leaves the current row one lower.
    void ExpectMainWindowAnswers(const std::string& after);
    // Waits for a window whose title holds the text and gives it the
    // keyboard, as the user's click into it would.
    std::optional<Window> WaitForDialog(const std::string& titlePart);
    // Waits for a window other than those given, such as a menu.
    std::optional<Window> WaitForNewWindow(const std::vector<Window>& before, std::chrono::milliseconds bound = 30s);
    // Opens the menu bar's menu at that place (File is 0) from the keyboard,
    // then presses the keys given: the menus share mnemonics, so they are
    // walked with the arrow keys.
    void Menu(int index, const std::vector<std::string>& keys);
    // Answers the message box that comes up, its title holding the text,
    // with its last button (No).
    void AnswerMessage(const std::string& titlePart = {});
    // Answers a file or folder dialog of that title with the path typed.
    void AnswerFileDialog(const std::string& title, const fs::path& path);
    // Clicks the row that many rows below the first one shown, with a
    // modifier ("ctrl", "shift") held or none.
    void ClickRow(int row, const std::string& modifier = {});
    // A picture of part of the main window (coordinates in the window).
    Image Picture(const Rect& inWindow);
    // That picture once it stayed the same for half a second.
    Image SettledPicture(const Rect& inWindow);
    // Today's recordings, as "hh:mm:ss" of their start.
    std::vector<std::string> RecordingTimes(const std::string& day) const;
    static std::string Today();
    static std::string DaysAgo(int days, const char* format);
    // Waits until the file exists and keeps its size for a while; its size.
    static uintmax_t WaitForWrittenFile(const fs::path& file, std::chrono::milliseconds bound = 60s);
    static std::string ReadFile(const fs::path& file);

    // Keeps a picture of the screen beside the test's log.
    void SaveScreen(const std::string& name);

    fs::path Path(const std::string& relative) const { return folder_.path(relative); }
    const fs::path& Recordings() const { return recordings_; }
    Desktop& Screen() { return *desktop_; }
    std::string Log() const { return program_ ? program_->Output() : std::string(); }
    // How many searches the program has ended so far, by its log.
    size_t Searches() const;

private:
    // The rows of the main window where more than least pixels are marked.
    std::vector<int> rowsWhere(bool (*marked)(uint32_t), int least);

    int screenWidth_ = 1280;
    int screenHeight_ = 800;
    testsupport::TempFolder folder_{"journey"};
    fs::path recordings_;
    std::unique_ptr<XServer> server_;
    std::unique_ptr<WindowManager> windowManager_;
    std::vector<std::string> environment_; // the program's, from Start()
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<RunningProgram> program_;
    unsigned long main_ = 0;
    int starts_ = 0;
    int rowHeight_ = 0;
    int rowRight_ = 0; // where highlighted rows end on the screen
    int firstRow_ = 0; // the first row's top on the screen
};

} // namespace journeys
