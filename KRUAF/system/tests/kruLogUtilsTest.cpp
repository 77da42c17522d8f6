#include "system/kruLogUtils.h"

#include "foundation/Krufileutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/DateTime.h"
#include "testsupport/FixedClock.h"
#include "testsupport/TempFolder.h"
#include "win32/ThreadIds.h"
#include "win32/WinUser.h"

#include "PumpMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Nkruaf;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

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
    for (int i = 0; i < 6; ++i)
        log.Write(line);
    // 96 bytes is at the limit, not above it: one more line goes in.
    EXPECT_EQ(fs::file_size(LogPath()), 128u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(LogFileTest, DailyLogIsStampedAndRollsOverAtMidnight)
{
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
        const std::string stamp = name.substr(stem.size(), name.size() - stem.size() - 4);
        EXPECT_NE(stamp.find("2026"), std::string::npos) << stamp;
        EXPECT_EQ(stamp.find_first_of("/:"), std::string::npos) << stamp;
    }
    EXPECT_EQ(readBytes(first), "late\r\nlater\r\n");
    EXPECT_EQ(readBytes(second), "early\r\n");
}

TEST_F(LogFileTest, RelativeFolderLiesBelowTheApplicationAndIsCreated)
{
    const std::string relative = "logtest-" + std::to_string(win32::GetCurrentProcessId());
    const fs::path expected = fs::path(utf8(GetApplicationPath(false))) / relative / "calls.log";
    {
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
    folder_.File("blocker");
    TKRULogFile log;
    TKRULogFileOptions options;
    options.LogFolder = rtl::UnicodeString(Path("blocker/logs").c_str());
    log.SetOptions(&options);
    log.SetEnabled(true);
    try {
        log.Write(u"line");
        FAIL() << "no exception";
    } catch (const EKRUFileFolderException& e) {
        EXPECT_EQ(utf8(e.Message).rfind("Cannot create folder:\r\n\r\n'", 0), 0u) << utf8(e.Message);
    }
}

TEST_F(LogFileTest, PurgeDeletesOnlyThisLogsOldFiles)
{
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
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
    systemtests::PumpMessagesFor(80ms);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(sink.thread, win32::GetCurrentThreadId());
}

TEST(KRUThreadLogger, RaisingSinkLosesOnlyItsLineAndTheQueueStaysLockedWhileDelivering)
{
    LogSink sink;
    sink.raiseOnSecond = true;
    TKRUThreadLogger logger;
    logger.OnLog = rtl::MakeClosure<&LogSink::Log>(&sink);
    logger.SetActive(true);
    for (const char16_t* line : {u"a", u"b", u"c"})
        logger.AddLog(line, 100);
    EXPECT_THROW(logger.DoTimerEvent(nullptr), rtl::Exception);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"a", "b"}));
    sink.raiseOnSecond = false;
    sink.probeLock = true;
    sink.logger = &logger;
    EXPECT_NO_THROW(logger.DoTimerEvent(nullptr));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(sink.lockTimedOut);
}

} // namespace
