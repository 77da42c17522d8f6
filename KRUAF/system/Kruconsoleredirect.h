// TKRUConsoleRedirect: runs a console program hidden, its standard output
// and error joined on one pipe, and hands each line it writes to a closure
// while it runs.
#pragma once

#include "rtl/Closure.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

class TKRUConsoleRedirect;

using TKRUConsoleLineEvent = rtl::Closure<void(TKRUConsoleRedirect* sender, const rtl::AnsiString& line)>;
using TKRUConsoleCheckAbortEvent =
    rtl::Closure<void(TKRUConsoleRedirect* sender, bool& abort, win32::DWORD& exitCode)>;

class TKRUConsoleRedirect {
public:
    TKRUConsoleRedirect() = default;

    // Runs the program to its end on the calling thread. True when it ended
    // by itself and all its output was delivered; false when OnCheckAbort
    // stopped it (it is terminated with the code the closure chose, and
    // output not yet delivered is dropped). Throws EKRUPipeCannotCreate or
    // EKRUCreateProcess (the system error code as message).
    bool Execute();

    // Splits the bytes into lines, each ended by CR LF, LF or CR, and calls
    // ProcessLine for each; bytes after the last line end are one more line.
    void ProcessReadData(const rtl::AnsiString& data);
    // One line of the bytes [first, last), one character per byte, to OnLine.
    void ProcessLine(const char* first, const char* last);

    // The child's current folder; blank: the folder of ApplicationName, or
    // the running program's when that has none.
    rtl::UnicodeString WorkingDirectory;
    // The program to run (an empty text fails the start).
    rtl::UnicodeString ApplicationName;
    rtl::UnicodeString CommandLine;
    // How often, in ms, messages are handled and OnCheckAbort asked while
    // the program runs; 0: never.
    win32::DWORD ProcessMessagesInterval = 0;
    TKRUConsoleLineEvent OnLine;
    TKRUConsoleCheckAbortEvent OnCheckAbort;

private:
    rtl::UnicodeString ChildFolder() const;
    // Handles messages and asks OnCheckAbort when the interval has passed;
    // true to abort with exitCode.
    bool PumpAndCheckAbort(win32::DWORD& lastPump, win32::DWORD& exitCode);
};

} // namespace Nkruaf
