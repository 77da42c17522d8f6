#include "win32/AtomicFile.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include "testsupport/FileOwner.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace win32;

namespace {

class AtomicFile : public testsupport::TempFolderTest {
protected:
    void TearDown() override { ::umask(saved_); }

    mode_t Mode(const std::string& name)
    {
        struct stat st;
        EXPECT_EQ(::stat(Native(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    }

    std::string Get(const std::string& name)
    {
        std::ifstream in(Native(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A file whose last change lies ageSeconds in the past.
    void PutAged(const std::string& name, int ageSeconds)
    {
        folder_.File(name, "partial");
        const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Native(name).c_str(), times, 0), 0);
    }

    std::set<std::string> Entries()
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A temporary written through its handle, as a writer of a large file
    // makes it; its name goes to `temporary`.
    HANDLE WrittenTemporary(std::u16string& temporary, std::string_view bytes)
    {
        const HANDLE file = CreateTemporaryFileW(Path().c_str(), u".~w", temporary);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
        return file;
    }

    // The file's name in the folder.
    static std::string NameOf(const std::u16string& path)
    {
        return std::filesystem::path(PathToNative(path)).filename();
    }

    const mode_t saved_ = ::umask(022);
};

} // namespace

TEST_F(AtomicFile, NewFileTakesTheUmask)
{
    struct Case {
        mode_t umask;
        mode_t expected;
    } cases[] = {{077, 0600}, {022, 0644}, {002, 0664}, {027, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        const std::string name = "new" + std::to_string(c.umask) + ".ini";
        ASSERT_TRUE(WriteFileAtomically(Path(name).c_str(), "a=1\n"));
        EXPECT_EQ(Get(name), "a=1\n");
        EXPECT_EQ(Mode(name), c.expected);
    }
}

TEST_F(AtomicFile, ReplacedFileKeepsItsMode)
{
    for (mode_t mode : {0600, 0640, 0664, 0751}) {
        SCOPED_TRACE(mode);
        folder_.File("kept.ini", "old");
        ASSERT_EQ(::chmod(Native("kept.ini").c_str(), mode), 0);
        ::umask(077);
        ASSERT_TRUE(WriteFileAtomically(Path("kept.ini").c_str(), "new"));
        EXPECT_EQ(Get("kept.ini"), "new");
        EXPECT_EQ(Mode("kept.ini"), mode);
        ::umask(022);
    }
    ASSERT_TRUE(WriteFileAtomically(Path("kept.ini").c_str(), "secret", true));
    EXPECT_EQ(Mode("kept.ini"), 0600u);
    // Not even a umask that takes the owner's own write bit changes it.
    ::umask(0377);
    for (const bool ownerOnly : {false, true}) {
        ASSERT_TRUE(WriteFileAtomically(Path("kept.ini").c_str(), "secret", ownerOnly));
        EXPECT_EQ(Mode("kept.ini"), 0600u);
    }
}

TEST_F(AtomicFile, StaleTemporariesOfTheTargetAreRemoved)
{
    PutAged(".list.csv.~Ab3dE9", 120);   // a killed writer's
    PutAged(".list.csv.~Zz0yQ1", 5);     // another writer still at work
    PutAged(".other.csv.~Ab3dE9", 120);  // another target's
    PutAged(".list.csv.~Ab3dE", 120);    // not one of ours: too short
    PutAged("list.csv.Ab3dE9", 120);     // not one of ours: not hidden
    ASSERT_TRUE(WriteFileAtomically(Path("list.csv").c_str(), "rows"));
    EXPECT_EQ(Get("list.csv"), "rows");
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", ".list.csv.~Zz0yQ1", ".other.csv.~Ab3dE9",
                                                ".list.csv.~Ab3dE", "list.csv.Ab3dE9"}));
}

TEST_F(AtomicFile, StaleFolderOrLinkIsLeftAlone)
{
    folder_.Folder(".list.csv.~Folder");
    folder_.File("outside", "keep");
    std::filesystem::create_symlink(Native("outside"), Native(".list.csv.~LinkTo"));
    const timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(".list.csv.~Folder").c_str(), old, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(".list.csv.~LinkTo").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, Native("outside").c_str(), old, 0), 0);
    ASSERT_TRUE(WriteFileAtomically(Path("list.csv").c_str(), "rows"));
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", "outside", ".list.csv.~Folder", ".list.csv.~LinkTo"}));
    EXPECT_EQ(Get("outside"), "keep");
}

