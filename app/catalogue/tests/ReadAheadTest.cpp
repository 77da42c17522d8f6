// The disk reading ahead of a search: what is asked for, in which order, how
// far ahead, and that a search reading ahead gives what one without does.
#include "SearchFixture.h"

#include "catalogue/ReadAhead.h"

#include "recgen/Presets.h"
#include "testsupport/TempFolder.h"
#include "win32/FileApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

using namespace testing_support;
using rtl::UnicodeString;
using Texts = std::vector<std::string>;

namespace {

// The files a read-ahead asks for (their names), as it asks.
class Asked {
public:
    TReadAhead::TPrefetch Prefetch()
    {
        return [this](const UnicodeString& path, win32::DWORD bytes) {
            std::lock_guard lock(mutex_);
            names_.push_back(std::filesystem::path(path.ToUtf8()).filename().string());
            bytes_ = bytes;
            changed_.notify_all();
            return true;
        };
    }
    // The names once count have been asked for and no more came for a
    // while (empty when count never came).
    Texts Settled(size_t count)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(5), [&] { return names_.size() >= count; }))
            return {};
        changed_.wait_for(lock, std::chrono::milliseconds(100), [&] { return names_.size() > count; });
        return names_;
    }
    win32::DWORD Bytes()
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Texts names_;
    win32::DWORD bytes_ = 0;
};

TEST(ReadAhead, AsksForTheWantedFilesInOrderWithinItsWindow)
{
    const testsupport::TempFolder dir("readahead");
    for (const char* name : {"a1.au", "a2.au", "a3.au", "a4.au", "a5.au", "a6.au", "b1.au", "b2.au", "b3.au",
                             "b4.au", "b5.au", "notes.txt"})
        dir.File(std::string(name[0] == 'b' ? "day2/" : "day1/") + name);
    dir.Folder("day2/b0.au"); // an entry, but no file to ask for
    Asked asked;
    std::vector<TReadAhead::TFolder> folders = {
        {dir.Wide("day1"), u"*.au", [](const UnicodeString& name) { return name != u"a3.au"; }},
        {dir.Wide("day2"), u"*.au", nullptr},
    };
    TReadAhead readAhead(4096, 4, TReadAhead::TStart::Now, 1, asked.Prefetch());
    readAhead.Add(std::move(folders));

    // Four entries ahead of a search that has not begun; a3 is passed over.
    EXPECT_EQ(asked.Settled(3), (Texts{"a1.au", "a2.au", "a4.au"}));
    EXPECT_EQ(asked.Bytes(), 4096u);
    // Two entries read: two more may be asked for, up to the next folder.
    readAhead.EnterFolder();
    readAhead.NextEntry();
    readAhead.NextEntry();
    EXPECT_EQ(asked.Settled(5), (Texts{"a1.au", "a2.au", "a4.au", "a5.au", "a6.au"}));
    // The search in the next folder: four of its entries, the folder b0 among them.
    readAhead.EnterFolder();
    EXPECT_EQ(asked.Settled(8), (Texts{"a1.au", "a2.au", "a4.au", "a5.au", "a6.au", "b1.au", "b2.au", "b3.au"}));
}

