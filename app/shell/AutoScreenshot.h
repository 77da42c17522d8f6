// A look at the program without anyone at the screen: with the environment
// variable RINGSIFT_SCREENSHOT naming a PNG file, the program searches once
// its start-up is done, plays the first listed call for 2 s when it has an
// output device, saves an image of the main window into that file,
// prints where it is, does the same in French beside it (the file name
// with "-french" before its extension), exports the call list as
// "ringsift-calls.csv", joins the first three listed calls with spoken time
// stamps through the concatenation window into "ringsift-concatenation.au"
// (pictured as ringsift-concatenation.png, in French too), saves the
// preferences window as ringsift-preferences.png beside it, and closes.
// While the calls are joined no message box waits for a click: its text is
// printed.
#pragma once

#include "rtl/UString.h"

class TFrmMain;

// "shot.png" -> "shot-french.png".
rtl::UnicodeString FrenchFileName(const rtl::UnicodeString& file);

// Does nothing unless RINGSIFT_SCREENSHOT is set.
void StartAutoScreenshot(TFrmMain* main);
