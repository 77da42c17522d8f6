/*
 * Starts a hidden child whose output and error share one pipe, then polls that pipe and the
 * process handle in a single loop on the calling thread. Bytes pass from the pipe into a pending
 * text, are split into lines and reach OnLine through ProcessLine. Between reads the loop can pump
 * messages and ask for an abort, so closures run inside Execute. The loop ends on an abort, or
 * once the child has ended and the pipe is empty.
 */
#include "system/Kruconsoleredirect.h"

#include "foundation/Krufileutils.h"
#include "foundation/Kruhandleguard.h"
#include "foundation/kruCoreExceptions.h"

#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Pipe.h"
#include "win32/Process.h"
#include "win32/Synch.h"
#include "win32/Time.h"
#include "win32/WinUser.h"

#include <algorithm>

namespace Nkruaf {

namespace {

constexpr win32::DWORD kReadSize = 1024;

// The thread's message pump; on the main thread it serves the UI too. A quit
// request is left for the loop that owns it.
void ProcessMessages()
{
    win32::MSG msg;
    while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
        // PeekMessageW has already removed the quit message, so it is posted again with its code.
        // Returning at once matters, as another turn would fetch it again without end.
        if (msg.message == win32::WM_QUIT) {
            win32::PostQuitMessage(int(msg.wParam));
            return;
        }
        win32::TranslateMessage(&msg);
        win32::DispatchMessageW(&msg);
    }
}

} // namespace

rtl::UnicodeString TKRUConsoleRedirect::ChildFolder() const
{
    if (!WorkingDirectory.IsEmpty())
        return WorkingDirectory;
    const rtl::UnicodeString programFolder = rtl::ExtractFilePath(ApplicationName);
    return programFolder.IsEmpty() ? GetApplicationPath(false) : programFolder;
}

bool TKRUConsoleRedirect::PumpAndCheckAbort(win32::DWORD& lastPump, win32::DWORD& exitCode)
{
    const win32::DWORD now = win32::GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFB to 5 is 10
    // ms.
    if (now - lastPump >= ProcessMessagesInterval) {
        lastPump = now;
        ProcessMessages();
    }
    bool abort = false;
    exitCode = 0;
    if (OnCheckAbort)
        OnCheckAbort(this, abort, exitCode);
    return abort;
}

bool TKRUConsoleRedirect::Execute()
{
    TKRUHandleGuard readEnd, writeEnd;
    win32::SECURITY_ATTRIBUTES inheritable{sizeof(win32::SECURITY_ATTRIBUTES), nullptr, win32::TRUE};
    if (!win32::CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        throw EKRUPipeCannotCreate();

    win32::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = win32::STARTF_USESHOWWINDOW | win32::STARTF_USESTDHANDLES;
    startup.wShowWindow = win32::SW_HIDE;
    // The parent's own copy of the write end stays open during the loop, so the pipe does not
    // break when the child exits; the process handle has to tell the end.
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    const rtl::UnicodeString folder = ChildFolder();
    rtl::UnicodeString commandLine = CommandLine; // the system may write into it
    win32::PROCESS_INFORMATION info{};
    if (!win32::CreateProcessW(ApplicationName.c_str(), commandLine.IsEmpty() ? nullptr : commandLine.data(),
                               nullptr, nullptr, win32::TRUE, win32::NORMAL_PRIORITY_CLASS, nullptr,
                               folder.IsEmpty() ? nullptr : folder.c_str(), &startup, &info))
        throw EKRUCreateProcess();
    TKRUHandleGuard process(info.hProcess), thread(info.hThread);

    win32::DWORD lastPump = win32::GetTickCount();
    char buffer[kReadSize];
    rtl::AnsiString data;
    for (;;) {
        win32::DWORD exitCode = 0;
        if (ProcessMessagesInterval != 0 && PumpAndCheckAbort(lastPump, exitCode)) {
            win32::TerminateProcess(process.Get(), exitCode);
            return false;
        }
        // Whatever the child wrote before it ended is in the pipe by now.
        const bool ended = win32::WaitForSingleObject(process.Get(), 0) == win32::WAIT_OBJECT_0;
        win32::DWORD n = 0;
        // Peeking copies the bytes but leaves them in the pipe, so the loop can decide how many to
        // take before reading.
        if (!win32::PeekNamedPipe(readEnd.Get(), buffer, kReadSize, &n, nullptr, nullptr))
            n = 0;
        if (n > 0) {
            // Whole lines are taken; a line's start waits for the rest.
            win32::DWORD k = n;
            // With "ab\ncd" k goes from 5 to 3: "ab\n" is read now and "cd" stays in the pipe.
            // Only '\n' cuts a batch, because a cut after '\r' could part a CR LF pair and produce
            // an extra empty line.
            while (k > 0 && buffer[k - 1] != '\n')
                --k;
            const bool lines = k > 0;
            // Without a line end everything is moved into data, so a line longer than the buffer
            // can grow there over several turns.
            if (!lines)
                k = n;
            const int had = data.Length();
            data.SetLength(had + int(k));
            win32::DWORD read = 0;
            // The peek has shown at least k bytes waiting, so this read does not block.
            win32::ReadFile(readEnd.Get(), data.data() + had, k, &read, nullptr);
            data.SetLength(had + int(read));
            if (lines) {
                if (OnLine)
                    ProcessReadData(data);
                data = rtl::AnsiString();
            }
            // Going round again drains the pipe before the child's end is acted on.
            continue;
        }
        // ended was sampled before the peek. Sampled after it, output written between the two
        // could be lost.
        if (ended) {
            if (!data.IsEmpty())
                ProcessReadData(data);
            return true;
        }
        // Until output or the end, but no longer than the next message turn.
        win32::DWORD wait = win32::INFINITE;
        if (ProcessMessagesInterval != 0) {
            // With an interval of 100 and the last pump 30 ms ago, the wait is 70 ms.
            const win32::DWORD since = win32::GetTickCount() - lastPump;
            wait = since >= ProcessMessagesInterval ? 0 : ProcessMessagesInterval - since;
        }
        win32::WaitForPipeOrProcess(readEnd.Get(), process.Get(), wait);
    }
}

void TKRUConsoleRedirect::ProcessReadData(const rtl::AnsiString& data)
{
    const char* p = data.c_str();
    const char* end = p + data.Length();
    while (p < end) {
        // "a\r\n\nb" gives "a", an empty line and "b": the pair counts as one end, the lone '\n'
        // as another.
        const char* lineEnd = std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; });
        if (lineEnd == end)
            break;
        ProcessLine(p, lineEnd);
        p = lineEnd + 1;
        if (*lineEnd == '\r' && p < end && *p == '\n')
            ++p;
    }
    if (p < end)
        ProcessLine(p, end);
}

void TKRUConsoleRedirect::ProcessLine(const char* first, const char* last)
{
    if (OnLine)
        OnLine(this, rtl::AnsiString(first, int(last - first)));
}

} // namespace Nkruaf
