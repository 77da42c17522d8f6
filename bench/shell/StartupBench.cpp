// The program's start-up against a minimal Qt 6 program that shows a table
// view (bench/vcl/TablePeer.cpp), both started the same way in turn under
// one Xvfb of the benchmark's own: the time from the start to the main
// window's first paint, seen from the X server (the window mapped, then
// its first drawing, through the DAMAGE extension), and the peak resident
// memory after a search of the demo recordings against the peer's showing
// as many rows. Prints medians and the ratios.
//
//   startup_bench [rounds]        (7 by default)
#include "BenchHome.h"

#include "recgen/Presets.h"
#include "rtl/DateTime.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

// main prepares the recordings and the registry, brings up the X server and connects ServerWatch
// to it before starting any program, since windows made earlier would go unseen. A timed start
// takes the clock, spawns the process, lets watch() follow X events up to the first paint, and
// stops the process. The memory rounds start both programs again and read the peak while they
// still run. Processes started here go through spawn(), which lists them in children so that
// fail() can end them.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. Needs at least one value. For 4, 1, 3, 2 the
// middle pair is 2 and 3, which gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the benchmark started and must end, also when it fails.
std::vector<pid_t> children;

// std::exit does not run the destructors of main's locals, so VirtualScreen would not end Xvfb;
// the children are killed here instead.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    for (pid_t child : children)
        ::kill(child, SIGKILL);
    std::exit(1);
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The extra entries go before the inherited ones, so a lookup that takes the first match finds
    // our DISPLAY even when the environment already has one.
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    // Pointers are taken only once envStrings is complete, because growing the vector can move the
    // strings they point into.
    std::vector<char*> env;
    for (std::string& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0)
        fail("cannot start " + argv[0]);
    children.push_back(pid);
    return pid;
}

