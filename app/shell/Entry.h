// The program's entry: one instance per user runs the windows; a second
// start hands its file list to it and ends.
#pragma once

#include "shell/StartupSwitches.h"

// Runs the program; returns 0, or 1 when a second start told the user that
// it could not hand its work over, or when a start could not learn whether
// an instance runs already.
int RingsiftMain();

enum class THandOver {
    Done,     // the running window has the list, if one was given, and comes to the front
    NoWindow, // no running main window was found: nothing was written or posted
    Failed,   // the list could not be handed over, or the windows of other
              // processes could not be looked up; the user was told
};

// A second start's work: finds the running main window, hands over the file
// list named on the command line (when a list switch is given) and asks the
// window to come to the front.
THandOver HandOverToRunningInstance(const TStartupSwitches& switches);
