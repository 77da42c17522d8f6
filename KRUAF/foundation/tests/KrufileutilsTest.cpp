/*
 * Exercises the file and path helpers on real files in a temporary folder: cleaning, purging,
 * copying, moving, deleting, path splitting and resolving, and names taken from handles. The tests
 * check return values, the lists of failures, exact exception messages and the state left on disk.
 * Where a helper depends on environment variables or system libraries, a scope object changes the
 * setting and its destructor puts a working one back, so such an object must be created before the
 * call it is meant to affect. Handles from the win32 layer are mostly kept in guards that live as
 * long as the test needs them.
 */
#include "foundation/Krufileutils.h"

#include "foundation/Krudatetimeutils.h"
#include "foundation/Kruhandleguard.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "win32/FileApi.h"
#include "win32/Environment.h"
#include "win32/FileMapping.h"
#include "win32/Handles.h"
#include "win32/Modules.h"
#include "win32/ShellFolders.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

rtl::UnicodeString U(const fs::path& path)
{
    return rtl::UnicodeString(path.string());
}

// Takes the write bits away from owner, group and others. On POSIX systems the right to delete a
// file comes from its folder, so these bits alone would not stop a plain unlink.
void ReadOnly(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Copies the list with the tree's path cut from the front of each entry. Entries must lie in the
// tree, because substr throws on a text shorter than the cut.
std::vector<std::string> Lines(rtl::TStrings& list, const testsupport::TempFolder& tree)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i].ToUtf8().substr(tree.path().string().size()));
    return lines;
}

} // namespace

// One read-only file makes the call return false, but the rest is still cleaned, hidden files and
// nested folders included. The file goes into files, and keep/ goes into folders because it cannot
// be emptied. The folder c stays since the third argument is false.
TEST(CleanDirectory, ReadOnlyFilesStayAndAreReportedWithTheirFolders)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("c/a.txt");
    tree.File("c/.hidden");
    tree.File("c/empty/sub/x");
    tree.File("c/keep/ro.txt");
    ReadOnly(tree.path("c/keep/ro.txt"));
    rtl::TStringList files, folders;
    EXPECT_FALSE(CleanDirectory(U(tree.path("c")), true, false, &files, &folders));
    EXPECT_EQ(Lines(files, tree), (std::vector<std::string>{"/c/keep/ro.txt"}));
    EXPECT_EQ(Lines(folders, tree), (std::vector<std::string>{"/c/keep/"}));
    EXPECT_TRUE(fs::exists(tree.path("c/keep/ro.txt")));
    EXPECT_FALSE(fs::exists(tree.path("c/empty")));
    EXPECT_FALSE(fs::exists(tree.path("c/.hidden")));
    EXPECT_TRUE(fs::exists(tree.path("c")));
}

// Following c/out would delete a file outside the folder, and c/loop leads back to c itself. The
// links have to be removed without touching what they point to. With true as third argument c goes
// as well.
TEST(CleanDirectory, LinksAreRemovedAsLinksAndTheirTargetsSurvive)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("outside/precious.txt");
    tree.File("c/f.txt");
    fs::create_directory_symlink(tree.path("outside"), tree.path("c/out"));
    fs::create_directory_symlink(tree.path("c"), tree.path("c/loop"));
    fs::create_symlink(tree.path("outside/precious.txt"), tree.path("c/link.txt"));
    rtl::TStringList files, folders;
    // A marker entry: if the call cleared or filled the list on success, the count at the end
    // would differ from 1.
    files.Add(u"untouched");
    EXPECT_TRUE(CleanDirectory(U(tree.path("c")), true, true, &files, &folders));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.path("c"))));
    EXPECT_TRUE(fs::exists(tree.path("outside/precious.txt")));
    EXPECT_EQ(files.Count(), 1); // lists left alone on success
}

