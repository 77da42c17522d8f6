#include "win32/AtomicFile.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/FileObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

namespace win32 {

namespace {

// A temporary left older than this belongs to a writer that was killed: a
// live one renames its file within moments.
constexpr time_t kStaleTemporarySeconds = 60;

constexpr char kSuffixCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 6;
// The longest name a folder entry may have on Linux file systems, in bytes.
constexpr size_t kNameMax = NAME_MAX;

struct TemporaryName {
    std::string folder;  // "." for a bare file name
    std::string prefix;  // ".<target name>.~", followed by the suffix
};

TemporaryName TemporaryNameFor(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string::npos ? path : std::string_view(path).substr(slash + 1);
    // The dot, ".~" and the suffix must fit beside the name: of a longer
    // name only the start is taken, cut before a character, not inside one.
    constexpr size_t room = kNameMax - 3 - kSuffixLength;
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut);
    }
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return {std::move(folder), "." + std::string(name) + ".~"};
}

bool IsTemporaryOf(const TemporaryName& name, std::string_view entry)
{
    if (entry.size() != name.prefix.size() + kSuffixLength || !entry.starts_with(name.prefix))
        return false;
    return entry.substr(name.prefix.size()).find_first_not_of(kSuffixCharacters) == std::string_view::npos;
}

// Whether a writer holds the lock on the stale-looking file `seen` at the
// entry: one waiting on a slow read keeps its temporary however old it is.
// The entry is opened without following a link and must still be that file.
// A file its owner may not read cannot be asked; it is not a writer's.
bool InUse(int folderFd, const char* entry, const struct stat& seen)
{
    const int fd = ::openat(folderFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno != EACCES;
    struct stat opened;
    const bool inUse = ::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino
                    || ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return inUse;
}

// Removes the temporaries that killed writers of the same target left behind.
// Only the user's own regular files are touched, and only stale ones no
// writer holds, so a writer still at work keeps its file.
void RemoveStaleTemporaries(const TemporaryName& name)
{
    DIR* folder = ::opendir(name.folder.c_str());
    if (!folder)
        return;
    const int folderFd = ::dirfd(folder);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsTemporaryOf(name, entry->d_name))
            continue;
        struct stat st;
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime > kStaleTemporarySeconds
            && !InUse(folderFd, entry->d_name, st))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(folder);
}

