/*
 * Implements a Windows-style debug loop by polling ptrace stops. DebugActiveProcess seizes the
 * threads, queues the events of attaching and enters a Debuggee in a shared map. WaitForDebugEvent
 * hands out queued events first, then looks at each traced thread without blocking and turns its
 * stops and exits into events. Whatever is handed out is noted in held, which ContinueDebugEvent
 * uses to resume or detach the thread. As ptrace ties a traced thread to the thread that seized
 * it, Find and the wait loop accept only debuggees whose tracer is the caller.
 */
#include "win32/Debugger.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Process.h"
#include "win32/ProcessObject.h"
#include "win32/Synch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <elf.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

// __WALL covers threads as well as child processes, __WNOTHREAD keeps to what the calling thread
// traces or started, and WNOHANG makes each look return at once.
constexpr int kWaitFlags = __WALL | __WNOTHREAD | WNOHANG;

// What ContinueDebugEvent does for an event handed out.
struct Held {
    // None is for events whose thread is not stopped or has gone already, so continuing them only
    // removes the record.
    enum class Action { None, Continue, Detach };
    pid_t tid = 0;
    Action action = Action::None;
    int signal = 0;    // delivered with DBG_EXCEPTION_NOT_HANDLED
    bool last = false; // the process's exit: it is debugged no more
};

// Once entered in the map, the thread lists, queue and held events are touched by the tracer
// thread alone and need no lock of their own.
struct Debuggee {
    pid_t pid = 0;
    pid_t tracer = 0;
    // Shared with the layer's own handles: for a child of this process the
    // exit code is known only to the thread that reaps it.
    std::shared_ptr<detail::ProcessState> state;
    bool ownChild = false;
    // False marks a thread that is traced from its creation but has not yet made its first stop,
    // which is when its CREATE_THREAD_DEBUG_EVENT is due.
    std::map<pid_t, bool> threads; // traced and alive -> reported
    std::deque<DEBUG_EVENT> queued;
    std::vector<Held> held;
};

// Set by the first successful attach and never cleared, so later waits time out instead of failing
// with an invalid handle.
thread_local bool hasDebugged = false;

// Guards the map itself, not the debuggees in it.
std::mutex debuggeesLock;
std::map<pid_t, std::shared_ptr<Debuggee>>& Debuggees()
{
    static std::map<pid_t, std::shared_ptr<Debuggee>> debuggees;
    return debuggees;
}

pid_t Self()
{
    return static_cast<pid_t>(::gettid());
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Gives null both for an unknown process and for one that another thread debugs. The returned
// pointer keeps the object alive even after Forget drops it from the map.
std::shared_ptr<Debuggee> Find(DWORD processId)
{
    std::lock_guard guard(debuggeesLock);
    auto it = Debuggees().find(static_cast<pid_t>(processId));
    if (it == Debuggees().end() || it->second->tracer != Self())
        return nullptr;
    return it->second;
}

void Forget(const Debuggee& debuggee)
{
    std::lock_guard guard(debuggeesLock);
    auto it = Debuggees().find(debuggee.pid);
    // The object is compared, not just the id, so that an entry made later for the same process id
    // is not removed by mistake.
    if (it != Debuggees().end() && it->second.get() == &debuggee)
        Debuggees().erase(it);
}

// A number from a "Name:\tvalue" line of /proc/<id>/status; -1 when absent.
long StatusField(pid_t id, const char* name)
{
    std::ifstream status("/proc/" + std::to_string(id) + "/status");
    // The colon keeps a name from matching a longer one that begins with it.
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

std::vector<pid_t> ThreadsOf(pid_t pid)
{
    std::vector<pid_t> threads;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                threads.push_back(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
        }
        ::closedir(dir);
    }
    std::sort(threads.begin(), threads.end());
    return threads;
}

// Turns a wait status into an exit code: returning 3 gives 3, and being killed by signal 9 gives
// 128 + 9 = 137.
DWORD CodeOfStatus(int status)
{
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    return WIFSIGNALED(status) ? 128 + static_cast<DWORD>(WTERMSIG(status)) : 0;
}

// Zero means the signal is no exception; Stopped then passes it on to the process without an
// event.
DWORD ExceptionCodeOf(int signal)
{
    switch (signal) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGTRAP: return EXCEPTION_BREAKPOINT;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE: return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
    case SIGINT: return DBG_CONTROL_C;
    default: return 0;
    }
}