void stop(pid_t pid)
{
    // Taken off the list first, so a later fail() cannot signal a process number that has been
    // reaped and perhaps reused. SIGTERM gets 200 waits of 10 ms, about two seconds, before
    // SIGKILL.
    children.erase(std::remove(children.begin(), children.end(), pid), children.end());
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The peak resident set of a running process, in KiB.
long peakRssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // VmHWM is the kernel's high-water mark, so memory already given back still counts. For
    // "VmHWM:  204800 kB" the 6 skips the label and atol reads 204800. Without such a line the
    // result is 0.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Xvfb on a free display, ended with the benchmark.
class VirtualScreen {
public:
    VirtualScreen()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            fail("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // With -displayfd the server picks a free display itself and writes its number and a
        // newline to the pipe. Our copy of the write end is closed afterwards, so that the read
        // below meets end of file if Xvfb dies, rather than blocking.
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                     {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char number[32] = {};
        size_t got = 0;
        // The number may come in pieces, so reading goes on until a newline. The zeroed buffer
        // keeps its last byte free, which leaves the text terminated for atoi: "57\n" becomes
        // ":57".
        while (got < sizeof number - 1) {
            const ssize_t n = ::read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0 || std::memchr(number, '\n', got + size_t(n)))
                break;
            got += size_t(n);
        }
        ::close(fds[0]);
        name_ = ":" + std::to_string(std::atoi(number));
    }
    ~VirtualScreen() { stop(pid_); }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// Xlib's default handler ends the process on an error. A window can vanish between its event and
// our request about it, which must not end the benchmark.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// What the X server saw of one start: the window with the title mapped,
// then first drawn into.
struct Start {
    // Seconds from the start of the process; 0 means not seen yet, which watch() relies on.
    double mapped = 0;
    double painted = 0;
};

class ServerWatch {
public:
    explicit ServerWatch(const std::string& display)
    {
        display_ = XOpenDisplay(display.c_str());
        if (!display_)
            fail("cannot open display " + display);
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            fail("the X server has no DAMAGE extension");
        XSetErrorHandler(ignoreXErrors);
        // On the root window this mask reports the creation and mapping of top-level windows. The
        // XSync makes sure the server has taken the request before a program starts.
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~ServerWatch() { XCloseDisplay(display_); }

    // Watches the windows the process makes until the one titled `title`
    // is first painted; fails after a minute.
    Start watch(Clock::time_point started, const std::string& title)
    {
        Start start;
        std::map<Window, Damage> damages;
        const Window root = DefaultRootWindow(display_);
        while (start.painted == 0) {
            if (secondsSince(started) > 60)
                fail("no window titled " + title + " painted within a minute");
            // XPending is asked before polling because events already in Xlib's queue no longer
            // make the socket readable. The 100 ms limit lets the one-minute check run even when
            // no events come.
            if (!XPending(display_)) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                // Each new top-level window is watched from its creation, before its title is
                // known; titles are compared only on mapping and drawing.
                damages[event.xcreatewindow.window] =
                    XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && start.mapped == 0 && titled(event.xmap.window, title)) {
                start.mapped = secondsSince(started);
            } else if (event.type == damageEvent_ + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                // A non-empty report comes only when the damage goes from empty to non-empty.
                // Without emptying it here, drawing before the mapping would use up the one report
                // and the first paint would be missed.
                XDamageSubtract(display_, damage.damage, None, None);
                if (start.mapped > 0 && titled(damage.drawable, title))
                    start.painted = secondsSince(started);
            }
        }
        for (const auto& [window, damage] : damages)
            XDamageDestroy(display_, damage);
        XSync(display_, False);
        // Passing True discards the events still queued, so that the next start does not read
        // leftovers of this one.
        XSync(display_, True);
        return start;
    }

private:
    bool titled(Window window, const std::string& title)
    {
        char* name = nullptr;
        // The whole title must match. A window without a name is no match, and the name Xlib
        // returns has to be freed here.
        const bool same = XFetchName(display_, window, &name) && name && title == name;
        if (name)
            XFree(name);
        return same;
    }

    Display* display_ = nullptr;
    int damageEvent_ = 0;
};

// Reads the program's debug traces until one holding `line` comes.
bool waitForTrace(int fd, const std::string& line, double seconds)
{
    const Clock::time_point start = Clock::now();
    std::string seen;
    char buffer[4096];
    while (secondsSince(start) < seconds) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        // The text is gathered over all reads, as one trace line can be split between two. A
        // closed pipe or the time running out gives false.
        seen.append(buffer, size_t(n));
        if (seen.find(line) != std::string::npos)
            return true;
    }
    return false;
}

struct Figures {
    std::vector<double> mapped, painted;
    std::vector<double> rssMiB;
};

} // namespace

