/*
 * Checks a file log and a thread logger by what they leave behind: bytes on disk, file names,
 * exceptions and the lines a sink receives. The file tests set options, enable the log, write, and
 * read the file back whole; some first change the clock, a folder's permissions, a file's age or
 * the size of the disk. The logger tests attach a sink, activate the logger and queue lines with
 * AddLog, some from worker threads. Delivery then happens on the owner thread, either by pumping
 * messages so that the timer ticks or by calling DoTimerEvent directly.
 */
#include "system/kruLogUtils.h"

#include "foundation/Krufileutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/DateTime.h"
#include "testsupport/FileOwner.h"
#include "testsupport/FixedClock.h"
#include "testsupport/TempFolder.h"
#include "win32/Errors.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include "PumpMessages.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Nkruaf;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps preambles and CR LF as they are on disk. A missing file reads as an empty
// string.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string utf8(const rtl::UnicodeString& text) { return rtl::detail::utf16ToUtf8(text.view()); }

class LogFileTest : public testsupport::TempFolderTest {
protected:
    // A log in the test's folder, named prefix + ".log" unless daily.
    void Configure(TKRULogFile& log, void (*change)(TKRULogFileOptions&) = nullptr)
    {
        TKRULogFileOptions options;
        options.LogFolder = rtl::UnicodeString(Path().c_str());
        options.LogPrefix = u"calls";
        options.DailyLog = false;
        if (change)
            change(options);
        // The options end with this function while the log writes later, so the log must not
        // depend on this pointer afterwards.
        log.SetOptions(&options);
        log.SetEnabled(true);
    }
    fs::path LogPath() const { return folder_.path("calls.log"); }
};

