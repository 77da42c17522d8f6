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
    std::random_device entropy;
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

BOOL WriteFileAtomically(LPCWSTR fileName, std::string_view bytes, bool ownerOnly)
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
    std::string temporary;
    int fd = detail::CreateTemporaryBeside(path, ownerOnly, temporary);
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
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        SetLastErrorFromErrno(path);
        ::unlink(temporary.c_str());
    }
    return ok ? TRUE : FALSE;
}

} // namespace win32