// Works only while the thread is in a ptrace stop. Null when the registers cannot be read or the
// processor is neither of the two below.
LPVOID InstructionOf(pid_t tid)
{
    user_regs_struct regs{};
    iovec buffer{&regs, sizeof regs};
    if (::ptrace(PTRACE_GETREGSET, tid, NT_PRSTATUS, &buffer) != 0)
        return nullptr;
#if defined(__x86_64__)
    return reinterpret_cast<LPVOID>(regs.rip);
#elif defined(__aarch64__)
    return reinterpret_cast<LPVOID>(regs.pc);
#else
    return nullptr;
#endif
}

DEBUG_EVENT NewEvent(const Debuggee& debuggee, DWORD code, pid_t tid)
{
    DEBUG_EVENT event{};
    event.dwDebugEventCode = code;
    event.dwProcessId = static_cast<DWORD>(debuggee.pid);
    event.dwThreadId = static_cast<DWORD>(tid);
    return event;
}

// A finished child of this process is left to the thread that reaps it (it
// alone learns the exit code); whatever else ended is reaped here.
bool LeftToReaper(const Debuggee& debuggee, pid_t tid)
{
    return debuggee.ownChild && tid == debuggee.pid;
}

// Peeks at what a traced thread has to report, without taking it.
enum class Report { Nothing, Stopped, Ended, Gone };
Report Peek(pid_t tid, siginfo_t& info)
{
    info = {};
    // WNOWAIT leaves the report in place, so the caller can still take it with waitpid or leave it
    // to the reaping thread.
    if (::waitid(P_PID, static_cast<id_t>(tid), &info, WEXITED | WSTOPPED | WNOWAIT | kWaitFlags) != 0)
        return errno == ECHILD ? Report::Gone : Report::Nothing;
    // waitid succeeds with a zero si_pid when nothing is pending. ECHILD above means that this
    // thread no longer has such a thread to wait for.
    if (info.si_pid == 0)
        return Report::Nothing;
    const bool ended = info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    return ended ? Report::Ended : Report::Stopped;
}

