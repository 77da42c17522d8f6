#include "foundation/Krufileutils.h"

#include "foundation/Krudatetimeutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

class TempTree {
public:
    TempTree()
    {
        std::string pattern = (fs::temp_directory_path() / "kruutilsXXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TempTree()
    {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    void File(const std::string& relative, const std::string& content = "x")
    {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << content;
    }
    void ReadOnly(const std::string& relative)
    {
        fs::permissions(root_ / relative, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    fs::path Path(const std::string& relative = "") const { return relative.empty() ? root_ : root_ / relative; }
    UnicodeString U(const std::string& relative = "") const { return UnicodeString(Path(relative).string().c_str()); }

private:
    fs::path root_;
};

std::vector<std::string> Lines(rtl::TStrings& list, const TempTree& tree)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i].ToUtf8().substr(tree.Path().string().size()));
    return lines;
}

} // namespace

TEST(CleanDirectory, ReadOnlyFilesStayAndAreReportedWithTheirFolders)
{
    TempTree tree;
    tree.File("c/a.txt");
    tree.File("c/.hidden");
    tree.File("c/empty/sub/x");
    tree.File("c/keep/ro.txt");
    tree.ReadOnly("c/keep/ro.txt");
    rtl::TStringList files, folders;
    EXPECT_FALSE(CleanDirectory(tree.U("c"), true, false, &files, &folders));
    EXPECT_EQ(Lines(files, tree), (std::vector<std::string>{"/c/keep/ro.txt"}));
    EXPECT_EQ(Lines(folders, tree), (std::vector<std::string>{"/c/keep/"}));
    EXPECT_TRUE(fs::exists(tree.Path("c/keep/ro.txt")));
    EXPECT_FALSE(fs::exists(tree.Path("c/empty")));
    EXPECT_FALSE(fs::exists(tree.Path("c/.hidden")));
    EXPECT_TRUE(fs::exists(tree.Path("c")));
}

TEST(CleanDirectory, LinksAreRemovedAsLinksAndTheirTargetsSurvive)
{
    TempTree tree;
    tree.File("outside/precious.txt");
    tree.File("c/f.txt");
    fs::create_directory_symlink(tree.Path("outside"), tree.Path("c/out"));
    fs::create_directory_symlink(tree.Path("c"), tree.Path("c/loop"));
    fs::create_symlink(tree.Path("outside/precious.txt"), tree.Path("c/link.txt"));
    rtl::TStringList files, folders;
    files.Add(u"untouched");
    EXPECT_TRUE(CleanDirectory(tree.U("c"), true, true, &files, &folders));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.Path("c"))));
    EXPECT_TRUE(fs::exists(tree.Path("outside/precious.txt")));
    EXPECT_EQ(files.Count(), 1); // lists left alone on success
}

TEST(CleanDirectory, MissingFoldersRootsAndEmptyPaths)
{
    TempTree tree;
    rtl::TStringList files, folders;
    EXPECT_TRUE(CleanDirectory(tree.U("missing"), true, false, &files, &folders));
    EXPECT_FALSE(CleanDirectory(tree.U("missing"), true, true, &files, &folders));
    EXPECT_EQ(Lines(folders, tree), (std::vector<std::string>{"/missing/"}));
    for (const char16_t* path : {u"", u"/", u"//", u"/tmp/.."})
        EXPECT_THROW(CleanDirectory(path, true, false, nullptr, nullptr), EKRUInvalidParameter);
    EXPECT_THROW(PurgeFiles(u"*", u"/", true, 0.0, nullptr), EKRUInvalidParameter);
    EXPECT_THROW(CopyFiles(u"", tree.U(), u"*", true, false, false, nullptr), EKRUInvalidParameter);
}

TEST(FileUtils, PurgeKeepsFilesNotOlderThanTheLimit)
{
    TempTree tree;
    tree.File("p/old.log");
    tree.File("p/new.log");
    fs::last_write_time(tree.Path("p/old.log"), fs::last_write_time(tree.Path("p/new.log")) - std::chrono::seconds(1));
    const rtl::TDateTime limit = TKRUFileDetails(tree.U("p/new.log")).LastWriteTime;
    rtl::TStringList failed;
    EXPECT_TRUE(PurgeFiles(u"*.log", tree.U("p"), true, limit, &failed));
    EXPECT_FALSE(fs::exists(tree.Path("p/old.log")));
    EXPECT_TRUE(fs::exists(tree.Path("p/new.log")));
}

