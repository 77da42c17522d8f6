/*
 * Runs the programs a journey needs and plays the user on their X screen through Xlib and XTest.
 * Spawn starts Xvfb, whose display number comes back through a pipe, and openbox, whose arrival a
 * short-lived Desktop watches for. A Desktop then holds one connection: Windows lists what is on
 * the screen, the lookups and waits are built on that list, and input goes out as XTest events.
 * The methods use that connection without testing it, so Connected has to hold before they are
 * called. Input methods mostly end in Sync, which covers the server but not the program's
 * reaction; that has to be awaited with WaitUntil.
 */
#include "Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace journeys {

// The condition is tested before the clock, so it runs at least once even with a bound of zero,
// and one that comes true during the last sleep still counts. A condition that never holds turns
// the call into a plain pause of about the bound.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// ------------------------------------------------------------------ Image

namespace {

// Most significant byte first, as PNG wants its numbers: 258 is appended as 0, 0, 1, 2.
void putBig32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(value >> shift));
}

void putChunk(std::ofstream& out, const char* type, const std::string& data)
{
    std::string chunk;
    putBig32(chunk, uint32_t(data.size()));
    // The length written before this counts the data alone, while the checksum covers the four
    // type letters and the data. Both are therefore joined first and summed as one string.
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    putBig32(chunk, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    out << chunk;
}

} // namespace

// The area has to lie within the picture, since At does no range check. Pixels are appended row by
// row, the order At computes with: in a part 100 wide, the pixel at x 3, y 2 has index 203.
Image Image::Crop(const Rect& area) const
{
    Image part{area.width, area.height, {}};
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            part.pixels.push_back(At(x, y));
    return part;
}

void Image::SavePng(const std::filesystem::path& file) const
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each row is led by its own filter byte, so a row takes 1 + 3 * width bytes before
        // compression.
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const uint32_t p = At(x, y);
            raw += {char(p >> 16), char(p >> 8), char(p)};
        }
    }
    // compress takes the room available in size and leaves the length used there, so the buffer
    // starts at the worst case and is cut afterwards. Without the cut, IDAT would carry trailing
    // zero bytes.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    packed.resize(size);
    std::string header;
    putBig32(header, uint32_t(width));
    putBig32(header, uint32_t(height));
    header += {8, 2, 0, 0, 0}; // 8-bit RGB
    std::ofstream out(file, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n";
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", {});
}

// ---------------------------------------------------------------- Programs

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
    // Keyed by the name before the equals sign, so a change replaces the inherited entry instead
    // of standing beside it; among the changes the last one for a name wins. Variables can be set
    // to nothing this way but not removed, and the result comes out sorted by name.
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        all[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : changes)
        all[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> result;
    for (const auto& [name, entry] : all)
        result.push_back(entry);
    return result;
}