TEST(ReadAhead, SkipsWhatTheSearchHasPassed)
{
    const testsupport::TempFolder dir("readahead");
    for (const char* name : {"1.xml", "2.xml"})
        dir.File(std::string("day1/") + name);
    for (const char* name : {"3.xml", "4.xml", "5.xml"})
        dir.File(std::string("day2/") + name);
    dir.File("day3/6.xml");
    Asked asked;
    auto prefetch = asked.Prefetch();
    // Holds the worker at its first file until the search has moved on.
    std::mutex gate;
    std::unique_lock held(gate);
    std::promise<void> atFirst;
    std::once_flag first;
    auto gated = [&](const UnicodeString& path, win32::DWORD bytes) {
        std::call_once(first, [&] { atFirst.set_value(); });
        std::lock_guard wait(gate);
        return prefetch(path, bytes);
    };
    TReadAhead readAhead(0, 2, TReadAhead::TStart::Now, 1, gated);
    readAhead.Add({{dir.Wide("day1"), u"*", nullptr}, {dir.Wide("day2"), u"*", nullptr}});
    readAhead.Add({{dir.Wide("day3"), u"*", nullptr}});
    if (atFirst.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        held.unlock();
        FAIL() << "nothing was asked for";
    }
    readAhead.EnterFolder();
    readAhead.NextEntry();
    readAhead.NextEntry();
    readAhead.EnterFolder();
    readAhead.NextEntry();
    held.unlock();
    // 1.xml was under way; day 1's rest and 3.xml the search has reached.
    EXPECT_EQ(asked.Settled(3), (Texts{"1.xml", "4.xml", "5.xml"}));
}

// Several readers keep requests in flight together (a disk serves them
// together), and each file is still asked for once.
TEST(ReadAhead, KeepsSeveralRequestsInFlight)
{
    const testsupport::TempFolder dir("readahead");
    Texts files;
    for (int i = 1; i <= 9; ++i)
        files.push_back(std::to_string(i) + ".au");
    for (const std::string& name : files)
        dir.File("day1/" + name);
    Asked asked;
    auto prefetch = asked.Prefetch();
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0, most = 0;
    auto slow = [&](const UnicodeString& path, win32::DWORD bytes) {
        std::unique_lock lock(mutex);
        most = std::max(most, ++inFlight);
        changed.notify_all();
        // Holds on until three are asked for at once (or gives up).
        changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return most >= 3; });
        --inFlight;
        lock.unlock();
        return prefetch(path, bytes);
    };
    {
        TReadAhead readAhead(1024, 16, TReadAhead::TStart::Now, 3, slow);
        readAhead.Add({{dir.Wide("day1"), u"*.au", nullptr}});
        Texts names = asked.Settled(files.size());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, files);
    }
    EXPECT_EQ(most, 3) << "requests asked for one after another";
}

// Drops the files below root from the system's cache: the next reads go to
// the disk (where there is one: not on tmpfs).
void makeCold(const std::filesystem::path& root)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) {
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
}

// On a warm cache the worker waits; once the search's own reads go to the
// disk, it reads ahead.
TEST(ReadAhead, StartsOnceTheSearchsReadsGoToTheDisk)
{
    const testsupport::TempFolder dir("readahead");
    for (const char* name : {"1.au", "2.au", "3.au"})
        dir.File(std::string("day1/") + name, std::string(65536, 'x'));
    dir.File("day2/4.au");
    Asked asked;
    TReadAhead readAhead(4096, 8, TReadAhead::TStart::OnDiskReads, 1, asked.Prefetch());
    readAhead.Add({{dir.Wide("day1"), u"*.au", nullptr}, {dir.Wide("day2"), u"*.au", nullptr}});
    readAhead.EnterFolder();
    EXPECT_EQ(asked.Settled(0), Texts{}) << "read ahead on a warm cache";

    makeCold(dir.path("day1"));
    const win32::ULONGLONG before = win32::GetThreadDiskReads();
    std::string bytes(65536, '\0');
    const int fd = ::open(dir.path("day1/1.au").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::read(fd, bytes.data(), bytes.size()), 65536);
    ::close(fd);
    if (win32::GetThreadDiskReads() == before)
        GTEST_SKIP() << "this file system reads nothing from a disk";
    readAhead.NextEntry();
    readAhead.EnterFolder(); // looks at the reads
    EXPECT_EQ(asked.Settled(1), Texts{"4.au"});
}

