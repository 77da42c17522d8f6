// The debug output channel (OutputDebugStringW) and the debugger checks.
//
// Texts go to one process-wide sink. Without a sink installed they go to
// stderr, one line each, when the program was started with the "DEBUGVIEW"
// switch ("-DEBUGVIEW" or "/DEBUGVIEW", any case) or with the environment
// variable RINGSIFT_DEBUGVIEW set to anything but "" or "0"; else nowhere.
#pragma once

#include "win32/WinTypes.h"

#include <functional>
#include <string_view>

namespace win32 {

void OutputDebugStringW(LPCWSTR text);
// The text is in the ANSI code page.
void OutputDebugStringA(LPCSTR text);

using DebugOutputSink = std::function<void(std::u16string_view text)>;

// Installs a sink (an empty one restores the default) and returns the
// previous one. The sink may be called from any thread, one call at a time.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Overrides what the command line and the environment said about stderr.
void EnableDebugOutputToStderr(bool enable);

// True while a debugger traces the process.
BOOL IsDebuggerPresent();
// Stops in the debugger (SIGTRAP); without one the signal ends the process.
void DebugBreak();

} // namespace win32
