/*
 * Matches names against wildcard lists, swaps leading folders for variable names and tests or
 * tightens access rights. The file tests convert the path to native form and call stat, so a
 * symbolic link is judged by its target. PathMakePrivateToOwnerW is the one call that changes
 * anything on disk. A null path gives FALSE throughout.
 */
#include "win32/ShellPath.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/Environment.h"
#include "win32/FindFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace win32 {

BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec)
{
    if (!file || !spec)
        return FALSE;
    std::u16string_view specs = spec;
    while (!specs.empty()) {
        const size_t end = specs.find(u';');
        std::u16string_view one = specs.substr(0, end);
        while (!one.empty() && one.front() == u' ')
            one.remove_prefix(1);
        // Empty pieces, as in "*.mp3;;*.wav", are passed over and so match nothing.
        if (!one.empty() && MatchesWildcard(file, one))
            return TRUE;
        if (end == std::u16string_view::npos)
            break;
        specs.remove_prefix(end + 1);
    }
    return FALSE;
}

BOOL PathUnExpandEnvStringsW(LPCWSTR path, WCHAR* buffer, UINT size)
{
    if (!path || !buffer)
        return FALSE;
    static const char16_t* const names[] = {u"HOME", u"USERPROFILE", u"APPDATA", u"LOCALAPPDATA",
                                            u"ALLUSERSPROFILE", u"XDG_CONFIG_HOME", u"XDG_DATA_HOME",
                                            u"ProgramFiles", u"SystemRoot", u"TMPDIR"};
    const std::u16string_view p = path;
    std::u16string best;
    size_t bestLength = 0;
    for (const char16_t* name : names) {
        WCHAR value[1024];
        DWORD n = GetEnvironmentVariableW(name, value, 1024);
        if (n == 0 || n >= 1024 || value[0] != u'/')
            continue;
        const std::u16string_view raw(value, n);
        std::u16string_view folder = raw;
        while (folder.size() > 1 && folder.back() == u'/')
            folder.remove_suffix(1);
        // The folder must end at a component boundary of the path.
        const bool leads = p.substr(0, folder.size()) == folder
            && (p.size() == folder.size() || p[folder.size()] == u'/' || folder == u"/");
        // The strict comparison gives ties to the earlier name, and "/" is left out since it leads
        // every absolute path. With HOME /home/u and XDG_CONFIG_HOME /home/u/.config,
        // "/home/u/.config/app" becomes "%XDG_CONFIG_HOME%/app".
        if (leads && folder.size() > bestLength && folder != u"/") {
            bestLength = folder.size();
            // A value written with a trailing '/' brings that '/' back on expansion.
            const size_t used = p.substr(0, raw.size()) == raw ? raw.size() : folder.size();
            best = u"%" + std::u16string(name) + u"%" + std::u16string(p.substr(used));
        }
    }
    // The buffer is written only past this point, so FALSE leaves it as it was.
    if (best.empty() || best.size() + 1 > size)
        return FALSE;
    std::copy(best.begin(), best.end(), buffer);
    buffer[best.size()] = 0;
    return TRUE;
}

BOOL PathIsDirectoryW(LPCWSTR path)
{
    if (!path)
        return FALSE;
    const std::string native = PathToNative(path);
    struct stat st;
    // On a folder the execute bit is the right to enter it.
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

BOOL PathIsPrivateToOwnerW(LPCWSTR path)
{
    if (!path)
        return FALSE;
    const std::string native = PathToNative(path);
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && (st.st_uid == 0 || st.st_uid == ::geteuid())
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

BOOL PathMakePrivateToOwnerW(LPCWSTR path)
{
    if (!path)
        return FALSE;
    const std::string native = PathToNative(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return FALSE;
    // The mask 07777 keeps the set-id and sticky bits beside the permissions. A 0775 folder
    // becomes 0755 and a 0664 file 0644.
    mode_t mode = st.st_mode & 07777 & ~(S_IWGRP | S_IWOTH);
    // A umask such as 0277 would leave a new folder that not even its owner
    // can add to.
    if (S_ISDIR(st.st_mode))
        mode |= S_IRWXU;
    // A mode that is already right counts as success without a chmod.
    return mode == (st.st_mode & 07777) || ::chmod(native.c_str(), mode) == 0;
}

BOOL PathIsExecutableFileW(LPCWSTR path)
{
    if (!path)
        return FALSE;
    const std::string native = PathToNative(path);
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

BOOL PathIsWritableFolderW(LPCWSTR path)
{
    if (!path)
        return FALSE;
    const std::string native = PathToNative(path);
    struct stat st;
    // Both rights are needed: write to change the folder's entries, execute to reach them. The
    // last error is set at once, before another call can overwrite errno.
    if (::stat(native.c_str(), &st) != 0 || ::access(native.c_str(), W_OK | X_OK) != 0) {
        SetLastErrorFromErrno(native);
        return FALSE;
    }
    // A writable program file passes the access test too, and errno then holds no reason, so the
    // type is tested separately and given its own error.
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    return TRUE;
}

} // namespace win32
