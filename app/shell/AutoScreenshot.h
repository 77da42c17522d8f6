// A look at the program without anyone at the screen: with the environment
// variable RINGSIFT_SCREENSHOT naming a PNG file, the program searches once
// its start-up is done, saves an image of the main window into that file,
// prints where it is and closes.
#pragma once

class TFrmMain;

// Does nothing unless RINGSIFT_SCREENSHOT is set.
void StartAutoScreenshot(TFrmMain* main);
