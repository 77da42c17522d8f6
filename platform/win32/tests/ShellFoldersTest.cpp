/*
 * Checks the shell folder lookups against a throwaway home tree, so that the user's real folders
 * never decide a result. The fixture redirects the environment variables first. Each test then
 * asks for folders and compares the answers with paths built from the same root. Creation on
 * request, item lists and the Windows and system directories have tests of their own.
 */
#include "win32/ShellFolders.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Heap.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>

using namespace win32;
namespace fs = std::filesystem;

namespace {

// Points HOME and the XDG and system-folder overrides into a temporary folder.
class ShellFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "home/.config");
        // Filled before the variables are set, because their values are built from it.
        rootWide = PathFromNative(root.string());
        set(u"HOME", rootWide + u"/home");
        set(u"XDG_CONFIG_HOME", nullptr);
        set(u"XDG_CACHE_HOME", nullptr);
        set(u"XDG_DATA_HOME", rootWide + u"/data");
        set(u"XDG_DOCUMENTS_DIR", nullptr);
        set(u"RINGSIFT_COMMON_APPDATA", rootWide + u"/common/");
    }
    void set(const char16_t* name, const std::u16string& value)
    {
        environment.emplace_back(PathToNative(name), PathToNative(value));
    }
    // Marks a variable as unset. Without this overload nullptr would pick the std::u16string one
    // and build a string from a null pointer.
    void set(const char16_t* name, std::nullptr_t) { environment.emplace_back(PathToNative(name), nullptr); }
    static std::u16string folder(int csidl)
    {
        WCHAR path[MAX_PATH];
        EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
        return path;
    }

    // Declared before root, which is initialised from it, and before environment. Members are
    // destroyed in reverse, so the variables are restored before the folder goes.
    testsupport::TempFolder temp{"shellfolders"};
    const fs::path root = temp.path();
    std::u16string rootWide;
    std::list<testsupport::ScopedEnv> environment; // each variable gets its old value back after the test
};

} // namespace

TEST_F(ShellFoldersTest, FolderTable)
{
    // An unset variable falls back to its usual place below HOME, while XDG_DATA_HOME in the next
    // line is taken as it stands.
    EXPECT_EQ(folder(CSIDL_APPDATA), rootWide + u"/home/.config");
    EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA), rootWide + u"/data");
    EXPECT_EQ(folder(CSIDL_INTERNET_CACHE), rootWide + u"/home/.cache");
    // The variable ends in a slash, which the result must not carry.
    EXPECT_EQ(folder(CSIDL_COMMON_APPDATA), rootWide + u"/common");
    EXPECT_EQ(folder(CSIDL_CDBURN_AREA), rootWide + u"/data/Ringsift/CD Burning");
    EXPECT_EQ(folder(CSIDL_PERSONAL), rootWide + u"/home/Documents");

    // Written after the first lookup, so the next result shows that the file is read at call time.
    // The temporary stream closes, and so flushes, at the end of the statement.
    std::ofstream(root / "home/.config/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(folder(CSIDL_PERSONAL), rootWide + u"/home/Dokumente");

    WCHAR path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7777, nullptr, 0, path), E_INVALIDARG);
    EXPECT_EQ(std::u16string(path), u"");
}

TEST_F(ShellFoldersTest, CreatesOnRequest)
{
    WCHAR path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_CDBURN_AREA, nullptr, 0, path), S_OK);
    EXPECT_FALSE(fs::exists(PathToNative(path)));
    // Neither data nor the folders below it exist yet, so the whole chain has to be made.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_CDBURN_AREA, TRUE));
    EXPECT_TRUE(fs::is_directory(PathToNative(path)));
}

TEST_F(ShellFoldersTest, ItemListRoundTrip)
{
    const MemoryCounters before = GetMemoryCounters();
    PIDLIST_ABSOLUTE list = nullptr;
    ASSERT_EQ(SHGetFolderLocation(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, &list), S_OK);
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(std::u16string(path), rootWide + u"/common");
    CoTaskMemFree(list);
    // Exactly one more free is counted, the one above, so neither the lookup nor the conversion
    // counts one of its own.
    EXPECT_EQ(GetMemoryCounters().coTaskFreeCalls, before.coTaskFreeCalls + 1);

    // The pointer still holds the freed list here; a failing call must overwrite it with null.
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7777, &list), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

TEST_F(ShellFoldersTest, SystemDirectories)
{
    set(u"RINGSIFT_WINDOWS_DIR", rootWide + u"/win");
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryW(buffer, MAX_PATH), rootWide.size() + 4);
    EXPECT_EQ(std::u16string(buffer), rootWide + u"/win");
    // A short buffer yields the size needed with the NUL, 4 + 1 past the root, where success
    // yields the length without it.
    EXPECT_EQ(GetWindowsDirectoryW(buffer, 2), rootWide.size() + 5);
    SetEnvironmentVariableW(u"RINGSIFT_WINDOWS_DIR", nullptr);
    EXPECT_EQ(GetSystemDirectoryW(buffer, MAX_PATH), 8u);
    EXPECT_EQ(std::u16string(buffer), u"/usr/lib");
}