// A file written through a handle: its temporary may be read by its owner
// alone until it takes the file's place, and then has the replaced file's
// mode, or a new file's.
TEST_F(AtomicFile, TemporaryFileTakesTheModeOfTheFileItReplaces)
{
    const struct {
        const char* name;
        mode_t replaced; // 0: none
        mode_t umask;
        mode_t expected;
    } cases[] = {{"owner.au", 0600, 022, 0600}, {"group.au", 0664, 077, 0664}, {"new.au", 0, 022, 0644},
                 {"newer.au", 0, 027, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.replaced) {
            folder_.File(c.name, "old");
            ASSERT_EQ(::chmod(Native(c.name).c_str(), c.replaced), 0);
        }
        ::umask(c.umask);
        std::u16string temporary;
        const HANDLE file = WrittenTemporary(temporary, "new");
        const std::string name = NameOf(temporary);
        EXPECT_TRUE(name.starts_with(".~w") && name.size() == 9) << name;
        EXPECT_EQ(Mode(name), 0600u);
        ASSERT_TRUE(ReplaceFileWithTemporaryW(Path(c.name).c_str(), temporary.c_str(), file));
        CloseHandle(file);
        EXPECT_EQ(Get(c.name), "new");
        EXPECT_EQ(Mode(c.name), c.expected);
    }
    EXPECT_EQ(Entries(), (std::set<std::string>{"owner.au", "group.au", "new.au", "newer.au"}));
    std::u16string temporary;
    EXPECT_EQ(CreateTemporaryFileW(Path().c_str(), u"../.~w", temporary), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// A mode is taken over only from a regular file of the user's at the name
// itself, and never its set-user-ID, set-group-ID or sticky bit; a link
// (to the user's own file too: the link is replaced, its target has no
// say), or another user's file, gives what a new file gets. So both
// writers do.
TEST_F(AtomicFile, ModeComesOnlyFromARegularFileOfTheUsers)
{
    enum class Kind { Regular, OtherUsers, LinkToOwn, LinkToDevice };
    const struct {
        const char* name;
        Kind kind;
        mode_t replaced; // the regular file's
        mode_t umask;
        mode_t expected;
        const char* device = nullptr;
    } cases[] = {
        {"setuid", Kind::Regular, 04755, 022, 0755},
        {"setgid", Kind::Regular, 02775, 077, 0775},
        {"sticky", Kind::Regular, 01640, 022, 0640},
        {"others", Kind::OtherUsers, 0640, 022, 0644},
        {"link to own", Kind::LinkToOwn, 0640, 077, 0600},
        {"link to own, wider", Kind::LinkToOwn, 0755, 022, 0644},
        {"link to null", Kind::LinkToDevice, 0, 077, 0600, "/dev/null"},
        {"link to zero", Kind::LinkToDevice, 0, 022, 0644, "/dev/zero"},
    };
    const bool canGiveAway = ::geteuid() == 0;
    for (const bool throughHandle : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (throughHandle ? ", through a handle" : ", from memory"));
            if (c.kind == Kind::OtherUsers && !canGiveAway)
                continue; // only root may give a file away
            std::filesystem::remove(Native("out"));
            std::filesystem::remove(Native("own"));
            ::umask(022);
            const std::string file = c.kind == Kind::LinkToOwn ? "own" : "out";
            if (c.kind == Kind::LinkToDevice) {
                std::filesystem::create_symlink(c.device, Native("out"));
            } else {
                folder_.File(file, "old");
                ASSERT_EQ(::chmod(Native(file).c_str(), c.replaced), 0);
                if (c.kind == Kind::LinkToOwn)
                    std::filesystem::create_symlink(Native("own"), Native("out"));
                if (c.kind == Kind::OtherUsers) {
                    ASSERT_TRUE(testsupport::GiveToAnotherUser(Native(file)));
                }
            }
            ::umask(c.umask);
            if (throughHandle) {
                std::u16string temporary;
                const HANDLE handle = WrittenTemporary(temporary, "new");
                EXPECT_TRUE(ReplaceFileWithTemporaryW(Path("out").c_str(), temporary.c_str(), handle));
                CloseHandle(handle);
            } else {
                EXPECT_TRUE(WriteFileAtomically(Path("out").c_str(), "new"));
            }
            struct stat st;
            ASSERT_EQ(::lstat(Native("out").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
            EXPECT_EQ(Get("out"), "new");
        }
    }
}

// Another account links an export's or a join's name in a shared folder to
// the user's 0755 file: the output is a new file of the user's, and the
// file linked to keeps its mode and bytes.
TEST_F(AtomicFile, ALinkAnotherAccountPutAtTheNameLendsTheOutputNoMode)
{
    if (!testsupport::CanActAsAnotherUser())
        GTEST_SKIP() << testsupport::NeedsAnotherUser;
    const std::string team = testsupport::TeamFolder(folder_.path()).string();
    folder_.File("wide.txt", "the user's own");
    ASSERT_EQ(::chmod(Native("wide.txt").c_str(), 0755), 0);
    for (const mode_t umask : {mode_t(022), mode_t(077)}) {
        for (const bool throughHandle : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::oct << "umask " << umask
                                            << (throughHandle ? ", a join" : ", an export"));
            const std::string output = team + "/list.csv";
            ::unlink(output.c_str());
            ASSERT_TRUE(testsupport::AsAnotherUser(
                [&] { return ::symlink(Native("wide.txt").c_str(), output.c_str()) == 0; }));
            ::umask(umask);
            if (throughHandle) {
                std::u16string temporary;
                const HANDLE handle = WrittenTemporary(temporary, "rows");
                EXPECT_TRUE(ReplaceFileWithTemporaryW(PathFromNative(output).c_str(), temporary.c_str(), handle));
                CloseHandle(handle);
            } else {
                EXPECT_TRUE(WriteFileAtomically(PathFromNative(output).c_str(), "rows"));
            }
            ::umask(022);
            struct stat st;
            ASSERT_EQ(::lstat(output.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~umask) << std::oct << (st.st_mode & 07777);
            EXPECT_EQ(Mode("wide.txt"), 0755u);
            EXPECT_EQ(Get("wide.txt"), "the user's own");
        }
    }
}

// Another account renames its own file over the temporary between the
// writer's look at the name and the move: the file is not left in the
// output's place, the old output stays (a new one stays absent), and the
// writer says it failed. By every writer: from memory, through a handle,
// and a copy.
TEST_F(AtomicFile, ASwapJustBeforeTheMoveLeavesTheOutputAsItWas)
{
    if (!testsupport::CanActAsAnotherUser())
        GTEST_SKIP() << testsupport::NeedsAnotherUser;
    const std::string team = testsupport::TeamFolder(folder_.path()).string();
    folder_.File("recording.au", "copied");
    enum class Writer { Memory, Handle, Copy };
    for (const Writer writer : {Writer::Memory, Writer::Handle, Writer::Copy}) {
        for (const bool oldOutput : {true, false}) {
            SCOPED_TRACE(testing::Message() << "writer " << int(writer) << (oldOutput ? ", over an old output" : ""));
            const std::string output = team + "/out.au";
            ::unlink(output.c_str());
            if (oldOutput)
                std::ofstream(output) << "old output";
            bool swapped = false;
            detail::SetBeforeRenameHookForTesting([&](const std::string& temporary) {
                swapped = testsupport::AsAnotherUser([&] {
                    const std::string own = team + "/own";
                    std::ofstream(own) << "ATTACKER CONTENT\n";
                    return ::rename(own.c_str(), temporary.c_str()) == 0;
                });
            });
            SetLastError(0);
            BOOL written = FALSE;
            const std::u16string target = PathFromNative(output);
            if (writer == Writer::Memory) {
                written = WriteFileAtomically(target.c_str(), "joined");
            } else if (writer == Writer::Handle) {
                std::u16string temporary;
                const HANDLE file = CreateTemporaryFileW(PathFromNative(team).c_str(), u".~join", temporary);
                DWORD done = 0;
                EXPECT_TRUE(WriteFile(file, "joined", 6, &done, nullptr));
                written = ReplaceFileWithTemporaryW(target.c_str(), temporary.c_str(), file);
                CloseHandle(file);
            } else {
                written = CopyFileW(Path("recording.au").c_str(), target.c_str(), FALSE);
            }
            const DWORD error = GetLastError();
            detail::SetBeforeRenameHookForTesting(nullptr);
            EXPECT_TRUE(swapped);
            EXPECT_FALSE(written);
            EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
            struct stat st;
            if (oldOutput) {
                std::ifstream in(output);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old output");
            } else {
                EXPECT_NE(::lstat(output.c_str(), &st), 0) << "the attacker's file is the output";
            }
            for (const auto& entry : std::filesystem::directory_iterator(team))
                ::unlink(entry.path().c_str());
        }
    }
}

// In a folder others may write to, another user may give the temporary's
// name to a link to the user's private file while it is written: the link
// is never moved over the target, the private file keeps its mode and bytes.
TEST_F(AtomicFile, ATemporaryWhoseNameWasTakenIsNotMoved)
{
    folder_.File("secret", "private");
    ASSERT_EQ(::chmod(Native("secret").c_str(), 0600), 0);
    folder_.File("out.au", "old");
    std::u16string temporary;
    const HANDLE file = WrittenTemporary(temporary, "joined");
    const std::string name = NameOf(temporary);
    std::filesystem::rename(Native(name), Native("aside"));
    std::filesystem::create_symlink(Native("secret"), Native(name));
    EXPECT_FALSE(ReplaceFileWithTemporaryW(Path("out.au").c_str(), temporary.c_str(), file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    CloseHandle(file);
    EXPECT_EQ(Mode("secret"), 0600u);
    EXPECT_EQ(Get("secret"), "private");
    EXPECT_EQ(Get("out.au"), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(Native(name)));
    EXPECT_EQ(Get("aside"), "joined");
}

// The same by a writer from memory: a watcher gives the temporary's name to
// a link as soon as the temporary appears, while its bytes are written.
TEST_F(AtomicFile, AWrittenFileWhoseTemporaryWasSwappedIsNotMoved)
{
    folder_.File("secret", "private");
    ASSERT_EQ(::chmod(Native("secret").c_str(), 0600), 0);
    folder_.File("list.csv", "old");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, root_.c_str(), IN_CREATE), 0);
    std::thread attacker([&] {
        alignas(inotify_event) char buffer[4096];
        if (::read(watch, buffer, sizeof buffer) <= 0)
            return;
        const std::string name = reinterpret_cast<const inotify_event*>(buffer)->name;
        std::filesystem::rename(Native(name), Native("aside"));
        std::filesystem::create_symlink(Native("secret"), Native(name));
    });
    const bool written = WriteFileAtomically(Path("list.csv").c_str(), std::string(64 << 20, 'r'));
    const DWORD error = GetLastError();
    attacker.join();
    ::close(watch);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Mode("secret"), 0600u);
    EXPECT_EQ(Get("secret"), "private");
    EXPECT_EQ(Get("list.csv"), "old");
    EXPECT_FALSE(std::filesystem::is_symlink(Native("list.csv")));
}

// A writer waiting longer than a minute (a read blocked on a slow share)
// holds a lock on its temporary: the sweep passes over it, and takes it
// once the writer is gone. A killed writer's, unlocked, is swept.
TEST_F(AtomicFile, ALockedTemporaryOutlivesTheSweep)
{
    PutAged(".~wHeld01", 120);
    PutAged(".~wKilled", 120);
    const int held = ::open(Native(".~wHeld01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::u16string temporary;
    const HANDLE waiting = WrittenTemporary(temporary, "audio");
    const std::string name = NameOf(temporary);
    const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(name).c_str(), old, 0), 0);

    detail::RemoveStaleTemporaries(root_, ".~w");
    EXPECT_EQ(Entries(), (std::set<std::string>{".~wHeld01", name}));

    ::close(held);
    CloseHandle(waiting);
    detail::RemoveStaleTemporaries(root_, ".~w");
    EXPECT_EQ(Entries(), std::set<std::string>{});
}

TEST_F(AtomicFile, FileTheCallerMayNotWriteIsNotReplaced)
{
    // A folder the caller may write, holding a read-only file: only the
    // file's mode stands in the way.
    folder_.File("kept.ini", "old");
    ASSERT_EQ(::chmod(Native("kept.ini").c_str(), 0444), 0);
    {
        const testsupport::PermissionBitsHold hold;
        EXPECT_FALSE(WriteFileAtomically(Path("kept.ini").c_str(), "new"));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(ReplaceFileUnflushed(Path("kept.ini").c_str(), "new"));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    // Root may write any file, yet a read-only one is refused to it too,
    // as Windows refuses it to an administrator.
    EXPECT_FALSE(WriteFileAtomically(Path("kept.ini").c_str(), "new"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ReplaceFileUnflushed(Path("kept.ini").c_str(), "new"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get("kept.ini"), "old");
    EXPECT_EQ(Entries(), (std::set<std::string>{"kept.ini"}));
}

// A FIFO or a device at the name is the user's: it is neither replaced by
// a file nor written through; a link to one is replaced, as any link is.
TEST_F(AtomicFile, AFifoOrDeviceIsNotReplaced)
{
    ASSERT_EQ(::mkfifo(Native("fifo.ini").c_str(), 0600), 0);
    EXPECT_FALSE(WriteFileAtomically(Path("fifo.ini").c_str(), "new"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FILE_TYPE));
    EXPECT_FALSE(ReplaceFileUnflushed(Path("fifo.ini").c_str(), "new"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FILE_TYPE));
    struct stat st;
    ASSERT_EQ(::lstat(Native("fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(), (std::set<std::string>{"fifo.ini"}));

    std::filesystem::create_symlink("/dev/null", Native("device.ini"));
    EXPECT_TRUE(WriteFileAtomically(Path("device.ini").c_str(), "new"));
    EXPECT_EQ(Get("device.ini"), "new");
}

// A writer killed halfway (here by the file size limit, whose signal ends
// the process) leaves its temporary: it holds the target's first bytes and
// may be read by the owner alone, whatever the target allows.
TEST_F(AtomicFile, TemporaryIsPrivateWhileWritten)
{
    for (mode_t mode : {0600, 0644, 0751}) {
        SCOPED_TRACE(mode);
        folder_.File("target.ini", "old");
        ASSERT_EQ(::chmod(Native("target.ini").c_str(), mode), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            const struct rlimit limit = {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            WriteFileAtomically(Path("target.ini").c_str(), std::string(65536, 's'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        std::set<std::string> left = Entries();
        left.erase("target.ini");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(Mode(*left.begin()), 0600u);
        EXPECT_EQ(Get(*left.begin()), std::string(4096, 's'));
        EXPECT_EQ(Get("target.ini"), "old");
        std::filesystem::remove(Native(*left.begin()));
    }
}

namespace {

// Whether a part of the open file waits for its blocks (delayed allocation);
// nullopt where the file system shows no extent map.
std::optional<bool> AwaitsBlocks(int fd)
{
    alignas(fiemap) char buffer[sizeof(fiemap) + 32 * sizeof(fiemap_extent)] = {};
    auto* map = reinterpret_cast<fiemap*>(buffer);
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = 32;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
        return std::nullopt;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_DELALLOC)
            return true;
    return false;
}

} // namespace

// A file not flushed must still be whole after a power cut: ext4 commits
// the blocks of a file renamed over another with the rename, since it
// allocates them then. The temporary takes the target's place by an
// exchange of the two names, at which ext4 does not, so the writer has its
// blocks allocated first: none of the replacement waits for them.
TEST_F(AtomicFile, AnUnflushedReplacementHasItsBlocksWhenItTakesThePlace)
{
    {
        folder_.File("probe", std::string(1 << 20, 'p'));
        const int probe = ::open(Native("probe").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        const std::optional<bool> delayed = AwaitsBlocks(probe);
        ::close(probe);
        if (!delayed.value_or(false))
            GTEST_SKIP() << "the test folder's file system allocates blocks at once, or shows no extents";
    }
    folder_.File("list.csv", "old");
    ASSERT_TRUE(ReplaceFileUnflushed(Path("list.csv").c_str(), std::string(1 << 20, 'n')));
    const int fd = ::open(Native("list.csv").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(AwaitsBlocks(fd), std::optional<bool>(false));
    ::close(fd);
    EXPECT_EQ(Get("list.csv"), std::string(1 << 20, 'n'));
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", "probe"}));
}

// A name of up to the file system's 255 bytes saves, however near the
// limit it is; the temporary then takes a shorter name of its own. A
// longer name is refused for what it is.
TEST_F(AtomicFile, NamesUpToTheLimitSave)
{
    std::string cjk;
    for (int i = 0; i < 85; ++i)
        cjk += "\xe9\x8c\xb2"; // 録, three bytes
    struct Case {
        std::string name;
        bool saves;
    } cases[] = {{"a", true}, {std::string(246, 'b'), true}, {std::string(247, 'c'), true},
                 {std::string(255, 'd'), true}, {cjk, true}, {std::string(256, 'e'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        for (const bool flushed : {true, false}) {
            const bool saved = flushed ? WriteFileAtomically(Path(c.name).c_str(), "rows")
                                       : ReplaceFileUnflushed(Path(c.name).c_str(), "rows");
            EXPECT_EQ(saved, c.saves);
            if (!c.saves) {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
            }
        }
        // Written new, then replaced: only the file is left.
        EXPECT_EQ(Entries(), c.saves ? std::set<std::string>{c.name} : std::set<std::string>{});
        if (c.saves) {
            EXPECT_EQ(Get(c.name), "rows");
            std::filesystem::remove(Native(c.name));
        }
    }
}

// Unflushed, a replacement is still whole at once: a reader of the old file
// keeps it, the path gives the new bytes, the mode stays and no temporary is
// left. The flush then sweeps what killed writers left.
TEST_F(AtomicFile, UnflushedReplacementIsWholeAndTheFlushSweeps)
{
    ASSERT_TRUE(ReplaceFileUnflushed(Path("list.csv").c_str(), "first"));
    EXPECT_EQ(Get("list.csv"), "first");
    ASSERT_EQ(::chmod(Native("list.csv").c_str(), 0640), 0);
    std::ifstream reader(Native("list.csv"), std::ios::binary);
    PutAged(".list.csv.~Ab3dE9", 120);
    ASSERT_TRUE(ReplaceFileUnflushed(Path("list.csv").c_str(), "second"));
    EXPECT_EQ(Get("list.csv"), "second");
    EXPECT_EQ(Mode("list.csv"), 0640u);
    std::string old;
    std::getline(reader, old);
    EXPECT_EQ(old, "first");
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", ".list.csv.~Ab3dE9"}));

    ASSERT_TRUE(FlushFileToDisk(Path("list.csv").c_str()));
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv"}));
    folder_.Folder("folder");
    EXPECT_FALSE(ReplaceFileUnflushed(Path("folder").c_str(), "x"));
    EXPECT_EQ(Entries(), (std::set<std::string>{"list.csv", "folder"}));
    EXPECT_FALSE(FlushFileToDisk(Path("gone.csv").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}
