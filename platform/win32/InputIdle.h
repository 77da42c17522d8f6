// Telling a starter when a program is ready for input (WaitForInputIdle).
//
// CreateProcessW hands a program built on this layer a pipe, named by the
// variable RINGSIFT_INPUT_IDLE_FD, which the layer takes out of the
// environment when it loads. The program writes to it the first time its
// main thread waits on an empty message queue. A program is on this layer
// when its image carries the layer's ELF note: link its executable with the
// `win32_input_idle` object library. Other programs (console programs, say)
// get no pipe, and WaitForInputIdle answers WAIT_FAILED for them at once,
// as Windows does for a program without a message queue.
#pragma once

#include "win32/WinTypes.h"

#include <string>

namespace win32 {

// 0 once the process has waited for input; WAIT_TIMEOUT; WAIT_FAILED for a
// process without the note, an ended one, or a bad handle.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);

// Tells the starter, the first time only, that this program waits for
// input. The message queue calls it when the main thread is about to wait
// with nothing to do; a toolkit loop that waits on its own calls it too.
void ReportInputIdle();

namespace detail {

constexpr const char* kInputIdleVariable = "RINGSIFT_INPUT_IDLE_FD";
// The descriptor a started program finds the pipe on.
constexpr int kInputIdleDescriptor = 3;

// Whether the executable file carries the layer's note. Reads the file as
// untrusted input: any malformed ELF is simply not on the layer.
bool ImageIsOnLayer(const std::string& nativePath);

} // namespace detail

} // namespace win32