TEST(CleanDirectory, MissingFoldersRootsAndEmptyPaths)
{
    const testsupport::TempFolder tree("kruutils");
    rtl::TStringList files, folders;
    // A missing folder is already clean, so cleaning its content succeeds. Asking for the folder
    // itself to be removed fails and reports it, with a trailing delimiter.
    EXPECT_TRUE(CleanDirectory(U(tree.path("missing")), true, false, &files, &folders));
    EXPECT_FALSE(CleanDirectory(U(tree.path("missing")), true, true, &files, &folders));
    EXPECT_EQ(Lines(folders, tree), (std::vector<std::string>{"/missing/"}));
    // "/tmp/.." names the root only once it is resolved, so the check cannot rely on the text as
    // given. The exception must come before anything is deleted.
    for (const char16_t* path : {u"", u"/", u"//", u"/tmp/.."})
        EXPECT_THROW(CleanDirectory(path, true, false, nullptr, nullptr), EKRUInvalidParameter);
    EXPECT_THROW(PurgeFiles(u"*", u"/", true, 0.0, nullptr), EKRUInvalidParameter);
    EXPECT_THROW(CopyFiles(u"", U(tree.path()), u"*", true, false, false, nullptr), EKRUInvalidParameter);
}

TEST(FileUtils, PurgeKeepsFilesNotOlderThanTheLimit)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("p/old.log");
    tree.File("p/new.log");
    // Puts old.log one second before new.log, so the two fall on different sides of the limit.
    fs::last_write_time(tree.path("p/old.log"), fs::last_write_time(tree.path("p/new.log")) - std::chrono::seconds(1));
    // The limit is the write time of new.log itself, as the library reads it. The file sits
    // exactly on the boundary and must stay, so the comparison has to be strictly older than.
    const rtl::TDateTime limit = TKRUFileDetails(U(tree.path("p/new.log"))).LastWriteTime;
    rtl::TStringList failed;
    EXPECT_TRUE(PurgeFiles(u"*.log", U(tree.path("p")), true, limit, &failed));
    EXPECT_FALSE(fs::exists(tree.path("p/old.log")));
    EXPECT_TRUE(fs::exists(tree.path("p/new.log")));
}

TEST(FileUtils, CopyAndMoveTreesWithTheirMessages)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("A/x/f.txt", "one");
    // SubString counts from 1, so the first part is the tree's own path with "/a" cut off again;
    // adding "/A" gives the real source folder.
    ASSERT_TRUE(CopyFiles(U(tree.path("a")).SubString(1, U(tree.path()).Length()) + u"/A", U(tree.path("B")), u"*.txt", true, false,
                          false, nullptr));
    EXPECT_TRUE(fs::exists(tree.path("B/x/f.txt")));
    // A copy that matches no file returns false, unlike FindFiles, which returns true for an empty
    // result.
    EXPECT_FALSE(CopyFiles(U(tree.path("A")), U(tree.path("B")), u"*.none", true, false, false, nullptr));

    try {
        // The copy above has already put f.txt into B/x, so the move finds its target taken. The
        // message quotes the source path, and FileFolder carries the same path without quotes or
        // text.
        MoveFiles(U(tree.path("A")), U(tree.path("B")), u"*.txt", true, false, false);
        FAIL();
    } catch (const EKRUFileFolderException& e) {
        const UnicodeString source = U(tree.path("A/x/f.txt"));
        EXPECT_EQ(e.Message, u"Cannot move file:\r\n\r\n'" + source + u"'");
        EXPECT_EQ(e.FileFolder, source);
    }
    // A plain file occupies the name x, so the folder C/x/ cannot be made. The message names the
    // folder with its trailing delimiter.
    tree.File("C/x", "a file where a folder is wanted");
    try {
        CopyFiles(U(tree.path("A")), U(tree.path("C")), u"*.txt", true, false, false, nullptr);
        FAIL();
    } catch (const EKRUFileFolderException& e) {
        EXPECT_EQ(e.Message, u"Cannot create folder:\r\n\r\n'" + U(tree.path("C/x/")) + u"'");
    }
}

