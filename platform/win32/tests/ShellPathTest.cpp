/*
 * Checks the path helpers: matching names against patterns, turning folders back into environment
 * variables, and asking the file system about folders, permissions and programs. The first two
 * groups work on text alone, though the second changes variables of the process and so must put
 * HOME back. The others build real files and links in a temporary folder and change one property
 * at a time between calls.
 */
#include "win32/ShellPath.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace win32;

TEST(ShellPath, MatchSpecTable)
{
    struct Case { const char16_t* file; const char16_t* spec; bool match; };
    // Patterns are separated by semicolons, with a space after one ignored, and case does not
    // count. A question mark stands for exactly one character, so a?.au takes a1.au but not
    // a12.au. An empty pattern matches nothing.
    const Case cases[] = {
        {u"call.au", u"*.au", true},
        {u"CALL.AU", u"*.au", true},
        {u"call.wav", u"*.au", false},
        {u"call.wav", u"*.au;*.wav", true},
        {u"call.wav", u"*.au; *.wav", true},
        {u"/rec/line1/call.au", u"*.au", true},
        {u"notes", u"*.*", true},
        {u"a1.au", u"a?.au", true},
        {u"a12.au", u"a?.au", false},
        {u"x", u"", false},
        {u"x", u";;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathMatchSpecW(c.file, c.spec) != FALSE, c.match)
            << std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file));
}

TEST(ShellPath, UnExpandRoundTripsThroughExpansion)
{
    WCHAR saved[1024];
    // A length of 0 means there is no old value, and the last line then removes HOME instead of
    // setting it.
    const DWORD savedLength = GetEnvironmentVariableW(u"HOME", saved, 1024);
    SetEnvironmentVariableW(u"HOME", u"/home/user");
    SetEnvironmentVariableW(u"XDG_DATA_HOME", u"/home/user/.local/share/");

    WCHAR buffer[260];
    ASSERT_TRUE(PathUnExpandEnvStringsW(u"/home/user/.local/share/Ringsift/x.ini", buffer, 260));
    // The slash after share belongs to the variable's value, so none follows the closing percent
    // sign.
    EXPECT_EQ(std::u16string(buffer), u"%XDG_DATA_HOME%Ringsift/x.ini"); // the longest folder wins
    WCHAR expanded[260];
    ExpandEnvironmentStringsW(buffer, expanded, 260);
    EXPECT_EQ(std::u16string(expanded), u"/home/user/.local/share/Ringsift/x.ini");

    ASSERT_TRUE(PathUnExpandEnvStringsW(u"/home/user", buffer, 260));
    EXPECT_EQ(std::u16string(buffer), u"%HOME%");
    // /home/user is a prefix by characters, but the next one is an n and not a slash.
    EXPECT_FALSE(PathUnExpandEnvStringsW(u"/home/username/x", buffer, 260)); // not a component boundary
    // %HOME%/x has 8 characters and needs a ninth for the NUL.
    EXPECT_FALSE(PathUnExpandEnvStringsW(u"/home/user/x", buffer, 8));      // does not fit

    SetEnvironmentVariableW(u"XDG_DATA_HOME", nullptr);
    SetEnvironmentVariableW(u"HOME", savedLength ? saved : nullptr);
}

TEST(ShellPath, IsDirectoryForFoldersAndLinksToThem)
{
    testsupport::TempFolder root("shellpath");
    // The link leads back to the folder that contains it, so it has to be followed to count as a
    // folder.
    std::filesystem::create_directory_symlink(root.path("."), root.path("link"));
    EXPECT_TRUE(PathIsDirectoryW(root.Wide().c_str()));
    EXPECT_TRUE(PathIsDirectoryW(root.Wide("link").c_str()));
    EXPECT_TRUE(PathIsDirectoryW(u"/"));
    // This link exists but leads to the running program, a regular file.
    EXPECT_FALSE(PathIsDirectoryW(u"/proc/self/exe"));
    EXPECT_FALSE(PathIsDirectoryW(u"/no/such/folder"));
    EXPECT_FALSE(PathIsDirectoryW(u""));
    EXPECT_FALSE(PathIsDirectoryW(nullptr));
}

TEST(ShellPath, OwnerOnlyProgramsAndWritableFolders)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder root("shellpath");
    const fs::path file = root.path("file");
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::u16string folder = root.Wide();
    const std::u16string name = root.Wide("file");

    // Replaces the mode outright with 0620, so the umask under which the file was made plays no
    // part. Group write alone is enough to fail the check, and making the file private brings it
    // to 0600.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
    EXPECT_FALSE(PathIsPrivateToOwnerW(name.c_str()));
    EXPECT_TRUE(PathMakePrivateToOwnerW(name.c_str()));
    EXPECT_TRUE(PathIsPrivateToOwnerW(name.c_str()));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(PathIsPrivateToOwnerW(name.c_str()));
    EXPECT_FALSE(PathIsPrivateToOwnerW(u"/no/such/file"));

    // The mode is 0602 here, with no execute bit for anybody, so even root would be refused.
    EXPECT_FALSE(PathIsExecutableFileW(name.c_str()));
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(PathIsExecutableFileW(name.c_str()));
    // A folder's execute bits mean it can be searched, so the mode alone cannot decide.
    EXPECT_FALSE(PathIsExecutableFileW(folder.c_str()));

    EXPECT_TRUE(PathIsWritableFolderW(folder.c_str()));
    // The owner may write this file, but it is no folder.
    EXPECT_FALSE(PathIsWritableFolderW(name.c_str()));
    EXPECT_FALSE(PathIsWritableFolderW(nullptr));
}
