// The end of the user's session: logout, shutdown or `kill` send SIGTERM
// (a hang-up, SIGHUP). Windows tells a program's windows with
// WM_ENDSESSION; here the first of those signals posts WM_ENDSESSION (wParam
// TRUE, lParam 0) to one thread's queue, whose message loop then ends the
// program as it ends it itself. A signal handler can safely do next to
// nothing, so it only wakes a thread that posts the message.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

// Posts WM_ENDSESSION to threadId at the first SIGTERM or SIGHUP; a second
// one ends the process at once, as that signal's default does, since a
// session's end does not wait for a close that hangs. Once per process: a
// later call changes nothing and answers as the first. False when the
// signals could not be watched.
bool PostSessionEndTo(DWORD threadId);

} // namespace win32
