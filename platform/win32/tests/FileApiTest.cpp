/*
 * Checks the file calls of the Win32 layer against a real POSIX file system. Most tests prepare
 * files with plain system calls or streams, act through the Win32 functions, then compare the
 * result, the last error and what is left on disk. The last error is often preset to a marker, so
 * that a stale value cannot pass for a fresh one. Later tests cover copies and moves that are cut
 * short, killed, batched or disturbed by another account, where the old target must survive or the
 * call must report failure. Some change process-wide state such as limits, umask or current folder
 * and put it back.
 */
#include "win32/Errors.h"
#include "win32/CodePages.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include "win32/AtomicFile.h"

#include "testsupport/FileOwner.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace win32;

namespace {

// Gives the tests short names inside a temporary folder. Path turns a name into the UTF-16 form
// the Win32 calls take and Native into the form for system calls, so both sides reach the same
// file.
class FileApi : public testsupport::TempFolderTest {
protected:
    // Writes through a stream and not through the layer, so no sharing rule applies and an
    // existing file is truncated. The stream is a temporary, so the content is flushed and the
    // file closed when the statement ends.
    void Put(const std::string& name, const std::string& content)
    {
        std::ofstream(Native(name), std::ios::binary) << content;
    }

    // A file that cannot be opened reads as an empty string, so whether a file is there has to be
    // asked with Exists.
    std::string Get(const std::string& name)
    {
        std::ifstream in(Native(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // lstat does not follow links, so a link counts as existing even if its target is gone.
    bool Exists(const std::string& name)
    {
        struct stat st;
        return ::lstat(Native(name).c_str(), &st) == 0;
    }

    // Sharing defaults to 0, which is exclusive: a test that wants a second handle on the file
    // must pass share flags. The caller closes the handle.
    HANDLE Open(const std::string& name, DWORD access, DWORD share = 0, DWORD disposition = OPEN_EXISTING,
                DWORD flags = FILE_ATTRIBUTE_NORMAL)
    {
        return CreateFileW(Path(name).c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
};

} // namespace

TEST_F(FileApi, CreationDispositions)
{
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD lastError;
        const char* contentAfter; // null: no file
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.exists ? " existing" : " missing"));
        ::unlink(Native("f").c_str());
        // The file was just removed, so each row starts from a known state whatever the row before
        // it left.
        if (c.exists)
            Put("f", "old");
        // 1234 appears in no row. A row that expects 0 therefore shows that a successful open
        // resets the last error itself, and OPEN_ALWAYS and CREATE_ALWAYS report an existing file
        // through it although they succeed.
        SetLastError(1234);
        HANDLE h = Open("f", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        if (c.contentAfter)
            EXPECT_EQ(Get("f"), c.contentAfter);
        else
            EXPECT_FALSE(Exists("f"));
    }

    // With the folder missing, the error names the path and not the file, for opening and for
    // creating alike.
    SetLastError(0);
    EXPECT_EQ(Open("nofolder/f", GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open("nofolder/f", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileApi, ReadWriteSeekAndSize)
{
    HANDLE h = Open("f", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);

    // The write left the position at 10, so going back 4 gives 6. The read asks for 16 bytes and
    // gets the four that remain.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(std::string(buf, done), "6789");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr)) << "the end of the file is not an error";
    EXPECT_EQ(done, 0u);

    LONG high = -1; // with a high part, the distance is the whole 64-bit value
    // A high part of -1 with a low part of -3 makes the 64-bit distance -3, and 10 - 3 is 7. The
    // high part is also an output and comes back as the upper half of the new position, here 0.
    EXPECT_EQ(SetFilePointer(h, -3, &high, FILE_END), 7u);
    EXPECT_EQ(high, 0);
    SetLastError(0);
    // 10 - 11 would be position -1. Without a high part, the failure value in the result goes with
    // the last error.
    EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 7u) << "a refused seek does not move";

    // Cuts the file at the current position, which is still 7 after the refused seek, so the
    // content ends with the digit 6.
    ASSERT_TRUE(SetEndOfFile(h));
    // Starts at 99 so that the expected 0 must come from the call.
    DWORD sizeHigh = 99;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 7u);
    EXPECT_EQ(sizeHigh, 0u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 7);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(Get("f"), "0123456");

    // Each direction needs its own access right.
    h = Open("f", GENERIC_READ);
    SetLastError(0);
    EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    h = Open("f", GENERIC_WRITE);
    EXPECT_FALSE(ReadFile(h, buf, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(FileApi, SizeOfFourGibMinusOneIsNoFailure)
{
    HANDLE h = Open("big", GENERIC_WRITE, 0, CREATE_NEW);
    LARGE_INTEGER end;
    // The low half of this size is 0xFFFFFFFF, the same number as INVALID_FILE_SIZE. A caller can
    // tell the size from a failure only by the last error, so a successful call has to clear the
    // marker 1234.
    end.QuadPart = 0xFFFFFFFFLL;
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h)); // sparse
    SetLastError(1234);
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(high, 0u);

    // Splits into a high part of 1 and a low part of 5, which GetFileSize returns separately.
    end.QuadPart = 0x100000005LL;
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, &high), 5u);
    EXPECT_EQ(high, 1u);
    // High 1 and low 2 make 0x100000002. The low half of the new position is returned and the high
    // half written back.
    LONG posHigh = 1;
    EXPECT_EQ(SetFilePointer(h, 2, &posHigh, FILE_BEGIN), 2u);
    EXPECT_EQ(posHigh, 1);
    CloseHandle(h);
}

TEST_F(FileApi, InvalidHandles)
{
    HANDLE h = Open("f", GENERIC_READ, 0, CREATE_NEW);
    CloseHandle(h);
    DWORD done;
    char c;
    // Three kinds of bad handle: one that was valid until it was closed, the value a failed open
    // returns, and null. The closed one shows that closing takes the handle out of use.
    for (HANDLE bad : {h, INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(ReadFile(bad, &c, 1, &done, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(FileApi, SharingWithinTheProcess)
{
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
    constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
    // Sharing is checked in both directions: the first handle's share flags must cover the
    // second's access, and the second's share flags must cover the access the first already has.
    // In the row W, SR | SW, R, SR the first allows reading, but the second does not share
    // writing, which the first is doing, so it is refused.
    struct Case {
        DWORD access1, share1, access2, share2;
        bool secondOpens;
    } cases[] = {
        {R, 0, R, SR, false},       // the first shares nothing
        {R, SR, R, SR, true},
        {R, SR, W, SR, false},      // the first does not share writing
        {R, SR | SW, W, SR, true},  // ... and the second shares the first's reading
        {W, SR | SW, R, SR, false}, // the second must share the first's writing
        {W, SR | SW, R, SR | SW, true},
        {RW, SR | SW, RW, SR | SW, true},
        {0, 0, RW, 0, true},        // attribute access takes part in no sharing
        {RW, 0, 0, 0, true},
        {DELETE, SR, R, SR, false},
        {DELETE, SR | SW | SD, R, SR, false},
        {DELETE, SR | SW | SD, R, SR | SD, true},
    };
    Put("f", "data");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                        << c.share2);
        HANDLE first = Open("f", c.access1, c.share1);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        HANDLE second = Open("f", c.access2, c.share2);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        else
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        CloseHandle(first);
    }
    // This open shares nothing, so it would fail if any handle from the rows above were still
    // recorded.
    HANDLE again = Open("f", RW);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closed handles leave no sharing behind";
    CloseHandle(again);
}

TEST_F(FileApi, ConcurrentExclusiveOpensAdmitOne)
{
    Put("f", "");
    constexpr int kThreads = 8;
    // Counts all threads, the refused ones too, so arriving must stay outside the test for a valid
    // handle, or the wait would never end. Without the barrier a winner could close early and let
    // a second thread in.
    std::barrier allOpened(kThreads);
    std::atomic<int> admitted = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            HANDLE h = Open("f", GENERIC_WRITE, 0, OPEN_ALWAYS);
            if (h != INVALID_HANDLE_VALUE)
                ++admitted;
            allOpened.arrive_and_wait(); // every attempt overlaps the winner's handle
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(admitted, 1);
}

TEST_F(FileApi, RefusedOpenDoesNotTruncate)
{
    Put("f", "keep");
    HANDLE reader = Open("f", GENERIC_READ, FILE_SHARE_READ);
    SetLastError(0);
    // Refused because the reader does not share writing. CREATE_ALWAYS would empty the file, so
    // the sharing check has to come before any truncation.
    EXPECT_EQ(Open("f", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Get("f"), "keep");
    CloseHandle(reader);
}

TEST_F(FileApi, DeleteAndMoveRespectSharing)
{
    Put("f", "x");
    // Leaves out FILE_SHARE_DELETE. POSIX would let an open file be unlinked or renamed, so the
    // refusals below come from the layer's own record of open handles. A move needs the same
    // permission as a deletion, since both take the name away.
    HANDLE h = Open("f", GENERIC_READ, FILE_SHARE_READ);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(Path("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(Path("f").c_str(), Path("g").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);

    h = Open("f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    // The deletion is accepted while the handle is open, and the name is looked for only after the
    // close.
    EXPECT_TRUE(DeleteFileW(Path("f").c_str()));
    CloseHandle(h);
    EXPECT_FALSE(Exists("f"));
}

// Mode bits do not stop root from writing, and unlink and rename look at the folder's permissions
// and not at the file's. The layer must therefore check the attribute itself before each of these
// operations.
TEST_F(FileApi, ReadOnlyAttributeHoldsEvenForRoot)
{
    Put("f", "data");
    ASSERT_TRUE(SetFileAttributesW(Path("f").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(Path("f").c_str()), FILE_ATTRIBUTE_READONLY);

    HANDLE h = Open("f", GENERIC_READ);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The last three rows ask only to read, but their disposition or flag would empty or delete
    // the file, which is refused like write access.
    struct Refused {
        DWORD access, disposition, flags;
    } refused[] = {
        {GENERIC_WRITE, OPEN_EXISTING, 0},
        {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0},
        {GENERIC_READ, CREATE_ALWAYS, 0},
        {GENERIC_READ, TRUNCATE_EXISTING, 0},
        {GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE},
    };
    for (const Refused& r : refused) {
        SetLastError(0);
        EXPECT_EQ(Open("f", r.access, FILE_SHARE_READ | FILE_SHARE_DELETE, r.disposition, r.flags),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << std::hex << r.access << " " << r.disposition;
    }
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(Path("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    Put("g", "other");
    // Replacing counts as changing the target: the read-only file is f, while the source g is
    // writable.
    EXPECT_FALSE(MoveFileExW(Path("g").c_str(), Path("f").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get("f"), "data");

    // FILE_ATTRIBUTE_NORMAL takes the read-only state off again, after which both writing and
    // deleting must work.
    ASSERT_TRUE(SetFileAttributesW(Path("f").c_str(), FILE_ATTRIBUTE_NORMAL));
    h = Open("f", GENERIC_WRITE);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileW(Path("f").c_str()));

    // Created read-only: the creating handle still writes.
    h = Open("new", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    DWORD done;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &done, nullptr));
    CloseHandle(h);
    EXPECT_EQ(Get("new"), "abc");
    EXPECT_EQ(GetFileAttributesW(Path("new").c_str()), FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileApi, Attributes)
{
    Put("file", "12345");
    Put(".hidden", "");
    ASSERT_EQ(::mkdir(Native("dir").c_str(), 0777), 0);
    // The link targets are relative, so they resolve from the folder that holds the links.
    ASSERT_EQ(::symlink("file", Native("link").c_str()), 0);
    ASSERT_EQ(::symlink("dir", Native("dirlink").c_str()), 0);
    // A leading dot makes a file hidden. FILE_ATTRIBUTE_NORMAL is reported only when no other
    // attribute applies, so a link does not have it, and a link to a folder carries both the link
    // and the folder flag.
    struct Case {
        const char* name;
        DWORD attributes;
        DWORD error;
    } cases[] = {
        {"file", FILE_ATTRIBUTE_NORMAL, 0},
        {".hidden", FILE_ATTRIBUTE_HIDDEN, 0},
        {"dir", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"dir/", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"link", FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"dirlink", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0},
        {"missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"nofolder/missing", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(Path(c.name).c_str()), c.attributes) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(Path("link").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 5u) << "a link reports its target's size";
    struct stat st;
    ::stat(Native("file").c_str(), &st);
    const uint64_t writeTime = uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts steps of 100 ns from 1601 and POSIX counts from 1970, 11644473600 seconds
    // later. Seconds become steps by the factor 10,000,000 and nanoseconds by dividing by 100.
    EXPECT_EQ(writeTime, (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10'000'000 + st.st_mtim.tv_nsec / 100);
}

TEST_F(FileApi, FoldersOpenOnlyWithBackupSemantics)
{
    ASSERT_EQ(::mkdir(Native("dir").c_str(), 0777), 0);
    SetLastError(0);
    EXPECT_EQ(Open("dir", GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open("dir", GENERIC_READ | GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // open(2) refuses a folder for writing, so with write access the layer cannot simply pass the
    // request on. The handle must still be good enough to read times from.
    for (DWORD access : {DWORD(GENERIC_READ), GENERIC_READ | GENERIC_WRITE}) {
        HANDLE h = Open("dir", access, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        FILETIME write;
        EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &write));
        CloseHandle(h);
    }
}

// A FIFO with no writer would block open() for good; devices open as they
// are, and each kind is told by GetFileType.
TEST_F(FileApi, FifosAndDevicesOpenWithoutBlocking)
{
    ASSERT_EQ(::mkfifo(Native("pipe").c_str(), 0600), 0);
    // The future allows a wait with a limit. If the open blocked, a plain join would hang the
    // whole test run instead of failing one test.
    std::promise<HANDLE> opened;
    auto result = opened.get_future();
    std::thread reader([&] { opened.set_value(Open("pipe", GENERIC_READ, FILE_SHARE_READ)); });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Release the blocked reader before failing.
        ::close(::open(Native("pipe").c_str(), O_WRONLY | O_NONBLOCK));
        reader.join();
        CloseHandle(result.get());
        FAIL() << "opening a FIFO without a writer blocked";
    }
    reader.join();
    const HANDLE pipe = result.get();
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(pipe), FILE_TYPE_PIPE);
    // The handle reads as usual: the end at once, as no one writes.
    char byte;
    // Starts at 1 so that the 0 expected for the end of the data must have been written by the
    // call.
    DWORD read = 1;
    EXPECT_TRUE(ReadFile(pipe, &byte, 1, &read, nullptr));
    EXPECT_EQ(read, 0u);
    // Blocking again once opened: with a writer, a read waits for its byte.
    const int writer = ::open(Native("pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // A non-blocking open for writing succeeds only while someone has the FIFO open for reading;
    // here that is the handle under test.
    ASSERT_GE(writer, 0);
    // The delay lets the read start before there is a byte. A descriptor left in non-blocking mode
    // would fail at once instead of waiting.
    std::thread late([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(writer, "x", 1), 1);
    });
    EXPECT_TRUE(ReadFile(pipe, &byte, 1, &read, nullptr));
    EXPECT_EQ(read, 1u);
    // Joined before the writer is closed, because the thread still uses that descriptor.
    late.join();
    ::close(writer);
    CloseHandle(pipe);
    // The only reader was closed just above. Opening for writing without a reader has to fail here
    // and not wait for one to come.
    EXPECT_EQ(Open("pipe", GENERIC_WRITE), INVALID_HANDLE_VALUE);

    const HANDLE zero = CreateFileW(u"/dev/zero", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(zero, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(zero), FILE_TYPE_CHAR);
    CloseHandle(zero);

    Put("plain", "x");
    const HANDLE plain = Open("plain", GENERIC_READ);
    EXPECT_EQ(GetFileType(plain), FILE_TYPE_DISK);
    CloseHandle(plain);
    EXPECT_EQ(GetFileType(INVALID_HANDLE_VALUE), FILE_TYPE_UNKNOWN);
}

// Read-ahead opens regular files only: a FIFO is never opened, so a writer
// waiting for a reader stays waiting.
TEST_F(FileApi, PrefetchTakesRegularFilesOnly)
{
    Put("plain", std::string(10000, 'x'));
    EXPECT_TRUE(PrefetchFileW(Path("plain").c_str(), 4096));
    EXPECT_TRUE(PrefetchFileW(Path("plain").c_str(), 0));

    ::mkdir(Native("folder").c_str(), 0700);
    ::symlink("/dev/zero", Native("device").c_str());
    // The device is reached through a link, so the type that counts is that of the link's target.
    const struct {
        const char* name;
        DWORD error;
    } refused[] = {{"missing", ERROR_FILE_NOT_FOUND}, {"folder", ERROR_ACCESS_DENIED}, {"device", ERROR_ACCESS_DENIED}};
    for (const auto& r : refused) {
        SetLastError(0);
        EXPECT_FALSE(PrefetchFileW(Path(r.name).c_str(), 4096)) << r.name;
        EXPECT_EQ(GetLastError(), r.error) << r.name;
    }

    ASSERT_EQ(::mkfifo(Native("pipe").c_str(), 0600), 0);
    // Opening a FIFO for writing returns only when a reader appears, so this flag turns true if
    // the call under test opens the pipe even for a moment. It is atomic because two threads use
    // it.
    std::atomic<bool> writerIn = false;
    std::thread writer([&] {
        const int fd = ::open(Native("pipe").c_str(), O_WRONLY | O_CLOEXEC); // waits for a reader
        writerIn = true;
        if (fd >= 0)
            ::close(fd);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the writer is waiting
    EXPECT_FALSE(PrefetchFileW(Path("pipe").c_str(), 4096));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Gives a writer that was woken time to set the flag; without the pause, a wrong opening could
    // go unseen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writerIn) << "the FIFO was opened";
    ::close(::open(Native("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)); // lets the writer go
    // The non-blocking open for reading just above ends the writer's wait. Without it, this join
    // would not return.
    writer.join();
}

// The opener of files that must be files: a regular one, or a link to one,
// opens; anything else is refused by its type without being opened.
TEST_F(FileApi, OpenRegularFileTakesRegularFilesOnly)
{
    Put("plain", "x");
    ::symlink(Native("plain").c_str(), Native("link").c_str());
    for (const char* name : {"plain", "link"}) {
        const HANDLE file = OpenRegularFileW(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        char byte = 0;
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, &byte, 1, &read, nullptr));
        EXPECT_EQ(byte, 'x');
        CloseHandle(file);
    }

    ::mkdir(Native("folder").c_str(), 0700);
    ::symlink("/dev/zero", Native("device").c_str());
    ASSERT_EQ(::mkfifo(Native("pipe").c_str(), 0600), 0);
    // A wrong type has a code of its own here, ERROR_BAD_FILE_TYPE, while the read-ahead call
    // answers ERROR_ACCESS_DENIED for a folder or device.
    const struct {
        const char* name;
        DWORD error;
    } refused[] = {{"missing", ERROR_FILE_NOT_FOUND},
                   {"folder", ERROR_BAD_FILE_TYPE},
                   {"device", ERROR_BAD_FILE_TYPE},
                   {"pipe", ERROR_BAD_FILE_TYPE}};
    for (const auto& r : refused) {
        SetLastError(0);
        EXPECT_EQ(OpenRegularFileW(Path(r.name).c_str(), GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE)
            << r.name;
        EXPECT_EQ(GetLastError(), r.error) << r.name;
    }
}

TEST_F(FileApi, DeleteOnClose)
{
    HANDLE h = Open("f", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetLastError(0);
    // Delete-on-close counts as delete access, so sharing reading and writing is not enough for a
    // second handle. The next open adds FILE_SHARE_DELETE and gets in.
    EXPECT_EQ(Open("f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE)
        << "others must share deletion";
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    HANDLE other = Open("f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    // Closing the second handle does not remove the file; that waits for the handle opened with
    // the flag.
    EXPECT_TRUE(Exists("f"));
    CloseHandle(h);
    EXPECT_FALSE(Exists("f"));

    // A file moved away meanwhile is not deleted under its old name's new owner.
    h = Open("g", GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    // Renames past the layer, so the handle still refers to the moved file while its recorded name
    // soon belongs to another. The close must compare the two before it deletes by name.
    ASSERT_EQ(::rename(Native("g").c_str(), Native("moved").c_str()), 0);
    Put("g", "newcomer");
    CloseHandle(h);
    EXPECT_EQ(Get("g"), "newcomer");
}

TEST_F(FileApi, FileTimes)
{
    Put("f", "x");
    HANDLE h = Open("f", GENERIC_READ | GENERIC_WRITE);
    FILETIME access0, write0;
    ASSERT_TRUE(GetFileTime(h, nullptr, &access0, &write0));
    // The low half comes first in FILETIME, so 0x01D00000 is the high half.
    const FILETIME stamp{0x12345670, 0x01D00000}; // a 2014 date, whole 100 ns
    ASSERT_TRUE(SetFileTime(h, &stamp, nullptr, &stamp));
    FILETIME creation, access, write;
    ASSERT_TRUE(GetFileTime(h, &creation, &access, &write));
    EXPECT_EQ(write.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(write.dwHighDateTime, stamp.dwHighDateTime);
    EXPECT_EQ(access.dwLowDateTime, access0.dwLowDateTime) << "a null time is left as it is";
    CloseHandle(h);

    h = Open("f", GENERIC_READ);
    SetLastError(0);
    // Setting times needs write access on the handle, which this one was not opened with.
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &stamp));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(FileApi, MoveFile)
{
    Put("a", "A");
    Put("b", "B");
    SetLastError(0);
    // rename(2) would silently replace the target, so without MOVEFILE_REPLACE_EXISTING the layer
    // has to refuse. Permission to copy is not permission to replace.
    EXPECT_FALSE(MoveFileExW(Path("a").c_str(), Path("b").c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Get("a"), "A");
    EXPECT_EQ(Get("b"), "B");

    EXPECT_TRUE(MoveFileExW(Path("a").c_str(), Path("b").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(Get("b"), "A");

    EXPECT_FALSE(MoveFileW(Path("missing").c_str(), Path("c").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(::mkdir(Native("dir").c_str(), 0777), 0);
    EXPECT_TRUE(MoveFileW(Path("dir").c_str(), Path("dir2").c_str()));
    EXPECT_TRUE(Exists("dir2"));

    // The list may already hold entries, so the new ones are looked up from this index on. Two of
    // the three calls below are recorded: the move at index pending and, after it, the deletion,
    // whose null target is kept as an empty string. The refused call adds nothing.
    const size_t pending = GetPendingFileRenames().size();
    EXPECT_TRUE(MoveFileExW(Path("b").c_str(), Path("later").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(MoveFileExW(Path("b").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_FALSE(MoveFileExW(Path("b").c_str(), Path("x").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    auto renames = GetPendingFileRenames();
    ASSERT_EQ(renames.size(), pending + 2);
    EXPECT_EQ(renames[pending].source, Path("b"));
    EXPECT_EQ(renames[pending].target, Path("later"));
    EXPECT_EQ(renames[pending + 1].target, u"");
    EXPECT_EQ(Get("b"), "A") << "nothing happens before the restart";
}

TEST_F(FileApi, MoveAcrossDevices)
{
    struct stat here, shm;
    // Skips unless /dev/shm exists and lies on another device than the test folder, since only
    // then does a rename fail and the copying path run.
    if (::stat("/dev/shm", &shm) != 0 || (::stat(root_.c_str(), &here) == 0 && here.st_dev == shm.st_dev))
        GTEST_SKIP() << "no second file system";
    const testsupport::TempFolder otherDevice("ringsift-move", "/dev/shm");
    const std::string other = otherDevice.path().string();
    const std::u16string target = PathFromNative(other + "/f");
    Put("f", "payload");
    ::chmod(Native("f").c_str(), 0640);

    SetLastError(0);
    // A rename cannot cross file systems. Without MOVEFILE_COPY_ALLOWED the call reports that and
    // does not fall back to a copy.
    EXPECT_FALSE(MoveFileExW(Path("f").c_str(), target.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(MoveFileExW(Path("f").c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_FALSE(Exists("f"));
    struct stat st;
    ASSERT_EQ(::stat((other + "/f").c_str(), &st), 0);
    // "payload" is 7 bytes. The size and mode show that the copy took over both content and
    // permissions before the source was removed.
    EXPECT_EQ(st.st_size, 7);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileApi, CopyFile)
{
    Put("src", std::string(300'000, 'z'));
    ::chmod(Native("src").c_str(), 0640);
    // The first entry is the access time, the second the modification time. Its 500 ns show that
    // the copy keeps the fraction and not just whole seconds.
    const timespec times[2] = {{1'000'000'000, 0}, {1'200'000'000, 500}};
    ::utimensat(AT_FDCWD, Native("src").c_str(), times, 0);

    // TRUE means fail if the target exists: this call creates dst, and the same call further down
    // is refused because of it.
    EXPECT_TRUE(CopyFileW(Path("src").c_str(), Path("dst").c_str(), TRUE));
    EXPECT_EQ(Get("dst"), Get("src"));
    struct stat st;
    ::stat(Native("dst").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'200'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);

    SetLastError(0);
    EXPECT_FALSE(CopyFileW(Path("src").c_str(), Path("dst").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    // A target held open without sharing, and the source itself, are refused
    // before anything is written.
    Put("held", "held");
    HANDLE h = Open("held", GENERIC_READ);
    EXPECT_FALSE(CopyFileW(Path("src").c_str(), Path("held").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    EXPECT_EQ(Get("held"), "held");
    // Opening the target for writing in the usual way would empty the source before it is read;
    // the size check shows that it is whole.
    EXPECT_FALSE(CopyFileW(Path("src").c_str(), Path("src").c_str(), FALSE));
    EXPECT_EQ(Get("src").size(), 300'000u);

    EXPECT_FALSE(CopyFileW(Path("missing").c_str(), Path("x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists("x"));
}

// Only a regular file is copied: a FIFO named like one would give an empty
// "copy" counted as done.
TEST_F(FileApi, OnlyARegularFileIsCopied)
{
    ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
    SetLastError(0);
    EXPECT_FALSE(CopyFileW(Path("fifo").c_str(), Path("dst").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CopyBatch batch;
    EXPECT_FALSE(batch.Add(Path("fifo").c_str(), Path("dst").c_str(), FALSE));
    // Commit returns one code for each Add, in the order of the calls. A copy refused by Add keeps
    // its place, with the error it failed with.
    EXPECT_EQ(batch.Commit(), std::vector<DWORD>{ERROR_NOT_SUPPORTED});
    EXPECT_FALSE(Exists("dst"));

    ASSERT_EQ(::mkdir(Native("folder").c_str(), 0700), 0);
    EXPECT_FALSE(CopyFileW(Path("folder").c_str(), Path("dst").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Exists("dst"));
}

// A copy handed on gets what a new file of the user gets, and never less
// than read and write for its owner, whatever the original allowed.
TEST_F(FileApi, ABatchForNewFilesGivesTheUsersDefaultMode)
{
    Put("src", "payload");
    // New files start from mode 0666, and 0666 without the bits of 027 is 0640, the mode expected
    // for every source below. The umask belongs to the whole process, so it is put back at the
    // end.
    const mode_t saved = ::umask(027);
    for (const mode_t source : {mode_t(0), mode_t(0400), mode_t(0755)}) {
        SCOPED_TRACE(source);
        if (source == 0 && ::geteuid() != 0)
            continue; // only root reads a file of mode 0
        ::chmod(Native("src").c_str(), source);
        ::unlink(Native("dst").c_str());
        CopyBatch batch(CopyBatch::Mode::NewFile);
        EXPECT_TRUE(batch.Add(Path("src").c_str(), Path("dst").c_str(), FALSE));
        EXPECT_EQ(batch.Commit(), std::vector<DWORD>{ERROR_SUCCESS});
        struct stat st;
        ASSERT_EQ(::stat(Native("dst").c_str(), &st), 0);
        // The mask 07777 also covers the set-ID and sticky bits, so a stray one would show.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Get("dst"), "payload");
    }
    ::umask(saved);
}

TEST_F(FileApi, CopyReplacesOnlyWhatItMayWrite)
{
    // The copy is renamed into place, which the file's own mode would not
    // stop: a read-only target must be refused before.
    Put("src", "new");
    Put("readonly", "old");
    ::chmod(Native("readonly").c_str(), 0444);
    ASSERT_EQ(::mkdir(Native("folder").c_str(), 0700), 0);
    Put("pointee", "old");
    ASSERT_EQ(::symlink(Native("pointee").c_str(), Native("link").c_str()), 0);
    // The folder fails with the same code as the read-only file. The link succeeds because the
    // rename replaces the link: reading "link" then gives the new text while the file it pointed
    // at keeps the old.
    struct Case {
        const char* target;
        DWORD error; // 0: replaced
    } cases[] = {{"readonly", ERROR_ACCESS_DENIED}, {"folder", ERROR_ACCESS_DENIED}, {"link", 0}};
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CopyFileW(Path("src").c_str(), Path(c.target).c_str(), FALSE), c.error == 0) << c.target;
        EXPECT_EQ(GetLastError(), c.error) << c.target;
    }
    EXPECT_EQ(Get("readonly"), "old");
    EXPECT_EQ(Get("link"), "new");
    EXPECT_EQ(Get("pointee"), "old") << "the link itself is replaced, as by an atomic write";
}

namespace {

// Makes writes past `bytes` fail as they would on a full disk: the write that
// crosses the limit comes back short, the next one fails.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it leaves write
    // to fail with EFBIG, which is what the copy code has to handle.
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Only the soft limit is lowered. With the hard limit kept, the destructor can raise the
        // soft one again without privileges.
        const struct rlimit limit = {bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the limit before the signal handling is restored, so no write can meet the limit while
    // the signal would end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_;
    sighandler_t oldHandler_;
};

// Sorted because a directory iterator gives no fixed order, so two listings can be compared as
// they are. Names with a leading dot are included, which is how a forgotten temporary would show
// up.
std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(FileApi, AFailedCopyOrMoveKeepsTheOldTargetAndTheSource)
{
    struct stat here, shm;
    const bool otherDevice = ::stat("/dev/shm", &shm) == 0 && ::stat(root_.c_str(), &here) == 0
                             && here.st_dev != shm.st_dev;
    const testsupport::TempFolder elsewhere("ringsift-copy", otherDevice ? "/dev/shm" : "");
    const std::string source = std::string(300'000, 'z');
    Put("src", source);
    // The limit cuts the first chunk short and fails the next write.
    for (const rlim_t limit : {rlim_t{100'000}, rlim_t{270'000}}) {
        for (const bool move : {false, true}) {
            // On one device a move is a plain rename that writes no data, so the limit could not
            // make it fail.
            if (move && !otherDevice)
                continue;
            for (const bool targetExists : {false, true}) {
                SCOPED_TRACE(testing::Message() << (move ? "move" : "copy") << " limit " << limit
                                                << (targetExists ? " over a target" : ""));
                // Lists and checks the folder of the target, since the test asks for leftovers
                // where the new file would appear: the other device for a move, the test folder
                // for a copy.
                const std::string folder = move ? elsewhere.path().string() : root_;
                const std::string target = folder + "/dst";
                ::unlink(target.c_str());
                if (targetExists)
                    std::ofstream(target) << "old target";
                // Taken after the old target is set up, so the later comparison covers it as well.
                const std::vector<std::string> before = EntriesOf(folder);
                SetLastError(0);
                BOOL done;
                {
                    // The inner block ends the limit together with the call, so that it does not
                    // cut later writes of the test itself.
                    const FileSizeLimit full(limit);
                    done = move ? MoveFileExW(Path("src").c_str(), PathFromNative(target).c_str(),
                                              MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING)
                                : CopyFileW(Path("src").c_str(), PathFromNative(target).c_str(), FALSE);
                }
                EXPECT_FALSE(done);
                // A write past the limit fails with EFBIG, and the caller must see that cause and
                // not an error from the clean-up after it.
                EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
                // Matters most for a move: the source may go only when the whole copy is in place.
                EXPECT_EQ(Get("src"), source);
                EXPECT_EQ(EntriesOf(folder), before) << "no temporary is left";
                if (targetExists) {
                    std::ifstream in(target);
                    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old target");
                }
            }
        }
    }
}

// Targets change only at Commit; a copy that fails, when added or when put
// in place, leaves its old target and no temporary, and the others go on.
TEST_F(FileApi, ABatchPutsItsCopiesInPlaceTogether)
{
    Put("a", "copy");
    Put("big", std::string(300'000, 'z'));
    for (const char* target : {"dst2", "dst3", "dst4"})
        Put(target, std::string("old ") + target);
    const std::vector<std::string> before = EntriesOf(root_);
    CopyBatch batch;
    EXPECT_TRUE(batch.Add(Path("a").c_str(), Path("dst1").c_str(), FALSE));
    EXPECT_FALSE(batch.Add(Path("missing").c_str(), Path("dst2").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    {
        // The limit covers just this Add and is gone before Commit. The error already appears here
        // because Add writes the data, while Commit is left to put the finished copies in place.
        const FileSizeLimit full(100'000);
        EXPECT_FALSE(batch.Add(Path("big").c_str(), Path("dst3").c_str(), FALSE));
        EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    }
    EXPECT_TRUE(batch.Add(Path("a").c_str(), Path("dst4").c_str(), FALSE));
    // The first and fourth copies are written by now, yet neither target shows it: dst1 is missing
    // and dst4 still holds its old text.
    EXPECT_FALSE(Exists("dst1"));
    EXPECT_EQ(Get("dst4"), "old dst4");
    // Held open without sharing between the write and the rename.
    const HANDLE held = Open("dst4", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Four results in the order of the Add calls: dst1 is placed, dst2 had no source, dst3 hit the
    // limit and dst4 is blocked by the open handle. The last failure does not undo the first copy.
    EXPECT_EQ(batch.Commit(), (std::vector<DWORD>{ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_FILE_TOO_LARGE,
                                                  ERROR_SHARING_VIOLATION}));
    CloseHandle(held);
    EXPECT_EQ(Get("dst1"), "copy");
    EXPECT_EQ(Get("dst2"), "old dst2");
    EXPECT_EQ(Get("dst3"), "old dst3");
    EXPECT_EQ(Get("dst4"), "old dst4");
    // The expected listing is the old one plus dst1, so a temporary from a failed copy would be an
    // extra entry.
    std::vector<std::string> after = before;
    after.push_back("dst1");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(EntriesOf(root_), after) << "no temporary is left";

    {
        // Destroyed at the end of the block without a Commit; its destructor must remove the
        // temporary that Add has written.
        CopyBatch dropped;
        EXPECT_TRUE(dropped.Add(Path("a").c_str(), Path("dst5").c_str(), FALSE));
    }
    EXPECT_EQ(EntriesOf(root_), after) << "a batch never committed leaves nothing";
}

TEST_F(FileApi, AKilledCopyLeavesTheOldTargetOrTheWholeCopy)
{
    // Each source is 2 MiB of a single letter, so a short target or one mixed from both copies
    // equals none of the three allowed contents.
    const std::string contents[] = {std::string(2 << 20, 'a'), std::string(2 << 20, 'b'), "old target"};
    Put("a", contents[0]);
    Put("b", contents[1]);
    Put("dst", contents[2]);
    std::mt19937 random(std::random_device{}());
    // Waits between 0 and 40,000 microseconds, so over 25 rounds the kill falls at different
    // points of the copying.
    std::uniform_int_distribution<int> pause(0, 40'000);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        // The child copies without end and leaves this branch only by being killed. SIGKILL cannot
        // be caught, so no destructor gets a chance to clean up and the target must be whole at
        // every moment.
        if (child == 0) {
            // Every other round copies in batches of two, onto the same target.
            for (int i = 0;; ++i) {
                if (round % 2 == 0) {
                    CopyFileW(Path(i % 2 ? "a" : "b").c_str(), Path("dst").c_str(), FALSE);
                } else {
                    CopyBatch batch;
                    batch.Add(Path(i % 2 ? "a" : "b").c_str(), Path("dst").c_str(), FALSE);
                    batch.Add(Path(i % 2 ? "b" : "a").c_str(), Path("dst").c_str(), FALSE);
                    batch.Commit();
                }
            }
        }
        ASSERT_GT(child, 0);
        ::usleep(useconds_t(pause(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Read only after the child has been waited for, so nothing can write to the target any
        // more. Old text is accepted, as a round may end before its first rename.
        const std::string target = Get("dst");
        EXPECT_TRUE(target == contents[0] || target == contents[1] || target == contents[2])
            << "round " << round << ": a torn target of " << target.size() << " bytes";
    }
}

// Another account renames a file of its own over the temporary of a large
// copy into a shared folder as soon as it appears: the copy never becomes
// that file, and says it failed.
TEST_F(FileApi, AnotherAccountsFileRenamedOverACopysTemporaryIsNotTheCopy)
{
    if (!testsupport::CanActAsAnotherUser())
        GTEST_SKIP() << testsupport::NeedsAnotherUser;
    const std::string team = testsupport::TeamFolder(folder_.path()).string();
    // 64 MiB keeps the copy busy long enough for the other account to see the temporary and rename
    // over it before the copy is finished.
    Put("recording.au", std::string(64 << 20, 'r'));
    // Carries one byte from the other account's side once its watch is in place. If the copy
    // started earlier, the creation event could be missed and the read on the watch would wait
    // without end.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::thread attacker([&] {
        const bool renamed = testsupport::AsAnotherUser([&] {
            const std::string own = team + "/own";
            std::ofstream(own) << "ATTACKER CONTENT\n";
            const int watch = ::inotify_init1(IN_CLOEXEC);
            if (watch < 0 || ::inotify_add_watch(watch, team.c_str(), IN_CREATE) < 0)
                return false;
            if (::write(ready[1], "w", 1) != 1)
                return false;
            // The buffer is read as inotify_event below, so it needs that type's alignment and not
            // just that of char.
            alignas(inotify_event) char buffer[4096];
            while (::read(watch, buffer, sizeof buffer) > 0) {
                const std::string name = reinterpret_cast<const inotify_event*>(buffer)->name;
                // Temporaries of the target copy.au start with this prefix. Creation of the target
                // itself or of other files does not match and the loop reads on.
                if (name.starts_with(".copy.au.~"))
                    return ::rename(own.c_str(), (team + "/" + name).c_str()) == 0;
            }
            return false;
        });
        EXPECT_TRUE(renamed);
    });
    pollfd watching = {ready[0], POLLIN, 0};
    // Waits at most 10 seconds. This process keeps the write end open too, so a helper that gives
    // up early shows as a timeout and the test fails instead of hanging.
    const bool watches = ::poll(&watching, 1, 10'000) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    if (!watches) {
        attacker.join();
        FAIL() << "the attacker does not watch";
    }
    SetLastError(0);
    const BOOL copied = CopyFileW(Path("recording.au").c_str(), PathFromNative(team + "/copy.au").c_str(), FALSE);
    // Saved at once, before the join and the checks can run other calls that may set the last
    // error.
    const DWORD error = GetLastError();
    attacker.join();
    EXPECT_FALSE(copied);
    // The temporary the copy wrote no longer stands under its name, which is reported as a missing
    // file.
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    struct stat st;
    // lstat fails only if nothing at all has this name, so even a link left in place of the copy
    // would be noticed.
    EXPECT_NE(::lstat((team + "/copy.au").c_str(), &st), 0) << "the copy is the attacker's file of " << st.st_size
                                                           << " bytes";
}

// Attributes are set on the file at the name, never through a link: one
// another account renamed over a copy after it was made leaves the user's
// read-only file it points at as it is.
TEST_F(FileApi, SetFileAttributesNeverFollowsALink)
{
    if (!testsupport::CanActAsAnotherUser())
        GTEST_SKIP() << testsupport::NeedsAnotherUser;
    const std::string team = testsupport::TeamFolder(folder_.path()).string();
    Put("kept.au", "the user's own");
    ASSERT_EQ(::chmod(Native("kept.au").c_str(), 0444), 0);
    std::ofstream(team + "/copy.au") << "copy";
    ASSERT_TRUE(testsupport::AsAnotherUser([&] {
        const std::string link = team + "/link";
        // symlink cannot replace an existing name, so the link is made beside the copy and then
        // renamed over it.
        return ::symlink(Native("kept.au").c_str(), link.c_str()) == 0
            && ::rename(link.c_str(), (team + "/copy.au").c_str()) == 0;
    }));
    // Tried in both directions: NORMAL would make the linked file writable if the link were
    // followed. READONLY would leave its mode at 0444 either way, so there the refusal itself is
    // what counts.
    for (const DWORD attributes : {DWORD(FILE_ATTRIBUTE_NORMAL), DWORD(FILE_ATTRIBUTE_READONLY)}) {
        SetLastError(0);
        EXPECT_FALSE(SetFileAttributesW(PathFromNative(team + "/copy.au").c_str(), attributes));
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
        struct stat st;
        ASSERT_EQ(::stat(Native("kept.au").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u) << std::oct << (st.st_mode & 07777);
    }
    // A file at the name itself changes as before.
    Put("own.au", "own");
    ASSERT_TRUE(SetFileAttributesW(Path("own.au").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(Path("own.au").c_str()), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(Path("own.au").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(Path("own.au").c_str()), FILE_ATTRIBUTE_NORMAL);
}

// A set-user-ID program another account offers, copied by the user, would
// run as the user: no copy carries the set-user-ID, set-group-ID or sticky
// bit, whoever owns the source.
TEST_F(FileApi, NoCopyCarriesSetIdOrStickyBits)
{
    Put("offered", "#!/bin/sh\n");
    // With a second account the source belongs to someone else; without one the test still runs on
    // the user's own file, as the bits must go in both cases.
    if (testsupport::CanActAsAnotherUser()) {
        ASSERT_TRUE(testsupport::GiveToAnotherUser(Native("offered")));
    }
    for (const mode_t source : {mode_t(04755), mode_t(02755), mode_t(01755), mode_t(06755)}) {
        SCOPED_TRACE(testing::Message() << std::oct << source);
        // Set after the change of owner, because changing the owner can clear the set-ID bits.
        ASSERT_EQ(::chmod(Native("offered").c_str(), source), 0);
        for (const bool batched : {false, true}) {
            ::unlink(Native("copy").c_str());
            if (batched) {
                CopyBatch batch;
                EXPECT_TRUE(batch.Add(Path("offered").c_str(), Path("copy").c_str(), FALSE));
                EXPECT_EQ(batch.Commit(), std::vector<DWORD>{ERROR_SUCCESS});
            } else {
                EXPECT_TRUE(CopyFileW(Path("offered").c_str(), Path("copy").c_str(), FALSE));
            }
            struct stat st;
            ASSERT_EQ(::stat(Native("copy").c_str(), &st), 0);
            // The rows are 0755 plus set-user-ID, set-group-ID, sticky, or both set-ID bits. Only
            // the lower nine bits may arrive, so each row ends at 0755.
            EXPECT_EQ(st.st_mode & 07777, 0755u) << std::oct << (st.st_mode & 07777);
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
    }
}

// A copy waiting in a batch for the others has the source's old times
// already: its lock, held until its rename, keeps another writer's sweep of
// that target's temporaries from taking it.
TEST_F(FileApi, AWaitingCopyKeepsItsTemporaryFromTheSweep)
{
    Put("recording.au", "call audio");
    // An access and a modification time, both an hour back.
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native("recording.au").c_str(), hourAgo, 0), 0);
    for (const CopyBatch::Mode mode : {CopyBatch::Mode::AsSource, CopyBatch::Mode::NewFile}) {
        ::unlink(Native("copy.au").c_str());
        CopyBatch batch(mode);
        EXPECT_TRUE(batch.Add(Path("recording.au").c_str(), Path("copy.au").c_str(), FALSE));
        // Runs between Add and Commit, when the copy exists only under its temporary name. If the
        // sweep took it, Commit would have nothing to rename and could not report success.
        detail::RemoveStaleTemporaries(root_, ".copy.au.~");
        EXPECT_EQ(batch.Commit(), std::vector<DWORD>{ERROR_SUCCESS});
        EXPECT_EQ(Get("copy.au"), "call audio");
        struct stat st;
        ASSERT_EQ(::stat(Native("copy.au").c_str(), &st), 0);
        // Checked for both batch modes: NewFile gives up the source's permissions but still keeps
        // its modification time.
        EXPECT_EQ(st.st_mtim.tv_sec, hourAgo[1].tv_sec);
    }
}

// Waiting copies hold their temporaries open; a batch of more copies than
// the process may open files still copies them all.
TEST_F(FileApi, ABatchOfMoreCopiesThanDescriptorsCopiesThemAll)
{
    Put("recording.au", "call audio");
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<DWORD> results;
    {
        CopyBatch batch;
        // With 256 descriptors for 400 copies, the batch cannot keep a file open for each waiting
        // copy. The hard limit stays, so the old soft limit can be restored.
        const struct rlimit few = {256, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
        for (int i = 0; i < 400; ++i)
            batch.Add(Path("recording.au").c_str(), Path("copy" + std::to_string(i)).c_str(), FALSE);
        // Commit also runs under the low limit, and the results are kept outside the block because
        // the batch ends with it.
        results = batch.Commit();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    EXPECT_EQ(results, std::vector<DWORD>(400, ERROR_SUCCESS));
    EXPECT_EQ(Get("copy399"), "call audio");
}

TEST_F(FileApi, Folders)
{
    EXPECT_TRUE(CreateDirectoryW(Path("d").c_str(), nullptr));
    struct Case {
        bool create;
        const char* name;
        DWORD error;
    } cases[] = {
        {true, "d", ERROR_ALREADY_EXISTS},
        {true, "no/d", ERROR_PATH_NOT_FOUND},
        {false, "missing", ERROR_FILE_NOT_FOUND},
        {false, "file", ERROR_DIRECTORY},
        {false, "", ERROR_DIR_NOT_EMPTY}, // the test folder itself
    };
    // Needed before the loop: removing a plain file as a folder must give ERROR_DIRECTORY. It also
    // keeps the test folder from being empty for the last row.
    Put("file", "");
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.create ? CreateDirectoryW(Path(c.name).c_str(), nullptr) : RemoveDirectoryW(Path(c.name).c_str()));
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_TRUE(RemoveDirectoryW(Path("d").c_str()));
    EXPECT_FALSE(Exists("d"));
}

TEST_F(FileApi, TempNames)
{
    testsupport::ScopedEnv tmpdir("TMPDIR", root_);
    WCHAR buf[MAX_PATH];
    // The result counts the path with its added slash but not the null. With a buffer of 3 the
    // same call returns n + 1, the size including the null.
    const DWORD n = GetTempPathW(MAX_PATH, buf);
    EXPECT_EQ(std::u16string(buf, n), Path() + u"/");
    EXPECT_EQ(GetTempPathW(3, buf), n + 1) << "too small: the size needed";
    // Without TMPDIR the answer falls back to /tmp/.
    tmpdir.Set(nullptr);
    GetTempPathW(MAX_PATH, buf);
    EXPECT_EQ(std::u16string(buf), u"/tmp/");
    tmpdir.Restore();

    WCHAR first[MAX_PATH], second[MAX_PATH];
    // Only the first three characters of the prefix are used, so "tmpfoo" gives names that start
    // with "tmp". With the number 0 the call picks one and creates the file, which is why the
    // second call must find another.
    const UINT u1 = GetTempFileNameW(Path().c_str(), u"tmpfoo", 0, first);
    const UINT u2 = GetTempFileNameW(Path().c_str(), u"tmpfoo", 0, second);
    ASSERT_NE(u1, 0u);
    ASSERT_NE(u2, 0u);
    EXPECT_NE(std::u16string(first), std::u16string(second));
    // Large enough for any UINT: 3 characters, up to 8 hex digits, 4 for the ending and the null
    // make 16.
    char expected[16];
    std::snprintf(expected, sizeof expected, "tmp%04X.tmp", u1);
    EXPECT_EQ(std::u16string(first), Path(expected));
    EXPECT_NE(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES) << "unique 0 creates the file";

    // The number is written in upper-case hex, 0x1bcd as 1BCD. A prefix shorter than three
    // characters stays as it is, and the slash at the end of the folder is not doubled.
    EXPECT_EQ(GetTempFileNameW((Path() + u"/").c_str(), u"ab", 0x1bcd, first), 0x1bcdu);
    EXPECT_EQ(std::u16string(first), Path("ab1BCD.tmp"));
    EXPECT_EQ(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES) << "a given number only names";

    SetLastError(0);
    EXPECT_EQ(GetTempFileNameW(Path("missing").c_str(), u"tmp", 0, first), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(FileApi, CurrentFolderAndFullPaths)
{
    // The current folder belongs to the whole process, so it is saved here and set back before the
    // temporary folder goes.
    WCHAR saved[4096];
    ASSERT_GT(GetCurrentDirectoryW(4096, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(Path().c_str()));
    WCHAR buf[4096];
    // The call fills buf and returns the length before the string is built from both, so one
    // expression is enough.
    EXPECT_EQ(std::u16string(buf, GetCurrentDirectoryW(4096, buf)), Path());
    EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), Path().size() + 1);

    // The paths need not exist, as they are resolved as text. Going above the root stays at the
    // root, a slash at the end is kept and leaves no file part, and "../up" replaces the last name
    // of the current folder.
    struct Case {
        std::u16string in, out, filePart;
    } cases[] = {
        {u"/a/b/../c", u"/a/c", u"c"},
        {u"/a/./b//c", u"/a/b/c", u"c"},
        {u"/a/b/", u"/a/b/", u""},
        {u"/../..", u"/", u""},
        {u"/a/b/.", u"/a/b", u"b"},
        {u"x/y.au", Path() + u"/x/y.au", u"y.au"},
        {u"../up", Path().substr(0, Path().rfind(u'/')) + u"/up", u"up"},
    };
    for (const Case& c : cases) {
        // Starts as a non-null pointer that is never followed, so the call has to store null
        // itself when there is no file part.
        LPWSTR filePart = reinterpret_cast<LPWSTR>(1);
        const DWORD n = GetFullPathNameW(c.in.c_str(), 4096, buf, &filePart);
        EXPECT_EQ(std::u16string(buf, n), c.out) << std::string(c.in.begin(), c.in.end());
        EXPECT_EQ(filePart ? std::u16string(filePart) : u"", c.filePart);
    }
    // "/a/c" takes four units and a null, so a buffer of 4 is one too small and the size needed,
    // 5, comes back.
    EXPECT_EQ(GetFullPathNameW(u"/a/c", 4, buf, nullptr), 5u);

    Put("f", "");
    EXPECT_TRUE(SetCurrentDirectoryW(saved));
    SetLastError(0);
    EXPECT_FALSE(SetCurrentDirectoryW(Path("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(FileApi, LongAndShortNamesAreThePathItself)
{
    Put("Long File Name.au", "");
    const std::u16string path = Path("Long File Name.au");
    // The two functions share a signature and are expected to behave alike: there is no separate
    // short form here, so a name with spaces comes back unchanged.
    for (auto convert : {&GetLongPathNameW, &GetShortPathNameW}) {
        EXPECT_EQ(convert(path.c_str(), nullptr, 0), path.size() + 1);
        WCHAR buf[4096];
        EXPECT_EQ(std::u16string(buf, convert(path.c_str(), buf, 4096)), path);
        SetLastError(0);
        // The text would not change, yet the file has to exist: a missing one gives 0 and an
        // error.
        EXPECT_EQ(convert(Path("missing").c_str(), buf, 4096), 0u);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
}
