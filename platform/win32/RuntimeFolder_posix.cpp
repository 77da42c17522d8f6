#include "win32/RuntimeFolder.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/ShellFolders.h"
#include "win32/ShellPath.h"
#include "win32/ShellFileOperation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace win32 {

namespace {

bool closedToOthers(const struct stat& st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A folder of ours in which no one else may make or rename a name.
bool noOneElseWrites(const std::string& folder)
{
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes the folder when missing, its owner's to use whatever the umask.
// False when it is missing and cannot be made.
bool makeFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) == 0)
        return PathMakePrivateToOwnerW(PathFromNative(folder).c_str());
    return errno == EEXIST;
}

// The user's cache folder, made when missing; empty when others could add
// names to it. A folder per host: a home shared between hosts must not mix
// their processes.
std::string cacheFolder(std::string_view name)
{
    WCHAR path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    const std::string cache = PathToNative(path);
    if (!makeFolder(cache) || !noOneElseWrites(cache))
        return {};
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || std::string_view(host).find('/') != std::string_view::npos)
        host[0] = 0;
    return cache + "/" + std::string(name) + (*host ? "-" + std::string(host) : std::string());
}

std::string temporaryRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? tmp : "/tmp";
}

// The letters mkdtemp puts behind the prefix.
constexpr size_t kTempSuffixLength = 6;

} // namespace

std::u16string CreatePrivateTempFolder(std::u16string_view prefix)
{
    std::string pattern = temporaryRoot() + "/" + PathToNative(prefix) + std::string(kTempSuffixLength, 'X');
    if (!::mkdtemp(pattern.data())) {
        SetLastErrorFromErrno();
        return {};
    }
    const std::u16string folder = PathFromNative(pattern);
    // A umask such as 0277 leaves a new folder its owner cannot add to.
    PathMakePrivateToOwnerW(folder.c_str());
    return folder;
}

void RemoveStalePrivateTempFolders(std::u16string_view prefix, int64_t olderThanSeconds)
{
    DIR* listing = ::opendir(temporaryRoot().c_str());
    if (!listing)
        return;
    const int folder = ::dirfd(listing);
    const std::string start = PathToNative(prefix);
    const time_t now = ::time(nullptr);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != start.size() + kTempSuffixLength || name.compare(0, start.size(), start) != 0)
            continue;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && now - st.st_mtime > olderThanSeconds)
            stale.push_back(name);
    }
    for (const std::string& name : stale)
        detail::RemoveTreeAt(folder, name);
    ::closedir(listing);
}

std::string PrivateRuntimeFolder(std::string_view name)
{
    // Never a shared folder such as /tmp, where another user could take the
    // name first.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime == '/' && noOneElseWrites(runtime)
                                 ? std::string(runtime) + "/" + std::string(name)
                                 : cacheFolder(name);
    if (folder.empty() || !makeFolder(folder))
        return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !closedToOthers(st))
        return {};
    return folder;
}

PrivateFileRead ReadPrivateFile(const std::string& path, size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? PrivateFileRead::Missing : PrivateFileRead::Refused;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && closedToOthers(st) && size_t(st.st_size) <= maxBytes;
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, size_t(n));
        ok = bytes.size() <= maxBytes;
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok ? PrivateFileRead::Read : PrivateFileRead::Refused;
}

} // namespace win32
