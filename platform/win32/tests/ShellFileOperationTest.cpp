/*
 * Runs shell deletions on a small tree of real files, both for good and into the trash. The
 * fixture builds the tree afresh for each test and points XDG_DATA_HOME into the same temporary
 * folder, so the trash can be inspected there and the user's own stays untouched. The remove
 * helper hides the list format the call expects and returns its result, where 0 means success.
 */
#include "win32/ShellFileOperation.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Errors.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace win32;
namespace fs = std::filesystem;

namespace {

class ShellFileOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "tree/folder/sub");
        fs::create_directories(root / "outside");
        std::ofstream(root / "tree/a b.au") << "x";
        std::ofstream(root / "tree/folder/sub/deep.au") << "y";
        std::ofstream(root / "outside/keep.au") << "z";
        // Lies inside the folder that gets deleted and leads out of it, so a deletion that
        // followed it would take keep.au.
        fs::create_directory_symlink(root / "outside", root / "tree/folder/link");
    }
    int remove(const fs::path& path, FILEOP_FLAGS flags)
    {
        std::u16string from = PathFromNative(path.string());
        from.push_back(0); // the list's second NUL; c_str() adds the first
        SHFILEOPSTRUCTW op {};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = flags;
        return SHFileOperationW(&op);
    }
    // A file that cannot be opened reads as an empty string, so comparing with real text also
    // shows that it exists.
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are initialized in this order: root needs folder, and dataHome needs root.
    testsupport::TempFolder folder{"shfileop"};
    const fs::path root = folder.path();
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", (root / "data").string()};
};

} // namespace

TEST_F(ShellFileOperationTest, DeletesFilesAndFoldersWithoutFollowingLinks)
{
    EXPECT_EQ(remove(root / "tree/a b.au", FOF_SILENT | FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(fs::exists(root / "tree/a b.au"));
    EXPECT_EQ(remove(root / "tree/folder", FOF_SILENT | FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(fs::exists(root / "tree/folder"));
    EXPECT_TRUE(fs::exists(root / "outside/keep.au")); // the link's target survives
    EXPECT_EQ(remove(root / "tree/missing", 0), int(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(remove(root / "tree/*", 0), int(ERROR_FILE_NOT_FOUND)); // no wildcard expansion
}

TEST_F(ShellFileOperationTest, TrashKeepsWhatWasDeletedAndWhere)
{
    // FOF_ALLOWUNDO is what selects the trash; without it the item is gone for good.
    ASSERT_EQ(remove(root / "tree/a b.au", FOF_ALLOWUNDO), 0);
    EXPECT_FALSE(fs::exists(root / "tree/a b.au"));
    EXPECT_EQ(read(root / "data/Trash/files/a b.au"), "x");
    const std::string info = read(root / "data/Trash/info/a b.au.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
    // The path is percent-encoded, a space as %20, while its slashes stay as they are.
    EXPECT_NE(info.find("/tree/a%20b.au\n"), std::string::npos);
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);

    // A second item of the same name gets a name of its own.
    std::ofstream(root / "tree/a b.au") << "second";
    ASSERT_EQ(remove(root / "tree/a b.au", FOF_ALLOWUNDO), 0);
    // The suffix goes after the whole name, and the info file takes the same one, which keeps the
    // pair together.
    EXPECT_EQ(read(root / "data/Trash/files/a b.au.2"), "second");
    EXPECT_TRUE(fs::exists(root / "data/Trash/info/a b.au.2.trashinfo"));

    ASSERT_EQ(remove(root / "tree/folder", FOF_ALLOWUNDO), 0);
    EXPECT_TRUE(fs::exists(root / "data/Trash/files/folder/sub/deep.au"));
}

TEST_F(ShellFileOperationTest, OnlyDeleting)
{
    SHFILEOPSTRUCTW op {};
    op.wFunc = FO_COPY;
    // The written NUL and the literal's own make the two that end the list, so the refusal is due
    // to the operation.
    op.pFrom = u"x\0";
    EXPECT_EQ(SHFileOperationW(&op), int(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(SHFileOperationW(nullptr), int(ERROR_INVALID_PARAMETER));
}
