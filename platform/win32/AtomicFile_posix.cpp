#include "win32/AtomicFile.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

struct TemporaryName {
    std::string folder;  // "." for a bare file name
    std::string prefix;  // ".<target name>.~", followed by the suffix
};

TemporaryName TemporaryNameFor(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", "." + path + ".~"};
    return {slash == 0 ? "/" : path.substr(0, slash), "." + path.substr(slash + 1) + ".~"};
}

bool IsTemporaryOf(const TemporaryName& name, std::string_view entry)
{
    if (entry.size() != name.prefix.size() + kSuffixLength || !entry.starts_with(name.prefix))
        return false;
    return entry.substr(name.prefix.size()).find_first_not_of(kSuffixCharacters) == std::string_view::npos;
}

// Removes the temporaries that killed writers of the same target left behind.
// Only the user's own regular files are touched, and only stale ones, so a
// writer still at work keeps its file.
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
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime > kStaleTemporarySeconds)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(folder);
}

// Creates a temporary beside the target with the given mode, which the kernel
// filters by the umask. -1 with errno set when none could be created.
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
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

namespace detail {

int CreateTemporaryBeside(const std::string& target, bool ownerOnly, std::string& temporary)
{
    const TemporaryName name = TemporaryNameFor(target);
    RemoveStaleTemporaries(name);
    return CreateTemporary(name, ownerOnly ? 0600 : 0666, temporary);
}

} // namespace detail

namespace {

// Puts the finished temporary in the target's place. Unflushed, it swaps
// places with an old regular file, which then goes: ext4 writes a file
// renamed over another out to the disk at once, which costs about what a
// flush does. A rename over a folder fails, as it must.
bool PutInPlace(const std::string& temporary, const std::string& path, bool flushed)
{
    struct stat st;
    if (!flushed && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporary.c_str()); // the old file now
        return true;
    }
    return ::rename(temporary.c_str(), path.c_str()) == 0;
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

// The bytes go to a temporary beside the target, which then takes its place;
// with flush they are on the disk before that. Stale temporaries are
// removed by flushed writes, and for unflushed ones by FlushFileToDisk.
BOOL Replace(LPCWSTR fileName, std::string_view bytes, bool ownerOnly, bool flush)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = PathToNative(fileName);
    // Windows refuses to replace a file the caller may not write (a
    // read-only one above all); a rename over it would not ask.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    const TemporaryName name = TemporaryNameFor(path);
    if (flush)
        RemoveStaleTemporaries(name);
    std::string temporary;
    const int fd = CreateTemporary(name, ownerOnly ? 0600 : 0666, temporary);
    if (fd < 0) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            ok = false;
    }
    // A new file keeps the mode it was created with; a replaced one keeps its own.
    struct stat st;
    if (ownerOnly)
        ok = ok && ::fchmod(fd, 0600) == 0;
    else if (::stat(path.c_str(), &st) == 0)
        ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && (!flush || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    ok = ok && PutInPlace(temporary, path, flush);
    if (!ok) {
        SetLastErrorFromErrno(path);
        ::unlink(temporary.c_str());
        return FALSE;
    }
    // The new name, too, on the disk (a folder that cannot be flushed, as on
    // some file systems, says EINVAL and holds its names as it can).
    if (flush && !Sync(name.folder, O_DIRECTORY) && errno != EINVAL) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    return TRUE;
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
    const std::string path = PathToNative(fileName);
    const TemporaryName name = TemporaryNameFor(path);
    RemoveStaleTemporaries(name);
    if (!Sync(path, 0) || !Sync(name.folder, O_DIRECTORY)) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    return TRUE;
}

} // namespace win32
