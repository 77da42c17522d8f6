// The guard-tone notch's edges as the preferences hold them: whole numbers
// of hertz, 1900 and 2500 on a first run.
#pragma once

constexpr int DefaultFreqLow = 1900;
constexpr int DefaultFreqHigh = 2500;

// Whether the band-stop filter can place an edge there: inside the band of
// the recordings, whose 8000 samples a second hold tones below 4000 Hz.
constexpr bool IsNotchEdge(int hertz)
{
    return hertz > 0 && hertz < 4000;
}
