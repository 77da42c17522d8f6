/*
 * Checks how one process finds windows of another and posts to them. A process publishes its
 * windows in a list file and takes posts on a socket, both in a shared directory and both named
 * after its process id. Peer processes, or raw connections from this one, send posts; the receiver
 * queues those it accepts, and the test dispatches its queue to count what arrived. The list
 * encoding, refusal of foreign users, removal of stale entries and the deadline for slow senders
 * are covered too.
 */
#include "win32/WindowDirectory.h"

#include "PeerProcess.h"
#include "WindowTestSupport.h"
#include "win32/Errors.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace win32;
using namespace win32::testing;

namespace {

constexpr UINT MsgActivateInstance = 0x10FAB;

// Grows when a message is dispatched, not when it is queued, so a test has to empty the queue
// before reading it.
int activations = 0;

LRESULT countingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == MsgActivateInstance)
        ++activations;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The peer's exit code is the result; the process id is handed out only if the caller wants it.
int runPeer(std::vector<std::string> args, pid_t* pid = nullptr)
{
    auto result = RunPeer(std::move(args));
    if (pid)
        *pid = result.pid;
    return result.exitCode;
}

// Digits without a 0x prefix, the form in which handles are passed to the peer's command line.
std::string hex(HWND hwnd)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}

void dispatchAll()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a dangling link would still count as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// A connection of our own to this process's receiver.
int connectToReceiver()
{
    std::string socket = windowdir::SocketPath(windowdir::DirectoryPath(), GetCurrentProcessId());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds, so the zero from the initialiser remains
    // as terminator.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

bool readableWithin(int fd, std::chrono::milliseconds wait)
{
    pollfd p{fd, POLLIN, 0};
    // A connection closed by the other end counts as readable too; the recv that follows then
    // returns 0.
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 1;
}

class WindowDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before the count is reset, since leftover messages would otherwise be counted
        // against this test.
        dispatchAll();
        activations = 0;
    }

    ScopedClass cls{u"RingsiftMain", countingProc};
};

} // namespace

TEST(WindowList, DecodesOnlyWellFormedLists)
{
    // The second entry has an empty class name and characters outside ASCII, so both have to
    // survive the round trip.
    std::vector<windowdir::WindowEntry> windows = {{0x1234'0000'0001, 77, u"TFrmMain", u"Ringsift"},
                                                   {0x1234'0000'0002, 78, u"", u"caption \u00e9\u20ac"}};
    std::string bytes = windowdir::EncodeWindowList(windows);
    EXPECT_EQ(windowdir::DecodeWindowList(bytes), windows);
    // An empty list is a valid result and differs from a failed decoding.
    EXPECT_EQ(windowdir::DecodeWindowList(windowdir::EncodeWindowList({})), std::vector<windowdir::WindowEntry>{});

    // Cuts the bytes at every length short of the full one; no prefix may pass for a shorter list.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(windowdir::DecodeWindowList(std::string_view(bytes).substr(0, cut))) << cut;
    EXPECT_FALSE(windowdir::DecodeWindowList(bytes + "x"));
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(windowdir::DecodeWindowList(wrongMagic));
    // A huge count or text length with nothing behind it.
    std::string huge = bytes.substr(0, 4) + std::string("\xff\xff\xff\xff", 4);
    EXPECT_FALSE(windowdir::DecodeWindowList(huge));
    std::string longText = bytes;
    // Skips the magic (4), the count (4), the handle (8) and the thread id (4) to reach the
    // length, then 3 more to its high byte: offset 23. The length becomes at least 0x7F000000.
    longText[4 + 4 + 8 + 4 + 3] = '\x7f'; // class-name length of the first window
    EXPECT_FALSE(windowdir::DecodeWindowList(longText));
}

TEST_F(WindowDirectory, ASecondProcessFindsTheWindowByCaptionAndPostsOnce)
{
    ScopedWindow main(u"RingsiftMain", u"Ringsift");
    // Exit code 0 means the peer found the window and posted; 2, as below, means it found none
    // with that caption.
    EXPECT_EQ(runPeer({"find-and-post", "Ringsift", std::to_string(MsgActivateInstance)}), 0);
    dispatchAll(); // the peer's post returned only once the message was queued here
    EXPECT_EQ(activations, 1);

    EXPECT_EQ(runPeer({"find-and-post", "Ringsift-missing", std::to_string(MsgActivateInstance)}), 2);
}

