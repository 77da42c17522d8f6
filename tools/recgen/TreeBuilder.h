#pragma once

#include "recgen/Audio.h"
#include "recgen/Manifest.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace recgen {

// Writes a recordings folder piece by piece: root / line / day / files.
// Every name is checked to stay inside the root. Writing a recording or a
// catalogue again under the same path replaces file and manifest record.
class TreeBuilder {
public:
    // Creates the root folder; paths in the manifest are absolute. With useSpeech, voices are spoken by
    // espeak-ng when it is installed.
    explicit TreeBuilder(std::filesystem::path root, bool useSpeech = true);

    const std::filesystem::path& root() const { return manifest_.root; }
    const Manifest& manifest() const { return manifest_; }
    AudioRenderer& audio() { return audio_; }

    // Creates a folder (and its parents) given relative to the root, e.g. a
    // line folder "Line01", a day folder "Line01/20261216" or a folder named
    // like a recording.
    std::filesystem::path addFolder(const std::string& relative);
    std::filesystem::path addDay(const std::string& line, const std::string& day);

    // Writes the recording into plan.line / plan.day / plan.name, with the
    // audio its plan describes or with the audio bytes given.
    const RecordingRecord& addRecording(const RecordingPlan& plan);
    const RecordingRecord& addRecording(const RecordingPlan& plan, const std::vector<uint8_t>& audio);

    // Writes the catalogue into plan.line / plan.day / plan.name.
    const CatalogueRecord& addCatalogue(const CataloguePlan& plan);

    // Writes a text file of recording paths, one a line, at a path relative
    // to the root. Loggers' lists come from Windows, hence CR LF by default.
    const FileListRecord& addFileList(const std::string& relative, const std::vector<std::string>& lines,
                                      const std::string& lineEnd = "\r\n");

private:
    std::filesystem::path place(const std::string& line, const std::string& day, const std::string& name);
    void noteFolder(const std::string& relative);

    Manifest manifest_;
    std::unordered_set<std::string> folderIndex_;
    std::unordered_map<std::string, size_t> recordingIndex_;
    std::unordered_map<std::string, size_t> catalogueIndex_;
    std::unordered_map<std::string, size_t> fileListIndex_;
    AudioRenderer audio_;
};

} // namespace recgen
