#include "win32/AtomicFile.h"
#include "win32/Errors.h"

#include "testsupport/FileOwner.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace win32;

namespace {

class AtomicFile : public testsupport::TempFolderTest {
protected:
    void TearDown() override { ::umask(saved_); }

    mode_t Mode(const std::string& name)
    {
        struct stat st;
        EXPECT_EQ(::stat(Native(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    }

    std::string Get(const std::string& name)
    {
        std::ifstream in(Native(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A file whose last change lies ageSeconds in the past.
    void PutAged(const std::string& name, int ageSeconds)
    {
        folder_.File(name, "partial");
        const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Native(name).c_str(), times, 0), 0);
    }

    std::set<std::string> Entries()
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            names.insert(entry.path().filename().string());
        return names;
    }

    const mode_t saved_ = ::umask(022);
};

} // namespace

TEST_F(AtomicFile, NewFileTakesTheUmask)
{
    struct Case {
        mode_t umask;
        mode_t expected;
    } cases[] = {{077, 0600}, {022, 0644}, {002, 0664}, {027, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        const std::string name = "new" + std::to_string(c.umask) + ".ini";
        ASSERT_TRUE(WriteFileAtomically(Path(name).c_str(), "a=1\n"));
        EXPECT_EQ(Get(name), "a=1\n");
        EXPECT_EQ(Mode(name), c.expected);
    }
}

TEST_F(AtomicFile, ReplacedFileKeepsItsMode)
{
    for (mode_t mode : {0600, 0640, 0664}) {
        SCOPED_TRACE(mode);
        folder_.File("kept.ini", "old");
        ASSERT_EQ(::chmod(Native("kept.ini").c_str(), mode), 0);
        ::umask(077);
        ASSERT_TRUE(WriteFileAtomically(Path("kept.ini").c_str(), "new"));
        EXPECT_EQ(Get("kept.ini"), "new");
        EXPECT_EQ(Mode("kept.ini"), mode);
        ::umask(022);
    }
    ASSERT_TRUE(WriteFileAtomically(Path("kept.ini").c_str(), "secret", true));
    EXPECT_EQ(Mode("kept.ini"), 0600u);
}

TEST_F(AtomicFile, StaleTemporariesOfTheTargetAreRemoved)
{
    PutAged(".list.csv.~Ab3dE9", 120);   // a killed writer's
    PutAged(".list.csv.~Zz0yQ1", 5);     // another writer still at work
    PutAged(".other.csv.~Ab3dE9", 120);  // another target's
    PutAged(".list.csv.~Ab3dE", 120);    // not one of ours: too short
    PutAged("list.csv.Ab3dE9", 120);     // not one of ours: not hidden
    ASSERT_TRUE(WriteFileAtomically(Path("list.csv").c_str(), "rows"));
    EXPECT_EQ(Get("list.csv"), "rows");
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", ".list.csv.~Zz0yQ1", ".other.csv.~Ab3dE9",
                                                ".list.csv.~Ab3dE", "list.csv.Ab3dE9"}));
}

TEST_F(AtomicFile, StaleFolderOrLinkIsLeftAlone)
{
    folder_.Folder(".list.csv.~Folder");
    folder_.File("outside", "keep");
    std::filesystem::create_symlink(Native("outside"), Native(".list.csv.~LinkTo"));
    const timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(".list.csv.~Folder").c_str(), old, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(".list.csv.~LinkTo").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, Native("outside").c_str(), old, 0), 0);
    ASSERT_TRUE(WriteFileAtomically(Path("list.csv").c_str(), "rows"));
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", "outside", ".list.csv.~Folder", ".list.csv.~LinkTo"}));
    EXPECT_EQ(Get("outside"), "keep");
}

TEST_F(AtomicFile, FileTheCallerMayNotWriteIsNotReplaced)
{
    // A folder the caller may write, holding a read-only file: only the
    // file's mode stands in the way.
    folder_.File("kept.ini", "old");
    ASSERT_EQ(::chmod(Native("kept.ini").c_str(), 0444), 0);
    {
        const testsupport::PermissionBitsHold hold;
        EXPECT_FALSE(WriteFileAtomically(Path("kept.ini").c_str(), "new"));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(ReplaceFileUnflushed(Path("kept.ini").c_str(), "new"));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(Get("kept.ini"), "old");
    EXPECT_EQ(Entries(), (std::set<std::string>{"kept.ini"}));
}

// Unflushed, a replacement is still whole at once: a reader of the old file
// keeps it, the path gives the new bytes, the mode stays and no temporary is
// left. The flush then sweeps what killed writers left.
TEST_F(AtomicFile, UnflushedReplacementIsWholeAndTheFlushSweeps)
{
    ASSERT_TRUE(ReplaceFileUnflushed(Path("list.csv").c_str(), "first"));
    EXPECT_EQ(Get("list.csv"), "first");
    ASSERT_EQ(::chmod(Native("list.csv").c_str(), 0640), 0);
    std::ifstream reader(Native("list.csv"), std::ios::binary);
    PutAged(".list.csv.~Ab3dE9", 120);
    ASSERT_TRUE(ReplaceFileUnflushed(Path("list.csv").c_str(), "second"));
    EXPECT_EQ(Get("list.csv"), "second");
    EXPECT_EQ(Mode("list.csv"), 0640u);
    std::string old;
    std::getline(reader, old);
    EXPECT_EQ(old, "first");
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", ".list.csv.~Ab3dE9"}));

    ASSERT_TRUE(FlushFileToDisk(Path("list.csv").c_str()));
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv"}));
    folder_.Folder("folder");
    EXPECT_FALSE(ReplaceFileUnflushed(Path("folder").c_str(), "x"));
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", "folder"}));
    EXPECT_FALSE(FlushFileToDisk(Path("gone.csv").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}
