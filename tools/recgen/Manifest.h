#pragma once

#include "recgen/Catalogue.h"
#include "recgen/Recording.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace recgen {

// A recording as written: its plan and the numbers derived from it.
struct RecordingRecord {
    std::filesystem::path path;
    RecordingPlan plan;
    uint32_t dataOffset = 0;  // at offset 4
    uint32_t dataSize = 0;    // at offset 8
    uint32_t sampleRate = 0;  // at offset 16
    uint32_t extLength = 0;   // at offset 760
    uint32_t extBytes = 0;    // extended-header bytes written behind offset 1024
    uint32_t audioBytes = 0;
    uint64_t fileSize = 0;
};

struct CatalogueRecord {
    std::filesystem::path path;
    CataloguePlan plan;
    uint64_t fileSize = 0;
};

struct FileListRecord {
    std::filesystem::path path;
    std::vector<std::string> lines;
};

// What a tree holds. Records live in deques so references handed out stay
// valid while the tree grows.
struct Manifest {
    std::filesystem::path root;
    std::vector<std::string> folders; // relative to root, in creation order
    std::deque<RecordingRecord> recordings;
    std::deque<CatalogueRecord> catalogues;
    std::deque<FileListRecord> fileLists;

    const RecordingRecord* findRecording(const std::string& line, const std::string& day,
                                         const std::string& name) const;
};

// The catalogue entry a logger writes for a recording: the header's values,
// and the extended-header entries of the current layout as items.
CatalogueEntry catalogueEntryFor(const RecordingRecord& record);

} // namespace recgen