int main(int argc, char** argv)
{
    // Text that is no number reads as 0 and is raised to 1, so the medians have a value to work
    // on.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // The program's own state, as `make run` keeps it: a registry naming the
    // demo recordings, written for today.
    shellbench::BenchHome home("startup-bench");
    const fs::path demo = home.root() / "demo";
    recgen::PresetOptions options;
    options.name = "demo";
    options.today = rtl::FormatDateTime(u"yyyymmdd", rtl::Date()).ToUtf8();
    options.useSpeech = false;
    recgen::generatePreset(demo, options);
    {
        rtl::TRegistry registry;
        if (!registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true))
            fail("cannot write the registry");
        registry.WriteString(u"Path", rtl::UnicodeString(demo.string().c_str()));
        registry.WriteString(u"LocalOutsideLine", u"9");
    }
    // Today's recordings, which the demo search lists: the program searches
    // them as a file list at its start.
    std::vector<std::string> today;
    // The folders are laid out as line, then day, then files. The count of files found also sets
    // the peer's number of rows.
    for (const auto& line : fs::directory_iterator(demo))
        if (fs::is_directory(line.path() / options.today))
            for (const auto& file : fs::directory_iterator(line.path() / options.today))
                if (file.path().extension() == ".au")
                    today.push_back(file.path().string());
    const fs::path list = home.root() / "today.txt";

    VirtualScreen screen;
    // Declared after the screen and so destroyed before it: the connection closes while Xvfb still
    // runs.
    ServerWatch server(screen.name());
    const std::vector<std::string> env{"DISPLAY=" + screen.name(), "QT_QPA_PLATFORM=xcb"};
    const std::string rows = std::to_string(today.size());

    Figures program, peer;
    auto timeStart = [&](const std::vector<std::string>& argv, const std::string& title, Figures& figures) {
        // The clock is read before spawning, so creating the process and loading it count. stop()
        // waits for the end, so the two programs never run side by side.
        const Clock::time_point started = Clock::now();
        const pid_t pid = spawn(argv, env);
        const Start start = server.watch(started, title);
        figures.mapped.push_back(start.mapped);
        figures.painted.push_back(start.painted);
        stop(pid);
    };
    // Alternating the two spreads a change in the machine's load over both.
    for (int round = 0; round < rounds; ++round) {
        timeStart({RINGSIFT_TABLE_PEER, rows, "Table"}, "Table", peer);
        timeStart({RINGSIFT_PROGRAM}, "Ringsift", program);
    }

    // Stays at zeros if the load cannot be read.
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("Start-up, median of %d starts each, under Xvfb %s (load average %.2f %.2f %.2f)\n", rounds,
                screen.name().c_str(), load[0], load[1], load[2]);
    std::printf("  window mapped    ringsift %.3f s   Qt table %.3f s   ratio %.2f\n", median(program.mapped),
                median(peer.mapped), median(program.mapped) / median(peer.mapped));
    std::printf("  first paint      ringsift %.3f s   Qt table %.3f s   ratio %.2f (goal <= 3)\n",
                median(program.painted), median(peer.painted), median(program.painted) / median(peer.painted));
    std::fflush(stdout);

    // Memory: the peer once its rows are shown; the program once its search
    // of today's recordings has ended.
    for (int round = 0; round < 3; ++round) {
        {
            const Clock::time_point started = Clock::now();
            const pid_t pid = spawn({RINGSIFT_TABLE_PEER, rows, "Table"}, env);
            server.watch(started, "Table");
            ::usleep(300000);
            peer.rssMiB.push_back(peakRssKiB(pid) / 1024.0);
            stop(pid);
        }
        {
            // The temporary stream closes with this statement, so the list is complete before the
            // program opens it.
            std::ofstream(list) << [&] {
                std::string text;
                for (const std::string& file : today)
                    text += file + "\n";
                return text;
            }();
            int fds[2];
            if (::pipe(fds) != 0)
                fail("pipe");
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // The program's standard error goes into the pipe, where waitForTrace() looks for the
            // end of the search.
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            std::vector<std::string> traced(env);
            traced.push_back("RINGSIFT_DEBUGVIEW=1");
            const Clock::time_point started = Clock::now();
            const pid_t pid = spawn({RINGSIFT_PROGRAM, "-filelist_nodelete", list.string()}, traced, &actions);
            posix_spawn_file_actions_destroy(&actions);
            ::close(fds[1]);
            server.watch(started, "Ringsift");
            if (!waitForTrace(fds[0], "Exiting SearchExecute()", 60))
                fail("the program's search did not end");
            ::usleep(300000);
            program.rssMiB.push_back(peakRssKiB(pid) / 1024.0);
            // The program is stopped before the read end closes; a trace written to a pipe without
            // a reader would raise SIGPIPE in it.
            stop(pid);
            ::close(fds[0]);
        }
    }

    std::printf("Peak RSS, median of 3: ringsift after searching %zu calls %.1f MiB   Qt table of %zu rows %.1f MiB"
                "   ratio %.2f (goal <= 2)\n",
                today.size(), median(program.rssMiB), today.size(), median(peer.rssMiB),
                median(program.rssMiB) / median(peer.rssMiB));
    // The goals are only printed; missing one does not change the exit status.
    return 0;
}
