// The private per-user runtime folder and the files read from it: a folder
// or file that others could have made or changed is refused.
#include "win32/RuntimeFolder.h"

#include "testsupport/FileOwner.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using win32::PrivateFileRead;
using win32::PrivateRuntimeFolder;
using win32::ReadPrivateFile;

namespace {

// Gives each test a runtime folder of its own, "run", inside the test's temporary folder. Tests
// then repoint or unset the environment variables to steer which folder the code under test picks.
class RuntimeFolderTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        fs::create_directory(Native("run"));
        // Set explicitly, as the mode create_directory gives depends on the umask, and a runtime
        // folder open to others is passed over.
        fs::permissions(Native("run"), fs::perms::owner_all);
        runtime_.Set(Native("run").c_str());
    }

    // Both start with the value the variable already has. Tests change them with Set, where a null
    // pointer stands for no variable.
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")};
    testsupport::ScopedEnv temporary_{"TMPDIR", std::getenv("TMPDIR")};
};

} // namespace

TEST_F(RuntimeFolderTest, IsMadeClosedToOthersInTheRuntimeFolder)
{
    const std::string folder = PrivateRuntimeFolder("app");
    EXPECT_EQ(folder, Native("run/app"));
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a closed folder would not pass for
    // one.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PrivateRuntimeFolder("app"), folder) << "found again";
}

