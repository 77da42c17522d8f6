/*
 * Checks events, mutexes, waits, critical sections and interlocked counters, within one process
 * and between processes. Threads or child processes play the other side of a wait. Where the order
 * matters, the tests first wait until the other side is known to be blocked or to hold the object,
 * and do not trust a sleep. Named objects are backed by files in a per-user folder, so their tests
 * also look at those files, plant foreign ones and check that they vanish with the last holder.
 * Long waits are bounded, so that a broken implementation fails instead of hanging.
 */
#include "win32/Synch.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/NamedBlock.h"

#include "ProcessHelpers.h"
#include "testsupport/FileOwner.h"
#include "testsupport/LeakCheck.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace win32;
using namespace win32::test;
using namespace std::chrono_literals;

namespace {

// Owns a handle for the length of a test.
class Handle {
public:
    // Null is allowed, so a failed creation can be stored and then checked through get().
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle()
    {
        if (h_)
            CloseHandle(h_);
    }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    // Lets the wrapper stand directly in calls and in HANDLE arrays, without giving up ownership.
    operator HANDLE() const { return h_; }

private:
    HANDLE h_;
};

// Failure guard for waits that a working implementation ends much sooner.
constexpr DWORD kGuardMs = 30000;

// Polls until the condition holds; false when the guard time passed.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    // A steady clock, so that setting the system time neither shortens nor stretches the guard.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string ObjectPath(const std::u16string& name)
{
    // Rebuilds the path from the implementation's own folder and encoding, so a test can inspect,
    // plant or remove the file behind a name.
    return detail::NamedBlock::Folder() + "/" + detail::NamedBlock::ObjectName(name);
}

bool ObjectExists(const std::u16string& name)
{
    struct stat st;
    // lstat looks at the entry itself, so a dangling link would count as present too.
    return lstat(ObjectPath(name).c_str(), &st) == 0;
}

} // namespace

TEST(Events, StateFollowsResetMode)
{
    enum Op { Set, Reset, Pulse, Wait };
    struct Case {
        BOOL manual;
        BOOL initial;
        std::vector<std::pair<Op, DWORD>> steps; // Wait: the expected result
    };
    // Each row is a script run against a fresh event. The second row sets an auto-reset event
    // twice and still gets only one successful wait: sets are not counted.
    const Case cases[] = {
        {FALSE, TRUE, {{Wait, WAIT_OBJECT_0}, {Wait, WAIT_TIMEOUT}}},
        {FALSE, FALSE, {{Wait, WAIT_TIMEOUT}, {Set, 0}, {Set, 0}, {Wait, WAIT_OBJECT_0}, {Wait, WAIT_TIMEOUT}}},
        {TRUE, TRUE, {{Wait, WAIT_OBJECT_0}, {Wait, WAIT_OBJECT_0}, {Reset, 0}, {Wait, WAIT_TIMEOUT}}},
        {TRUE, FALSE, {{Set, 0}, {Wait, WAIT_OBJECT_0}, {Wait, WAIT_OBJECT_0}}},
        // A pulse with nobody waiting leaves the event reset.
        {FALSE, TRUE, {{Pulse, 0}, {Wait, WAIT_TIMEOUT}}},
        {TRUE, TRUE, {{Pulse, 0}, {Wait, WAIT_TIMEOUT}}},
    };
    for (const Case& c : cases) {
        Handle event(CreateEventW(nullptr, c.manual, c.initial, nullptr));
        ASSERT_NE(event.get(), nullptr);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            auto [op, expected] = c.steps[i];
            SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial << " step " << i);
            switch (op) {
            case Set: EXPECT_TRUE(SetEvent(event)); break;
            case Reset: EXPECT_TRUE(ResetEvent(event)); break;
            case Pulse: EXPECT_TRUE(PulseEvent(event)); break;
            // A timeout of 0 only polls, but a successful poll still uses up an auto-reset event.
            case Wait: EXPECT_EQ(WaitForSingleObject(event, 0), expected); break;
            }
        }
    }
}

