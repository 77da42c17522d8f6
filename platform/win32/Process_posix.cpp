/*
 * Runs programs with fork and execve and presents them through waitable handles. CreateProcessW
 * settles the program, folder, descriptors, arguments and environment before the fork; what fails
 * in the child before its program runs comes back through a close-on-exec pipe. The handles of a
 * child share one ProcessState, and a detached thread per child waits for the end, reaps the
 * child, closes the descriptors and then publishes the exit code. A suspended child waits on a
 * socket, over which DuplicateHandle passes descriptors and ResumeThread releases it. The
 * functions called with handles use or copy the state's descriptors under its lock, since the
 * watcher may close them at any moment.
 */
#include "win32/Process.h"

#include "win32/CodePages.h"
#include "win32/CommandLine.h"
#include "win32/Errors.h"
#include "win32/FileObject.h"
#include "win32/Handles.h"
#include "win32/InputIdle.h"
#include "win32/PipeObject.h"
#include "win32/ProcessStatus.h"
#include "win32/ProcessObject.h"
#include "win32/Synch.h"
#include "win32/SyncObject.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace win32 {

namespace detail {

// Watch closes a child's descriptors and sets them to -1 before it lets go of the state, so what
// is left to close here is the pidfd of a process opened by id.
ProcessState::~ProcessState()
{
    if (pidfd >= 0)
        ::close(pidfd);
    if (stubSocket >= 0)
        ::close(stubSocket);
    if (idlePipe >= 0)
        ::close(idlePipe);
}

bool ProcessState::Ended()
{
    // A child's flag is left to its watcher, which sets it after reaping, when the exit code is
    // known. Another process has no watcher, so its pidfd is polled without waiting; it becomes
    // readable when the process ends.
    if (!child && !ended.load()) {
        std::lock_guard guard(lock);
        pollfd fd{pidfd, POLLIN, 0};
        if (pidfd >= 0 && ::poll(&fd, 1, 0) > 0)
            ended.store(true);
    }
    return ended.load();
}

DWORD ProcessState::ExitCode()
{
    return Ended() ? exitCode.load() : STILL_ACTIVE;
}

namespace {

// Guards the map below. The map holds weak pointers, so an entry does not keep a state alive.
std::mutex childrenLock;
// The processes this one started, while they run, so that OpenProcess of
// one shares the handles' state (and the exit code only the reaper sees).
// Never destroyed: a reaper thread may still erase its child while the
// process exits, as on Windows, where exit does not wait for threads.
std::map<pid_t, std::weak_ptr<ProcessState>>& Children()
{
    static auto* children = new std::map<pid_t, std::weak_ptr<ProcessState>>;
    return *children;
}

void MarkEnded(ProcessState& state, DWORD code)
{
    // The order matters: the code is stored before the flag, so whoever sees ended reads the final
    // code, and waiters are woken last, so they find the flag set.
    state.exitCode.store(code);
    state.ended.store(true);
    NotifyWaiters(state.wake, state.waiters);
}

// Runs until the process ends; a child is reaped here, so it never stays a
// zombie, whether or not its handles are still open.
void Watch(std::shared_ptr<ProcessState> state)
{
    // Waits for the end before waiting on the child: while a thread of this
    // process debugs it, a wait would take the debugger's stops.
    pollfd end{state->pidfd, POLLIN, 0};
    while (::poll(&end, 1, -1) < 0 && errno == EINTR) {
    }
    siginfo_t info{};
    // This is the call that reaps the child. It waits by pidfd, so it cannot pick up another child
    // of the process.
    while (::waitid(P_PIDFD, static_cast<id_t>(state->pidfd), &info, WEXITED) != 0 && errno == EINTR) {
    }
    DWORD code = 0;
    // For a normal exit si_status is the exit code, otherwise the signal number: a child ended by
    // SIGSEGV (11) reports 139. The exit is tested first, so a child that returned before
    // TerminateProcess's signal took effect keeps its own code.
    if (info.si_code == CLD_EXITED)
        code = static_cast<DWORD>(info.si_status);
    else if (state->terminated.load())
        code = state->terminateCode.load();
    else
        code = 128 + static_cast<DWORD>(info.si_status);
    {
        // The pid may be given to a new process once the child is reaped, so the entry goes and a
        // later OpenProcess of that number does not find this state.
        std::lock_guard guard(childrenLock);
        Children().erase(state->pid);
    }
    {
        // Nothing is left to signal or resume; the descriptors go now, not
        // with the last handle.
        std::lock_guard guard(state->lock);
        ::close(state->pidfd);
        state->pidfd = -1;
        if (state->stubSocket >= 0)
            ::close(state->stubSocket);
        state->stubSocket = -1;
        if (state->idlePipe >= 0)
            ::close(state->idlePipe);
        state->idlePipe = -1;
    }
    // Comes last because TerminateProcess returns as soon as it sees the flag; by then the
    // descriptors are closed and the map entry is gone.
    MarkEnded(*state, code);
}

} // namespace

ProcessHandleObject::ProcessHandleObject(std::shared_ptr<ProcessState> state) : state_(std::move(state)) {}

// The wake word and the waiter count sit in the shared state, not in the handle object, so one
// notification serves the waiters on all handles of the process, the main thread's included.
WakeWord& ProcessHandleObject::Word()
{
    return state_->wake;
}

void ProcessHandleObject::BeginWait(WaitToken&)
{
    state_->waiters.fetch_add(1);
}

void ProcessHandleObject::EndWait()
{
    state_->waiters.fetch_sub(1);
}

// Taking consumes nothing: an ended process stays signalled for each later wait, which is why
// Untake has nothing to give back.
Taken ProcessHandleObject::TryTake(const WaitToken&)
{
    return state_->Ended() ? Taken::Yes : Taken::No;
}

std::shared_ptr<ProcessState> LookupProcess(HANDLE handle)
{
    // A main thread's handle passes this cast too, since ThreadHandleObject derives from
    // ProcessHandleObject.
    auto object = std::dynamic_pointer_cast<ProcessHandleObject>(LookupHandle(handle));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object->State();
}

std::shared_ptr<ProcessState> WatchChild(pid_t pid, int pidfd, int stubSocket, int idlePipe)
{
    auto state = std::make_shared<ProcessState>();
    state->pid = pid;
    state->pidfd = pidfd;
    state->child = true;
    state->stubSocket = stubSocket;
    state->idlePipe = idlePipe;
    {
        // The child is entered before its watcher starts. The other way round, a child that ends
        // at once could be erased first and entered afterwards, leaving a stale entry.
        std::lock_guard guard(childrenLock);
        Children()[pid] = state;
    }
    // The thread gets its own shared pointer, so the state lives until the child is reaped even if
    // the handles are closed earlier.
    std::thread(Watch, state).detach();
    return state;
}

} // namespace detail

