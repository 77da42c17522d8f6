// The tree the win32 benchmarks walk and read: 100 folders of 199 small
// recordings-like files (20,000 entries with the folders), built once per
// run in the temporary folder and removed at exit.
#pragma once

#include "testsupport/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 199;
constexpr int kFileSize = 1100; // a header and a little sound

class Tree {
public:
    Tree()
    {
        const std::string content(kFileSize, 'x');
        for (int d = 0; d < kFolders; ++d) {
            const std::string folder = root_ + "/Folder" + std::to_string(d);
            std::filesystem::create_directory(folder);
            for (int f = 0; f < kFilesPerFolder; ++f)
                std::ofstream(folder + "/call-" + std::to_string(f) + ".au") << content;
        }
    }
    const std::string& Root() const { return root_; }

private:
    testsupport::TempFolder folder_{"ringsift-bench"};
    const std::string root_ = folder_.path().string();
};

inline const Tree& SharedTree()
{
    static Tree tree;
    return tree;
}

} // namespace bench
