/*
 * Starts programs and lets a process replace itself with a new instance. A restart launches this
 * executable suspended, writes the old process's id into a shared block named after the new
 * process's id, gives the new process its own handle to that block, and only then resumes it. The
 * new instance is expected to call WaitIfRestarted, which finds the block through its own id and
 * waits for the old process to end.
 */
#include "system/Krulaunchapp.h"

#include "system/Krucommandline.h"
#include "system/Krudesktop.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufilesearch.h"
#include "foundation/Krufileutils.h"
#include "foundation/Kruhandleguard.h"
#include "foundation/Krustrutils.h"

#include "rtl/SysUtils.h"
#include "win32/CommandLine.h"
#include "win32/Errors.h"
#include "win32/InputIdle.h"
#include "win32/ProcessStatus.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"

namespace Nkruaf {

namespace {

// The old instance passes the new process's id and the new instance passes its own, so both arrive
// at the same name without any command line argument.
rtl::UnicodeString HandOverName(win32::DWORD processId)
{
    const rtl::UnicodeString id = rtl::IntToStr(int(processId));
    return FormatStringEx(u"restart_id_<_1>", &id, 1);
}

} // namespace

bool LaunchApp(const rtl::UnicodeString& workingFolder, const rtl::UnicodeString& commandLine)
{
    return LaunchApp(false, workingFolder, commandLine, u"", nullptr);
}

bool LaunchApp(bool suspended, const rtl::UnicodeString& workingFolder, const rtl::UnicodeString& commandLine,
               const rtl::UnicodeString& desktop, win32::PROCESS_INFORMATION* info)
{
    // Without info nobody would receive the thread handle needed to resume the program, and it
    // would stay suspended.
    if (suspended && !info)
        throw EKRUInvalidParameter();
    const bool folderGiven = !workingFolder.Trim().IsEmpty();
    if (folderGiven && !DirExists(workingFolder))
        throw EKRUFileFolderException(FormatWithArgs(rtl::LoadResString(E_DirectoryDoesNotExist), workingFolder),
                                      workingFolder);

    // The startup structure only points at this text, so it sits in a local that lives until
    // CreateProcessW has returned.
    rtl::UnicodeString desktopName = desktop.IsEmpty() ? rtl::UnicodeString(u"Default") : desktop;
    win32::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.data();
    win32::PROCESS_INFORMATION local{};
    win32::PROCESS_INFORMATION* process = info ? info : &local;
    *process = win32::PROCESS_INFORMATION{};
    rtl::UnicodeString line = commandLine; // the system may write into it
    // The folder goes to the new program only: the current folder is the
    // whole process's, shared by every thread.
    if (!win32::CreateProcessW(nullptr, line.data(), nullptr, nullptr, win32::FALSE,
                               suspended ? win32::CREATE_SUSPENDED : win32::NORMAL_PRIORITY_CLASS, nullptr,
                               folderGiven ? workingFolder.c_str() : nullptr, &startup, process))
        throw EKRUCreateProcess();
    // The handles are closed here only when the caller did not ask for them; with info given the
    // guards stay empty and the caller owns both.
    TKRUHandleGuard processGuard(info ? nullptr : local.hProcess);
    TKRUHandleGuard threadGuard(info ? nullptr : local.hThread);
    // A suspended program never becomes idle, so waiting for it would not end.
    if (suspended)
        return false;
    // Only the first wait may fail quietly: that program has no message queue.
    win32::DWORD result = win32::WaitForInputIdle(process->hProcess, 100);
    // A timeout means the program is still starting, so the wait goes on in steps of 100 ms with
    // no overall limit. A first wait that fails skips the loop and gives false below.
    while (result == win32::WAIT_TIMEOUT) {
        result = win32::WaitForInputIdle(process->hProcess, 100);
        if (result == win32::WAIT_FAILED)
            throw EKRUWin32Exception();
    }
    return result == 0;
}

bool RestartApplication()
{
    return RestartApplication(TKRUCommandLine(true).GetCommandLineW());
}

bool RestartApplication(const rtl::UnicodeString& parameters)
{
    // The quoting keeps a program path with spaces in one piece. The parameters are appended as
    // they are, so they must already be quoted where needed.
    rtl::UnicodeString commandLine(win32::QuoteCommandLineArgument(rtl::ParamStr(0).c_str()).c_str());
    if (!parameters.Trim().IsEmpty())
        commandLine += u" " + parameters;
    win32::PROCESS_INFORMATION info{};
    // The result is ignored because a suspended launch returns false even on success; failures
    // raise. Suspension keeps the new instance from looking for the block before it is filled.
    LaunchApp(true, GetApplicationPath(false), commandLine, GetThreadDesktopName(0), &info);
    TKRUHandleGuard process(info.hProcess), thread(info.hThread);

    // A block of that name left by someone else must not be trusted.
    TKRUTypedSharedMemory<win32::DWORD> handOver;
    if (!handOver.Create(HandOverName(info.dwProcessId), smmReadWrite, nullptr) || handOver.Memory.AlreadyExisted) {
        win32::TerminateProcess(process.Get(), 1);
        return false;
    }
    *handOver.Value = win32::GetCurrentProcessId();
    win32::HANDLE duplicate = nullptr;
    // The named block lives only as long as some handle to it is open. The duplicate belongs to
    // the new process and keeps the block alive after this function closes its own; its value need
    // not be passed on, since the new instance opens the block by name.
    if (!win32::DuplicateHandle(win32::GetCurrentProcess(), handOver.Memory.MappingHandle, process.Get(),
                                &duplicate, 0, win32::FALSE, win32::DUPLICATE_SAME_ACCESS)) {
        win32::TerminateProcess(process.Get(), 1);
        return false;
    }
    win32::ResumeThread(thread.Get());
    return true;
}

// The block's mere existence marks a restart, so a normally started instance returns without
// waiting.
void WaitIfRestarted(unsigned long timeoutMs)
{
    const rtl::UnicodeString name = HandOverName(win32::GetCurrentProcessId());
    if (!TKRUTypedSharedMemory<win32::DWORD>::MemoryExists(name))
        return;
    TKRUTypedSharedMemory<win32::DWORD> handOver;
    if (!handOver.Open(name, smmRead, nullptr))
        throw EKRUSharedMemoryException(rtl::LoadResString(E_SharedMemoryCannotOpen));
    TKRUHandleGuard oldInstance(win32::OpenProcess(win32::PROCESS_ALL_ACCESS, win32::FALSE, *handOver.Value));
    if (!oldInstance.Get())
        return; // it has already ended
    // The process handle is signalled when the old instance ends, so the wait finishes as soon as
    // that happens, not after the full timeout.
    switch (win32::WaitForSingleObject(oldInstance.Get(), win32::DWORD(timeoutMs))) {
    case win32::WAIT_OBJECT_0: return;
    case win32::WAIT_TIMEOUT: throw EKRUException(rtl::LoadResString(E_ApplicationRestartTimeout));
    default: throw EKRUWin32Exception();
    }
}

} // namespace Nkruaf