// Stops a traced thread that runs and lets go of it; a signal it was about
// to take is delivered. New threads it makes meanwhile are let go of too.
void LetGo(const Debuggee& debuggee, std::vector<pid_t> running)
{
    for (auto it = running.begin(); it != running.end();) {
        // An interrupt that fails means there is no traced thread left to stop, so it is dropped
        // from the list.
        if (::ptrace(PTRACE_INTERRUPT, *it, nullptr, nullptr) != 0)
            it = running.erase(it);
        else
            ++it;
    }
    // Bounds the wait, so that a thread which does not stop in time cannot block the caller for
    // good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
        for (auto it = running.begin(); it != running.end();) {
            siginfo_t info;
            const Report report = Peek(*it, info);
            if (report == Report::Nothing) {
                ++it;
                continue;
            }
            int status = 0;
            if (report == Report::Ended && !LeftToReaper(debuggee, *it))
                ::waitpid(*it, &status, kWaitFlags);
            if (report == Report::Stopped && ::waitpid(*it, &status, kWaitFlags) == *it) {
                const int event = status >> 16;
                unsigned long newThread = 0;
                if (event == PTRACE_EVENT_CLONE && ::ptrace(PTRACE_GETEVENTMSG, *it, nullptr, &newThread) == 0)
                    running.push_back(static_cast<pid_t>(newThread));
                // Only a plain signal stop has a signal to hand back. For event stops the number
                // in the status was not a signal on its way to the thread, so 0 is passed.
                const int signal = event == 0 ? WSTOPSIG(status) : 0;
                ::ptrace(PTRACE_DETACH, *it, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
            }
            it = running.erase(it);
        }
        if (!running.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Release(Debuggee& debuggee)
{
    // Threads held at an event are stopped already; the others are stopped
    // first, as only a stopped thread can be let go of.
    std::vector<pid_t> stopped;
    for (const Held& held : debuggee.held) {
        // Events with action None are passed over: their threads may still be running and go
        // through LetGo with the rest. The search keeps a thread with several held events from
        // being detached twice.
        if (held.action != Held::Action::None && std::find(stopped.begin(), stopped.end(), held.tid) == stopped.end()) {
            ::ptrace(PTRACE_DETACH, held.tid, nullptr, nullptr);
            stopped.push_back(held.tid);
        }
    }
    std::vector<pid_t> running;
    for (const auto& [tid, reported] : debuggee.threads) {
        if (std::find(stopped.begin(), stopped.end(), tid) == stopped.end())
            running.push_back(tid);
    }
    LetGo(debuggee, running);
    // The handles of an event that was never handed out have no other owner and would leak; after
    // delivery the debugger closes them.
    for (const DEBUG_EVENT& event : debuggee.queued) {
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            CloseHandle(event.u.CreateProcessInfo.hProcess);
            CloseHandle(event.u.CreateProcessInfo.hThread);
        }
    }
    Forget(debuggee);
}

// For a child of this process, polls for about two seconds until the reaping thread has recorded
// the exit code. The fallback serves other processes and a wait that runs out.
DWORD ExitCodeOfProcess(Debuggee& debuggee, DWORD fallback)
{
    if (!debuggee.ownChild)
        return fallback;
    // The reaping thread takes the child as soon as its last thread is gone.
    for (int i = 0; i < 2000 && !debuggee.state->Ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return debuggee.state->Ended() ? debuggee.state->ExitCode() : fallback;
}

// A thread has ended; the last one ends the process.
DEBUG_EVENT ThreadEnded(Debuggee& debuggee, pid_t tid, DWORD code, Held::Action action)
{
    debuggee.threads.erase(tid);
    const bool last = debuggee.threads.empty();
    // Only for a thread that is already gone. With Detach it is still held at its exit stop, so
    // the process cannot finish and waiting here would just use up the full time.
    if (last && action == Held::Action::None)
        code = ExitCodeOfProcess(debuggee, code);
    DEBUG_EVENT event = NewEvent(debuggee, last ? EXIT_PROCESS_DEBUG_EVENT : EXIT_THREAD_DEBUG_EVENT, tid);
    if (last)
        event.u.ExitProcess.dwExitCode = code;
    else
        event.u.ExitThread.dwExitCode = code;
    debuggee.held.push_back({tid, action, 0, last});
    return event;
}

DEBUG_EVENT ExceptionEvent(Debuggee& debuggee, pid_t tid, int signal, DWORD code)
{
    DEBUG_EVENT event = NewEvent(debuggee, EXCEPTION_DEBUG_EVENT, tid);
    EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
    record.ExceptionCode = code;
    record.ExceptionAddress = InstructionOf(tid);
    siginfo_t info{};
    const bool haveInfo = ::ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) == 0;
#if defined(__x86_64__)
    // int3 has run: the instruction pointer is past it.
    if (signal == SIGTRAP && haveInfo && info.si_code == SI_KERNEL && record.ExceptionAddress)
        record.ExceptionAddress = static_cast<char*>(record.ExceptionAddress) - 1;
#endif
    if (signal == SIGSEGV && haveInfo) {
        record.NumberParameters = 2;
        record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info.si_addr);
    }
    event.u.Exception.dwFirstChance = 1;
    // The thread stays stopped with its signal kept here; ContinueDebugEvent decides whether the
    // signal is delivered or dropped.
    debuggee.held.push_back({tid, Held::Action::Continue, signal, false});
    return event;
}

// A ptrace stop of a traced thread: an event, or nothing when the thread
// was sent on unseen.
bool Stopped(Debuggee& debuggee, pid_t tid, int status, DEBUG_EVENT& event)
{
    // The bits above 16 hold the ptrace event. Zero means the thread was stopped on its way to
    // receiving a signal.
    const int kind = status >> 16;
    const int signal = WSTOPSIG(status);
    unsigned long message = 0;
    switch (kind) {
    case PTRACE_EVENT_CLONE:
        if (::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &message) == 0) {
            // The message of a clone event is the new thread's id. It is entered as unreported,
            // and its own first stop brings the event.
            const pid_t created = static_cast<pid_t>(message);
            // A clone outside the thread group is no thread of this process.
            if (StatusField(created, "Tgid") == debuggee.pid)
                debuggee.threads.emplace(created, false);
            else
                LetGo(debuggee, {created});
        }
        ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        return false;
    case PTRACE_EVENT_EXIT: {
        ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &message);
        // The thread is about to end but still there; the message holds its status in wait form.
        // Detach lets it finish once the event has been continued.
        event = ThreadEnded(debuggee, tid, CodeOfStatus(static_cast<int>(message)), Held::Action::Detach);
        return true;
    }
    case PTRACE_EVENT_STOP:
        if (!debuggee.threads[tid]) {
            // A new thread's first stop.
            debuggee.threads[tid] = true;
            event = NewEvent(debuggee, CREATE_THREAD_DEBUG_EVENT, tid);
            debuggee.held.push_back({tid, Held::Action::Continue, 0, false});
            return true;
        }
        // These signals mark a job-control stop. PTRACE_LISTEN keeps the thread stopped yet able
        // to notice SIGCONT, whereas PTRACE_CONT would set it running in a stopped process.
        if (signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU)
            ::ptrace(PTRACE_LISTEN, tid, nullptr, nullptr); // stopped as without a debugger
        else
            ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        return false;
    case 0:
        if (const DWORD code = ExceptionCodeOf(signal)) {
            event = ExceptionEvent(debuggee, tid, signal, code);
            return true;
        }
        ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
        return false;
    default:
        ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        return false;
    }
}

