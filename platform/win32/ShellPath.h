// Path helpers of the shell's light-weight utility library.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

// TRUE when file matches one of the ';'-separated wildcard specs (blanks
// before a spec ignored), by the folder-listing rules of MatchesWildcard:
// without regard to case, '*' any run of characters, '?' one.
BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec);

// Replaces the longest leading folder of path that is the value of one of
// HOME, USERPROFILE, APPDATA, LOCALAPPDATA, ALLUSERSPROFILE,
// XDG_CONFIG_HOME, XDG_DATA_HOME, ProgramFiles, SystemRoot and TMPDIR by
// "%NAME%", so ExpandEnvironmentStringsW gives the path back. FALSE when no
// such folder leads the path or the result does not fit in size characters.
BOOL PathUnExpandEnvStringsW(LPCWSTR path, WCHAR* buffer, UINT size);

// TRUE when path names a folder (a link to one counts) that this process
// may enter, as one denied by its access rights is not.
BOOL PathIsDirectoryW(LPCWSTR path);

// TRUE when path exists, belongs to root or to this process's user, and
// neither its group nor others may write it: a file other users could
// change must not steer what this user's programs do.
BOOL PathIsPrivateToOwnerW(LPCWSTR path);
// Takes the write right of group and others from a file or folder this
// user owns, and gives such a folder all its owner's rights, which a umask
// may have left out; FALSE when it cannot.
BOOL PathMakePrivateToOwnerW(LPCWSTR path);
// TRUE when path names a file this user may run.
BOOL PathIsExecutableFileW(LPCWSTR path);
// TRUE when path names a folder in which this user may create files; else
// FALSE with the reason as the last error.
BOOL PathIsWritableFolderW(LPCWSTR path);

} // namespace win32
