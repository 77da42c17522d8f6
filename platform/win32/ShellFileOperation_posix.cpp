/*
 * Deletes each name in a list, either for good or by moving it to the trash. SHFileOperationW
 * converts a name to a native path and picks deletePath or moveToTrash; both return 0 or an errno,
 * which it turns into a Win32 code at the end. Folders are removed through open directory
 * descriptors rather than full paths, so a link swapped in below does not lead the removal
 * elsewhere.
 */
#include "win32/ShellFileOperation.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace win32 {

// The entries of the open folder go first, then the folder's own entry in
// parent.
int detail::RemoveTreeAt(int parent, const std::string& name)
{
    // O_NOFOLLOW makes the open fail if the name is a symbolic link by now.
    int dir = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return errno;
    DIR* listing = fdopendir(dir);
    if (!listing) {
        int e = errno;
        // On success the listing owns the descriptor and closedir closes it; only here must it be
        // closed by hand.
        close(dir);
        return e;
    }
    // The names are collected before anything is deleted, since removing entries during readdir
    // can affect what it returns.
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = readdir(listing)) {
        std::string child = e->d_name;
        if (child == "." || child == "..")
            continue;
        // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a non-folder, so the link is
        // unlinked and its target left alone.
        struct stat st {};
        if (fstatat(dir, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        entries.emplace_back(child, S_ISDIR(st.st_mode));
    }
    int result = 0;
    for (const auto& [child, isFolder] : entries) {
        result = isFolder ? RemoveTreeAt(dir, child) : (unlinkat(dir, child.c_str(), 0) == 0 ? 0 : errno);
        if (result != 0)
            break;
    }
    // Closed only now, because the loop's calls are relative to this descriptor.
    closedir(listing);
    // A folder is removed only when everything in it went; after a failure, what was already
    // deleted stays deleted.
    if (result == 0 && unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
        result = errno;
    return result;
}

namespace {

int deletePath(const std::string& path)
{
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder takes the unlink path below.
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0 ? 0 : errno;
    const size_t slash = path.find_last_of('/');
    // "/a/b" splits into "/a" and "b", "/b" into "/" and "b", and a bare "b" into "." and "b".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno;
    int result = detail::RemoveTreeAt(parent, name);
    close(parent);
    return result;
}

std::string home()
{
    const char* h = getenv("HOME");
    return h ? h : "/";
}

std::string trashFolder()
{
    const char* data = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the base directory specification asks.
    const std::string base = (data && *data == '/') ? std::string(data) : home() + "/.local/share";
    return base + "/Trash";
}

// Percent-encodes a path for the Path= line of a .trashinfo file.
std::string urlEncode(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 127 give a valid index into hex. A space becomes %20, and the
    // UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out.push_back(char(c));
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    // If the current folder cannot be determined, the path comes back still relative.
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

int mkdirs(const std::string& path)
{
    // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty
    // prefix before a leading slash, and one that exists already is fine.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST)
                return errno;
        }
    }
    return 0;
}

// Moves path into the trash: claims a free name by creating its .trashinfo
// exclusively, then renames the file or folder into files/.
int moveToTrash(const std::string& path)
{
    struct stat st {};
    // Checked first so that a missing name fails before any trash folder is created.
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    const std::string trash = trashFolder();
    if (int e = mkdirs(trash + "/files"); e != 0)
        return e;
    if (int e = mkdirs(trash + "/info"); e != 0)
        return e;

    // The record needs the full path, as a relative one would not tell where to restore the file.
    const std::string full = absolute(path);
    std::string base = full.substr(full.find_last_of('/') + 1);
    char date[32];
    time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record = "[Trash Info]\nPath=" + urlEncode(full) + "\nDeletionDate=" + date + "\n";

    // For "a.txt" the names tried are "a.txt", "a.txt.2", "a.txt.3" and so on up to "a.txt.9999".
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string info = trash + "/info/" + name + ".trashinfo";
        // O_EXCL makes the claim atomic: two processes trashing the same name cannot both get this
        // record.
        int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        bool written = write(fd, record.data(), record.size()) == ssize_t(record.size());
        close(fd);
        if (written && rename(full.c_str(), (trash + "/files/" + name).c_str()) == 0)
            return 0;
        // errno is saved before unlink can change it. A short write may leave no errno, so it is
        // reported as EIO. Removing the record frees the name and leaves no entry without its
        // file.
        int e = written ? errno : EIO;
        unlink(info.c_str());
        return e;
    }
    return EEXIST;
}

} // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* op)
{
    if (!op || !op->pFrom)
        return int(ERROR_INVALID_PARAMETER);
    op->fAnyOperationsAborted = FALSE;
    if (op->wFunc != FO_DELETE)
        return int(ERROR_NOT_SUPPORTED);
    // Steps over each name and its NUL; the list "a", NUL, "b", NUL, NUL gives "a" and "b". An
    // empty list succeeds without doing anything.
    for (const WCHAR* p = op->pFrom; *p; p += std::char_traits<char16_t>::length(p) + 1) {
        const std::string native = PathToNative(p);
        const int e = (op->fFlags & FOF_ALLOWUNDO) ? moveToTrash(native) : deletePath(native);
        if (e != 0) {
            // Names before the failing one remain deleted or in the trash.
            op->fAnyOperationsAborted = TRUE;
            const DWORD code = ErrorFromErrno(e, native);
            SetLastError(code);
            return int(code);
        }
    }
    return 0;
}

} // namespace win32