// Gives at most one event per call and never blocks. False means that nothing is to be reported
// now, though threads may have been sent on meanwhile.
bool NextEvent(Debuggee& debuggee, DEBUG_EVENT& event)
{
    if (!debuggee.queued.empty()) {
        event = debuggee.queued.front();
        debuggee.queued.pop_front();
        // Queued events come from attaching, which stops no thread, so there is nothing to resume
        // when they are continued.
        debuggee.held.push_back({static_cast<pid_t>(event.dwThreadId), Held::Action::None, 0, false});
        return true;
    }
    // A copy of the ids, because Stopped and ThreadEnded change the map while the loop runs.
    std::vector<pid_t> threads;
    for (const auto& [tid, reported] : debuggee.threads)
        threads.push_back(tid);
    for (const pid_t tid : threads) {
        siginfo_t info;
        // A thread held at an earlier event shows Nothing here: its stop was already taken by
        // waitpid.
        switch (Peek(tid, info)) {
        case Report::Nothing:
            break;
        case Report::Gone:
            event = ThreadEnded(debuggee, tid, 0, Held::Action::None);
            return true;
        case Report::Ended: {
            int status = 0;
            if (!LeftToReaper(debuggee, tid))
                ::waitpid(tid, &status, kWaitFlags);
            // si_status is the exit code or the signal number; a thread ended by signal 11 gives
            // 11 + 128 = 139.
            const DWORD code = static_cast<DWORD>(info.si_status) + (info.si_code == CLD_EXITED ? 0 : 128);
            event = ThreadEnded(debuggee, tid, code, Held::Action::None);
            return true;
        }
        case Report::Stopped: {
            int status = 0;
            if (::waitpid(tid, &status, kWaitFlags) == tid && Stopped(debuggee, tid, status, event))
                return true;
            break;
        }
        }
    }
    return false;
}

} // namespace

