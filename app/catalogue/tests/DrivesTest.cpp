/*
 * Lists drives from a made-up mount table and tests folders on a worker thread that the caller
 * polls instead of joining. The worker and the caller share one result object, so either may let
 * go first. The helper sets up the worker, takes its result, starts it and then watches the result
 * until a deadline. One test holds the worker back on a condition variable to show that the caller
 * can leave with no answer and that the answer still arrives later.
 */
#include "catalogue/CheckDriveThread.h"
#include "catalogue/Drives.h"

#include "win32/Drives.h"

#include "SearchFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

TEST(GetDrives, MountPointsWithTheirTypes)
{
    const testsupport::TempFolder dir("catalogue");
    std::filesystem::create_directories(dir.path() / "sys");
    // The proc mount has no counterpart in the expected list, so five lines give four drives. Each
    // root is reported with a closing slash: /media/usb becomes /media/usb/.
    std::ofstream(dir.path() / "mountinfo") << "21 0 0:30 / / rw shared:1 - overlay overlay rw\n"
                                               "20 1 0:20 / /proc rw - proc proc rw\n"
                                               "25 21 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                                               "27 21 0:50 / /mnt/share rw - cifs //server/share rw\n"
                                               "28 21 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n";
    win32::SetMountTableForTesting((dir.path() / "mountinfo").string(), (dir.path() / "sys").string());
    std::vector<std::unique_ptr<Drives>> drives;
    GetDrives(drives);
    // This second call stands before the first ASSERT, which would leave the test early and skip
    // it.
    win32::SetMountTableForTesting("", "");

    struct Expected {
        const char* root;
        int type;
    } expected[] = {
        {"/", win32::DRIVE_FIXED},
        {"/media/usb/", win32::DRIVE_REMOVABLE},
        {"/mnt/share/", win32::DRIVE_REMOTE},
        {"/mnt/cd/", win32::DRIVE_CDROM},
    };
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i]->RootPath.ToUtf8(), expected[i].root);
        EXPECT_EQ(drives[i]->DriveType, expected[i].type) << expected[i].root;
    }
}

// Starts a test and waits for its answer at most `wait`.
std::shared_ptr<const TDriveCheckResult> check(const rtl::UnicodeString& path,
                                               TCheckDriveThread::TFolderTest test = {},
                                               std::chrono::milliseconds wait = 5s)
{
    auto* worker = new TCheckDriveThread(true);
    worker->Path = path;
    worker->FolderTest = std::move(test);
    // The result is taken before Start because a running worker may finish and free itself at any
    // moment; the pointer must not be used after that call.
    auto result = worker->Result();
    worker->Start();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!result->Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // The result is returned even when the deadline passed first, so callers look at Done before
    // they trust Found.
    return result;
}

TEST(CheckDriveThread, FindsFoldersOnly)
{
    const testsupport::TempFolder dir("catalogue");
    std::ofstream(dir.path() / "file.au") << "x";
    // A plain file exists but is no folder, so it must give the same answer as a missing path:
    // done, and not found.
    struct Case {
        std::filesystem::path path;
        bool found;
    } cases[] = {{dir.path(), true}, {dir.path() / "file.au", false}, {dir.path() / "missing", false}};
    for (const Case& c : cases) {
        auto result = check(u(c.path));
        EXPECT_TRUE(result->Done());
        EXPECT_EQ(result->Found(), c.found) << c.path;
    }
}

TEST(CheckDriveThread, WaitingSideGivesUpWithoutBlocking)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    auto result = check(
        "/unreachable/share",
        [&](const rtl::UnicodeString&) {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
            return true;
        },
        100ms);
    EXPECT_FALSE(result->Done());
    // Until the test has answered, Found reads false, so a caller that gave up treats the path as
    // not found.
    EXPECT_FALSE(result->Found());

    // The late answer reaches only the shared result; the worker ends and
    // frees itself, after which only our share of the result is left.
    std::weak_ptr<const TDriveCheckResult> watch = result;
    {
        // The flag changes under the mutex, so the worker cannot check it, miss the notification
        // and then sleep for good.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Our own pointer accounts for one owner, so a count of 1 means the worker has dropped its
    // share.
    while (watch.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(watch.use_count(), 1);
    EXPECT_TRUE(result->Done());
}

} // namespace