int Spawn(std::vector<std::string> argv, const std::vector<std::string>& environment,
          const std::filesystem::path& output, int passed)
{
    // posix_spawnp wants arrays of writable C strings ended by a null pointer. The pointers lead
    // into argv and the local copy of the environment, so neither may change between here and the
    // call.
    std::vector<char*> args, env;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> strings(environment);
    for (std::string& e : strings)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they are added. The passed descriptor is
    // copied to 3 first, and the copy stays open in the new program even when the original is
    // marked close-on-exec.
    if (passed >= 0)
        posix_spawn_file_actions_adddup2(&actions, passed, 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Has to follow the opening of descriptor 1: errors then share its open file, and both streams
    // append to the same output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // The result is an error number, not -1, and pid can't be relied on after a failure, hence the
    // reset. The program is looked up on this process's PATH, not on the one in the environment
    // handed over.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// ---------------------------------------------------------------- XServer

XServer::XServer(int width, int height)
{
    // Close-on-exec keeps both pipe ends out of the programs started; the server gets the write
    // end only as its descriptor 3.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                 EnvironmentWith({}), "/dev/null", ready[1]);
    // This process must give up its write end. Otherwise a server that dies early would not end
    // the pipe, and the loop below would wait out its whole time.
    close(ready[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    // Each byte is awaited for up to 30 seconds and a line feed ends the number: "99" and a line
    // feed give the display ":99". If the server fails to start or exits without a word, the
    // number stays empty and Running is false.
    pollfd wait{ready[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&wait, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(ready[0]);
    if (!number.empty())
        display_ = ":" + number;
}

XServer::~XServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waits until the server is really gone and collects its exit status, so no zombie process
        // stays behind.
        waitpid(pid_, nullptr, 0);
    }
}

// ---------------------------------------------------------- WindowManager

WindowManager::WindowManager(const std::string& display)
{
    pid_ = Spawn({"openbox", "--sm-disable"}, EnvironmentWith({"DISPLAY=" + display}), "/dev/null");
    if (pid_ > 0) {
        // This connection serves the wait only and closes with the block. If the manager starts
        // but never announces itself, running_ stays false while pid_ is kept, so the destructor
        // still ends the process.
        Desktop watcher(display);
        running_ = watcher.Connected() && WaitUntil([&] { return watcher.Managed(); }, 30s);
    }
}

WindowManager::~WindowManager()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// ---------------------------------------------------------------- Desktop

namespace {

// Windows come and go between a listing and a question about one of them:
// such errors are expected, and Xlib's default handler would end the test.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

Desktop::Desktop(const std::string& display) : display_(XOpenDisplay(display.c_str()))
{
    // The handler belongs to the whole process, not to this connection. With it in place a failed
    // request is noticed only through what the call returns, so results such as those of
    // XQueryTree and XGetImage are checked.
    XSetErrorHandler(ignoreErrors);
}

Desktop::~Desktop()
{
    if (display_)
        XCloseDisplay(display_);
}

namespace {

std::string titleOf(Display* display, ::Window window)
{
    // The UTF-8 title is preferred. When the window has none, the request succeeds but delivers no
    // data, and the older WM_NAME is fetched instead. A window with neither gets an empty title.
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    } else if (char* plain = nullptr; XFetchName(display, window, &plain) && plain) {
        title = plain;
        XFree(plain);
    }
    return title;
}

} // namespace

namespace {

bool hasProperty(Display* display, ::Window window, const char* name)
{
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // One unit of the value is enough, because only the type is of interest: it stays None when
    // the property is absent or the request fails.
    XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    if (data)
        XFree(data);
    return type != None;
}

// The program's window inside a window manager's frame: the one that
// carries the manager's WM_STATE; none without a manager.
::Window clientIn(Display* display, ::Window frame, int depth = 3)
{
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ::Window client = 0;
    // Looks depth first through at most three levels below the frame and stops at the first match.
    // The child list is Xlib's memory and is freed below even when nothing was found.
    if (depth > 0 && XQueryTree(display, frame, &root, &parent, &children, &count))
        for (unsigned i = 0; i < count && !client; ++i)
            client = hasProperty(display, children[i], "WM_STATE") ? children[i]
                                                                    : clientIn(display, children[i], depth - 1);
    if (children)
        XFree(children);
    return client;
}

} // namespace

std::vector<Window> Desktop::Windows()
{
    std::vector<Window> found;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    // The server lists the root's children in stacking order, lowest first, and the result keeps
    // that order; callers compare positions in it to tell which window is on top.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        // A window may vanish after the listing, in which case its attributes can't be read and it
        // is skipped like an unmapped one.
        if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable)
            continue;
        ::Window window = children[i];
        // A window that bears no WM_STATE itself may be a manager's frame, so its client is looked
        // for and takes its place, attributes included. Without a manager the search finds nothing
        // and the window stands for itself.
        if (a.override_redirect == False && !hasProperty(display_, window, "WM_STATE"))
            if (const ::Window client = clientIn(display_, window); client && XGetWindowAttributes(display_, client, &a))
                window = client;
        int x = a.x, y = a.y;
        ::Window child;
        // Attributes give a position relative to the parent. For a child of the root that is
        // already the place on the screen, but a client inside a frame has to be translated.
        if (window != children[i])
            XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child);
        found.push_back({window, titleOf(display_, window), {x, y, a.width, a.height}, a.override_redirect == True});
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<Window> Desktop::WaitForWindow(const std::string& titlePart, std::chrono::milliseconds bound)
{
    std::optional<Window> window;
    WaitUntil(
        [&] {
            // The assignment stores the match and yields true at once, so with several matches the
            // lowest in the stack is returned. After a timeout the optional is still empty.
            for (const Window& w : Windows())
                if (w.title.find(titlePart) != std::string::npos)
                    return bool(window = w);
            return false;
        },
        bound);
    return window;
}

// Holds at once if no such window has appeared yet, so a caller waiting for one to close should
// have seen it open first.
bool Desktop::WaitForNoWindow(const std::string& titlePart, std::chrono::milliseconds bound)
{
    return WaitUntil(
        [&] {
            for (const Window& w : Windows())
                if (w.title.find(titlePart) != std::string::npos)
                    return false;
            return true;
        },
        bound);
}

std::optional<Window> Desktop::Find(unsigned long id)
{
    for (const Window& w : Windows())
        if (w.id == id)
            return w;
    return std::nullopt;
}

// Finds the key that bears a symbol and tells whether Shift is needed for it; 0 when no key bears
// it.
unsigned long Desktop::keycodeOf(const std::string& name, bool& shifted)
{
    KeySym sym = XStringToKeysym(name.c_str());
    // Punctuation has names such as "slash", so the character itself is not found by name. Its
    // Latin-1 code equals its key symbol, and the unsigned cast keeps codes above 127 from turning
    // negative.
    if (sym == NoSymbol && name.size() == 1)
        sym = KeySym(static_cast<unsigned char>(name[0]));
    const KeyCode code = XKeysymToKeycode(display_, sym);
    // Shift is needed only if the symbol is missing from the plain level and present on the
    // shifted one. On a US layout the colon shares a key with the semicolon, so it gives true; "a"
    // gives false.
    shifted = code && XkbKeycodeToKeysym(display_, code, 0, 0) != sym && XkbKeycodeToKeysym(display_, code, 0, 1) == sym;
    return code;
}

// Presses the key alone and ignores whether its symbol needs Shift; a caller who wants the shifted
// symbol must hold Shift, as Key does. The key stays down until KeyUp is called with the same
// name.
void Desktop::KeyDown(const std::string& name)
{
    bool shifted;
    XTestFakeKeyEvent(display_, unsigned(keycodeOf(name, shifted)), True, 0);
    XFlush(display_);
}

void Desktop::KeyUp(const std::string& name)
{
    bool shifted;
    XTestFakeKeyEvent(display_, unsigned(keycodeOf(name, shifted)), False, 0);
    XFlush(display_);
}

void Desktop::Key(const std::string& chord)
{
    static const std::pair<const char*, const char*> modifiers[] = {
        {"ctrl", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}};
    std::vector<std::string> held;
    std::string rest = chord;
    // Splits off one modifier per turn: "ctrl+t" leaves "t" with Control_L held. A plus sign at
    // the very end is the key itself, so "+" and "ctrl++" both end with "+" as the rest. A prefix
    // that is not in the table is dropped.
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        const std::string part = rest.substr(0, plus);
        for (const auto& [short_name, key] : modifiers)
            if (part == short_name)
                held.push_back(key);
        rest = rest.substr(plus + 1);
    }
    bool shifted = false;
    const unsigned code = unsigned(keycodeOf(rest, shifted));
    if (shifted)
        held.push_back("Shift_L");
    for (const std::string& m : held)
        KeyDown(m);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    // Modifiers are released in the reverse order, after the key, so none stays down to alter the
    // next input.
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        KeyUp(*m);
    Sync();
}

void Desktop::Type(const std::string& text)
{
    // A printable ASCII character is its own key symbol.
    for (char c : text)
        Key(std::string(1, c));
}

void Desktop::MoveTo(int x, int y)
{
    // The screen number -1 means the one the pointer is on. Button events carry no position of
    // their own, so Click and DoubleClick have to move the pointer here first.
    XTestFakeMotionEvent(display_, -1, x, y, 0);
    Sync();
}

void Desktop::Click(int x, int y, int button)
{
    MoveTo(x, y);
    XTestFakeButtonEvent(display_, unsigned(button), True, 0);
    XTestFakeButtonEvent(display_, unsigned(button), False, 0);
    Sync();
}

void Desktop::DoubleClick(int x, int y)
{
    MoveTo(x, y);
    // Both clicks are sent without a wait or a movement between them, so that the program sees
    // them close enough together to count as one double click.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display_, 1, True, 0);
        XTestFakeButtonEvent(display_, 1, False, 0);
    }
    Sync();
}

void Desktop::Focus(const Window& window)
{
    XSetInputFocus(display_, window.id, RevertToParent, CurrentTime);
    Sync();
}

void Desktop::CloseBox(const Window& window)
{
    // The event goes to the client that created the window, which is why the id must be the
    // program's own window, as Windows returns it, and not the frame. It is only a request: the
    // program may ask a question first or stay open.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window.id, False, NoEventMask, &event);
    Sync();
}

void Desktop::Resize(const Window& window, int width, int height)
{
    XResizeWindow(display_, window.id, unsigned(width), unsigned(height));
    Sync();
}

Image Desktop::Grab(const Rect& area)
{
    Image image;
    XImage* x = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, unsigned(area.width),
                          unsigned(area.height), AllPlanes, ZPixmap);
    // Happens for instance when the area reaches beyond the screen. The caller gets a picture of
    // width and height 0.
    if (!x)
        return image;
    image.width = area.width;
    image.height = area.height;
    image.pixels.reserve(size_t(area.width) * area.height);
    // Masking leaves only the three colour bytes, so stray upper bits can't make two equal
    // pictures compare as different.
    for (int y = 0; y < area.height; ++y)
        for (int xx = 0; xx < area.width; ++xx)
            image.pixels.push_back(uint32_t(XGetPixel(x, xx, y)) & 0xFFFFFF);
    XDestroyImage(x);
    return image;
}

