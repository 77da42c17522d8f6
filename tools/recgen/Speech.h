#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace recgen {

// Spoken phrases from espeak-ng, as 16-bit samples at 8000 Hz. The program
// runs with an argument vector and gets its text on standard input, so no
// text ever reaches a shell or the option parser.
class Speaker {
public:
    // True when espeak-ng can be found on PATH.
    static bool available();

    // The phrase spoken, or an empty vector when synthesis failed.
    // Results are kept, so a phrase is synthesised once per speaker.
    const std::vector<int16_t>& say(const std::string& text);

private:
    std::map<std::string, std::vector<int16_t>> spoken_;
};

// Converts 16-bit mono samples between rates with a windowed-sinc low-pass,
// so speech content above the new Nyquist frequency does not fold back.
std::vector<int16_t> resample(const std::vector<int16_t>& in, uint32_t fromRate, uint32_t toRate);

} // namespace recgen
