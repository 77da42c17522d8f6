// The other process of the cross-process window tests.
//
//   window_peer find-and-post <caption> <message>
//       finds a window by caption and posts the message to it;
//       exits 0 when posted, 2 when not found, 3 when the post failed,
//       4 when the window does not say it is our parent's.
//   window_peer raw <socket> <hwnd-hex> <message> [user]
//       sends one frame straight to a receiver's socket, first becoming
//       <user> when given (needs root); exits with the answer byte, 0 when
//       the receiver closed without answering, 10 when it cannot connect,
//       11 when it cannot become the user.
//   window_peer debug [arguments]
//       writes "peer says hello" to the debug output.
//   window_peer early-call
//       a worker queues a call for the main thread before the main thread
//       has touched its message queue, then the main thread peeks once;
//       exits 0 when the call ran, 5 when it could not be queued, 6 when
//       it did not run.
//   window_peer exit
//       ends at once (its process id is then a dead one).
#include "win32/DebugOutput.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"
#include "win32/WindowDirectory.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace win32;

namespace {

std::u16string widen(const char* ascii)
{
    std::u16string out;
    for (; *ascii; ++ascii)
        out += static_cast<char16_t>(*ascii);
    return out;
}

int findAndPost(const char* caption, const char* message)
{
    HWND hwnd = FindWindowW(nullptr, widen(caption).c_str());
    if (!hwnd)
        return 2;
    DWORD pid = 0;
    if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, &pid) == 0 || pid != static_cast<DWORD>(::getppid()))
        return 4;
    return PostMessageW(hwnd, static_cast<UINT>(std::strtoul(message, nullptr, 0)), 0, 0) ? 0 : 3;
}

int raw(const char* socketPath, const char* hwnd, const char* message, const char* user)
{
    if (user) {
        passwd* pw = ::getpwnam(user);
        if (!pw || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0)
            return 11;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 10;
    windowdir::PostFrame frame{windowdir::FrameMagic, static_cast<uint32_t>(std::strtoul(message, nullptr, 0)),
                               std::strtoull(hwnd, nullptr, 16), 0, 0};
    if (::send(fd, &frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame))
        return 0;
    uint8_t answer = 0;
    if (::recv(fd, &answer, 1, 0) != 1)
        return 0;
    return answer;
}

int earlyCall()
{
    const DWORD mainThread = GetCurrentThreadId();
    bool queued = false;
    bool ran = false;
    std::thread worker([&] { queued = QueueThreadCall(mainThread, [&] { ran = true; }); });
    worker.join();
    if (!queued)
        return 5;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    return ran ? 0 : 6;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "find-and-post" && argc == 4)
        return findAndPost(argv[2], argv[3]);
    if (mode == "raw" && (argc == 5 || argc == 6))
        return raw(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    if (mode == "debug") {
        OutputDebugStringW(u"peer says hello");
        return 0;
    }
    if (mode == "early-call")
        return earlyCall();
    if (mode == "exit")
        return 0;
    return 64;
}
