// The spoken clips the concatenation announces a recording's start time
// with: month names, the numbers 0 to 59 (days, hours, minutes, seconds),
// the years 1995 to 2099 and "end of recording". Each is a Sun audio file
// in the loggers' encoding (8-bit mu-law, 8000 Hz, mono) behind a
// 1024-byte header, as a logger writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace clipgen {

struct Clip {
    std::string fileName; // "mar.au", "05.au", "2009.au", "eor.au"
    std::string phrase;   // what espeak-ng is given
};

// All 178 clips. Numbers are spoken from their integer text: espeak-ng
// reads "05" as "zero five".
std::vector<Clip> timestampClips();

// The Sun file of a clip's 16-bit samples at 8000 Hz.
std::vector<uint8_t> encodeClip(const std::vector<int16_t>& samples);

// Speaks every clip into folder (created when missing), on up to `threads`
// espeak-ng runs at once. Each file is written under a temporary name and
// renamed, so an interrupted run leaves no torn clip. Throws
// std::runtime_error naming the clip when espeak-ng is missing or fails.
void generateClips(const std::filesystem::path& folder, unsigned threads);

} // namespace clipgen