TEST(Events, SetReleasesOneWaiterOfAnAutoResetEventAndAllOfAManualOne)
{
    for (BOOL manual : {FALSE, TRUE}) {
        SCOPED_TRACE(testing::Message() << "manual " << manual);
        Handle event(CreateEventW(nullptr, manual, FALSE, nullptr));
        std::atomic<int> released = 0;
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                // The guard lets a forgotten waiter end by itself, so join() returns and the count
                // below shows the failure.
                if (WaitForSingleObject(event, kGuardMs) == WAIT_OBJECT_0)
                    ++released;
            });
        // All three must be blocked before the first set. An event set earlier would stay set for
        // a late waiter, and the waiter count checked next would be wrong.
        EXPECT_TRUE(WaitUntil([&] { return EventWaitersForTesting(event) == 3; }));
        SetEvent(event);
        if (!manual) {
            EXPECT_TRUE(WaitUntil([&] { return released == 1; }));
            EXPECT_EQ(EventWaitersForTesting(event), 2u) << "one set, one waiter";
            // Each further set lets exactly one more through.
            for (int n = 2; n <= 3; ++n) {
                SetEvent(event);
                // Waits for the release before the next set. Two sets in a row could merge into
                // one and leave a thread blocked.
                EXPECT_TRUE(WaitUntil([&] { return released == n; }));
            }
        }
        for (auto& t : waiters)
            t.join();
        EXPECT_EQ(released, 3);
        // A manual event stays set after it has let everyone through; the auto-reset one was used
        // up by its last waiter.
        EXPECT_EQ(WaitForSingleObject(event, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    }
}

TEST(Events, PulseReleasesTheCurrentWaitersAndLeavesTheEventReset)
{
    for (BOOL manual : {FALSE, TRUE}) {
        SCOPED_TRACE(testing::Message() << "manual " << manual);
        Handle event(CreateEventW(nullptr, manual, FALSE, nullptr));
        std::atomic<int> released = 0;
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&] {
                if (WaitForSingleObject(event, kGuardMs) == WAIT_OBJECT_0)
                    ++released;
            });
        // A pulse reaches only threads that are waiting already and leaves nothing behind for
        // later ones, so both must be blocked first.
        EXPECT_TRUE(WaitUntil([&] { return EventWaitersForTesting(event) == 2; }));
        PulseEvent(event);
        EXPECT_TRUE(WaitUntil([&] { return released == (manual ? 2 : 1); }));
        // An auto-reset pulse lets one thread go, so the other is still counted.
        EXPECT_EQ(EventWaitersForTesting(event), manual ? 0u : 1u);
        // The event reads as reset even while that second waiter is still blocked on it.
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        if (!manual)
            PulseEvent(event); // the other waiter
        for (auto& t : waiters)
            t.join();
        EXPECT_EQ(released, 2);
    }
}

TEST(Waits, TimeOutAfterTheGivenTime)
{
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    std::thread([&] { WaitForSingleObject(mutex, INFINITE); }).join(); // abandoned by a thread...
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);           // ...now ours
    // Neither object can be taken by another thread: the event is not set and the mutex belongs to
    // this thread.
    for (HANDLE h : {event.get(), mutex.get()}) {
        DWORD result = 0;
        auto start = std::chrono::steady_clock::now();
        // The wait runs in a thread of its own, because the owner would get its mutex again at
        // once. After the join, result can be read without a lock.
        std::thread([&] { result = WaitForSingleObject(h, 60); }).join();
        EXPECT_EQ(result, WAIT_TIMEOUT);
        // Only the lower bound is checked, since a busy machine may wake the thread much later.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    }
    ReleaseMutex(mutex);
}