// Read as a wildcard, "a?" would also match a1, so a1 surviving shows that the name is taken as it
// stands. A name of 300 characters gives false, not an exception.
TEST(FileUtils, DeleteFileTakesNamesLiterallyAndRefusesLongPaths)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("d/a1");
    tree.File("d/a?");
    EXPECT_TRUE(Nkruaf::DeleteFileW(U(tree.path("d/a?")), false));
    EXPECT_TRUE(fs::exists(tree.path("d/a1")));
    EXPECT_FALSE(Nkruaf::DeleteFileW(U(tree.path("d/")) + UnicodeString(std::string(300, 'n').c_str()), false));
    EXPECT_TRUE(DirExists(U(tree.path("d"))));
    EXPECT_FALSE(FileExists(U(tree.path("d"))));
}

TEST(FileUtils, CopyFileSchedulesOnSharingViolation)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("src", "new");
    tree.File("dst", "old");
    // Share mode 0 denies others access to dst while the handle is open, which causes the sharing
    // violation. It must stay open until both copies have been tried.
    const win32::HANDLE held = win32::CreateFileW(U(tree.path("dst")).c_str(), win32::GENERIC_READ, 0, nullptr,
                                                  win32::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, win32::INVALID_HANDLE_VALUE);
    bool reboot = false;
    EXPECT_FALSE(Nkruaf::CopyFileW(U(tree.path("src")), U(tree.path("dst")), false, nullptr));
    // The result is false either way, as nothing has been copied yet. Given a place for the flag,
    // the call also schedules the replacement and sets reboot; with nullptr it simply fails.
    EXPECT_FALSE(Nkruaf::CopyFileW(U(tree.path("src")), U(tree.path("dst")), false, &reboot));
    EXPECT_TRUE(reboot);
    const auto pending = win32::GetPendingFileRenames();
    ASSERT_FALSE(pending.empty());
    win32::CloseHandle(held);
}

// In the cases below, "../../Logs" climbs from /srv/App/ past srv and gives /Logs. A third ".." at
// the root has no effect, so "../../../x" ends as /x. "./a/b/../c" drops b, and an empty relative
// path gives back the base. The flag adds the final delimiter.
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
    // A relative path with a drive prefix is refused.
    EXPECT_THROW(ResolveRelativePath(u"/a", u"c:x", false), rtl::Exception);

    TKRUStringList folders;
    UnicodeString name;
    // The base matches whatever its case and with or without a final delimiter. Mode 0 yields one
    // entry for each folder, x and y, while mode 1 yields the single entry x/y.
    SplitFileName(u"/Base", u"/base/x/y/f.txt", &folders, &name, 0);
    EXPECT_EQ(folders->CommaText(), UnicodeString(u"x,y"));
    EXPECT_EQ(name, UnicodeString(u"f.txt"));
    TKRUStringList joined;
    SplitFileName(u"/Base/", u"/Base/x/y/f.txt", &joined, &name, 1);
    EXPECT_EQ(joined->CommaText(), UnicodeString(u"x/y"));
    // /Basement begins with the same letters as /Base but is another folder, so a match must end
    // at a delimiter.
    EXPECT_THROW(SplitFileName(u"/Base", u"/Basement/f", &joined, &name, 0), EKRUException);

    EXPECT_EQ(GetParentDirectory(u"/a/b/", false), UnicodeString(u"/a"));
    const UnicodeString temp = GetTempDirectory(false);
    EXPECT_FALSE(temp.IsEmpty());
    // UnicodeString counts from 1, so the index Length() is the last character.
    EXPECT_NE(temp[temp.Length()], u'/');
    EXPECT_THROW(GetLongPathNameW(u"/no/such/path"), EKRUWin32Exception);
    EXPECT_THROW(GetVolumeAttributes(u'C', nullptr), EKRUInvalidParameter);
    TKRUVolumeAttributes volume;
    EXPECT_TRUE(GetVolumeAttributes(u'C', &volume));
    EXPECT_TRUE(VolumeHasAttribute(u'C', vatCaseSensitiveSearch));
}

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // Keeps the name as a pointer, not a copy, so the text must outlive the object; string
    // literals do.
    ScopedVariable(const char16_t* name, const UnicodeString& value) : name_(name)
    {
        char16_t old[4096];
        const win32::DWORD length = win32::GetEnvironmentVariableW(name, old, 4096);
        // A length of 0 means the variable is unset or empty. A length of 4096 or more means the
        // value did not fit, and then the buffer must not be read.
        had_ = length > 0 && length < 4096;
        if (had_)
            old_ = UnicodeString(old);
        win32::SetEnvironmentVariableW(name, value.c_str());
    }
    // Passing nullptr removes the variable, which restores the state of one that was not set
    // before.
    ~ScopedVariable() { win32::SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    // A copy would restore the old value a second time, possibly in the middle of another test.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char16_t* name_;
    bool had_ = false;
    UnicodeString old_;
};

