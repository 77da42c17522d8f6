// Opening through the shell: the name reaches the desktop's opener as its
// only argument, untouched by any shell.
#include "win32/ShellExecute.h"

#include "win32/Errors.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace win32;

namespace {

// Puts a recording "xdg-open" first on the search path.
class ShellExecuteTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        const char* searchPath = std::getenv("PATH");
        std::ofstream(Native("xdg-open")) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.tmp\"\n"
                                             "mv \"$0.tmp\" \"$0.args\"\n";
        fs::permissions(Native("xdg-open"), fs::perms::owner_all);
        path_.Set((root_ + ":" + (searchPath ? searchPath : "/usr/bin:/bin")).c_str());
    }

    // What the opener was given, once it has run.
    std::string Recorded() const
    {
        for (int i = 0; i < 500 && !fs::exists(Native("xdg-open.args")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ostringstream text;
        text << std::ifstream(Native("xdg-open.args")).rdbuf();
        return text.str();
    }

    testsupport::ScopedEnv path_{"PATH", std::getenv("PATH")};
};

} // namespace

TEST_F(ShellExecuteTest, HandsTheNameOverAsOneArgument)
{
    const char16_t* url = u"mailto:a b@example.com?subject=$(touch x);ls";
    EXPECT_GT(ShellExecuteResult(ShellExecuteW(nullptr, u"open", url, nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_EQ(Recorded(), "1|mailto:a b@example.com?subject=$(touch x);ls");
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(ShellExecuteTest, RefusesWhatItCannotOpen)
{
    EXPECT_EQ(ShellExecuteResult(ShellExecuteW(nullptr, u"open", nullptr, nullptr, nullptr, SW_SHOWNORMAL)),
              INT_PTR(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ShellExecuteResult(ShellExecuteW(nullptr, u"print", u"/tmp", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecuteResult(ShellExecuteW(nullptr, nullptr, u"/tmp", u"-x", nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    path_.Set(Native("empty").c_str());
    EXPECT_EQ(ShellExecuteResult(ShellExecuteW(nullptr, u"open", u"/tmp", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_FALSE(fs::exists(Native("xdg-open.args")));
}

// The opener runs on after the call; a failure status (nothing could open
// the name) or a signal's end reaches the handler with the name, a success
// does not.
TEST_F(ShellExecuteTest, TheHandlerHearsOfNamesTheOpenerCouldNotOpen)
{
    std::mutex mutex;
    std::vector<std::u16string> failed;
    const OpenFailedHandler previous = SetOpenFailedHandler([&](const std::u16string& name) {
        std::lock_guard lock(mutex);
        failed.push_back(name);
    });
    auto failures = [&] {
        std::lock_guard lock(mutex);
        return failed;
    };
    const struct {
        const char* end; // how the opener ends
        bool failed;
        std::u16string name;
    } cases[] = {{"exit 0", false, u"/calls/b.au"},
                 {"exit 3", true, u"/calls/a é.au"},
                 {"kill -KILL $$", true, u"/calls/c.au"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        std::ofstream(Native("xdg-open")) << "#!/bin/sh\necho > \"$0.ran\"\n" << c.end << "\n";
        const size_t expected = failures().size() + c.failed;
        ASSERT_TRUE(OpenWithDesktop(c.name));
        for (int i = 0; i < 500 && (failures().size() < expected || !fs::exists(Native("xdg-open.ran"))); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time for a report that must not come
        ASSERT_EQ(failures().size(), expected);
        if (c.failed)
            EXPECT_TRUE(failures().back() == c.name);
        fs::remove(Native("xdg-open.ran"));
    }
    SetOpenFailedHandler(previous);
}
