// Starting programs and restarting this one. A restart starts the new
// instance suspended and hands it this process's id through the named block
// "restart_id_<new process id>", so that the new instance can wait in
// WaitIfRestarted until the old one has gone.
#pragma once

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruSharedMemory.h"

#include "rtl/ResString.h"
#include "rtl/UString.h"
#include "win32/Process.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

// A shared memory holding one value of type T.
template <class T>
class TKRUTypedSharedMemory {
public:
    TKRUTypedSharedMemory() = default;
    TKRUTypedSharedMemory(const TKRUTypedSharedMemory&) = delete;
    TKRUTypedSharedMemory& operator=(const TKRUTypedSharedMemory&) = delete;
    ~TKRUTypedSharedMemory() { Close(); }

    bool Create(const rtl::UnicodeString& name, TKRUSharedMemoryMode mode, win32::SECURITY_ATTRIBUTES* security)
    {
        CheckClosed();
        if (Memory.Create(name, sizeof(T), mode, security))
            Value = static_cast<T*>(Memory.View);
        return Value != nullptr;
    }

    bool Open(const rtl::UnicodeString& name, TKRUSharedMemoryMode mode, win32::SECURITY_ATTRIBUTES* security)
    {
        CheckClosed();
        if (Memory.Open(name, mode, security) && Memory.MappingHolds(sizeof(T)))
            Value = static_cast<T*>(Memory.View);
        return Value != nullptr;
    }

    static bool MemoryExists(const rtl::UnicodeString& name) { return TKRUSharedMemory::MemoryExists(name); }

    void Close()
    {
        Memory.Close();
        Value = nullptr;
    }

    T* Value = nullptr; // inside the mapped view; null when closed
    TKRUSharedMemory Memory;

private:
    void CheckClosed() const
    {
        if (Value)
            throw EKRUSharedMemoryException(rtl::LoadResString(E_SharedMemoryObjectAlreadyExists));
    }
};

// LaunchApp(false, workingFolder, commandLine, "", nullptr).
bool LaunchApp(const rtl::UnicodeString& workingFolder, const rtl::UnicodeString& commandLine);

// Starts the command line on the desktop (blank: "Default") in the working
// folder (blank: the current one), which only the new program gets. Not
// suspended: waits until the program is ready for input and returns true
// then; false at once for a program without a message queue, and
// EKRUWin32Exception when a later wait fails (the program ended before it
// was ready). Suspended
// (info required, EKRUInvalidParameter without): false, and the caller owns
// the handles in info and resumes the program. Throws
// EKRUFileFolderException for a folder that does not exist and
// EKRUCreateProcess when the program cannot start.
bool LaunchApp(bool suspended, const rtl::UnicodeString& workingFolder, const rtl::UnicodeString& commandLine,
               const rtl::UnicodeString& desktop, win32::PROCESS_INFORMATION* info);

// Restarts with the current parameters.
bool RestartApplication();
// Starts a new instance of this program with the parameters, in its folder
// and on this thread's desktop, and hands it this process's id. False (the
// new instance is terminated) when the hand-over block cannot be made new.
// The caller then ends this instance.
bool RestartApplication(const rtl::UnicodeString& parameters);

// In a restarted instance, waits until the instance that restarted it has
// ended; returns at once when this one was not restarted. Throws
// EKRUException "Timed out waiting for application restart" after
// timeoutMs.
void WaitIfRestarted(unsigned long timeoutMs);

} // namespace Nkruaf
