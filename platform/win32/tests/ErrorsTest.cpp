/*
 * Checks how the layer keeps and reports errors: the last error and the network extended error,
 * both held per thread, the translation of errno values, and the message texts. A wrong code here
 * would mislead callers that branch on it, so exact codes are compared. Most checks set up a known
 * state first, then read back what the call left in the last error or in its output variables.
 */
#include "win32/Errors.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

using namespace win32;

TEST(Errors, LastErrorIsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // 99 is neither of the codes in play, so the check also shows that the thread stored its own
    // value.
    DWORD seen = 99;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Errors, ErrnoMap)
{
    struct Case {
        int error;
        DWORD code;
    } cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},   {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},    {EPERM, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},    {EEXIST, ERROR_FILE_EXISTS},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {ENOSPC, ERROR_DISK_FULL},
        {EXDEV, ERROR_NOT_SAME_DEVICE},   {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EROFS, ERROR_WRITE_PROTECT},     {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EINVAL, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorFromErrno(c.error), c.code) << "errno " << c.error;
}

TEST(Errors, MissingFolderTurnsFileNotFoundIntoPathNotFound)
{
    const testsupport::TempFolder folder("ringsift-errors");
    const std::string base = folder.path().string();
    // ENOENT does not say which part of a path is missing. The overload with a path looks at the
    // parent folder: if that exists the file is missing, otherwise the path is.
    EXPECT_EQ(ErrorFromErrno(ENOENT, base + "/missing"), ERROR_FILE_NOT_FOUND);
    // A slash at the end names no further level, so the parent is still the existing base folder.
    EXPECT_EQ(ErrorFromErrno(ENOENT, base + "/missing/"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ErrorFromErrno(ENOENT, base + "/nofolder/missing"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ErrorFromErrno(ENOENT, "relative-missing"), ERROR_FILE_NOT_FOUND);

    // The function reads errno itself, so nothing that could change errno may come between.
    errno = ENOENT;
    SetLastErrorFromErrno(base + "/nofolder/x");
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Errors, FormatMessageGivesSystemTexts)
{
    WCHAR buf[256];
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY;
    DWORD n = FormatMessageW(flags, nullptr, ERROR_ACCESS_DENIED, 0, buf, 256, nullptr);
    EXPECT_EQ(std::u16string(buf), u"Access is denied.\r\n");
    // "Access is denied." has 17 characters, and the carriage return and line feed make 19; the
    // null is not counted.
    EXPECT_EQ(n, 19u);

    // Every code this layer sets has a text, and all end as Windows' do.
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_HANDLE,
                       ERROR_SHARING_VIOLATION, ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS,
                       ERROR_DIR_NOT_EMPTY, ERROR_DISK_FULL, ERROR_NOT_SAME_DEVICE,
                       ERROR_FILENAME_EXCED_RANGE, ERROR_WRITE_PROTECT, ERROR_NO_MORE_FILES,
                       ERROR_INSUFFICIENT_BUFFER, ERROR_GEN_FAILURE, ERROR_EXTENDED_ERROR}) {
        n = FormatMessageW(flags, nullptr, code, 0, buf, 256, nullptr);
        // This must stop the test, because n is unsigned and the next line subtracts 3 from it.
        ASSERT_GT(n, 3u) << code;
        EXPECT_EQ(std::u16string(buf + n - 3), u".\r\n") << code;
    }
}

TEST(Errors, FormatMessageFailures)
{
    WCHAR buf[8] = u"junk";
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD, 0, buf, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(buf[0], 0) << "an unknown code gives an empty text";

    // The text of 19 units does not fit into 8, and the result is a failure, not a shortened text.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buf, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    WCHAR big[64];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"x", 0, 0, big, 64, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Errors, NetworkExtendedError)
{
    WCHAR text[512], name[512];
    // Starts at 1 so that the 0 expected below must have been written by the call.
    DWORD code = 1;
    WNetSetLastErrorW(0, nullptr, nullptr);
    ASSERT_EQ(WNetGetLastErrorW(&code, text, 512, name, 512), NO_ERROR);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(text[0], 0);

    WNetSetLastErrorW(1244, u"Server refused the session", u"Ringsift Network");
    ASSERT_EQ(WNetGetLastErrorW(&code, text, 512, name, 512), NO_ERROR);
    EXPECT_EQ(code, 1244u);
    EXPECT_EQ(std::u16string(text), u"Server refused the session");
    EXPECT_EQ(std::u16string(name), u"Ringsift Network");

    // Seven units hold "Server" and the null: here a long text is cut and the call still succeeds.
    // A null name is accepted with size 0, while a null text with size 512 is refused below.
    WCHAR small[7];
    ASSERT_EQ(WNetGetLastErrorW(&code, small, 7, nullptr, 0), NO_ERROR);
    EXPECT_EQ(std::u16string(small), u"Server");

    EXPECT_EQ(WNetGetLastErrorW(nullptr, text, 512, name, 512), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(WNetGetLastErrorW(&code, nullptr, 512, name, 512), ERROR_INVALID_ADDRESS);

    DWORD other = 0;
    std::thread([&] { WNetGetLastErrorW(&other, nullptr, 0, nullptr, 0); }).join();
    EXPECT_EQ(other, 0u) << "the extended error is per thread";
}