TEST(Waits, FailOnBadArguments)
{
    Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    HANDLE stale = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // No handle is created after this close within the test, since a new one might receive the
    // same value and make the stale handle valid again.
    CloseHandle(stale);
    // One more than the limit, so that the array really holds as many handles as the refused call
    // claims.
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    std::fill(std::begin(many), std::end(many), event.get());
    HANDLE twice[] = {event, event};
    HANDLE withStale[] = {event, stale};

    struct Case {
        const char* what;
        DWORD count;
        const HANDLE* handles;
        BOOL all;
        DWORD error;
    };
    // The event is set throughout, so a call that skipped its checks would succeed instead of
    // failing. In the last row it even stands before the stale handle, yet the whole call is
    // refused.
    const Case cases[] = {
        {"no handles", 0, many, FALSE, ERROR_INVALID_PARAMETER},
        {"too many", MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
        {"null array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {"one object twice for all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
        {"stale handle", 2, withStale, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // A repeated object is refused only when all are waited for; waiting for any of them allows
    // it.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);

    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(stale, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(stale));
    EXPECT_FALSE(ReleaseMutex(event)); // an event is no mutex
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Mutexes, BelongToTheirThreadAndCountRecursion)
{
    Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_NE(mutex.get(), nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // depth 2

    // Tries to release and then to take the mutex from a second thread. The error is read right
    // after the release and in the same thread, because the last error is kept per thread and the
    // wait could change it. If the wait succeeds the mutex is given back, or the ending thread
    // would abandon it.
    auto other = [&](DWORD& wait, BOOL& release, DWORD& error) {
        std::thread([&] {
            release = ReleaseMutex(mutex);
            error = GetLastError();
            wait = WaitForSingleObject(mutex, 20);
            if (wait == WAIT_OBJECT_0)
                ReleaseMutex(mutex);
        }).join();
    };
    DWORD wait;
    BOOL release;
    DWORD error;
    other(wait, release, error);
    EXPECT_FALSE(release);
    EXPECT_EQ(error, ERROR_NOT_OWNER);
    EXPECT_EQ(wait, WAIT_TIMEOUT);

    // Depth 2 becomes 1, so the mutex still belongs to this thread.
    EXPECT_TRUE(ReleaseMutex(mutex));
    other(wait, release, error);
    EXPECT_EQ(wait, WAIT_TIMEOUT) << "still held once";

    EXPECT_TRUE(ReleaseMutex(mutex));
    SetLastError(0);
    // Two acquisitions, two releases: a third one finds no owner and fails like a release by a
    // stranger.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    other(wait, release, error);
    EXPECT_EQ(wait, WAIT_OBJECT_0);
}

TEST(Mutexes, AThreadEndingWithTheMutexAbandonsIt)
{
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    // The event takes the first place and is never set, so the expected result has to carry index
    // 1 for the mutex.
    HANDLE both[] = {nullptr, mutex};
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    both[0] = event;
    // The join makes sure the owner has ended, without releasing, before anybody else waits.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();

    // A wait that watches the mutex with others notices too, and owns it.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // Abandonment is reported once. After that owner has released the mutex, the next wait is an
    // ordinary success.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "consistent again";
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Waits, AnyReturnsTheLowestSignalledIndex)
{
    Handle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    Handle c(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    HANDLE handles[] = {a, b, c};
    // b and c are both set and the lower index wins. They are manual-reset, so the wait changes
    // neither, and c is still set for the next check.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
    ResetEvent(c);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_TIMEOUT);

    // The pause makes it likely that the main thread is blocked when c is set. The result is the
    // same if it is not.
    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        SetEvent(c);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, kGuardMs), WAIT_OBJECT_0 + 2);
    setter.join();
}

TEST(Waits, AllTakesNothingUntilEveryObjectCanBeTaken)
{
    Handle event(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    HANDLE handles[] = {event, mutex};

    std::atomic<bool> release = false;
    std::thread owner([&] {
        WaitForSingleObject(mutex, INFINITE);
        while (!release)
            std::this_thread::sleep_for(1ms);
        ReleaseMutex(mutex);
    });
    // Takes and returns the mutex until a poll fails, which proves that the owner thread holds it.
    // Only then does the next wait meet one free and one taken object.
    while (WaitForMultipleObjects(1, &handles[1], FALSE, 0) == WAIT_OBJECT_0) {
        ReleaseMutex(mutex); // the owner thread has not taken it yet
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 30), WAIT_TIMEOUT);
    // This check uses up the event itself, which is why it is set again below.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the auto-reset event was left set";
    SetEvent(event);

    release = true;
    // The owner lets go at some point during this wait. Only then are both objects taken, in one
    // step.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, kGuardMs), WAIT_OBJECT_0);
    owner.join();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "taken by the wait";
    EXPECT_TRUE(ReleaseMutex(mutex));
}

namespace {

struct Flag : WaitSource {
    // Atomic, because the posting thread writes it while the waiting thread reads it through
    // IsReady().
    std::atomic<bool> ready = false;
    bool IsReady() override { return ready; }
};

} // namespace

TEST(Waits, ASourceEndsTheWaitAfterTheHandles)
{
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE handles[] = {event};
    Flag flag;
    EXPECT_EQ(WaitForObjectsOrSource(1, handles, FALSE, 0, flag), WAIT_TIMEOUT);

    std::thread poster([&] {
        std::this_thread::sleep_for(30ms);
        // The flag has to be up before the signal. In the other order the waiter could wake, find
        // nothing ready and go back to sleep.
        flag.ready = true;
        flag.Signal();
    });
    // The source counts as one more object behind the handles, so with one handle its index is 1,
    // and with none, as below, it is 0.
    EXPECT_EQ(WaitForObjectsOrSource(1, handles, FALSE, kGuardMs, flag), WAIT_OBJECT_0 + 1);
    poster.join();
    EXPECT_EQ(WaitForObjectsOrSource(0, nullptr, FALSE, 0, flag), WAIT_OBJECT_0);

    SetEvent(event);
    // The flag is still up, but a signalled handle comes before the source.
    EXPECT_EQ(WaitForObjectsOrSource(1, handles, FALSE, 0, flag), WAIT_OBJECT_0);
}

TEST(NamedObjects, OneNameIsOneObject)
{
    std::u16string name = UniqueName("event");
    Handle first(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_NE(first.get(), nullptr);
    // A fresh creation clears the last error. That is how a caller tells it from joining an object
    // that exists.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asks for the opposite reset mode and initial state. Both are ignored, because the object
    // exists already, and the call still succeeds.
    Handle second(CreateEventW(nullptr, FALSE, TRUE, name.c_str()));
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT) << "the first creation's state holds";
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "still manual-reset";

    SetLastError(0);
    // Events and mutexes share one set of names, so a name taken by one kind cannot be created or
    // opened as the other.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "the name is an event's";
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(NamedObjects, NamesStayInsideTheUsersNamespace)
{
    const std::string prefix = "kru.";
    for (const char16_t* name : {u"../../etc/passwd", u"a/b", u"..", u"\u00e9t\u00e9"}) {
        std::string object = detail::NamedBlock::ObjectName(name);
        ASSERT_EQ(object.rfind(prefix, 0), 0u);
        // Apart from the prefix only hexadecimal digits may appear, so no slash or dot of a name
        // can reach the file system.
        EXPECT_EQ(object.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos) << object;
    }
    // Two digits per UTF-8 byte: a is 61, the slash 2f and b 62.
    EXPECT_EQ(detail::NamedBlock::ObjectName(u"a/b"), prefix + "612f62");
    // The second name consists of the characters whose codes are the UTF-8 bytes of the first, C3
    // and A9. An encoding that mixed up code units and bytes would map both to one object.
    EXPECT_NE(detail::NamedBlock::ObjectName(u"\u00e9"), detail::NamedBlock::ObjectName(u"\u00c3\u00a9"));

    // 200 characters become 400 digits plus the prefix, more than the usual 255 bytes of a file
    // name.
    std::u16string tooLong(200, u'x');
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    std::u16string name = UniqueName("mode");
    Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    struct stat st;
    ASSERT_EQ(lstat(ObjectPath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(NamedObjects, RefuseObjectsTheyDidNotMake)
{
    // Whatever stands under an object's name and is not an object file of
    // ours alone is never used; a leftover nobody holds is replaced.
    const std::string folder = detail::NamedBlock::Folder();
    ASSERT_FALSE(folder.empty());
    // O_EXCL makes sure the file is new, and fchmod sets the mode exactly, whatever the umask took
    // away. An ASSERT in here leaves only the lambda, not the test.
    const auto privateFile = [](const std::string& path, mode_t mode) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 8192), 0);
        fchmod(fd, mode);
        close(fd);
    };
    // This and planted are written by the plant functions through their captures and read by the
    // loop, which resets both for each case.
    int heldFd = -1;
    bool planted = true;
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> plant;
        DWORD error; // 0: a fresh object is made
    };
    const Case cases[] = {
        {"open to others", [&](const std::string& path) { privateFile(path, 0666); }, ERROR_ACCESS_DENIED},
        {"a link to an object file",
         [&](const std::string& path) {
             // The target alone would be acceptable, with mode 0600 and the same owner, so the
             // refusal has to come from the link.
             privateFile(path + ".real", 0600);
             ASSERT_EQ(symlink((path + ".real").c_str(), path.c_str()), 0);
         },
         ERROR_ACCESS_DENIED},
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, ERROR_ACCESS_DENIED},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, ERROR_ACCESS_DENIED},
        {"held by a process, not an object",
         [&](const std::string& path) {
             privateFile(path, 0600);
             heldFd = open(path.c_str(), O_RDONLY);
             // flock belongs to the open file, not to the process. A lock taken here therefore
             // counts as somebody else's when the same process opens the path again.
             ASSERT_EQ(flock(heldFd, LOCK_SH), 0);
         },
         ERROR_INVALID_HANDLE},
        {"another user's", // where this process may give files away
         [&](const std::string& path) {
             privateFile(path, 0600);
             // Giving a file away needs privileges. Without them planted becomes false and the
             // loop skips the case.
             planted = lchown(path.c_str(), 65534, 65534) == 0;
         },
         ERROR_ACCESS_DENIED},
        {"a leftover nobody holds", [&](const std::string& path) { privateFile(path, 0600); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string name = UniqueName("planted");
        const std::string path = ObjectPath(name);
        planted = true;
        c.plant(path);
        if (!planted) {
            std::filesystem::remove(path);
            continue;
        }
        SetLastError(0);
        Handle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        EXPECT_EQ(event.get() != nullptr, c.error == 0);
        // The last row expects a real creation, which reports ERROR_SUCCESS and not
        // ERROR_ALREADY_EXISTS, although a file was there.
        EXPECT_EQ(GetLastError(), c.error ? c.error : ERROR_SUCCESS);
        // remove_all also takes the folder case and removes a link without following it. The
        // link's target needs a removal of its own.
        std::filesystem::remove_all(path);
        std::filesystem::remove(path + ".real");
        // Closing the descriptor also drops the lock it holds.
        if (heldFd >= 0)
            close(heldFd);
        heldFd = -1;
    }
}

TEST(NamedObjects, AreRefusedWhenTheirFolderIsOpenToOthers)
{
    testsupport::TempFolder runtime("ringsift-run");
    testsupport::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
    ASSERT_EQ(mkdir(runtime.path("ringsift-objects").c_str(), 0755), 0);
    // mkdir is subject to the umask, so the mode is set again to be exactly 0755. Others can only
    // read and enter such a folder, and that is already enough for a refusal.
    chmod(runtime.path("ringsift-objects").c_str(), 0755);
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, UniqueName("loose").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The same folder is accepted once it is closed to others, so the refusal depended on its mode
    // alone.
    chmod(runtime.path("ringsift-objects").c_str(), 0700);
    Handle mutex(CreateMutexW(nullptr, FALSE, UniqueName("closed").c_str()));
    EXPECT_NE(mutex.get(), nullptr);
}

// Under a umask that takes the owner's own bits, the folder and the files
// made in it stay usable by the next opener, who is held to the bits.
TEST(NamedObjects, StayUsableWhateverTheUmask)
{
    testsupport::TempFolder runtime("ringsift-run");
    testsupport::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
    // The mask takes the owner's write bit: a file asked for with 0600 would end up as 0400 and a
    // folder with 0700 as 0500.
    const mode_t umask = ::umask(0277);
    const testsupport::PermissionBitsHold bits;
    const std::u16string name = UniqueName("umask");
    Handle created(CreateMutexW(nullptr, FALSE, name.c_str()));
    // Opens the file that the line before has just made, so it fails if that file lacks the
    // owner's bits.
    Handle opened(CreateMutexW(nullptr, FALSE, name.c_str()));
    // A second new file shows that the folder made under this mask can still be written to.
    Handle other(CreateEventW(nullptr, TRUE, FALSE, UniqueName("umask").c_str()));
    ::umask(umask);
    // Checked only after the old umask is back, so that no early return can leave the mask in
    // place for later tests.
    EXPECT_NE(created.get(), nullptr);
    EXPECT_NE(opened.get(), nullptr);
    EXPECT_NE(other.get(), nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(runtime.path("ringsift-objects").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NamedObjects, DisappearWithTheLastHandle)
{
    std::u16string name = UniqueName("life");
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE created = CreateMutexW(nullptr, FALSE, name.c_str());
    // An arbitrary marker. A successful open must leave it alone, unlike a creation, which sets
    // the last error.
    SetLastError(1234);
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GetLastError(), 1234u) << "opening leaves the last error";
    // The creator has no special role: the file stays as long as the second handle is open.
    CloseHandle(created);
    EXPECT_TRUE(ObjectExists(name));
    CloseHandle(opened);
    EXPECT_FALSE(ObjectExists(name));
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
}

TEST(NamedObjects, LeaveNoFileDescriptorOpen)
{
    std::u16string name = UniqueName("fd");
    // The block below goes through creating, joining, opening with the wrong kind and opening a
    // missing name. The failing calls matter as much as the others, since they hand out no handle
    // that could close a descriptor later.
    const size_t before = testsupport::OpenDescriptorCount();
    {
        Handle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        Handle again(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr); // wrong kind
        EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, UniqueName("none").c_str()), nullptr);
        // Created as owned, hence the release before the wrapper closes it.
        Handle mutex(CreateMutexW(nullptr, TRUE, UniqueName("fd-mutex").c_str()));
        ReleaseMutex(mutex);
    }
    EXPECT_EQ(testsupport::OpenDescriptorCount(), before);
}

TEST(NamedObjects, EventsWorkBetweenProcesses)
{
    std::u16string ping = UniqueName("ping");
    std::u16string pong = UniqueName("pong");
    Handle pingEvent(CreateEventW(nullptr, FALSE, FALSE, ping.c_str()));
    Handle pongEvent(CreateEventW(nullptr, FALSE, FALSE, pong.c_str()));

    pid_t child = StartChild([&] {
        HANDLE in = CreateEventW(nullptr, FALSE, FALSE, ping.c_str());
        // Read before the second creation, which sets the last error again. The different exit
        // codes tell the parent which step went wrong.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return 1;
        HANDLE out = CreateEventW(nullptr, FALSE, FALSE, pong.c_str());
        if (WaitForSingleObject(in, kGuardMs) != WAIT_OBJECT_0)
            return 2;
        SetEvent(out);
        CloseHandle(in);
        CloseHandle(out);
        return 0;
    });
    // The pause only makes it likely that the child is waiting already. A late child still
    // succeeds, because the event stays set until one wait uses it.
    std::this_thread::sleep_for(30ms);
    SetEvent(pingEvent);
    EXPECT_EQ(WaitForSingleObject(pongEvent, kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(JoinChild(child), 0);
}

TEST(NamedObjects, MutexesWorkBetweenProcesses)
{
    std::u16string name = UniqueName("mutex");
    Handle mutex(CreateMutexW(nullptr, TRUE, name.c_str()));
    EXPECT_EQ(RunChild([&] {
        HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
        // The parent has owned the mutex since its creation, so a timeout is the right outcome
        // here, and the child ends with 0 for it.
        return m && WaitForSingleObject(m, 50) == WAIT_TIMEOUT ? 0 : 1;
    }), 0);
    ReleaseMutex(mutex);

    // The child dies holding the mutex: our next wait gets it abandoned.
    EXPECT_EQ(RunChild([&] {
        HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
        return m && WaitForSingleObject(m, 1000) == WAIT_OBJECT_0 ? 0 : 1;
    }), 0);
    // The mutex is free again but its last owner died. The wait gives it to the parent and says
    // so.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // One release after the abandoned wait makes the mutex ordinary again, also for another
    // process: this child expects a plain success and releases properly.
    EXPECT_EQ(RunChild([&] {
        HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
        if (!m || WaitForSingleObject(m, 1000) != WAIT_OBJECT_0)
            return 1;
        ReleaseMutex(m);
        return 0;
    }), 0);
    // The child gave the mutex back before it ended, so nothing is reported as abandoned this
    // time.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
}

TEST(NamedObjects, AnObjectLivesWhileAnyProcessHoldsIt)
{
    std::u16string name = UniqueName("held");
    std::u16string go = UniqueName("go");
    Handle goEvent(CreateEventW(nullptr, TRUE, FALSE, go.c_str()));
    std::u16string readyName = UniqueName("ready");
    Handle readyEvent(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));

    // Only the child creates the mutex. The parent has no handle of its own, so the object's life
    // hangs on the child alone.
    pid_t child = StartChild([&] {
        HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
        // Signalled after the mutex exists, so the parent cannot look for it too early.
        SetEvent(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
        WaitForSingleObject(CreateEventW(nullptr, TRUE, FALSE, go.c_str()), kGuardMs);
        return m ? 0 : 1; // ends without closing: a crash as far as the names go
    });
    ASSERT_EQ(WaitForSingleObject(readyEvent, kGuardMs), WAIT_OBJECT_0);
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr);
    // Closes the parent's only handle, which must not remove a file that another process still
    // uses.
    CloseHandle(opened);
    EXPECT_TRUE(ObjectExists(name)) << "the child still holds it";

    SetEvent(goEvent);
    EXPECT_EQ(JoinChild(child), 0);
    SetLastError(0);
    // The child has ended without closing its handle, so its file may still lie there. The open
    // must not take that for a live object, and the file is looked for only afterwards.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ObjectExists(name)) << "the dead holder's leftover is removed";
}

TEST(CriticalSections, AreRecursiveAndExcludeOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The owner may enter again; the two entries need two leaves. After the first leave the
    // section is still held, and the other thread is turned away.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);

    BOOL entered = TRUE;
    std::thread([&] { entered = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(entered);
    LeaveCriticalSection(&section);
    // The same attempt succeeds after the second leave. The thread leaves again, so the section is
    // free when it is deleted.
    std::thread([&] {
        entered = TryEnterCriticalSection(&section);
        if (entered)
            LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(entered);
    DeleteCriticalSection(&section);
}

TEST(Interlocked, CountsExactlyUnderContention)
{
    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each round adds 2 and takes 1 away, so 4 threads with 10000 rounds end at 40000. A
            // single lost update would show.
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    // Increment and decrement return the new value, exchange the one it replaced.
    EXPECT_EQ(InterlockedIncrement(&counter), 40001);
    EXPECT_EQ(InterlockedDecrement(&counter), 40000);
    EXPECT_EQ(InterlockedExchange(&counter, 7), 40000);
    EXPECT_EQ(counter, 7);
}
