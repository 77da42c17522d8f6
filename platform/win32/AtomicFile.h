// Writing a whole file so that a failure never leaves it truncated: the bytes
// go to a temporary file beside the target, which is then renamed over it.
#pragma once

#include "win32/WinTypes.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// Replaces the file by bytes. A regular file of the caller's (a link's
// target too) keeps its permission bits, never the set-user-ID, set-group-ID
// or sticky bit; any other file (another user's, a device a link names) is
// replaced as a new one is, by 0666 filtered by the umask. With ownerOnly the
// file may be read and written by its owner alone, whatever it had. An existing file the
// caller may not write is refused with ERROR_ACCESS_DENIED, as Windows
// refuses it; a read-only one (no write bit) to root too. A name longer than
// a folder entry may be (255 bytes) gives ERROR_FILENAME_EXCED_RANGE. A
// FIFO, device or socket at the name is never replaced: ERROR_BAD_FILE_TYPE
// (nor is a folder; a symbolic link is replaced by the file). FALSE
// with the last error set when it could not; the target is then as it was.
//
// The temporary is the hidden ".<name>.~" plus six characters beside the
// target (of a name too long for that, its first 246 bytes), readable by its
// owner alone until, just before it takes the target's place, it gets the
// file's mode; if, in a folder others may write to, its name was given to
// another file meanwhile, that file is not moved: ERROR_FILE_NOT_FOUND.
// Writing a target removes the user's temporaries of it that are more than
// a minute old and no writer holds, left by writers that were killed.
BOOL WriteFileAtomically(LPCWSTR fileName, std::string_view bytes, bool ownerOnly = false);

// As WriteFileAtomically, without waiting for the disk: readers see the new
// bytes at once, as after a write Windows has not flushed yet. A crash of the
// system before FlushFileToDisk leaves the old bytes or the new ones: the
// temporary is renamed over the file, which ext4 and btrfs write out with the
// rename, and a file that did not exist is flushed before it appears.
BOOL ReplaceFileUnflushed(LPCWSTR fileName, std::string_view bytes);
// Waits until the file's bytes and its name in its folder are on the disk.
BOOL FlushFileToDisk(LPCWSTR fileName);

// For a file too large to be written from memory: it is written through the
// handle of a temporary, which then takes its place. The temporary is a new,
// empty file in `folder` named `prefix` plus six letters or digits, which
// may be read and written by its owner alone; its name goes to `temporary`
// and the handle, open for writing, is returned. Work on it through the
// handle only: in a folder others may write to, the name may come to name
// something else. While the handle is open the file is locked,
// so that no sweep takes it from a writer that waits. The user's unlocked
// temporaries under that prefix in the folder that are more than a minute
// old, left by writers that were killed, are removed first.
// INVALID_HANDLE_VALUE with the last error set when none could be made.
HANDLE CreateTemporaryFileW(LPCWSTR folder, LPCWSTR prefix, std::u16string& temporary);
// Puts the finished temporary, open as `file`, in fileName's place: through
// the handle it gets the mode a file replacing fileName gets (as
// WriteFileAtomically gives it) and reaches the disk, then it moves over
// fileName as MoveFileExW does with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH. A `temporary` that no longer names the handle's
// file is never moved: ERROR_FILE_NOT_FOUND. FALSE with the last error set
// when it could not. The handle stays open either way.
BOOL ReplaceFileWithTemporaryW(LPCWSTR fileName, LPCWSTR temporary, HANDLE file);

namespace detail {

// For the layer's other writers that rename a finished file over its target:
// removes the stale temporaries of the native path `target`, then creates a
// fresh one beside it, named as above, open for writing and readable by its
// owner alone unless `ownerOnly` is false (then 0666 filtered by the umask).
// The descriptor, locked against sweeps until it is closed, or -1 with errno
// set.
int CreateTemporaryBeside(const std::string& target, bool ownerOnly, std::string& temporary);

// The writer behind WriteFileAtomically (flush) and ReplaceFileUnflushed, for
// the layer's own files at a native path. The file gets `mode`; without one
// it is given as above. ERROR_SUCCESS, or why not.
DWORD ReplaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode, bool flush);
// FlushFileToDisk for a native path.
DWORD FlushFile(const std::string& path);
// Removes what killed writers left in `folder` under `prefix` followed by six
// letters or digits, as the writers above remove theirs: the user's own
// regular files, more than a minute old and not locked, never through a link.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix);

// Runs `hook` with the temporary's native name in every writer, between the
// look that the name is still the file written and the move over the
// target: tests put another user's swap there. An empty one takes it away.
void SetBeforeRenameHookForTesting(std::function<void(const std::string& temporary)> hook);
// The hook, for the layer's writers.
void RunBeforeRenameHook(const std::string& temporary);

} // namespace detail

} // namespace win32