// Never /tmp, where another user could take the name first: without a
// runtime folder of this user's own, the user's cache folder, one per host.
TEST_F(RuntimeFolderTest, WithoutAUsableRuntimeFolderTheUsersCacheServes)
{
    // One byte is held back and the array zeroed, because gethostname need not end a name that it
    // cuts short.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string name = std::string("app-") + host;
    // With TMPDIR in the test's folder, a fallback to the temporary folder would give a path that
    // differs from the expected one under "cache".
    temporary_.Set(root_.c_str());
    testsupport::ScopedEnv cache("XDG_CACHE_HOME", Native("cache").c_str());
    fs::create_directory(Native("open"));
    fs::permissions(Native("open"), fs::perms::all);
    // Four values that do not serve: empty, not absolute, open to everyone and not there. The
    // unset variable follows below.
    for (const std::string& runtime : std::vector<std::string>{"", "relative/run", Native("open"), Native("missing")}) {
        runtime_.Set(runtime.c_str());
        EXPECT_EQ(PrivateRuntimeFolder("app"), Native("cache/" + name)) << runtime;
    }
    runtime_.Set(nullptr);
    EXPECT_EQ(PrivateRuntimeFolder("app"), Native("cache/" + name));
    // The cache folder did not exist before, so its mode shows that parents made on the way are
    // closed to others too.
    struct stat st {};
    ASSERT_EQ(::lstat(Native("cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const testsupport::ScopedEnv home("HOME", Native("home").c_str());
    fs::create_directory(Native("home"));
    // Without XDG_CACHE_HOME the cache is .cache in the home folder, which is also made when
    // missing.
    cache.Set(nullptr);
    EXPECT_EQ(PrivateRuntimeFolder("app"), Native("home/.cache/" + name));
    // Nor a cache folder others may add names to.
    fs::permissions(Native("home/.cache"), fs::perms::all);
    // XDG_RUNTIME_DIR is still unset, so no place is left and the result is the empty string
    // rather than a folder elsewhere.
    EXPECT_EQ(PrivateRuntimeFolder("other"), "");
}

// A umask that takes the owner's own bits would leave folders into which
// nothing can be put.
TEST_F(RuntimeFolderTest, FoldersAreTheOwnersWhateverTheUmask)
{
    temporary_.Set(root_.c_str());
    const testsupport::ScopedEnv cache("XDG_CACHE_HOME", Native("cache").c_str());
    // 0277 takes the owner's write bit: a plain mkdir with 0700 would give 0500. The mask belongs
    // to the whole process, so it is put back before the checks, one of which can leave the test
    // early.
    const mode_t umask = ::umask(0277);
    const std::string inRuntime = PrivateRuntimeFolder("app");
    // The first call used the runtime folder; without the variable the second has to make the
    // cache folder and its parent under the same mask.
    runtime_.Set(nullptr);
    const std::string inCache = PrivateRuntimeFolder("app");
    const std::u16string temporary = win32::CreatePrivateTempFolder(u"mail-");
    ::umask(umask);
    // Copying UTF-16 units into bytes one by one works for ASCII paths alone. An empty result
    // would fail at lstat.
    for (const std::string& folder : {inRuntime, inCache, Native("cache"), std::string(temporary.begin(), temporary.end())}) {
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(RuntimeFolderTest, RefusesAFolderOthersCouldUse)
{
    fs::create_directory(Native("run/loose"));
    // Mode 0741. The folder is neither tightened nor replaced by one in the cache; the caller gets
    // an empty string.
    fs::permissions(Native("run/loose"), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    EXPECT_EQ(PrivateRuntimeFolder("loose"), "");

    fs::create_directory(Native("elsewhere"));
    // The target would pass by itself, so the refusal is due to the link.
    fs::permissions(Native("elsewhere"), fs::perms::owner_all);
    fs::create_directory_symlink(Native("elsewhere"), Native("run/linked"));
    EXPECT_EQ(PrivateRuntimeFolder("linked"), "");

    std::ofstream(Native("run/file")) << "x";
    EXPECT_EQ(PrivateRuntimeFolder("file"), "");

    fs::create_directory(Native("run/theirs"));
    fs::permissions(Native("run/theirs"), fs::perms::owner_all);
    // Changing an owner commonly needs privileges the test run lacks. This case stands last so
    // that a skip does not lose the others.
    if (!testsupport::GiveToAnotherUser(Native("run/theirs")))
        GTEST_SKIP() << "cannot give a folder to another user here";
    EXPECT_EQ(PrivateRuntimeFolder("theirs"), "");
}

TEST_F(RuntimeFolderTest, ReadsOnlyPrivateFilesOfThisUser)
{
    const std::string folder = PrivateRuntimeFolder("app");
    // Writes a file into the private folder and then sets its exact mode, so the umask has no say
    // in the result.
    const auto plant = [&](const std::string& name, const std::string& text, fs::perms perms) {
        std::ofstream(folder + "/" + name) << text;
        fs::permissions(folder + "/" + name, perms);
        return folder + "/" + name;
    };
    // Starts with text in it to show that the output is emptied even when nothing is read.
    std::string bytes = "left over";
    EXPECT_EQ(ReadPrivateFile(folder + "/none", 16, bytes), PrivateFileRead::Missing);
    EXPECT_EQ(bytes, "");

    const std::string good = plant("good", "list", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadPrivateFile(good, 16, bytes), PrivateFileRead::Read);
    EXPECT_EQ(bytes, "list");
    // The limit is in bytes: "list" has 4, so 16 lets it through and 3 does not. The file is
    // refused whole, not cut to the limit.
    EXPECT_EQ(ReadPrivateFile(good, 3, bytes), PrivateFileRead::Refused) << "too large";
    EXPECT_EQ(bytes, "");

    const std::string loose = plant("loose", "list", fs::perms::owner_read | fs::perms::others_read);
    EXPECT_EQ(ReadPrivateFile(loose, 16, bytes), PrivateFileRead::Refused);
    // The link leads to the file that was just read successfully, so the link alone is the reason
    // for the refusal.
    fs::create_symlink(good, folder + "/link");
    EXPECT_EQ(ReadPrivateFile(folder + "/link", 16, bytes), PrivateFileRead::Refused);
    EXPECT_EQ(ReadPrivateFile(folder, 16, bytes), PrivateFileRead::Refused) << "a folder";

    // Same text and mode as "good", so after the change of hands the owner is the one difference.
    const std::string theirs = plant("theirs", "list", fs::perms::owner_read | fs::perms::owner_write);
    if (!testsupport::GiveToAnotherUser(theirs))
        GTEST_SKIP() << "cannot give a file to another user here";
    EXPECT_EQ(ReadPrivateFile(theirs, 16, bytes), PrivateFileRead::Refused);
}

TEST_F(RuntimeFolderTest, PrivateTempFoldersAreNewAndClosed)
{
    temporary_.Set(root_.c_str());
    const std::u16string first = win32::CreatePrivateTempFolder(u"mail-");
    // The same prefix again: the second call must make a new folder, not hand out the first.
    const std::u16string second = win32::CreatePrivateTempFolder(u"mail-");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    const std::string native(first.begin(), first.end());
    // rfind with position 0 tests for a prefix: the folder lies directly in TMPDIR and its name
    // starts with "mail-".
    EXPECT_EQ(native.rfind(Native("mail-"), 0), 0u) << native;
    struct stat st {};
    ASSERT_EQ(::lstat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A missing TMPDIR is neither created nor swapped for another place.
    temporary_.Set(Native("missing").c_str());
    EXPECT_TRUE(win32::CreatePrivateTempFolder(u"mail-").empty());
}

// What a killed session left goes at a later start: this user's folders of
// the prefix not changed for longer than the bound, and nothing reached
// through a link.
TEST_F(RuntimeFolderTest, StaleTempFoldersGoWithoutFollowingLinks)
{
    fs::create_directories(Native("tmp"));
    temporary_.Set(Native("tmp").c_str());
    fs::create_directories(Native("outside"));
    std::ofstream(Native("outside/id_rsa")) << "key";
    // Files at two depths make removal go down the tree, and let the later check notice a folder
    // that was emptied in part.
    const auto folder = [&](const std::string& name) {
        fs::create_directories(Native("tmp/" + name + "/sub"));
        std::ofstream(Native("tmp/" + name + "/copy.au")) << "audio";
        std::ofstream(Native("tmp/" + name + "/sub/copy.au")) << "audio";
        return Native("tmp/" + name);
    };
    // Sets the folder's own time, not that of its contents. It has to come after the folder is
    // filled, since adding an entry renews the time.
    const auto age = [](const std::string& path, std::chrono::hours hours) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - hours);
    };
    const std::string stale = folder("mail-a1b2c3");
    // One link to a file and, a level deeper, one to a folder: removal must delete the links and
    // leave what they lead to.
    fs::create_symlink(Native("outside/id_rsa"), stale + "/keys");
    fs::create_directory_symlink(Native("outside"), stale + "/sub/out");
    age(stale, std::chrono::hours(25));
    // 23 hours against a bound of 24, so age alone keeps it.
    const std::string fresh = folder("mail-d4e5f6");
    age(fresh, std::chrono::hours(23));
    const std::string target = folder("target");
    // The link's name fits the pattern and its target is 25 hours old, so code that followed the
    // link would take the target for a stale folder.
    fs::create_directory_symlink(target, Native("tmp/mail-g7h8i9"));
    age(target, std::chrono::hours(25));
    // Seven characters after the prefix, where the names that fit have six.
    const std::string otherName = folder("mail-toolong");
    age(otherName, std::chrono::hours(25));
    const std::string otherPrefix = folder("post-j1k2l3");
    age(otherPrefix, std::chrono::hours(25));

    // The bound is in seconds: 86,400, one day.
    win32::RemoveStalePrivateTempFolders(u"mail-", 24 * 60 * 60);
    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    EXPECT_TRUE(fs::exists(Native("outside/id_rsa"))) << "a link's target stays";
    for (const std::string& kept : {fresh, target, otherName, otherPrefix})
        EXPECT_TRUE(fs::exists(kept + "/sub/copy.au")) << kept;
    EXPECT_TRUE(fs::is_symlink(Native("tmp/mail-g7h8i9")));

    // Name and age both fit for removal, which leaves the owner as the reason it stays.
    const std::string theirs = Native("tmp/mail-m3n4o5");
    fs::create_directory(theirs);
    if (!testsupport::GiveToAnotherUser(theirs))
        GTEST_SKIP() << "cannot give a folder to another user here";
    age(theirs, std::chrono::hours(25));
    win32::RemoveStalePrivateTempFolders(u"mail-", 24 * 60 * 60);
    EXPECT_TRUE(fs::exists(theirs)) << "another user's folder";
}
