// The program's entry: one instance per user runs the windows; a second
// start hands its file list to it and ends.
#pragma once

#include "shell/StartupSwitches.h"

// Runs the program; returns 0 in every path.
int RingsiftMain();

// A second start's work: finds the running main window, hands over the file
// list named on the command line (when a list switch is given) and asks the
// window to come to the front. False when no running window was found, in
// which case nothing is written or posted.
bool HandOverToRunningInstance(const TStartupSwitches& switches);