BOOL DebugActiveProcess(DWORD processId)
{
    const pid_t pid = static_cast<pid_t>(processId);
    if (pid == ::getpid() || Find(processId))
        return Fail(ERROR_ACCESS_DENIED);
    const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    if (!process)
        return FALSE;
    auto debuggee = std::make_shared<Debuggee>();
    debuggee->pid = pid;
    debuggee->tracer = Self();
    debuggee->state = detail::LookupProcess(process);
    // Decides who reaps the process at its end, and so where its exit code has to come from.
    debuggee->ownChild = StatusField(pid, "PPid") == ::getpid();

    // Threads may start while the list is read: read it again until every
    // thread in it is seized. Threads started by seized ones are traced
    // from their start and reported when they first stop.
    std::vector<pid_t> seized;
    DWORD error = 0;
    // A pass that seizes something is followed by another, so the loop ends with a pass that found
    // no new thread or with an error.
    for (bool more = true; more && error == 0;) {
        more = false;
        for (const pid_t tid : ThreadsOf(pid)) {
            if (debuggee->threads.count(tid))
                continue;
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXIT) == 0) {
                debuggee->threads.emplace(tid, true);
                seized.push_back(tid);
                more = true;
            } else if (errno == EPERM && StatusField(tid, "TracerPid") == Self()) {
                // Already traced by this thread because a seized thread created it. It counts as
                // unreported, so its first stop gives the create event instead of the list below.
                debuggee->threads.emplace(tid, false);
            } else if (errno != ESRCH) {
                error = errno == EPERM ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
                break;
            }
        }
    }
    if (error == 0 && seized.empty())
        error = ERROR_INVALID_PARAMETER; // ended meanwhile
    if (error != 0) {
        // The debuggee is not in the map yet, so there is nothing to Forget, and the process
        // handle still belongs to this call.
        LetGo(*debuggee, seized);
        CloseHandle(process);
        return Fail(error);
    }

    DEBUG_EVENT created = NewEvent(*debuggee, CREATE_PROCESS_DEBUG_EVENT, pid);
    created.u.CreateProcessInfo.hProcess = process;
    created.u.CreateProcessInfo.hThread = RegisterHandle(std::make_shared<detail::ThreadHandleObject>(debuggee->state));
    debuggee->queued.push_back(created);
    for (const pid_t tid : seized) {
        if (tid != pid)
            debuggee->queued.push_back(NewEvent(*debuggee, CREATE_THREAD_DEBUG_EVENT, tid));
    }
    // Made up without stopping a thread. It carries no signal, so both continue statuses have the
    // same effect on it.
    DEBUG_EVENT breakIn = NewEvent(*debuggee, EXCEPTION_DEBUG_EVENT, pid);
    breakIn.u.Exception.ExceptionRecord.ExceptionCode = EXCEPTION_BREAKPOINT;
    breakIn.u.Exception.dwFirstChance = 1;
    debuggee->queued.push_back(breakIn);
    {
        std::lock_guard guard(debuggeesLock);
        // Entered only when complete, since other threads walk the map. An entry still there for
        // the same id is replaced.
        Debuggees()[pid] = debuggee;
    }
    hasDebugged = true;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WaitForDebugEvent(DEBUG_EVENT* debugEvent, DWORD milliseconds)
{
    if (!debugEvent)
        return Fail(ERROR_INVALID_PARAMETER);
    const auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Shared pointers are collected under the lock and used after it, so other threads can
        // attach or detach while this one looks and sleeps.
        std::vector<std::shared_ptr<Debuggee>> mine;
        {
            std::lock_guard guard(debuggeesLock);
            for (const auto& [pid, debuggee] : Debuggees()) {
                if (debuggee->tracer == Self())
                    mine.push_back(debuggee);
            }
        }
        // A thread that has debugged waits on, as Windows' debug object of
        // the thread outlives the processes it debugged.
        if (mine.empty() && !hasDebugged)
            return Fail(ERROR_INVALID_HANDLE);
        for (const auto& debuggee : mine) {
            if (NextEvent(*debuggee, *debugEvent))
                return TRUE;
        }
        // ptrace stops wake no descriptor: look again after a pause that
        // grows while nothing happens.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Checked after the look at the debuggees, so a timeout of 0 still takes an event that is
        // ready.
        if (milliseconds != INFINITE && waited.count() >= milliseconds)
            return Fail(ERROR_SEM_TIMEOUT);
        // Pauses run 1, 2, 4, 8, 8 ms but never past the time left: with a timeout of 5 and 3 ms
        // gone, the third is cut from 4 to 2.
        const auto rest = milliseconds == INFINITE ? pause : std::chrono::milliseconds(milliseconds) - waited;
        std::this_thread::sleep_for(std::min(pause, rest));
        pause = std::min(pause * 2, std::chrono::milliseconds(8));
    }
}

BOOL ContinueDebugEvent(DWORD processId, DWORD threadId, DWORD continueStatus)
{
    if (continueStatus != DBG_CONTINUE && continueStatus != DBG_EXCEPTION_NOT_HANDLED)
        return Fail(ERROR_INVALID_PARAMETER);
    auto debuggee = Find(processId);
    if (!debuggee)
        return Fail(ERROR_INVALID_PARAMETER);
    const pid_t tid = static_cast<pid_t>(threadId);
    // Takes the oldest event held for the thread. The main thread can have several after
    // attaching, and each needs its own call.
    auto held = std::find_if(debuggee->held.begin(), debuggee->held.end(), [tid](const Held& h) { return h.tid == tid; });
    if (held == debuggee->held.end())
        return Fail(ERROR_INVALID_PARAMETER);
    // Copied because erasing the entry ends the iterator, while its action, signal and last mark
    // are still needed.
    const Held done = *held;
    debuggee->held.erase(held);
    // Only exception events store a signal, so for other events the status makes no difference.
    const int signal = continueStatus == DBG_EXCEPTION_NOT_HANDLED ? done.signal : 0;
    if (done.action == Held::Action::Continue)
        ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
    else if (done.action == Held::Action::Detach)
        ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    if (done.last)
        Forget(*debuggee);
    return TRUE;
}

BOOL DebugActiveProcessStop(DWORD processId)
{
    auto debuggee = Find(processId);
    if (!debuggee)
        return Fail(ERROR_INVALID_PARAMETER);
    // Find has made sure that the caller is the tracer, which the detach requests in Release
    // depend on.
    Release(*debuggee);
    return TRUE;
}

} // namespace win32
