// Checks the includes of a source tree against its layers: a file may
// include headers of its own layer and of the layers below it, and Qt
// headers only where the visual classes live.
//
// A file belongs to the layer folder it sits in (its tests, fuzz targets
// and helpers with it). Each pack of the packs folder is a unit of its own:
// the visual packs rank with the packs folder, the others just below the
// visual classes' folder, so they cannot include it. A sub-folder of the
// benchmark folder follows the layer or pack of the same name.
//
// Helper folders outside every layer (the test-support library, the
// benchmark folder's own files) take the highest layer they include, and a
// file may include such a header only from that layer or above.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layercheck {

struct Rules {
    std::vector<std::string> layers;      // folders relative to the root, bottom first
    std::vector<std::string> visualPacks; // pack names that build on the visual classes
    std::string packsFolder = "platform/packs";
    std::string visualFolder = "platform/vcl";
    std::string benchFolder = "bench";
    std::vector<std::string> helperFolders = {"testsupport"};
    // Folders that "name/header.h" resolves against, after the including
    // file's own folder; "." is the root.
    std::vector<std::string> includeRoots = {"platform", "KRUAF", "app", "tools", ".", "bench"};
};

struct Finding {
    std::string file; // relative to the root
    int line = 0;
    std::string message;
};

// Every offending include below root, ordered by file and line. Folders
// named build* at the root and hidden folders are skipped.
std::vector<Finding> CheckTree(const std::filesystem::path& root, const Rules& rules);

// True for a header of Qt or a file made by its meta-object compiler.
bool IsQtInclude(const std::string& name);

} // namespace layercheck
