// A private X server and what a user does and sees on it: top-level
// windows with their titles and places, keys and mouse buttons sent through
// the server (XTest), and pictures of the screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using XDisplay = struct _XDisplay;

namespace journeys {

using namespace std::chrono_literals;

// Polls until done() holds or the time is up; whether it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 30s);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

// A picture of part of the screen, 0xRRGGBB per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    Image Crop(const Rect& area) const;
    bool operator==(const Image&) const = default;
    // Written as PNG, to be looked at when a journey fails.
    void SavePng(const std::filesystem::path& file) const;
};

struct Window {
    unsigned long id = 0;
    std::string title;
    Rect bounds; // on the screen
    bool popup = false; // a menu, tool tip or completion list: no window a user answers
};

// This process's environment with some variables ("NAME=value") set or
// replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);
// Starts a program (looked up on PATH when its name has no slash) with this
// environment, nothing to read, its output and errors added to output, and
// passed as its descriptor 3 when it is not -1; its pid, or -1.
int Spawn(std::vector<std::string> argv, const std::vector<std::string>& environment,
          const std::filesystem::path& output, int passed = -1);

// Xvfb on a display number of its own (-displayfd: parallel servers never
// take the same one), ended with the object.
class XServer {
public:
    XServer(int width = 1280, int height = 800);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& Display() const { return display_; } // ":N"

private:
    int pid_ = -1;
    std::string display_;
};

// A window manager (openbox) on a server, as a user's desktop has one:
// frames with title bars around the windows, and the places of new ones.
// Ended with the object.
class WindowManager {
public:
    explicit WindowManager(const std::string& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it manages the screen's windows.
    bool Running() const { return running_; }

private:
    int pid_ = -1;
    bool running_ = false;
};

// A client connection to the server, as a user's hands and eyes.
class Desktop {
public:
    explicit Desktop(const std::string& display);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Connected() const { return display_ != nullptr; }

    // The mapped top-level windows, bottom first; menus and pop-ups are
    // among them. Under a window manager a window is the program's own
    // inside its frame, its bounds its client area.
    std::vector<Window> Windows();
    // The first mapped window whose title holds the text, waiting for it.
    std::optional<Window> WaitForWindow(const std::string& titlePart, std::chrono::milliseconds bound = 30s);
    // Waits until no mapped window's title holds the text.
    bool WaitForNoWindow(const std::string& titlePart, std::chrono::milliseconds bound = 30s);
    // The window of that id, if it is still mapped.
    std::optional<Window> Find(unsigned long id);

    // Keys by X key-symbol names ("Down", "Return", "F1", "a"); a chord
    // is written "ctrl+t", "alt+f", "shift+Down".
    void Key(const std::string& chord);
    void Type(const std::string& text);
    void KeyDown(const std::string& name);
    void KeyUp(const std::string& name);
    void Click(int x, int y, int button = 1);
    void DoubleClick(int x, int y);
    void MoveTo(int x, int y);
    // What a window manager does when the user clicks a window: gives it
    // the keyboard (there is none on this server).
    void Focus(const Window& window);
    // The window manager's close box: a WM_DELETE_WINDOW request.
    void CloseBox(const Window& window);
    // Asks for the window at this size, as the user's drag of its frame's
    // edge does; the window manager carries it out.
    void Resize(const Window& window, int width, int height);

    Image Grab(const Rect& area);
    Rect ScreenBounds();
    // The screen less the panels, as the window manager says (the whole
    // screen without one).
    Rect WorkArea();
    // A panel along the screen's bottom that far up, as a desktop's task
    // bar: a dock window that keeps its strip from the others. It stays
    // while this connection does.
    void AddPanel(int height);
    // The window with the frame the window manager drew around it.
    Rect Framed(const Window& window);
    // Whether a window manager has taken the screen.
    bool Managed();
    // Waits until the server has handled every request sent so far.
    void Sync();

private:
    unsigned long keycodeOf(const std::string& name, bool& shifted);

    XDisplay* display_ = nullptr;
};

} // namespace journeys
