#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace win32;

namespace {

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
    EXPECT_EQ(a.nNumberOfLinks, 2u);
    for (const char* same : {"sub/../a.au", "hard.au", "soft.au"})
        EXPECT_TRUE(SameFile(a, InformationOf(folder.Wide(same)))) << same;
    EXPECT_FALSE(SameFile(a, InformationOf(folder.Wide("b.au"))));

    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}