TEST_F(WindowDirectory, TheReceiverTakesOnlyIntegerMessagesForItsTopLevelWindows)
{
    ScopedWindow main(u"RingsiftMain", u"Ringsift");
    ScopedWindow child(u"RingsiftMain", u"", WS_CHILD, main);
    std::string socket = windowdir::SocketPath(windowdir::DirectoryPath(), GetCurrentProcessId());
    struct Case
    {
        HWND hwnd;
        UINT msg;
        int answer;
    };
    // The peer exits with the receiver's answer. WM_SETTEXT is refused because its argument is a
    // pointer, which means nothing in another process. A child window gets the same answer as an
    // unknown handle.
    const Case cases[] = {
        {main, WM_SETTEXT, windowdir::NotAllowed},
        {child, MsgActivateInstance, windowdir::NoSuchWindow},
        {reinterpret_cast<HWND>(0x7fff'0000'0001), MsgActivateInstance, windowdir::NoSuchWindow},
        {main, MsgActivateInstance, windowdir::Accepted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runPeer({"raw", socket, hex(c.hwnd), std::to_string(c.msg)}), c.answer) << c.msg;
    dispatchAll();
    // Of the four posts only the accepted one may reach the queue.
    EXPECT_EQ(activations, 1);
}

TEST_F(WindowDirectory, AProcessOfAnotherUserIsRefused)
{
    // Root is needed for the peer to change to another user.
    if (::geteuid() != 0 || !::getpwnam("nobody"))
        GTEST_SKIP() << "needs root and the user nobody";
    ScopedWindow main(u"RingsiftMain", u"Ringsift");
    std::string directory = windowdir::DirectoryPath();
    std::string socket = windowdir::SocketPath(directory, GetCurrentProcessId());
    std::string runtime = std::getenv("XDG_RUNTIME_DIR");

    // Open the way to the socket, so that only the receiver's own check stands.
    ASSERT_EQ(::chmod(runtime.c_str(), 0711), 0);
    // 0711 lets others pass through a directory without listing it. The socket itself needs write
    // permission for a connection, hence 0666 below.
    ASSERT_EQ(::chmod(directory.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    int answer = runPeer({"raw", socket, hex(main), std::to_string(MsgActivateInstance), "nobody"});
    ::chmod(socket.c_str(), 0600);
    ::chmod(directory.c_str(), 0700);
    ::chmod(runtime.c_str(), 0700);

    EXPECT_EQ(answer, 0); // closed without a word
    dispatchAll();
    // The silence has to mean a refusal, so nothing may have been queued either.
    EXPECT_EQ(activations, 0);
}

TEST_F(WindowDirectory, EntriesOfEndedProcessesAreSkippedAndRemoved)
{
    std::string directory = windowdir::DirectoryPath();
    ASSERT_FALSE(directory.empty());
    // Ids of real processes that have run and exited, so the entries written for them are stale.
    pid_t ended[2];
    ASSERT_EQ(runPeer({"exit"}, &ended[0]), 0);
    ASSERT_EQ(runPeer({"exit"}, &ended[1]), 0);

    for (pid_t pid : ended) {
        // The process id fills the upper half of the handle: id 77 with window 1 gives
        // 0x4D00000001.
        uint64_t hwnd = (static_cast<uint64_t>(pid) << 32) | 1;
        std::ofstream(windowdir::ListPath(directory, pid), std::ios::binary)
            << windowdir::EncodeWindowList({{hwnd, 1, u"RingsiftMain", u"Ringsift-ended"}});
    }
    // The first left its socket behind, the second none.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket = windowdir::SocketPath(directory, ended[0]);
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file, and closing the descriptor does not remove it. Nothing
    // listens there, just as after a process that has ended.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    // The caption is present in both list files, so finding nothing shows that entries of ended
    // processes are passed over.
    EXPECT_EQ(FindWindowW(nullptr, u"Ringsift-ended"), nullptr);
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>((static_cast<uint64_t>(ended[0]) << 32) | 1)));
    for (pid_t pid : ended) {
        EXPECT_FALSE(exists(windowdir::ListPath(directory, pid)));
        EXPECT_FALSE(exists(windowdir::SocketPath(directory, pid)));
    }
}

TEST_F(WindowDirectory, ATricklingPeerDelaysNoOtherAndIsDroppedAtItsDeadline)
{
    using namespace std::chrono_literals;
    ScopedWindow main(u"RingsiftMain", u"Ringsift");
    const windowdir::PostFrame frame{windowdir::FrameMagic, MsgActivateInstance, reinterpret_cast<uint64_t>(main.get()),
                                     0, 0};
    const char* bytes = reinterpret_cast<const char*>(&frame);
    // Taken before connecting, so the times measured from it include the whole life of the slow
    // connection.
    const auto start = std::chrono::steady_clock::now();
    const int slow = connectToReceiver();
    // One byte of the frame, and then silence. MSG_NOSIGNAL turns a closed connection into an
    // error return where a signal would end the test program.
    ASSERT_EQ(::send(slow, bytes, 1, MSG_NOSIGNAL), 1);
    std::this_thread::sleep_for(100ms); // the receiver has the slow peer in hand

    const int prompt = connectToReceiver();
    ASSERT_EQ(::send(prompt, bytes, sizeof frame, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof frame));
    uint8_t answer = 0;
    // The complete frame must be answered within a second, while the slow connection is still open
    // and unfinished.
    EXPECT_TRUE(readableWithin(prompt, 1000ms)) << "kept waiting behind the slow peer";
    EXPECT_EQ(::recv(prompt, &answer, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(answer, windowdir::Accepted);
    ::close(prompt);

    // A byte every 1.5 s would keep a time-out per byte from ever running out;
    // the deadline for the whole message does not move.
    std::this_thread::sleep_until(start + 1500ms);
    EXPECT_EQ(::send(slow, bytes + 1, 1, MSG_NOSIGNAL), 1) << "dropped before its time";
    // The second byte must not buy more time. A limit restarted by it would count again from 1.5
    // s, whereas the connection has to be closed before 2.8 s after the start.
    EXPECT_TRUE(readableWithin(slow, 2000ms));
    EXPECT_EQ(::recv(slow, &answer, 1, MSG_DONTWAIT), 0) << "closed without an answer";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2800ms);
    ::close(slow);

    dispatchAll();
    // The one activation is the prompt peer's; the two bytes of the slow frame must not turn into
    // a message.
    EXPECT_EQ(activations, 1);
}
