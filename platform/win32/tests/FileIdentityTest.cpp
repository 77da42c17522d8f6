/*
 * Checks two uses of a file's identity, the volume serial number with the 64-bit file index:
 * comparing what different paths lead to, and deleting a file only if its identity matches one
 * read before. InformationOf turns a path into that identity, which SameFile compares and
 * DeleteSameFileW takes as its condition. In the second test the identity has to be read while the
 * file exists, then serves a row of refusals before the one removal that succeeds.
 */
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace win32;

namespace {

// Asks for no read or write access and shares everything, so looking up an identity does not get
// in the way of other handles. Links are followed, so a symbolic link yields the information of
// its target. A failed open is recorded but does not stop the test.
BY_HANDLE_FILE_INFORMATION InformationOf(const std::u16string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    return info;
}

// The index is unique only within its volume, so the serial number has to match too. Size and
// content play no part.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

// A file is known by its identity whatever path reaches it: another
// spelling, a hard link, a symbolic link.
TEST(FileIdentity, OneFileByEveryPathAndNoOther)
{
    testsupport::TempFolder folder;
    folder.File("a.au", "12345");
    folder.File("b.au", "12345");
    folder.Folder("sub");
    std::filesystem::create_hard_link(folder.path("a.au"), folder.path("hard.au"));
    std::filesystem::create_symlink(folder.path("a.au"), folder.path("soft.au"));

    const BY_HANDLE_FILE_INFORMATION a = InformationOf(folder.Wide("a.au"));
    EXPECT_EQ(a.nFileSizeLow, 5u);
    EXPECT_EQ(a.nFileSizeHigh, 0u);
    // The two links are the names a.au and hard.au; a symbolic link is a file of its own and adds
    // nothing.
    EXPECT_EQ(a.nNumberOfLinks, 2u);
    for (const char* same : {"sub/../a.au", "hard.au", "soft.au"})
        EXPECT_TRUE(SameFile(a, InformationOf(folder.Wide(same)))) << same;
    // b.au has the same five bytes as a.au, so only the identity can tell them apart.
    EXPECT_FALSE(SameFile(a, InformationOf(folder.Wide("b.au"))));

    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A file read earlier goes only by a path without links and only while the
// name still is that file; whatever else stands there, or on the way, stays.
TEST(FileIdentity, DeleteSameFileRemovesOnlyThatFileReachedWithoutLinks)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder;
    const auto identity = [&](const char* relative) { return InformationOf(folder.Wide(relative)); };
    const auto remove = [&](const std::string& relative, const BY_HANDLE_FILE_INFORMATION& read) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 0x100000002.
        return DeleteSameFileW(folder.Wide(relative).c_str(), read.dwVolumeSerialNumber,
                               ULONGLONG(read.nFileIndexHigh) << 32 | read.nFileIndexLow);
    };

    folder.File("day/a.au");
    EXPECT_TRUE(remove("day/a.au", identity("day/a.au")));
    EXPECT_FALSE(fs::exists(folder.path("day/a.au")));

    folder.File("day/readonly.au");
    fs::permissions(folder.path("day/readonly.au"), fs::perms(0444));
    EXPECT_TRUE(remove("day/readonly.au", identity("day/readonly.au")));
    EXPECT_FALSE(fs::exists(folder.path("day/readonly.au")));

    // A file read by one path, asked to go by a way through links or by a
    // name that is another file now.
    folder.File("mine/b.au", "mine");
    // Read once, before the links are made, and used for each removal below.
    const BY_HANDLE_FILE_INFORMATION mine = identity("mine/b.au");
    fs::create_directory_symlink(folder.path("mine"), folder.path("linked"));
    fs::create_symlink(folder.path("mine/b.au"), folder.path("day/b.au"));
    fs::create_directories(folder.path("day/folder.au"));
    ::mkfifo(folder.path("day/fifo.au").c_str(), 0600);
    folder.File("day/other.au", "other");
    // A link is refused as the last name (day/b.au) and on the way (linked/b.au), even where a
    // later ".." leaves it again. A missing last name and one that is another object give the same
    // error; a missing folder gives its own.
    const struct {
        const char* path;
        DWORD error;
    } refused[] = {
        {"linked/b.au", DWORD(ERROR_CANT_RESOLVE_FILENAME)},
        {"day/b.au", DWORD(ERROR_CANT_RESOLVE_FILENAME)},
        {"linked/../mine/b.au", DWORD(ERROR_CANT_RESOLVE_FILENAME)},
        {"day/other.au", DWORD(ERROR_FILE_NOT_FOUND)},
        {"day/folder.au", DWORD(ERROR_FILE_NOT_FOUND)},
        {"day/fifo.au", DWORD(ERROR_FILE_NOT_FOUND)},
        {"day/gone.au", DWORD(ERROR_FILE_NOT_FOUND)},
        {"gone/b.au", DWORD(ERROR_PATH_NOT_FOUND)},
    };
    for (const auto& c : refused) {
        // Cleared so that an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_FALSE(remove(c.path, mine)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // symlink_status looks at the link itself, so this shows that the links stayed and not merely
    // their targets.
    for (const char* kept : {"mine/b.au", "linked", "day/b.au", "day/folder.au", "day/fifo.au", "day/other.au"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.path(kept)))) << kept;

    // Held open by a handle that does not share deletion, as Windows refuses.
    HANDLE held = CreateFileW(folder.Wide("mine/b.au").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(remove("mine/b.au", mine));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    // Dots in a path are no obstacle as long as no link is passed, unlike linked/../mine/b.au
    // above.
    EXPECT_TRUE(remove("mine/../mine/./b.au", mine));
    EXPECT_FALSE(fs::exists(folder.path("mine/b.au")));
}