TEST_F(LogFileTest, DisabledLogWritesNothing)
{
    TKRULogFile log;
    log.Write(u"lost");
    EXPECT_EQ(log.GetFileName(), u"");
    EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(LogFileTest, EncodingsAndTheirPreambles)
{
    // The UTF-16 strings hold null bytes and need an explicit length: a 2-byte preamble plus 6
    // characters of 2 bytes makes 14. The literals are split after the preamble because "c", "a"
    // and "f" are hex digits and would be read as part of the escape before them.
    const struct {
        TKRUEncodingFormat format;
        std::string bytes; // of "café" and CR LF
    } cases[] = {
        {efUTF8, "\xEF\xBB\xBF" "caf\xC3\xA9\r\n"},
        {efDefault, "caf\xE9\r\n"},
        {efUnicode, std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0", 14)},
        {efBigEndianUnicode, std::string("\xFE\xFF" "\0c\0a\0f\0\xE9\0\r\0\n", 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        // The cases share one file name, so a leftover file would mix two encodings.
        fs::remove(LogPath());
        TKRULogFile log;
        TKRULogFileOptions options;
        options.LogFolder = rtl::UnicodeString(Path().c_str());
        options.LogPrefix = u"calls";
        options.DailyLog = false;
        options.EncodingFormat = c.format;
        log.SetOptions(&options);
        log.SetEnabled(true);
        log.Write(u"café");
        EXPECT_EQ(readBytes(LogPath()), c.bytes);
    }
}

TEST_F(LogFileTest, AppendKeepsOnePreambleReplaceStartsAfresh)
{
    // Each run has its own log object, so the second one opens a file that already holds a
    // preamble and must not add another.
    for (int run = 0; run < 2; ++run) {
        TKRULogFile log;
        Configure(log, [](TKRULogFileOptions& o) { o.EncodingFormat = efUTF8; });
        log.Write(run == 0 ? u"first" : u"second");
    }
    EXPECT_EQ(readBytes(LogPath()), "\xEF\xBB\xBF" "first\r\nsecond\r\n");

    TKRULogFile log;
    Configure(log, [](TKRULogFileOptions& o) {
        o.EncodingFormat = efUTF8;
        o.AppendLog = false;
    });
    log.Write(u"third");
    EXPECT_EQ(readBytes(LogPath()), "\xEF\xBB\xBF" "third\r\n");
}

TEST_F(LogFileTest, SizeLimitDropsLinesOnceTheFileIsLarger)
{
    TKRULogFile log;
    Configure(log, [](TKRULogFileOptions& o) { o.MaxLogSize = 96; });
    const rtl::UnicodeString line(std::u16string(30, u'x')); // 32 bytes with CR LF
    // The first three lines make 96 bytes, the fourth still goes in and makes 128, and the last
    // two are dropped.
    for (int i = 0; i < 6; ++i)
        log.Write(line);
    // 96 bytes is at the limit, not above it: one more line goes in.
    EXPECT_EQ(fs::file_size(LogPath()), 128u);
    // A single entry in the folder shows that reaching the limit does not start a second file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(LogFileTest, DailyLogIsStampedAndRollsOverAtMidnight)
{
    // Date-times count in days, so the step of 1.0 / 86400 below is one second.
    testsupport::FixedClock clock(rtl::EncodeDate(2026, 3, 7).Val + rtl::EncodeTime(23, 59, 58, 0).Val);
    TKRULogFile log;
    Configure(log, [](TKRULogFileOptions& o) { o.DailyLog = true; });
    log.Write(u"late");
    const std::string first = utf8(log.GetFileName());
    clock.Set(clock.Now().Val + 1.0 / 86400); // 23:59:59, same day
    log.Write(u"later");
    EXPECT_EQ(utf8(log.GetFileName()), first);
    clock.Set(rtl::EncodeDate(2026, 3, 8).Val + rtl::EncodeTime(0, 0, 1, 0).Val);
    log.Write(u"early");
    const std::string second = utf8(log.GetFileName());
    EXPECT_NE(second, first);

    const std::string stem = root_ + "/calls";
    for (const std::string& name : {first, second}) {
        EXPECT_EQ(name.rfind(stem, 0), 0u) << name;
        EXPECT_TRUE(name.ends_with(".log")) << name;
        // What lies between the stem and the 4 characters of ".log" is the date stamp. It must not
        // hold a path separator or a colon.
        const std::string stamp = name.substr(stem.size(), name.size() - stem.size() - 4);
        EXPECT_NE(stamp.find("2026"), std::string::npos) << stamp;
        EXPECT_EQ(stamp.find_first_of("/:"), std::string::npos) << stamp;
    }
    EXPECT_EQ(readBytes(first), "late\r\nlater\r\n");
    EXPECT_EQ(readBytes(second), "early\r\n");
}

TEST_F(LogFileTest, RelativeFolderLiesBelowTheApplicationAndIsCreated)
{
    // The process id keeps runs at the same time apart, as this folder lies outside the test's
    // own.
    const std::string relative = "logtest-" + std::to_string(win32::GetCurrentProcessId());
    const fs::path expected = fs::path(utf8(GetApplicationPath(false))) / relative / "calls.log";
    {
        // The inner scope ends the log before its file is read and its folder removed.
        TKRULogFile log;
        TKRULogFileOptions options;
        options.LogFolder = rtl::UnicodeString(relative);
        options.LogPrefix = u"calls";
        options.DailyLog = false;
        log.SetOptions(&options);
        log.SetEnabled(true);
        log.Write(u"line");
        EXPECT_EQ(utf8(log.GetFileName()), expected.string());
    }
    EXPECT_EQ(readBytes(expected), "line\r\n");
    fs::remove_all(expected.parent_path());
}

TEST_F(LogFileTest, FolderThatCannotBeMadeRaises)
{
    // A plain file takes the name, so no folder can be made below it.
    folder_.File("blocker");
    TKRULogFile log;
    TKRULogFileOptions options;
    options.LogFolder = rtl::UnicodeString(Path("blocker/logs").c_str());
    log.SetOptions(&options);
    log.SetEnabled(true);
    try {
        // Setting the options and enabling the log raise nothing here; the folder is first needed
        // by the write.
        log.Write(u"line");
        FAIL() << "no exception";
    } catch (const EKRUFileFolderException& e) {
        EXPECT_EQ(utf8(e.Message), "Cannot create folder:\r\n\r\n'" + Native("blocker/logs") + "'");
        EXPECT_EQ(utf8(e.FileFolder), Native("blocker/logs"));
    }
}

// The open's own failure reaches the caller, and the next line tries again
// once the folder takes files.
TEST_F(LogFileTest, FileThatCannotBeOpenedSaysWhyAndTheNextLineTriesAgain)
{
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append);
        const fs::path logs = folder_.Folder(append ? "append" : "replace");
        // Without the write permission the folder still exists and can be entered, but no file can
        // be created in it.
        fs::permissions(logs, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        TKRULogFile log;
        TKRULogFileOptions options;
        options.LogFolder = rtl::UnicodeString(logs.string());
        options.LogPrefix = u"calls";
        options.DailyLog = false;
        options.AppendLog = append;
        log.SetOptions(&options);
        log.SetEnabled(true);
        const std::string name = (logs / "calls.log").string();
        try {
            const testsupport::PermissionBitsHold hold;
            log.Write(u"lost");
            ADD_FAILURE() << "no exception";
        } catch (const EKRUWin32Exception& e) {
            EXPECT_EQ(e.ErrorCode, win32::DWORD(win32::ERROR_ACCESS_DENIED));
            EXPECT_EQ(utf8(e.Message),
                      "Cannot open file \"" + name + "\". " + utf8(rtl::SysErrorMessage(win32::ERROR_ACCESS_DENIED)));
        }
        // A failed open leaves no file name behind, and the same log object is used again below.
        EXPECT_EQ(log.GetFileName(), u"");

        fs::permissions(logs, fs::perms::owner_all, fs::perm_options::replace);
        {
            const testsupport::PermissionBitsHold hold;
            log.Write(u"kept");
        }
        EXPECT_EQ(utf8(log.GetFileName()), name);
        EXPECT_EQ(readBytes(name), "kept\r\n");
    }
}

// A disk of 64 KiB of the calling thread's own: a tmpfs on `where`, in a
// mount namespace the thread enters, so filling it touches no real disk and
// the mount ends with the thread. False where that is not allowed (no root).
bool mountSmallDisk(const fs::path& where)
{
    // The order matters: the thread first gets its own mount namespace, then every mount in it is
    // made private so that nothing spreads back to the system, and only then is the small disk
    // mounted. The first failure stops the chain.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// A write the full disk cut short is named with its file and reason, and the
// line after it, once there is room again, starts a line of its own.
TEST_F(LogFileTest, LineAfterAFullDiskStartsOnItsOwnLine)
{
    const fs::path disk = folder_.Folder("disk");
    const std::string xs(200, 'x');
    bool mounted = false;
    std::string failure, unexpected, name, contents;
    // The mount is visible only inside this thread, so the file has to be read here too. The
    // results go out through captured variables, which the test reads after the join; the skip and
    // the checks stay in the test body.
    std::thread([&] {
        if (!mountSmallDisk(disk))
            return;
        mounted = true;
        // Takes 16 KiB of the 64, to be given back once the log has filled the rest.
        std::ofstream(disk / "ballast", std::ios::binary) << std::string(16384, 'b');
        try {
            TKRULogFile log;
            TKRULogFileOptions options;
            options.LogFolder = rtl::UnicodeString(disk.string());
            options.LogPrefix = u"calls";
            options.DailyLog = false;
            log.SetOptions(&options);
            log.SetEnabled(true);
            try {
                for (int i = 1; i < 10000; ++i)
                    log.Write(rtl::UnicodeString("line " + std::to_string(i) + " " + xs));
            } catch (const rtl::EWriteError& e) {
                failure = utf8(e.Message);
            }
            name = utf8(log.GetFileName());
            fs::remove(disk / "ballast");
            log.Write(rtl::UnicodeString("line 0 " + xs));
        } catch (const rtl::Exception& e) {
            unexpected = utf8(e.Message);
        }
        contents = readBytes(disk / "calls.log");
    }).join();
    if (!mounted)
        GTEST_SKIP() << "no disk of the test's own here (needs root and mount namespaces)";
    EXPECT_EQ(unexpected, "");
    EXPECT_EQ(failure, "Cannot write to file \"" + name + "\". " + utf8(rtl::SysErrorMessage(win32::ERROR_DISK_FULL)));
    const std::string last = "line 0 " + xs + "\r\n";
    ASSERT_GE(contents.size(), last.size());
    EXPECT_EQ(contents.substr(contents.size() - last.size()), last);
    std::istringstream lines(contents);
    // The search starts at position 1, past the line's own beginning. A second "line" further on
    // would mean that new text was joined to the line cut short.
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find("line", 1), std::string::npos) << line;
}

TEST_F(LogFileTest, PurgeDeletesOnlyThisLogsOldFiles)
{
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    // All three are equally old. The second differs in its prefix and the third in its extension,
    // so each shows one reason to be kept.
    for (const char* name : {"calls-1.log", "other-1.log", "calls-1.txt"}) {
        folder_.File(name);
        fs::last_write_time(folder_.path(name), old);
    }
    folder_.File("calls-2.log"); // new
    TKRULogFile log;
    Configure(log);
    log.CheckForOldLogs(nullptr);
    EXPECT_FALSE(fs::exists(folder_.path("calls-1.log")));
    for (const char* kept : {"other-1.log", "calls-1.txt", "calls-2.log"})
        EXPECT_TRUE(fs::exists(folder_.path(kept))) << kept;
}

TEST_F(LogFileTest, LogsInTheApplicationsFolderAreNeverPurged)
{
    // The file has the log's prefix and extension and is 40 days old, so only its place in the
    // application's folder can spare it.
    const fs::path applicationFolder = utf8(GetApplicationPath(false));
    const std::string name = "logtest-" + std::to_string(win32::GetCurrentProcessId()) + ".log";
    const fs::path old = applicationFolder / name;
    std::ofstream(old) << "old\r\n";
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));
    TKRULogFile log;
    TKRULogFileOptions options; // a blank LogFolder
    options.LogPrefix = rtl::UnicodeString(name.substr(0, name.size() - 4));
    log.SetOptions(&options);
    log.CheckForOldLogs(nullptr);
    EXPECT_TRUE(fs::exists(old));
    fs::remove(old);
}

// ------------------------------------------------------------ thread logger

struct LogSink {
    std::vector<std::string> lines;
    win32::DWORD thread = 0;
    bool raiseOnSecond = false;
    bool probeLock = false;
    bool lockTimedOut = false;
    TKRUThreadLogger* logger = nullptr;
    void Log(TKRUThreadLogger*, const rtl::UnicodeString& text, rtl::TDateTime)
    {
        thread = win32::GetCurrentThreadId();
        lines.push_back(utf8(text));
        // The probe runs on another thread and is joined before this call returns, so its 20 ms
        // wait falls wholly within the delivery. The timeout is caught there because an exception
        // leaving a thread ends the program.
        if (probeLock) {
            // The queue is locked while lines are delivered.
            std::thread([&] {
                try {
                    logger->AddLog(u"blocked", 20);
                } catch (const EKRULockTimeout&) {
                    lockTimedOut = true;
                }
            }).join();
        }
        // Raised after the line was stored, so the failing line still appears in lines.
        if (raiseOnSecond && lines.size() == 2)
            throw rtl::Exception(u"sink failed");
    }
};

TEST(KRUThreadLogger, InactiveLoggerTakesNothing)
{
    TKRUThreadLogger logger;
    EXPECT_FALSE(logger.GetActive());
    EXPECT_FALSE(logger.AddLog(u"lost", 100));
    EXPECT_EQ(logger.GetUpdateInterval(), 100);
}

TEST(KRUThreadLogger, LinesFromAWorkerArriveInOrderOnTheOwnerThread)
{
    // Declared before the logger, so that it outlives the logger that calls it.
    LogSink sink;
    TKRUThreadLogger logger;
    logger.OnLog = rtl::MakeClosure<&LogSink::Log>(&sink);
    logger.SetUpdateInterval(10);
    logger.SetActive(true);
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            logger.AddLog(rtl::UnicodeString(std::to_string(i)), 1000);
    });
    worker.join();
    // The worker has already ended; its lines wait in the queue until this thread pumps the
    // timer's messages.
    systemtests::PumpMessagesFor(80ms);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(sink.thread, win32::GetCurrentThreadId());
}

