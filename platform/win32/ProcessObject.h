// The objects behind process and thread handles. Internal to this layer.
#pragma once

#include "win32/SyncObject.h"
#include "win32/WinTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace win32::detail {

// One process, shared by all handles to it and by the thread that watches
// for its end.
struct ProcessState {
    pid_t pid = 0;
    int pidfd = -1;
    bool child = false;   // started by this process: reaped here, exit code known;
                          // other processes are looked at when asked
    int stubSocket = -1;  // to the held child of a suspended start, until resumed
    int idlePipe = -1;    // from a program on this layer, until it ends
    std::mutex lock;      // guards the descriptors, all closed at the end
    std::atomic<bool> inputIdle{false};
    std::atomic<bool> ended{false};
    std::atomic<DWORD> exitCode{0};
    std::atomic<bool> terminated{false};
    std::atomic<DWORD> terminateCode{0};
    WakeWord wake{0};
    std::atomic<uint32_t> waiters{0};

    ProcessState() = default;
    ~ProcessState();
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    // Whether the process has ended; for another process's, asks the system.
    bool Ended();
    DWORD ExitCode();
};

// A process handle: signalled once the process has ended.
class ProcessHandleObject : public SyncObject {
public:
    explicit ProcessHandleObject(std::shared_ptr<ProcessState> state);
    const std::shared_ptr<ProcessState>& State() const { return state_; }

    WakeWord& Word() override;
    void BeginWait(WaitToken& token) override;
    void EndWait() override;
    Taken TryTake(const WaitToken& token) override;
    void Untake() override {}
    // Only a child of this process has a thread watching for its end.
    bool ChangesUnseen() const override { return !state_->child; }

private:
    std::shared_ptr<ProcessState> state_;
};

// The handle of a process's main thread; it ends with the process.
class ThreadHandleObject final : public ProcessHandleObject {
public:
    using ProcessHandleObject::ProcessHandleObject;
};

// The state of a process handle (also of a main thread's handle), or null
// with ERROR_INVALID_HANDLE.
std::shared_ptr<ProcessState> LookupProcess(HANDLE handle);

// A child of this process: a thread watches for its end and reaps it. Takes
// over the descriptors (stubSocket and idlePipe may be -1).
std::shared_ptr<ProcessState> WatchChild(pid_t pid, int pidfd, int stubSocket, int idlePipe);

// A new descriptor for handing the object to another process (close-on-exec;
// the receiver's copy is not): a file's, or a file mapping's. A named
// mapping's descriptor holds the name as an open handle does, so the name
// lives on while the receiver keeps it. -1 with the last error set
// (ERROR_NOT_SUPPORTED for other objects).
int DescriptorToHandOn(HandleObject& object);

} // namespace win32::detail