Rect Desktop::ScreenBounds()
{
    return {0, 0, DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
}

namespace {

// A property of 32-bit values; empty when the window has none.
std::vector<long> cardinals(Display* display, ::Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Xlib hands over 32-bit values as an array of long, even where a long has 64 bits, so the
    // data must be read as long. Other types and formats count as no property.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

} // namespace

Rect Desktop::WorkArea()
{
    // The property holds x, y, width and height for each virtual desktop in turn; the first four
    // values are those of the first desktop.
    const std::vector<long> area = cardinals(display_, DefaultRootWindow(display_), "_NET_WORKAREA");
    if (area.size() < 4)
        return ScreenBounds();
    return {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
}

void Desktop::AddPanel(int height)
{
    const Rect screen = ScreenBounds();
    const ::Window root = DefaultRootWindow(display_);
    const ::Window panel = XCreateSimpleWindow(display_, root, 0, screen.height - height, unsigned(screen.width),
                                               unsigned(height), 0, 0, 0x404040);
    Atom dock = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
    // The type and the reserved strips are set before the window is mapped, so the manager finds
    // them when it first takes charge of the panel.
    XChangeProperty(display_, panel, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the strips' ends: the bottom one spans the screen.
    long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, screen.width - 1};
    XChangeProperty(display_, panel, XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    // The older form of the same reservation, for managers that don't read the partial one: just
    // the first four values, without the strips' ends.
    XChangeProperty(display_, panel, XInternAtom(display_, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 4);
    XMapWindow(display_, panel);
    Sync();
}

Rect Desktop::Framed(const Window& window)
{
    // left, right, top, bottom
    const std::vector<long> frame = cardinals(display_, window.id, "_NET_FRAME_EXTENTS");
    if (frame.size() < 4)
        return window.bounds;
    // With extents 1, 1, 20, 5, a client at 100, 100 of 400 by 300 becomes 99, 80 of 402 by 325.
    return {window.bounds.x - int(frame[0]), window.bounds.y - int(frame[2]),
            window.bounds.width + int(frame[0] + frame[1]), window.bounds.height + int(frame[2] + frame[3])};
}

// False keeps events already received in the queue.
void Desktop::Sync() { XSync(display_, False); }

// A manager following the EWMH convention sets this property on the root window, so its presence
// is taken as the sign that one is at work.
bool Desktop::Managed() { return hasProperty(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK"); }

} // namespace journeys