// Ticks clear the timer's Enabled for a moment: an active logger must not
// look inactive to the workers then.
TEST(KRUThreadLogger, NoLineIsLostWhileTheOwnerPumpsTicks)
{
    constexpr int workers = 4;
    struct OrderedSink {
        // The next number expected from each worker, which is also how many of its lines have
        // arrived.
        int next[workers] = {};
        int outOfOrder = 0;
        void Log(TKRUThreadLogger*, const rtl::UnicodeString& text, rtl::TDateTime)
        {
            const std::string line = utf8(text);
            // Lines look like "2:17", worker then number. One digit for the worker is enough for
            // four, and the number starts at position 2.
            const int worker = line[0] - '0';
            if (std::stoi(line.substr(2)) != next[worker]++)
                ++outOfOrder;
        }
        int Received() const { return std::accumulate(std::begin(next), std::end(next), 0); }
    } sink;
    TKRUThreadLogger logger;
    logger.OnLog = rtl::MakeClosure<&OrderedSink::Log>(&sink);
    logger.SetUpdateInterval(1);
    logger.SetActive(true);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    int sent[workers] = {};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            // The loop counter is the worker's entry in sent, so it ends as the number of lines
            // tried. It is a plain int, so the main thread reads it only after the join.
            for (int& i = sent[w]; !stop; ++i) {
                if (!logger.AddLog(rtl::UnicodeString(std::to_string(w) + ":" + std::to_string(i)), 5000))
                    ++refused;
                std::this_thread::sleep_for(20us);
            }
        });
    systemtests::PumpMessagesFor(1500ms);
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    const int total = std::accumulate(std::begin(sent), std::end(sent), 0);
    // Lines may still be queued when the workers end. The deadline makes a lost line fail the
    // checks below instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (sink.Received() < total && std::chrono::steady_clock::now() < deadline)
        systemtests::PumpMessagesFor(5ms);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(sink.outOfOrder, 0);
    for (int w = 0; w < workers; ++w)
        EXPECT_EQ(sink.next[w], sent[w]) << "worker " << w;
}

