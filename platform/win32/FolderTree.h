// A folder opened once, below which entries are removed by their path
// relative to it. Every step down goes from an open folder to the next by
// name and never through a symbolic link, so a link met anywhere below is
// removed as a link and never entered, even one put in place while the
// removal runs.
#pragma once

#include <memory>
#include <string_view>

namespace win32 {

class FolderTree {
public:
    // A root that is missing, no folder or a link leaves the tree closed:
    // every removal then fails.
    explicit FolderTree(std::u16string_view root);
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    bool IsOpen() const;
    // Removes the file or link at the '/'-separated relative path. A folder
    // stays, and so does a read-only file, as with every delete.
    bool DeleteEntry(std::u16string_view relative);
    // Removes the empty folder at the relative path.
    bool RemoveFolder(std::u16string_view relative);
    // Removes the root itself when it is empty.
    bool RemoveRoot();

private:
    struct Folders;
    std::unique_ptr<Folders> folders_;
};

} // namespace win32
