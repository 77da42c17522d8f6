// A recordings folder written by recgen in a temporary folder.
#pragma once

#include "testsupport/TempFolder.h"

#include "recgen/TreeBuilder.h"

#include <filesystem>
#include <string_view>

namespace testsupport {

// The recordings root is "rec" inside a fresh temporary folder, which leaves
// room beside it for lists, catalogues and paths that must not exist. Voices
// are never spoken, so every machine writes the same bytes.
class RecordingTree {
public:
    explicit RecordingTree(std::string_view stem = "recordings");

    // The temporary folder around the recordings root.
    const TempFolder& folder() const { return folder_; }
    // Writes the recordings; its root() is the recordings root.
    recgen::TreeBuilder& builder() { return builder_; }

private:
    TempFolder folder_;
    recgen::TreeBuilder builder_;
};

} // namespace testsupport