// A sink may free the logger; the tick then touches none of it (ASan).
TEST(KRUThreadLogger, SinkMayFreeTheLogger)
{
    struct FreeingSink {
        TKRUThreadLogger* logger = nullptr;
        std::vector<std::string> lines;
        // The text is used again after the delete, so the delivered line must not live in the
        // logger's own storage.
        void Log(TKRUThreadLogger* sender, const rtl::UnicodeString& text, rtl::TDateTime)
        {
            lines.push_back(utf8(text));
            delete sender;
            logger = nullptr;
            lines.push_back(utf8(text)); // the line outlives the logger
        }
    } sink;
    sink.logger = new TKRUThreadLogger;
    sink.logger->OnLog = rtl::MakeClosure<&FreeingSink::Log>(&sink);
    sink.logger->SetUpdateInterval(5);
    sink.logger->SetActive(true);
    sink.logger->AddLog(u"last", 100);
    // Queued before anything is pumped, so it is still waiting when the first line's delivery
    // frees the logger.
    sink.logger->AddLog(u"dropped", 100);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sink.logger && std::chrono::steady_clock::now() < deadline)
        systemtests::PumpMessagesFor(5ms);
    // Keeps pumping after the logger is gone, so that a tick left over from its timer would show
    // itself.
    systemtests::PumpMessagesFor(30ms);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"last", "last"}));
}

TEST(KRUThreadLogger, RaisingSinkLosesOnlyItsLineAndTheQueueStaysLockedWhileDelivering)
{
    LogSink sink;
    sink.raiseOnSecond = true;
    TKRUThreadLogger logger;
    logger.OnLog = rtl::MakeClosure<&LogSink::Log>(&sink);
    // No messages are pumped in this test, so lines are delivered only by the direct calls to
    // DoTimerEvent.
    logger.SetActive(true);
    for (const char16_t* line : {u"a", u"b", u"c"})
        logger.AddLog(line, 100);
    // "a" is delivered, "b" raises, and "c" has to stay in the queue.
    EXPECT_THROW(logger.DoTimerEvent(nullptr), rtl::Exception);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"a", "b"}));
    sink.raiseOnSecond = false;
    sink.probeLock = true;
    sink.logger = &logger;
    // The second call delivers "c" alone: "b" counts as used up although its sink failed. That the
    // call works at all shows the exception did not leave the queue locked.
    EXPECT_NO_THROW(logger.DoTimerEvent(nullptr));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(sink.lockTimedOut);
}

} // namespace