// Creates a temporary beside the target with the given mode, which the kernel
// filters by the umask, locked for as long as the descriptor is open (a file
// system without locks leaves it unlocked). -1 with errno set when none could
// be created.
int CreateTemporary(const TemporaryName& name, mode_t mode, std::string& temporary)
{
    // Seeded once per thread: a seed costs a call into the system.
    thread_local std::mt19937 entropy{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kSuffixCharacters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = name.folder + "/" + name.prefix;
        for (size_t i = 0; i < kSuffixLength; ++i)
            temporary += kSuffixCharacters[pick(entropy)];
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The process's umask. /proc tells it without setting it, which another
// thread creating a file at the same moment would feel.
mode_t CurrentUmask()
{
    char status[4096];
    ssize_t size = -1;
    if (const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); fd >= 0) {
        size = ::read(fd, status, sizeof status - 1);
        ::close(fd);
    }
    if (size > 0) {
        status[size] = '\0';
        if (const char* line = std::strstr(status, "\nUmask:"))
            return mode_t(std::strtoul(line + 7, nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The mode a file written in place of the entry `replaced` (as lstat saw
// it) gets: its permission bits when it is a regular file of the user's,
// else what a new file of the user gets. A link is replaced, not written
// through, so what it points at has no say; nor has a device's 0666 or
// another user's choice; and a set-user-ID bit must never come to new
// contents.
mode_t ModeReplacingEntry(const struct stat* replaced)
{
    if (replaced && S_ISREG(replaced->st_mode) && replaced->st_uid == ::geteuid())
        return replaced->st_mode & 0777;
    return detail::NewFileMode();
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry at path is the file `file` (not a link to it). In a
// folder others may write to, a temporary's name may have been given to
// another file, or to a link to one, while it was written.
bool Names(const std::string& path, const struct stat& file)
{
    struct stat entry;
    return ::lstat(path.c_str(), &entry) == 0 && SameFile(entry, file);
}

bool Absent(const std::string& path)
{
    struct stat entry;
    return ::lstat(path.c_str(), &entry) != 0 && errno == ENOENT;
}

void RemoveIfNames(const std::string& path, const struct stat& file)
{
    if (Names(path, file))
        ::unlink(path.c_str());
}

int Rename(const std::string& from, const std::string& to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// The names were exchanged: the target must now be the file written and
// the temporary's name hold the old target (or nothing, removed since).
// Else the file moved was not the one written (its name was given to
// another file after the look), or the target changed after its look: the
// names are exchanged back, which puts the old target in its place again.
DWORD ExchangedOrBack(const std::string& temporary, const std::string& target, const struct stat& written,
                      const struct stat& old)
{
    if (Names(target, written) && (Names(temporary, old) || Absent(temporary))) {
        RemoveIfNames(temporary, old);
        return ERROR_SUCCESS;
    }
    Rename(temporary, target, RENAME_EXCHANGE);
    return ERROR_FILE_NOT_FOUND;
}

// Moved to a name that was free: it must be the file written; else what
// was moved goes back, and the name is free again.
DWORD MovedOrBack(const std::string& temporary, const std::string& target, const struct stat& written)
{
    if (Names(target, written))
        return ERROR_SUCCESS;
    Rename(target, temporary, RENAME_NOREPLACE);
    return ERROR_FILE_NOT_FOUND;
}

// A file system without exchange or no-replace renames (EINVAL), or a
// kernel without renameat2 (ENOSYS).
bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS;
}

// There, a rename (a link, where the target must be free), after which a
// swap can only be found, not undone.
DWORD MovedAndLooked(const std::string& temporary, const std::string& target, const struct stat& written,
                     bool replace)
{
    const bool moved = replace ? ::rename(temporary.c_str(), target.c_str()) == 0
                               : ::link(temporary.c_str(), target.c_str()) == 0;
    if (!moved)
        return errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno, target);
    if (!replace)
        ::unlink(temporary.c_str());
    return Names(target, written) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

bool Sync(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

namespace detail {

int CreateTemporaryBeside(const std::string& target, std::string& temporary)
{
    const TemporaryName name = TemporaryNameFor(target);
    RemoveStaleTemporaries(name);
    return CreateTemporary(name, 0600, temporary);
}

mode_t NewFileMode()
{
    return 0666 & ~CurrentUmask();
}

mode_t ModeReplacing(const std::string& path)
{
    struct stat entry;
    return ModeReplacingEntry(::lstat(path.c_str(), &entry) == 0 ? &entry : nullptr);
}

DWORD PutTemporaryInPlace(int fd, const std::string& temporary, const std::string& target, bool replace)
{
    struct stat written;
    if (::fstat(fd, &written) != 0)
        return ErrorFromErrno(errno, target);
    // What another user put at the temporary's name is not moved over the target.
    if (!Names(temporary, written))
        return ERROR_FILE_NOT_FOUND;
    // ext4 allocates the blocks of a file renamed over another, so that they
    // are committed with the rename, but not at an exchange: a file not
    // flushed has them allocated here (a flushed one has them already).
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    RunBeforeRenameHook(temporary);
    // A target that comes or goes between its look and the move is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat old;
        if (::lstat(target.c_str(), &old) == 0) {
            if (!replace)
                return ERROR_FILE_EXISTS;
            if (S_ISDIR(old.st_mode))
                return ERROR_ACCESS_DENIED; // as a rename over a folder fails
            if (Rename(temporary, target, RENAME_EXCHANGE) == 0)
                return ExchangedOrBack(temporary, target, written, old);
        } else if (errno != ENOENT) {
            return ErrorFromErrno(errno, target);
        } else if (Rename(temporary, target, RENAME_NOREPLACE) == 0) {
            return MovedOrBack(temporary, target, written);
        } else if (errno == EEXIST && !replace) {
            return ERROR_FILE_EXISTS;
        }
        if (Unsupported(errno))
            return MovedAndLooked(temporary, target, written, replace);
        if (errno != ENOENT && errno != EEXIST)
            return ErrorFromErrno(errno, target);
    }
    return ERROR_FILE_NOT_FOUND;
}

void RemoveTemporary(int fd, const std::string& temporary)
{
    struct stat written;
    if (::fstat(fd, &written) == 0)
        RemoveIfNames(temporary, written);
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix)
{
    RemoveStaleTemporaries(TemporaryName{folder, prefix});
}

// The bytes go to a temporary beside the target, readable by its owner
// alone until it has the file's mode, just before it takes the target's
// place by a rename over it: ext4 writes a file renamed over another out
// with the rename, so a crash leaves the old bytes or the new ones. A new
// file has no old bytes to fall back on and is flushed first. Stale
// temporaries are removed by flushed writes, and for unflushed ones by
// FlushFile.
DWORD ReplaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode, bool flush)
{
    struct stat target;
    const bool exists = ::stat(path.c_str(), &target) == 0;
    // Windows refuses to replace a read-only file, to administrators too,
    // and any file the caller may not write; a rename over it would not ask.
    // A name too long for a folder entry is refused here (ENAMETOOLONG).
    if (exists && (target.st_mode & 0222) == 0)
        return ERROR_ACCESS_DENIED;
    // A FIFO, device or socket at the name is the user's, not a file to
    // replace (a link is replaced, its target left as it is; a folder is
    // refused when the file would take its place).
    struct stat entry;
    const bool named = ::lstat(path.c_str(), &entry) == 0;
    if (named && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode) && !S_ISDIR(entry.st_mode))
        return ERROR_BAD_FILE_TYPE;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return ErrorFromErrno(errno, path);
    if (!mode)
        mode = ModeReplacingEntry(named ? &entry : nullptr);
    const TemporaryName name = TemporaryNameFor(path);
    if (flush)
        RemoveStaleTemporaries(name);
    std::string temporary;
    const int fd = CreateTemporary(name, 0600, temporary);
    if (fd < 0)
        return ErrorFromErrno(errno, path);
    // A new file has no old bytes to fall back on: it is on the disk before its name.
    const bool durable = flush || !exists;
    const bool ok = WriteAll(fd, bytes) && ::fchmod(fd, *mode) == 0 && (!durable || ::fsync(fd) == 0);
    // The descriptor, and with it the lock, is held until the move.
    DWORD error = ok ? PutTemporaryInPlace(fd, temporary, path, true) : ErrorFromErrno(errno, path);
    if (error)
        RemoveTemporary(fd, temporary);
    if (::close(fd) != 0 && !error)
        error = ErrorFromErrno(errno, path);
    if (error)
        return error;
    // The new name, too, on the disk (a folder that cannot be flushed, as on
    // some file systems, says EINVAL and holds its names as it can).
    if (durable && !Sync(name.folder, O_DIRECTORY) && errno != EINVAL)
        return ErrorFromErrno(errno, path);
    return ERROR_SUCCESS;
}

namespace {
std::function<void(const std::string&)>& BeforeRenameHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void SetBeforeRenameHookForTesting(std::function<void(const std::string& temporary)> hook)
{
    BeforeRenameHook() = std::move(hook);
}

void RunBeforeRenameHook(const std::string& temporary)
{
    if (BeforeRenameHook())
        BeforeRenameHook()(temporary);
}

DWORD FlushFile(const std::string& path)
{
    const TemporaryName name = TemporaryNameFor(path);
    RemoveStaleTemporaries(name);
    if (!Sync(path, 0) || !Sync(name.folder, O_DIRECTORY))
        return ErrorFromErrno(errno, path);
    return ERROR_SUCCESS;
}

} // namespace detail

namespace {

BOOL Replace(LPCWSTR fileName, std::string_view bytes, bool ownerOnly, bool flush)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD error = detail::ReplaceFile(PathToNative(fileName), bytes,
                                            ownerOnly ? std::optional<mode_t>(0600) : std::nullopt, flush);
    if (error)
        SetLastError(error);
    return error == ERROR_SUCCESS;
}

} // namespace

BOOL WriteFileAtomically(LPCWSTR fileName, std::string_view bytes, bool ownerOnly)
{
    return Replace(fileName, bytes, ownerOnly, true);
}

BOOL ReplaceFileUnflushed(LPCWSTR fileName, std::string_view bytes)
{
    return Replace(fileName, bytes, false, false);
}

BOOL FlushFileToDisk(LPCWSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD error = detail::FlushFile(PathToNative(fileName));
    if (error)
        SetLastError(error);
    return error == ERROR_SUCCESS;
}

HANDLE CreateTemporaryFileW(LPCWSTR folder, LPCWSTR prefix, std::u16string& temporary)
{
    // The prefix is a name in the folder, not a way out of it.
    if (!folder || !prefix || !*prefix || std::u16string_view(prefix).find(u'/') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string nativeFolder = PathToNative(folder);
    while (nativeFolder.size() > 1 && nativeFolder.back() == '/')
        nativeFolder.pop_back();
    const TemporaryName name{nativeFolder.empty() ? "." : nativeFolder, PathToNative(prefix)};
    RemoveStaleTemporaries(name);
    std::string path;
    const int fd = CreateTemporary(name, 0600, path);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetLastErrorFromErrno(name.folder);
        if (fd >= 0)
            ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // No other open shares the new file, so it takes no part in the share
    // table: the descriptor is the handle's as it is.
    temporary = PathFromNative(path);
    return RegisterHandle(std::make_shared<FileObject>(fd, GENERIC_WRITE,
                                                       FileKey{uint64_t(st.st_dev), uint64_t(st.st_ino)},
                                                       FILE_TYPE_DISK, path, false));
}

BOOL ReplaceFileWithTemporaryW(LPCWSTR fileName, LPCWSTR temporary, HANDLE file)
{
    if (!fileName || !temporary) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::shared_ptr<FileObject> object = LookupFile(file);
    if (!object)
        return FALSE;
    const int fd = object->Descriptor();
    const std::string target = PathToNative(fileName);
    if (::fchmod(fd, detail::ModeReplacing(target)) != 0 || ::fsync(fd) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    DWORD error = MoveTemporaryOver(fd, PathToNative(temporary), target);
    if (!error && !Sync(TemporaryNameFor(target).folder, O_DIRECTORY) && errno != EINVAL)
        error = ErrorFromErrno(errno, target);
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

} // namespace win32
