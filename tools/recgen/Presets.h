#pragma once

#include "recgen/Manifest.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recgen {

struct PresetOptions {
    std::string name;   // one of presetNames()
    uint64_t seed = 1;
    std::string today;  // "yyyymmdd": the last day written, the day a refresh reads
    bool useSpeech = true;
};

// demo:  4 lines x 14 days x about 30 calls of fictional callers (555-01xx
//        numbers) with spoken audio; the last call of today is still recording.
// perf:  8 lines x 50 days x 50 small recordings (20,000) with catalogues.
// small: 2 lines x 3 days x 4 silent recordings with catalogues that agree
//        with the headers; quick to write.
// edge:  odd folders, every header variant, damaged and hostile catalogues,
//        file lists with duplicates and missing files.
std::vector<std::string> presetNames();

// Writes the preset into root; throws std::invalid_argument for an unknown
// preset or a today that is not a valid "yyyymmdd".
Manifest generatePreset(const std::filesystem::path& root, const PresetOptions& options);

} // namespace recgen
