// A FIFO, a socket, a device and a folder where the search expects a
// recording or a catalogue: the search skips them, finishes and lists the
// recordings beside them.
#include "SearchFixture.h"

#include "recgen/Manifest.h"
#include "testsupport/FileOwner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using namespace recgen;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDay = "20090301";

void makeSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::copy_n(path.c_str(), path.string().size(), address.sun_path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // the socket file stays
}

// Opens the writing end of every FIFO once the search has taken too long, so
// that a reader blocked in open() returns and the test can report the hang.
class HangWatch {
public:
    explicit HangWatch(std::vector<fs::path> fifos)
        : fifos_(std::move(fifos)), thread_([this] { watch(); })
    {
    }
    ~HangWatch()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool Fired() const { return fired_; }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; }))
            return;
        fired_ = true;
        while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; }))
            for (const fs::path& fifo : fifos_)
                if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                    ::close(fd);
    }

    std::vector<fs::path> fifos_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_ = false;
    std::thread thread_;
};

class HostileFiles : public SearchFixture, public ::testing::TestWithParam<bool> {
protected:
    // A plain recording with its catalogue entry, and beside it each kind of
    // file that is none: named as a recording, as a catalogue, and named by
    // a catalogue entry without a date (so the entry's recording is read).
    void SetUp() override
    {
        RecordingPlan plain = recording("L1", kDay, "110000.au");
        plain.audio = AudioPlan::silence(8000);
        CataloguePlan catalogue;
        catalogue.line = "L1";
        catalogue.day = kDay;
        catalogue.name = "calls.xml";
        catalogue.lead = std::string(800, ' '); // above the smallest catalogue read
        catalogue.entries.push_back(catalogueEntryFor(tree.addRecording(plain)));
        for (const char* name : {"100000.au", "100100.au", "100200.au", "100300.au"}) {
            CatalogueEntry entry;
            entry.name = name;
            catalogue.entries.push_back(entry);
        }
        tree.addCatalogue(catalogue);

        const fs::path day = tree.root() / "L1" / kDay;
        for (const char* name : {"100000.au", "a.xml"}) {
            ASSERT_EQ(::mkfifo((day / name).c_str(), 0600), 0);
            fifos.push_back(day / name);
        }
        makeSocket(day / "100100.au");
        makeSocket(day / "b.xml");
        fs::create_symlink("/dev/zero", day / "100200.au");
        fs::create_symlink("/dev/zero", day / "c.xml");
        fs::create_directory(day / "100300.au");
        fs::create_directory(day / "d.xml");
        // Over the largest catalogue read; sparse, so it costs no disk.
        std::ofstream(day / "e.xml").put(' ');
        fs::resize_file(day / "e.xml", std::uintmax_t(257) << 20);
    }

    // Whether a trace starts with the prefix and names the path.
    bool traced(const std::string& prefix, const fs::path& path) const
    {
        return std::any_of(host.traces.begin(), host.traces.end(), [&](const std::string& t) {
            return t.rfind(prefix, 0) == 0 && t.find(path.string()) != std::string::npos;
        });
    }

    std::vector<fs::path> fifos;
};

TEST_P(HostileFiles, SearchFinishesWithTheOtherRows)
{
    const bool fileMode = GetParam();
    bool hung = false;
    {
        HangWatch watch(fifos);
        auto search = makeSearch();
        search->DecodeHeaders = fileMode;
        search->SearchForCalls();
        hung = watch.Fired();
    }
    EXPECT_FALSE(hung) << "the search blocked on a FIFO";

    memtable::TkbmMemTable& t = calls.MTblCall;
    bool plainListed = false;
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("FileName")->AsString().ToUtf8() == "110000.au") {
            plainListed = true;
            EXPECT_EQ(t.FieldByName("Line")->AsString().ToUtf8(), "L1");
            EXPECT_EQ(t.FieldByName("FS_Size")->AsString().ToUtf8(), std::to_string(1024 + 8000));
        }
    EXPECT_TRUE(plainListed);
}

TEST_P(HostileFiles, EachSkippedInputIsTracedWithItsReason)
{
    auto search = makeSearch();
    search->DecodeHeaders = GetParam();
    search->SearchForCalls();

    const fs::path day = tree.root() / "L1" / kDay;
    for (const char* name : {"100000.au", "100100.au", "100200.au", "100300.au"})
        EXPECT_TRUE(traced("Recording header not read: ", day / name)) << name;
    if (GetParam())
        return; // File Mode reads no catalogue
    for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml"})
        EXPECT_TRUE(traced("Catalogue skipped: ", day / name) &&
                    traced("Catalogue skipped: " + (day / name).string() + ": it cannot be opened", day / name))
            << name;
    EXPECT_TRUE(traced("Catalogue skipped: " + (day / "e.xml").string() + ": its size 269484032 is outside",
                       day / "e.xml"));
}

// A day folder that goes while the day before it is read: the search goes
// on and says which folder it could not list.
TEST_P(HostileFiles, FolderGoneBeforeItIsListedIsTraced)
{
    RecordingPlan later = recording("L1", "20090302", "120000.au");
    later.audio = AudioPlan::silence(8000);
    tree.addRecording(later);
    const fs::path gone = tree.root() / "L1" / "20090302";
    host.onPump = [&] {
        if (calls.MTblCallSearch.RecordCount() > 0)
            fs::remove_all(gone);
    };
    auto search = makeSearch();
    search->DecodeHeaders = GetParam();
    search->SearchForCalls();

    EXPECT_TRUE(traced("Folder skipped: " + gone.string() + ": it is gone", gone));
    EXPECT_FALSE(column(calls.MTblCallSearch, "FileName").empty());
    EXPECT_EQ(search->UnreadableFolders, 1);
}

// A day folder nobody may list (even root, held to the permission bits) is
// counted, so that the program can say so, and traced by name.
TEST_P(HostileFiles, AFolderThatCannotBeListedIsCounted)
{
    RecordingPlan hidden = recording("L1", "20090302", "120000.au");
    hidden.audio = AudioPlan::silence(8000);
    tree.addRecording(hidden);
    const fs::path closed = tree.root() / "L1" / "20090302";
    fs::permissions(closed, fs::perms::none, fs::perm_options::replace);
    auto search = makeSearch();
    search->DecodeHeaders = GetParam();
    {
        const testsupport::PermissionBitsHold hold;
        search->SearchForCalls();
    }
    fs::permissions(closed, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(search->UnreadableFolders, 1);
    EXPECT_TRUE(traced("Folder skipped: " + closed.string() + ": access is denied", closed));
}

INSTANTIATE_TEST_SUITE_P(BothModes, HostileFiles, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "FileMode" : "CatalogueMode"; });

} // namespace
