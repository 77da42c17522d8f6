/*
 * Starts child processes with posix_spawnp and collects their exit status, in the background or
 * while the caller waits. Both ways refuse an empty argument vector or program name, then build a
 * native argv that has to outlive the spawn call. The background way leaves the reaping to a
 * detached thread; the waiting way sends the child's output into a pipe and alternates between
 * draining it and asking whether the child has ended.
 */
#include "win32/Spawn.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace win32 {

namespace {

constexpr size_t OutputKept = 64 * 1024;

class NativeArguments {
public:
    explicit NativeArguments(const ProgramArguments& arguments)
    {
        for (const std::u16string& a : arguments)
            texts_.push_back(PathToNative(a));
        // A second pass, because texts_ may move its strings while it grows and a short string
        // keeps its characters inside the object: a pointer taken in the first loop could dangle.
        for (std::string& t : texts_)
            pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
    }
    char* const* argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// posix_spawnp's error as the last error; false.
bool spawnFailed(int error, const ProgramArguments& arguments)
{
    SetLastError(ErrorFromErrno(error, arguments.empty() ? std::string() : PathToNative(arguments[0])));
    return false;
}

} // namespace

bool SpawnProgram(const ProgramArguments& arguments, ProgramEnded ended)
{
    if (arguments.empty() || arguments[0].empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    NativeArguments native(arguments);
    pid_t pid = 0;
    if (const int error = ::posix_spawnp(&pid, native.argv()[0], nullptr, nullptr, native.argv(), environ))
        return spawnFailed(error, arguments);
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        pid_t reaped;
        // A signal that interrupts waitpid must not end the wait, or the child would stay a zombie
        // and `ended` would not be told.
        while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == pid && ended)
            ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
    return true;
}

ProgramOutcome RunProgram(const ProgramArguments& arguments, const std::function<void()>& waiting)
{
    ProgramOutcome outcome;
    if (arguments.empty() || arguments[0].empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return outcome;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    NativeArguments native(arguments);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, native.argv()[0], &actions, nullptr, native.argv(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The parent's copy of the write end is closed by now; while it stayed open, the read end
    // could not report end of file.
    if (error) {
        ::close(pipeEnds[0]);
        spawnFailed(error, arguments);
        return outcome;
    }
    outcome.Started = true;

    // Until the program ends; a program it leaves running (a mail client)
    // may keep the pipe open, so the end of the pipe is not waited for.
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    bool pipeOpen = true;
    auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        // Reads until the pipe is empty for now (n < 0) or closed by its writers (n == 0). With
        // 65536 bytes kept, reading 4096 more drops the oldest 4096.
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            outcome.Output.append(buffer, size_t(n));
            if (outcome.Output.size() > OutputKept)
                outcome.Output.erase(0, outcome.Output.size() - OutputKept);
        }
        if (n == 0)
            pipeOpen = false;
    };
    int status = 0;
    for (;;) {
        // Once the pipe is closed poll watches nothing and is a plain 20 ms sleep; watching a
        // closed pipe would return at once and make the loop spin.
        pollfd fd{pipeEnds[0], POLLIN, 0};
        ::poll(&fd, pipeOpen ? 1 : 0, 20);
        drain();
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        if (waiting)
            waiting();
    }
    // Picks up what the child wrote between the last drain and its end.
    drain();
    ::close(pipeEnds[0]);
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace win32
