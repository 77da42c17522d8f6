// Starting other programs by argument vector: the program is looked up on
// the search path and gets its arguments as they are, never through a shell,
// so no text in them (a file name, a line name) can steer what runs.
// Arguments are UTF-16 and reach the program as the native path bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win32 {

using ProgramArguments = std::vector<std::u16string>;

// Told of a started program's end with its exit code (-1 when a signal
// ended it), on the thread that reaped it.
using ProgramEnded = std::function<void(int ExitCode)>;

// Starts the program (Arguments[0]) and returns at once; the program is
// reaped when it ends, and `ended` (when set) told then. False, with the
// last error set, when it could not be started (ERROR_FILE_NOT_FOUND when
// there is no such program).
bool SpawnProgram(const ProgramArguments& arguments, ProgramEnded ended = {});

struct ProgramOutcome {
    bool Started = false;
    // The exit code; -1 when a signal ended the program.
    int ExitCode = -1;
    // What the program wrote to its standard output and error, the last
    // 64 KiB of it.
    std::string Output;
};

// Runs the program to its end. While it runs, `waiting` (when set) is
// called every few milliseconds, so a caller on the UI thread can keep its
// messages running.
ProgramOutcome RunProgram(const ProgramArguments& arguments, const std::function<void()>& waiting = {});

} // namespace win32