// Makes a system-library name unloadable for one test.
class MissingLibrary {
public:
    // Points the library name at a path that does not exist, so loading it by that name fails
    // while this object lives.
    MissingLibrary(std::u16string_view dll, const char* standIn) : dll_(dll), standIn_(standIn)
    {
        win32::SetModulePath(dll_, "/nonexistent/" + std::string(standIn) + ".so");
    }
    // The path is rebuilt, not remembered: for "shell32" it becomes the system folder followed by
    // /libshell32.so.
    ~MissingLibrary() { win32::SetModulePath(dll_, std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/lib" + standIn_ + ".so"); }
    MissingLibrary(const MissingLibrary&) = delete;
    MissingLibrary& operator=(const MissingLibrary&) = delete;

private:
    std::u16string dll_;
    std::string standIn_;
};

// The caller owns the handle and must compare it with INVALID_HANDLE_VALUE, not with null, to
// detect failure.
win32::HANDLE OpenForReading(const UnicodeString& path)
{
    return win32::CreateFileW(path.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
                              win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TEST(PathHelpers, ApplicationPathWithAndWithoutDelimiter)
{
    // This link leads to the running executable, so the expected folder does not depend on the
    // current directory.
    const std::string program = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(GetApplicationPath(true).ToUtf8(), program + "/");
    EXPECT_EQ(GetApplicationPath(false).ToUtf8(), program);
}

TEST(PathHelpers, SpecialFolderAndEnvironmentFormsThroughTheShellLibraries)
{
    const testsupport::TempFolder tree("kruutils");
    ScopedVariable config(u"XDG_CONFIG_HOME", U(tree.path("config")));
    EXPECT_EQ(GetSpecialFolder(win32::CSIDL_APPDATA, false), U(tree.path("config")));
    // An unknown folder number gives an empty string and no exception.
    EXPECT_TRUE(GetSpecialFolder(0x7777, false).IsEmpty());

    ScopedVariable home(u"HOME", u"/kru-home-for-tests");
    EXPECT_EQ(PathUnexpandToEnvString(u"/kru-home-for-tests/notes.txt"), UnicodeString(u"%HOME%/notes.txt"));
    EXPECT_TRUE(PathUnexpandToEnvString(u"/elsewhere/notes.txt").IsEmpty());

    {
        // The inner block ends the lack of Shell32 before the Shlwapi part starts, so the two
        // failures are seen separately.
        MissingLibrary shell32(u"Shell32.dll", "shell32");
        EXPECT_TRUE(GetSpecialFolder(win32::CSIDL_APPDATA, false).IsEmpty());
    }
    MissingLibrary shlwapi(u"Shlwapi.dll", "shlwapi");
    // The same path was converted to %HOME%/notes.txt above, so the empty result now comes from
    // the missing library and not from the input.
    EXPECT_TRUE(PathUnexpandToEnvString(u"/kru-home-for-tests/notes.txt").IsEmpty());
    // Without PathMatchSpecW no mask matches.
    EXPECT_FALSE(FileNameMatchesMask(u"a.txt", u"*.txt"));
}

TEST(PathHelpers, FileNameFromHandleThroughPsapi)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("call 1.au", "recording");
    tree.File("empty.au", "");
    // The name obtained from a handle is the real path, so links in the temporary folder's path
    // must be resolved before comparing.
    const UnicodeString expected(fs::canonical(tree.path("call 1.au")).string().c_str());

    TKRUHandleGuard file(OpenForReading(U(tree.path("call 1.au"))));
    ASSERT_NE(file.Get(), win32::INVALID_HANDLE_VALUE);
    // Kernel32's stand-in lacks GetMappedFileNameW: the answer comes from Psapi.
    EXPECT_EQ(GetFileNameFromHandle(file.Get()), expected);
    {
        MissingLibrary psapi(u"Psapi.dll", "psapi");
        EXPECT_TRUE(GetFileNameFromHandle(file.Get()).IsEmpty());
    }

    // The name is found by mapping the file, and an empty file has nothing to map. This case
    // throws, whereas a missing library gives an empty string.
    TKRUHandleGuard empty(OpenForReading(U(tree.path("empty.au"))));
    try {
        GetFileNameFromHandle(empty.Get());
        ADD_FAILURE() << "an empty file cannot be mapped";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, UnicodeString(u"Cannot map a file with a zero length"));
    }
}

TEST(PathHelpers, MapViewGuardUnmapsWhatItHeld)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("data.bin", "mapped bytes");
    TKRUHandleGuard file(OpenForReading(U(tree.path("data.bin"))));
    TKRUHandleGuard mapping(win32::CreateFileMappingW(file.Get(), nullptr, win32::PAGE_READONLY, 0, 0, nullptr));
    ASSERT_NE(mapping.Get(), nullptr);

    TKRUMapViewOfFileGuard view;
    EXPECT_EQ(view.Get(), nullptr);
    void* first = view.Reset(mapping.Get(), win32::FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    // The length is given because a view need not end in a zero byte; "mapped bytes" has exactly
    // 12 characters.
    EXPECT_EQ(std::string(static_cast<const char*>(first), 12), "mapped bytes");
    void* second = view.Reset(mapping.Get(), win32::FILE_MAP_READ, 0, 0, 6);
    ASSERT_NE(second, nullptr);
    // The first view is gone: unmapping it again is refused.
    if (second != first) {
        EXPECT_FALSE(win32::UnmapViewOfFile(first));
    }
    // Reset with a null mapping releases the current view and leaves nothing held, so unmapping
    // second by hand must fail.
    EXPECT_EQ(view.Reset(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_FALSE(win32::UnmapViewOfFile(second));
    // A mapping that cannot give the view leaves the guard empty.
    EXPECT_EQ(view.Reset(mapping.Get(), win32::FILE_MAP_WRITE, 0, 0, 0), nullptr);
}

TEST(FileUtils, DeletedToTheTrashAndRestored)
{
    const testsupport::TempFolder tree("kruutils");
    tree.File("keep/call.au", "recording");
    // Moves the trash into the tree, so the test leaves the user's own trash alone. It has to be
    // set before the delete.
    ScopedVariable data(u"XDG_DATA_HOME", U(tree.path("data")));
    const fs::path original = tree.path("keep/call.au");

    ASSERT_TRUE(Nkruaf::DeleteFileW(U(tree.path("keep/call.au")), true));
    EXPECT_FALSE(fs::exists(original));
    // The trash keeps the file under its own name in files, and a record in info under the same
    // name plus .trashinfo holds the original path.
    const fs::path trashed = tree.path("data/Trash/files/call.au");
    ASSERT_TRUE(fs::exists(trashed));
    std::ifstream info(tree.path("data/Trash/info/call.au.trashinfo"));
    std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Path=" + original.string()), std::string::npos) << text;

    // What the trash holds is the file itself: putting it back restores it.
    fs::rename(trashed, original);
    std::ifstream restored(original);
    std::string content((std::istreambuf_iterator<char>(restored)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "recording");
}
