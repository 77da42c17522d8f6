/*
 * Carries a signal out of its handler through a pipe: the handler writes one byte, and a detached
 * thread blocked in read wakes and posts the message.
 */
#include "win32/SessionEnd.h"

#include "win32/WinUser.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace win32 {

namespace {

constexpr int SessionEndSignals[] = {SIGTERM, SIGHUP};

int wakeWriter = -1;
std::atomic<bool> sessionEnding{false};

void onSessionEnd(int signal)
{
    // The exchange lets just one signal reach the pipe, whichever of the two it is.
    if (sessionEnding.exchange(true)) {
        // Blocked while this handler runs, it ends the process once it returns.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeWriter, &byte, 1);
    errno = saved;
}

bool watch(DWORD threadId)
{
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        return false;
    // Set before the handlers are installed, so a signal cannot find the pipe missing.
    wakeWriter = wake[1];
    std::thread([reader = wake[0], threadId] {
        char byte;
        while (read(reader, &byte, 1) < 0 && errno == EINTR) {
        }
        PostThreadMessageW(threadId, WM_ENDSESSION, TRUE, 0);
    }).detach();

    struct sigaction action {};
    action.sa_handler = onSessionEnd;
    sigemptyset(&action.sa_mask);
    // Each signal blocks the other too, so the handler never interrupts itself.
    for (int signal : SessionEndSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    bool watched = true;
    for (int signal : SessionEndSignals)
        watched = sigaction(signal, &action, nullptr) == 0 && watched;
    return watched;
}

} // namespace

bool PostSessionEndTo(DWORD threadId)
{
    // The static's initialisation runs once, even with concurrent callers.
    static const bool watched = watch(threadId);
    return watched;
}

} // namespace win32