// Whether a file's first page is in the system's cache; looking does not
// read it.
bool firstPageCached(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    void* map = ::mmap(nullptr, size_t(page), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    unsigned char resident = 0;
    const bool cached = ::mincore(map, size_t(page), &resident) == 0 && (resident & 1);
    ::munmap(map, size_t(page));
    return cached;
}

// The disk reads the next line's recordings while the search is still in
// the line before, not once the search has got there.
TEST(ReadAhead, TheNextLineIsReadAheadBeforeTheSearchEntersIt)
{
    const testsupport::TempFolder dir("readahead");
    char name[16];
    // Enough for the search's own reads to start the read-ahead in Line1.
    for (int i = 0; i < 64; ++i) {
        std::snprintf(name, sizeof name, "%02d%02d00.au", 8 + i / 60, i % 60);
        dir.File(std::string("rec/Line1/20261201/") + name, std::string(65536, 'x'));
    }
    dir.File("rec/Line2/20261201/100000.au", std::string(65536, 'x'));
    makeCold(dir.path("rec"));

    TSearchDisk::Shared().Reset();
    RecordingHost host;
    bool checked = false, diskReads = false, nextLineCached = false;
    const win32::ULONGLONG before = win32::GetThreadDiskReads();
    host.onPump = [&] {
        if (checked || TSearchDisk::Shared().CurrentLine != u"Line2")
            return;
        // The search is about to list Line2: its recording must be on its way.
        checked = true;
        diskReads = win32::GetThreadDiskReads() - before >= 64;
        for (int i = 0; i < 500 && !nextLineCached; ++i) {
            nextLineCached = firstPageCached(dir.path("rec/Line2/20261201/100000.au"));
            if (!nextLineCached)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    TCallTable calls;
    calls.SetupCallIndexes();
    TSearchDisk search(u(dir.path("rec")), &calls.MTblCallSearch, "19950101", "20991231", "000000", "235959", false,
                       false);
    search.Host = &host;
    search.DecodeHeaders = true;
    search.SearchForCalls();
    ASSERT_TRUE(checked);
    if (!diskReads)
        GTEST_SKIP() << "this file system reads nothing from a disk";
    EXPECT_TRUE(nextLineCached);
    EXPECT_EQ(calls.MTblCall.RecordCount(), 65);
}

// A search reading ahead and one that does not, on recgen's odd folders,
// header variants and damaged catalogues.
TEST(ReadAhead, SearchGivesTheSameRowsMessagesAndTraces)
{
    const testsupport::TempFolder dir("catalogue");
    recgen::PresetOptions options;
    options.name = "edge";
    options.today = "20261216";
    options.useSpeech = false;
    const recgen::Manifest manifest = recgen::generatePreset(dir.path() / "rec", options);
    struct Result {
        Texts rows;
        Texts boxes;
        Texts traces;
        bool operator==(const Result&) const = default;
    };
    auto run = [&](bool decodeHeaders, bool readAhead) {
        TSearchDisk::Shared().Reset();
        RecordingHost host;
        TCallTable calls;
        calls.SetupCallIndexes();
        TSearchDisk search(u(manifest.root), &calls.MTblCallSearch, "19950101", "20991231", "080000", "170000",
                           true, false);
        search.Host = &host;
        search.DecodeHeaders = decodeHeaders;
        search.ReadAhead = readAhead;
        search.SearchForCalls();
        Result result{{}, host.boxes, host.traces};
        memtable::TkbmMemTable& t = calls.MTblCall;
        for (t.First(); !t.Eof(); t.Next()) {
            std::string row;
            for (int i = 0; i < t.Fields()->Count(); ++i)
                row += (*t.Fields())[i]->AsString().ToUtf8() + "|";
            result.rows.push_back(row);
        }
        return result;
    };
    for (bool fileMode : {false, true}) {
        const Result without = run(fileMode, false);
        EXPECT_GT(without.rows.size(), 10u);
        makeCold(manifest.root); // so that the worker starts
        EXPECT_EQ(run(fileMode, true), without) << (fileMode ? "File Mode" : "catalogue mode");
    }
}

} // namespace
