// Removal below a folder opened once: links are removed, never entered.
#include "win32/FolderTree.h"

#include "testsupport/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using win32::FolderTree;

namespace {

// Builds two sibling folders, tree and outside, with a link at tree/a/out that leads to the
// second. A deletion that follows the link would reach real files, which OutsideIntact then finds
// missing.
class FolderTreeTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        fs::create_directories(Native("tree/a/b"));
        fs::create_directories(Native("outside/inner"));
        for (const char* file : {"tree/top.txt", "tree/a/b/deep.txt", "outside/secret.txt", "outside/inner/x.txt"})
            std::ofstream(Native(file)) << "x";
        fs::create_directory_symlink(Native("outside"), Native("tree/a/out"));
    }

    bool OutsideIntact() const
    {
        return fs::exists(Native("outside/secret.txt")) && fs::exists(Native("outside/inner/x.txt"));
    }
};

} // namespace

TEST_F(FolderTreeTest, RemovesATreeFromTheBottomUp)
{
    FolderTree tree(Path("tree"));
    ASSERT_TRUE(tree.IsOpen());
    // The order matters, since a folder can be removed only once it is empty: deep.txt goes before
    // b, and both b and the link go before a.
    EXPECT_TRUE(tree.DeleteEntry(u"a/b/deep.txt"));
    EXPECT_TRUE(tree.RemoveFolder(u"a/b"));
    // The link points at a folder, yet it is removed as an entry and not with RemoveFolder.
    EXPECT_TRUE(tree.DeleteEntry(u"a/out"));
    EXPECT_TRUE(tree.RemoveFolder(u"a"));
    EXPECT_TRUE(tree.DeleteEntry(u"top.txt"));
    EXPECT_TRUE(tree.RemoveRoot());
    EXPECT_FALSE(fs::exists(Native("tree")));
    EXPECT_TRUE(OutsideIntact());
}

TEST_F(FolderTreeTest, NeverFollowsALinkOutOfTheTree)
{
    FolderTree tree(Path("tree"));
    // Through the link, by its name and by climbing out: all refused.
    EXPECT_FALSE(tree.DeleteEntry(u"a/out/secret.txt"));
    EXPECT_FALSE(tree.DeleteEntry(u"a/out/inner/x.txt"));
    EXPECT_FALSE(tree.RemoveFolder(u"a/out/inner"));
    // Even the link itself is refused here, because RemoveFolder takes real folders only.
    EXPECT_FALSE(tree.RemoveFolder(u"a/out"));
    EXPECT_FALSE(tree.DeleteEntry(u"../outside/secret.txt"));
    // Climbs from a to tree and then to its parent, so starting inside the tree does not help.
    EXPECT_FALSE(tree.DeleteEntry(u"a/../../outside/secret.txt"));
    EXPECT_TRUE(OutsideIntact());

    // A folder swapped for a link after the tree has been entered.
    EXPECT_TRUE(tree.DeleteEntry(u"a/b/deep.txt"));
    // Works because b became empty with the deletion above.
    fs::remove(Native("tree/a/b"));
    fs::create_directory_symlink(Native("outside"), Native("tree/a/b"));
    // secret.txt does exist behind the new link, so the refusal comes from the link and not from a
    // missing file. The path has to be checked on every call, not remembered from the earlier one.
    EXPECT_FALSE(tree.DeleteEntry(u"a/b/secret.txt"));
    EXPECT_TRUE(OutsideIntact());

    // The link itself goes, as a link.
    EXPECT_TRUE(tree.DeleteEntry(u"a/out"));
    // is_symlink looks at the link itself, while exists would follow it to its target.
    EXPECT_FALSE(fs::is_symlink(Native("tree/a/out")));
    EXPECT_TRUE(OutsideIntact());
}

TEST_F(FolderTreeTest, KeepsReadOnlyFilesFoldersAndFullFolders)
{
    // On POSIX systems, deleting a file depends on the rights of its folder, not of the file. The
    // refusal below must therefore come from a check made by FolderTree.
    fs::permissions(Native("tree/top.txt"), fs::perms::owner_read);
    FolderTree tree(Path("tree"));
    EXPECT_FALSE(tree.DeleteEntry(u"top.txt"));
    // Each call is refused for its own reason: a is a folder, b and the root still have contents,
    // and the last name is empty.
    EXPECT_FALSE(tree.DeleteEntry(u"a"));
    EXPECT_FALSE(tree.RemoveFolder(u"a/b"));
    EXPECT_FALSE(tree.RemoveRoot());
    EXPECT_FALSE(tree.DeleteEntry(u""));
    EXPECT_TRUE(fs::exists(Native("tree/top.txt")));
    EXPECT_TRUE(fs::exists(Native("tree/a/b/deep.txt")));
}

TEST_F(FolderTreeTest, ARootThatIsALinkIsNotOpened)
{
    fs::create_directory_symlink(Native("outside"), Native("link"));
    FolderTree viaLink(Path("link"));
    EXPECT_FALSE(viaLink.IsOpen());
    // A tree that failed to open refuses every request tried on it, even for a name that exists
    // behind the link.
    EXPECT_FALSE(viaLink.DeleteEntry(u"secret.txt"));
    EXPECT_FALSE(FolderTree(Path("missing")).IsOpen());
    EXPECT_TRUE(OutsideIntact());
}