namespace {

using detail::ProcessHandleObject;
using detail::ProcessState;

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// The error that keeps a file from running, or 0.
DWORD ImageError(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    // Folders are tested apart because their execute bit means that they may be entered, so access
    // alone would let them through.
    if (S_ISDIR(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return ERROR_ACCESS_DENIED;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrorFromErrno(errno);
    char magic[4] = {};
    const ssize_t n = ::read(fd, magic, sizeof magic);
    ::close(fd);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    const bool elf = n == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    const bool script = n >= 2 && magic[0] == '#' && magic[1] == '!';
    return elf || script ? 0 : ERROR_BAD_EXE_FORMAT;
}

// The program's absolute path: a name with a folder is taken from the
// current folder, a bare name is searched on PATH (never in the current
// folder, which an empty PATH entry would mean).
bool ResolveProgram(const std::string& name, std::string& path, DWORD& error)
{
    if (name.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (name.find('/') != std::string::npos) {
        path = name;
        // The path is made absolute because the child changes to its own folder before execve,
        // where a relative path would name something else.
        if (name[0] != '/') {
            char here[PATH_MAX];
            if (!::getcwd(here, sizeof here)) {
                error = ErrorFromErrno(errno);
                return false;
            }
            path = std::string(here) + "/" + name;
        }
        error = ImageError(path);
        return error == 0;
    }
    // Stays the answer when no folder on PATH has the name, or when PATH is unset or empty.
    error = ERROR_FILE_NOT_FOUND;
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath ? searchPath : "";
    size_t start = 0;
    // Example: with PATH "/usr/bin::bin:/opt" the items are "/usr/bin", "", "bin" and "/opt", and
    // just the first and last are searched, since an empty or relative item would depend on the
    // current folder.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + "/" + name;
        const DWORD candidateError = ImageError(candidate);
        if (candidateError == 0) {
            path = candidate;
            return true;
        }
        // A match that cannot run is remembered; a later one may still do.
        if (candidateError != ERROR_FILE_NOT_FOUND && candidateError != ERROR_PATH_NOT_FOUND)
            error = candidateError;
    }
    return false;
}

// NAME=VALUE strings of a Windows environment block, up to its empty item.
std::vector<std::string> BlockStrings(const void* block, bool unicode)
{
    std::vector<std::string> strings;
    if (unicode) {
        // Each step skips the text and its terminator. A block holding A=1, B=2 and an empty
        // string gives two strings, with a step of 4 characters after each; a block that begins
        // with the empty string gives none.
        for (auto* item = static_cast<const char16_t*>(block); *item;) {
            std::u16string_view text(item);
            strings.push_back(PathToNative(text));
            item += text.size() + 1;
        }
    } else {
        for (auto* item = static_cast<const char*>(block); *item;) {
            strings.emplace_back(item);
            item += strings.back().size() + 1;
        }
    }
    return strings;
}

// Builds the null-terminated array execve expects. The pointers lead into the given strings, which
// must therefore stay unchanged and alive until the child has called execve.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptor behind a standard handle: an open file or a pipe end.
// Null handles give -1 (/dev/null in the child).
bool StdDescriptor(HANDLE handle, int& fd, std::shared_ptr<HandleObject>& keep)
{
    fd = -1;
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return true;
    if (auto pipe = detail::LookupPipe(handle)) {
        fd = pipe->Descriptor();
        // Holding the object keeps its descriptor open until CreateProcessW returns, even if
        // another thread closes the handle before the fork.
        keep = pipe;
        return true;
    }
    auto file = LookupFile(handle);
    if (!file)
        return false;
    fd = file->Descriptor();
    keep = file;
    return true;
}

// The child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const int stdFds[3], bool useStd, int idlePipe, const char* folder, int stubSocket,
                           int errorPipe, const char* program, char* const* argv, char* const* envp)
{
    // Sends errno to the starter, which waits on the other end of the pipe. _exit is used because
    // exit would run the starter's exit handlers and flush its copied buffers a second time.
    auto fail = [errorPipe](int error) {
        (void)!::write(errorPipe, &error, sizeof error);
        ::_exit(127);
    };
    // Above the standard descriptors, whatever they are replaced with.
    const int idleHigh = idlePipe < 0 ? -1 : ::fcntl(idlePipe, F_DUPFD_CLOEXEC, 3);
    if (idlePipe >= 0 && idleHigh < 0)
        fail(errno);
    if (useStd) {
        // Two passes are needed because sources and targets may overlap. With output and error
        // swapped (sources 0, 2, 1), a direct dup2(2, 1) would overwrite descriptor 1 before it
        // was copied to 2, so all three are first copied to 3 or above.
        int high[3];
        for (int i = 0; i < 3; ++i) {
            const int source = stdFds[i] >= 0 ? stdFds[i] : ::open("/dev/null", O_RDWR | O_CLOEXEC);
            high[i] = source < 0 ? -1 : ::fcntl(source, F_DUPFD_CLOEXEC, 3);
            if (high[i] < 0)
                fail(errno);
        }
        // dup2 leaves close-on-exec off on the new descriptor, so 0, 1 and 2 stay open in the
        // program while the high copies close.
        for (int i = 0; i < 3; ++i) {
            if (::dup2(high[i], i) < 0)
                fail(errno);
        }
    }
    ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    // The call above marked descriptors from 3 up to close on exec, and the idle pipe must be
    // exempt. dup2 onto the same number does nothing and would leave the mark, so that case clears
    // the flag directly.
    if (idleHigh == detail::kInputIdleDescriptor)
        ::fcntl(idleHigh, F_SETFD, 0);
    else if (idleHigh >= 0 && ::dup2(idleHigh, detail::kInputIdleDescriptor) < 0)
        fail(errno);
    if (folder && ::chdir(folder) != 0)
        fail(errno);
    if (stubSocket >= 0) {
        // Held until ResumeThread; descriptors handed over meanwhile stay
        // open in the program. The program's own failures can no longer be
        // reported: they were checked before the start.
        ::close(errorPipe);
        // With the pipe closed the starter's read returns, so CreateProcessW does not block until
        // the child is resumed. The -1 keeps the code after execve from writing to the closed
        // descriptor.
        errorPipe = -1;
        for (;;) {
            char command = 0;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
            iovec part{&command, 1};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // MSG_CMSG_CLOEXEC is not passed, so received descriptors carry no close-on-exec mark,
            // and they arrive after the marking above; both are needed for them to stay open in
            // the program.
            const ssize_t n = ::recvmsg(stubSocket, &message, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(1); // the starter is gone without resuming
            // Another command, the 'D' of DuplicateHandle, needs no work: recvmsg has already
            // installed its descriptor, and the loop waits for the next one.
            if (command == 'R')
                break;
        }
    }
    // A program starts with no signal blocked, whatever the starting
    // thread had blocked for itself.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, envp);
    // Reached when execve has failed, as it does not return otherwise.
    if (errorPipe >= 0)
        fail(errno);
    ::_exit(127);
}

} // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*,
                    BOOL, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation)
{
    if (!startupInfo || !processInformation || (!applicationName && !commandLine))
        return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::u16string> items;
    if (commandLine && *commandLine)
        items = SplitCommandLine(commandLine);
    // A given applicationName picks the program but leaves the arguments alone: "/bin/ls" with the
    // command line "foo -l" runs /bin/ls with "foo" as its argument 0.
    const std::u16string programName = applicationName ? std::u16string(applicationName)
                                       : items.empty()  ? std::u16string()
                                                        : items.front();
    // Without a command line the program still gets its own name as argument 0.
    if (items.empty())
        items.push_back(programName);

    std::string program;
    DWORD error = 0;
    if (!ResolveProgram(PathToNative(programName), program, error))
        return Fail(error);
    std::string folder;
    if (currentDirectory && *currentDirectory) {
        folder = PathToNative(currentDirectory);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Fail(ERROR_DIRECTORY);
    }

    const bool useStd = (startupInfo->dwFlags & STARTF_USESTDHANDLES) != 0;
    int stdFds[3] = {-1, -1, -1};
    std::shared_ptr<HandleObject> keep[3];
    if (useStd) {
        const HANDLE handles[3] = {startupInfo->hStdInput, startupInfo->hStdOutput, startupInfo->hStdError};
        for (int i = 0; i < 3; ++i) {
            if (!StdDescriptor(handles[i], stdFds[i], keep[i]))
                return Fail(ERROR_INVALID_HANDLE);
        }
    }

    // Arguments and environment are built before the fork because the child must not allocate:
    // another thread may have held the allocator's lock at the fork, and in the child nobody would
    // release it.
    std::vector<std::string> arguments;
    for (const std::u16string& item : items)
        arguments.push_back(PathToNative(item));
    std::vector<char*> argv = Pointers(arguments);
    // A program on this layer gets a pipe to report when it waits for input.
    int idle[2] = {-1, -1};
    const bool onLayer = detail::ImageIsOnLayer(program);
    if (onLayer && ::pipe2(idle, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    std::vector<std::string> variables;
    // environ is copied just when the idle variable has to be added to it. With no block and a
    // program not on this layer, variables stays empty and the child gets environ itself.
    if (environment) {
        variables = BlockStrings(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
    } else if (onLayer) {
        for (char** variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
    }
    if (onLayer)
        variables.push_back(std::string(detail::kInputIdleVariable) + "="
                            + std::to_string(detail::kInputIdleDescriptor));
    std::vector<char*> envp = Pointers(variables);
    auto closeIdle = [&idle] {
        for (int& fd : idle) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    };

    const bool suspended = (creationFlags & CREATE_SUSPENDED) != 0;
    int stub[2] = {-1, -1};
    if (suspended && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stub) != 0) {
        SetLastErrorFromErrno();
        closeIdle();
        return FALSE;
    }
    // Both ends are close-on-exec, so a successful execve closes the child's write end and the
    // read below returns 0 bytes; a full int is the errno of a failed step.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        ::close(stub[0]);
        ::close(stub[1]);
        closeIdle();
        return FALSE;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(errorPipe[0]);
        RunChild(stdFds, useStd, idle[1], folder.empty() ? nullptr : folder.c_str(), stub[1], errorPipe[1],
                 program.c_str(), argv.data(), environment || onLayer ? envp.data() : environ);
    }
    // Saved at once, since the close calls below may change errno.
    const int forkError = errno;
    ::close(errorPipe[1]);
    // The starter must drop its copy of the write end, or the read end would not report a hang-up
    // when the program ends without becoming idle.
    if (idle[1] >= 0)
        ::close(idle[1]);
    idle[1] = -1;
    if (stub[1] >= 0)
        ::close(stub[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        if (stub[0] >= 0)
            ::close(stub[0]);
        closeIdle();
        return Fail(ErrorFromErrno(forkError));
    }
    // Blocks until the child runs its program, reports an error or, when suspended, closes its end
    // of the pipe.
    int childError = 0;
    ssize_t n;
    do
        n = ::read(errorPipe[0], &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);

    // The child has not been reaped yet, even if it has already failed, so pid still names it and
    // no other process.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without a pidfd there can be no watcher, so the child is killed and reaped right here.
    if (pidfd < 0) {
        const DWORD openError = ErrorFromErrno(errno);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (stub[0] >= 0)
            ::close(stub[0]);
        closeIdle();
        return Fail(openError);
    }
    // From here on the state owns stub[0], idle[0] and pidfd, so the paths below must not close
    // them. The watcher is started even for a failed child, because something has to reap it.
    auto state = detail::WatchChild(pid, pidfd, stub[0], idle[0]);
    if (n == sizeof childError) {
        return Fail(ErrorFromErrno(childError)); // the watcher reaps it
    }
    processInformation->hProcess = RegisterHandle(std::make_shared<ProcessHandleObject>(state));
    processInformation->hThread = RegisterHandle(std::make_shared<detail::ThreadHandleObject>(state));
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD ResumeThread(HANDLE thread)
{
    // The cast asks for the thread type, so a process handle is refused with ERROR_INVALID_HANDLE
    // although it shares the same state.
    auto object = std::dynamic_pointer_cast<detail::ThreadHandleObject>(LookupHandle(thread));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    ProcessState& state = *object->State();
    // Held over the send and the close, so the watcher cannot close the socket in between and, of
    // two calls at once, one releases the child and returns 1 while the other returns 0.
    std::lock_guard guard(state.lock);
    // No socket means that the child was not started suspended, has been resumed or has ended.
    if (state.stubSocket < 0)
        return 0;
    // MSG_NOSIGNAL turns the SIGPIPE that a dead child would cause into a plain error, which is
    // ignored.
    const char command = 'R';
    (void)!::send(state.stubSocket, &command, 1, MSG_NOSIGNAL);
    ::close(state.stubSocket);
    state.stubSocket = -1;
    return 1;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode)
{
    auto state = detail::LookupProcess(process);
    if (!state)
        return FALSE;
    // The handle is checked first, so with a bad handle and a null pointer the error is
    // ERROR_INVALID_HANDLE. A program that itself returns 259 cannot be told from a running one by
    // this call.
    if (!exitCode)
        return Fail(ERROR_INVALID_PARAMETER);
    *exitCode = state->ExitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto state = detail::LookupProcess(process);
    if (!state)
        return FALSE;
    if (state->Ended())
        return Fail(ERROR_ACCESS_DENIED);
    {
        std::lock_guard guard(state->lock);
        // Tested again under the lock: the watcher may have reaped the child since Ended() was
        // asked.
        if (state->pidfd < 0)
            return Fail(ERROR_ACCESS_DENIED);
        // The first caller's code stands. It is stored before the signal goes out, because the
        // watcher reads it as soon as the child dies.
        if (!state->terminated.exchange(true))
            state->terminateCode.store(exitCode);
        // Signals through the pidfd, which stays tied to this process, whereas a bare pid could by
        // now belong to another one.
        if (::syscall(SYS_pidfd_send_signal, state->pidfd, SIGKILL, nullptr, 0) != 0) {
            SetLastErrorFromErrno();
            return FALSE;
        }
    }
    // A killed child dies at once; once it is reaped nothing of it stays
    // open, so a caller that closes its handles leaves nothing behind.
    for (int i = 0; state->child && i < 5000 && !state->ended.load(); ++i)
        ::usleep(1000);
    // The wait above is limited to 5000 steps of at least a millisecond, about five seconds, and
    // is skipped for processes this one did not start. The result is TRUE even if the end has not
    // been seen by then.
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId)
{
    const pid_t pid = static_cast<pid_t>(processId);
    std::shared_ptr<ProcessState> state;
    {
        std::lock_guard guard(detail::childrenLock);
        // lock() gives null when the state is already gone, and the id is then opened like any
        // other process's.
        if (auto it = detail::Children().find(pid); it != detail::Children().end())
            state = it->second.lock();
    }
    if (!state) {
        const int pidfd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        if (pidfd < 0) {
            SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // child stays false, so Ended() polls the pidfd and no watcher is involved; exitCode keeps
        // its initial 0.
        state = std::make_shared<ProcessState>();
        state->pid = pid;
        state->pidfd = pidfd;
    }
    // Needed because pidfd_open also succeeds for a process that has ended but is not yet reaped
    // by its parent.
    if (state->Ended()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return RegisterHandle(std::make_shared<ProcessHandleObject>(state));
}

DWORD GetProcessId(HANDLE process)
{
    // The pseudo handle stands for this process without a ProcessState behind it, so it is
    // answered before the lookup.
    if (process == GetCurrentProcess())
        return static_cast<DWORD>(::getpid());
    auto state = detail::LookupProcess(process);
    return state ? static_cast<DWORD>(state->pid) : 0;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess, HANDLE* targetHandle,
                     DWORD, BOOL, DWORD options)
{
    if (sourceProcess != GetCurrentProcess())
        return Fail(ERROR_NOT_SUPPORTED);
    auto object = LookupHandle(sourceHandle);
    if (!object)
        return FALSE;
    // Registers the same object a second time, so both handles share its state.
    if (targetProcess == GetCurrentProcess()) {
        if (!targetHandle)
            return Fail(ERROR_INVALID_PARAMETER);
        *targetHandle = RegisterHandle(object);
    } else {
        auto state = detail::LookupProcess(targetProcess);
        if (!state)
            return FALSE;
        // Held until the descriptor is sent, so ResumeThread cannot release the child and the
        // watcher cannot close the socket halfway through.
        std::lock_guard guard(state->lock);
        if (state->stubSocket < 0)
            return Fail(ERROR_NOT_SUPPORTED);
        const int fd = detail::DescriptorToHandOn(*object);
        if (fd < 0)
            return FALSE;
        // Descriptors travel over a stream socket only along with at least one byte of ordinary
        // data; this byte also tells the child that it is not being resumed.
        char command = 'D';
        iovec part{&command, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN leaves out the padding at the end that CMSG_SPACE includes: on 64-bit Linux 20
        // bytes against 24 for one int.
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
        const ssize_t sent = ::sendmsg(state->stubSocket, &message, MSG_NOSIGNAL);
        // Saved before close can change it. Closing this copy after a successful send does no
        // harm, since the message holds its own reference to the open file.
        const int sendError = errno;
        ::close(fd);
        if (sent != 1)
            return Fail(ErrorFromErrno(sendError));
        if (targetHandle)
            *targetHandle = nullptr;
    }
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(sourceHandle);
    return TRUE;
}

DWORD WaitForPipeOrProcess(HANDLE readPipe, HANDLE process, DWORD milliseconds)
{
    auto pipe = detail::LookupPipe(readPipe);
    auto state = detail::LookupProcess(process);
    if (!pipe || !state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Asked before polling, because poll sees just what is still waiting in the descriptor.
    if (pipe->HasReadAhead())
        return WAIT_OBJECT_0;
    // The watcher closes a child's pidfd once it has reaped it: poll a copy.
    int pidfd = -1;
    {
        std::lock_guard guard(state->lock);
        if (state->pidfd >= 0)
            pidfd = ::fcntl(state->pidfd, F_DUPFD_CLOEXEC, 0);
    }
    pollfd fds[2] = {{pipe->Descriptor(), POLLIN, 0}, {pidfd, POLLIN, 0}};
    // poll takes a negative timeout as endless, so large values are capped: 3000000000 ms becomes
    // 2147483647 ms instead of turning negative. INFINITE alone gives -1.
    const int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
    // With no pidfd the process has already been reaped, so the pipe alone is polled, and with
    // timeout 0, as there is no end left to wait for.
    int ready;
    do
        ready = ::poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? timeout : 0);
    while (ready < 0 && errno == EINTR);
    if (pidfd >= 0)
        ::close(pidfd);
    // The pipe comes before the process, so output left behind by an ended program is reported
    // before its end. A closed write end shows up in revents as well.
    if (fds[0].revents != 0)
        return WAIT_OBJECT_0;
    if (pidfd < 0 || fds[1].revents != 0)
        return WAIT_OBJECT_0 + 1;
    return WAIT_TIMEOUT;
}

DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds)
{
    auto state = detail::LookupProcess(process);
    if (!state)
        return WAIT_FAILED;
    // Once idleness has been seen it is remembered for good, since the byte that reports it can be
    // read just once.
    if (state->inputIdle.load())
        return 0;
    int idle = -1;
    {
        std::lock_guard guard(state->lock);
        // Waits on a copy, so the lock is not held during the poll and the watcher may close the
        // original meanwhile.
        if (state->idlePipe >= 0)
            idle = ::fcntl(state->idlePipe, F_DUPFD_CLOEXEC, 0);
    }
    // There is no idle pipe when the program is not on this layer, has already been reaped, or was
    // opened by id without being a child of this process.
    if (idle < 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    pollfd fd{idle, POLLIN, 0};
    const int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
    int ready;
    do
        ready = ::poll(&fd, 1, timeout);
    while (ready < 0 && errno == EINTR);
    DWORD result = WAIT_TIMEOUT;
    if (ready > 0) {
        char byte = 0;
        // Another wait may have taken the byte: the flag tells then.
        const ssize_t n = ::read(idle, &byte, 1);
        if (n == 1)
            state->inputIdle.store(true);
        // Reading 0 bytes means that the write end is closed: the wait still succeeds if idleness
        // was recorded earlier and fails if the program ended without reporting it.
        result = state->inputIdle.load() ? 0 : WAIT_FAILED;
        if (result == WAIT_FAILED)
            SetLastError(ERROR_NOT_SUPPORTED);
    }
    ::close(idle);
    return result;
}

} // namespace win32
