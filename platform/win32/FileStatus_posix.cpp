/*
 * Translates the statx status of a directory entry into Windows attributes, times and size. The
 * entry itself is queried first and, if it is a symbolic link, its target second. The key then
 * describes the link, while the rest, apart from the reparse and hidden flags, describes the
 * target.
 */
#include "win32/FileStatus.h"

#include "win32/FileApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace win32 {

namespace {

FILETIME FileTimeOf(const statx_timestamp& t)
{
    constexpr int64_t kUnixEpochSeconds = 11'644'473'600;
    // FILETIME counts 100 ns ticks from 1601, so the Unix epoch becomes 116444736000000000. Times
    // before 1601 are clamped to 0.
    const int64_t ticks = (t.tv_sec + kUnixEpochSeconds) * 10'000'000 + t.tv_nsec / 100;
    const uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

bool IsHiddenName(std::string_view name)
{
    // ".profile" is hidden, but "." and ".." are not.
    return name.size() > 1 && name[0] == '.' && name != "..";
}

} // namespace

std::string_view LastComponent(std::string_view path)
{
    // "/a/b//" gives "b", while "//" shrinks to "/" and is returned whole.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

bool QueryFileStatus(int dirFd, const char* path, std::string_view name, FileStatus& status)
{
    constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
    const int emptyPath = *path ? 0 : AT_EMPTY_PATH; // "": dirFd itself
    struct statx entry;
    if (statx(dirFd, path, AT_SYMLINK_NOFOLLOW | emptyPath, kMask, &entry) != 0)
        return false;
    status.key = {static_cast<uint64_t>(makedev(entry.stx_dev_major, entry.stx_dev_minor)), entry.stx_ino};

    DWORD attributes = 0;
    struct statx target = entry;
    if (S_ISLNK(entry.stx_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (statx(dirFd, path, emptyPath, kMask, &target) != 0)
            target = entry;
    }
    if (S_ISDIR(target.stx_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(target.stx_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (IsHiddenName(name))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    status.attributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;

    status.lastAccessTime = FileTimeOf(target.stx_atime);
    status.lastWriteTime = FileTimeOf(target.stx_mtime);
    // Not every file system records a birth time; the mask tells whether this one did.
    status.creationTime = (target.stx_mask & STATX_BTIME) ? FileTimeOf(target.stx_btime) : status.lastWriteTime;
    status.size = S_ISREG(target.stx_mode) ? target.stx_size : 0;
    return true;
}

} // namespace win32