TEST(FileUtils, CopyAndMoveTreesWithTheirMessages)
{
    TempTree tree;
    tree.File("A/x/f.txt", "one");
    ASSERT_TRUE(CopyFiles(tree.U("a").SubString(1, tree.U().Length()) + u"/A", tree.U("B"), u"*.txt", true, false,
                          false, nullptr));
    EXPECT_TRUE(fs::exists(tree.Path("B/x/f.txt")));
    EXPECT_FALSE(CopyFiles(tree.U("A"), tree.U("B"), u"*.none", true, false, false, nullptr));

    try {
        MoveFiles(tree.U("A"), tree.U("B"), u"*.txt", true, false, false);
        FAIL();
    } catch (const EKRUFileFolderException& e) {
        const UnicodeString source = tree.U("A/x/f.txt");
        EXPECT_EQ(e.Message, u"Cannot move file:\r\n\r\n'" + source + u"'");
        EXPECT_EQ(e.FileFolder, source);
    }
    tree.File("C/x", "a file where a folder is wanted");
    try {
        CopyFiles(tree.U("A"), tree.U("C"), u"*.txt", true, false, false, nullptr);
        FAIL();
    } catch (const EKRUFileFolderException& e) {
        EXPECT_EQ(e.Message, u"Cannot create folder:\r\n\r\n'" + tree.U("C/x/") + u"'");
    }
}

TEST(FileUtils, DeleteFileTakesNamesLiterallyAndRefusesLongPaths)
{
    TempTree tree;
    tree.File("d/a1");
    tree.File("d/a?");
    EXPECT_TRUE(Nkruaf::DeleteFileW(tree.U("d/a?"), false));
    EXPECT_TRUE(fs::exists(tree.Path("d/a1")));
    EXPECT_FALSE(Nkruaf::DeleteFileW(tree.U("d/") + UnicodeString(std::string(300, 'n').c_str()), false));
    EXPECT_TRUE(DirExists(tree.U("d")));
    EXPECT_FALSE(FileExists(tree.U("d")));
}

TEST(FileUtils, CopyFileSchedulesOnSharingViolation)
{
    TempTree tree;
    tree.File("src", "new");
    tree.File("dst", "old");
    const win32::HANDLE held = win32::CreateFileW(tree.U("dst").c_str(), win32::GENERIC_READ, 0, nullptr,
                                                  win32::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, win32::INVALID_HANDLE_VALUE);
    bool reboot = false;
    EXPECT_FALSE(Nkruaf::CopyFileW(tree.U("src"), tree.U("dst"), false, nullptr));
    EXPECT_FALSE(Nkruaf::CopyFileW(tree.U("src"), tree.U("dst"), false, &reboot));
    EXPECT_TRUE(reboot);
    const auto pending = win32::GetPendingFileRenames();
    ASSERT_FALSE(pending.empty());
    win32::CloseHandle(held);
}

TEST(PathHelpers, NamesSplittingAndResolving)
{
    EXPECT_FALSE(IsValidFileName(u"a?b"));
    EXPECT_EQ(MakeValidFileName(u"a?b:c", u"_"), UnicodeString(u"a_b_c"));

    struct Resolve {
        const char16_t *base, *relative;
        bool trailing;
        const char16_t* expected;
    } cases[] = {
        {u"/srv/App/", u"../../Logs", false, u"/Logs"},
        {u"/srv/App", u"Logs", true, u"/srv/App/Logs/"},
        {u"/srv/App", u"../../../x", false, u"/x"},
        {u"/srv/App", u"./a/b/../c", false, u"/srv/App/a/c"},
        {u"/srv/App", u"", false, u"/srv/App"},
    };
    for (const Resolve& c : cases)
        EXPECT_EQ(ResolveRelativePath(c.base, c.relative, c.trailing), UnicodeString(c.expected)) << UnicodeString(c.relative).ToUtf8();
    EXPECT_THROW(ResolveRelativePath(u"/a", u"c:x", false), rtl::Exception);

    TKRUStringList folders;
    UnicodeString name;
    SplitFileName(u"/Base", u"/base/x/y/f.txt", &folders, &name, 0);
    EXPECT_EQ(folders->CommaText(), UnicodeString(u"x,y"));
    EXPECT_EQ(name, UnicodeString(u"f.txt"));
    TKRUStringList joined;
    SplitFileName(u"/Base/", u"/Base/x/y/f.txt", &joined, &name, 1);
    EXPECT_EQ(joined->CommaText(), UnicodeString(u"x/y"));
    EXPECT_THROW(SplitFileName(u"/Base", u"/Basement/f", &joined, &name, 0), EKRUException);

    EXPECT_EQ(GetParentDirectory(u"/a/b/", false), UnicodeString(u"/a"));
    const UnicodeString temp = GetTempDirectory(false);
    EXPECT_FALSE(temp.IsEmpty());
    EXPECT_NE(temp[temp.Length()], u'/');
    EXPECT_THROW(GetLongPathNameW(u"/no/such/path"), EKRUWin32Exception);
    EXPECT_THROW(GetVolumeAttributes(u'C', nullptr), EKRUInvalidParameter);
    TKRUVolumeAttributes volume;
    EXPECT_TRUE(GetVolumeAttributes(u'C', &volume));
    EXPECT_TRUE(VolumeHasAttribute(u'C', vatCaseSensitiveSearch));
}
