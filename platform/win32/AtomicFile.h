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

// Replaces the file by bytes. A regular file of the caller's at the name
// itself keeps its permission bits, never the set-user-ID, set-group-ID or
// sticky bit; anything else (a link, whatever it points at; another user's
// file) is replaced as a new file is, by 0666 filtered by the umask. With
// ownerOnly the file may be read and written by its owner alone, whatever
// it had. An existing file the caller may not write is refused with ERROR_ACCESS_DENIED, as Windows
// refuses it; a read-only one (no write bit) to root too. A name longer than
// a folder entry may be (255 bytes) gives ERROR_FILENAME_EXCED_RANGE. A
// FIFO, device or socket at the name is never replaced: ERROR_BAD_FILE_TYPE
// (nor is a folder; a symbolic link is replaced by the file). FALSE
// with the last error set when it could not; the target is then as it was.
//
// The temporary is the hidden ".<name>.~" plus six characters beside the
// target (of a name too long for that, its first 246 bytes), readable by its
// owner alone until, just before it takes the target's place, it gets the
// file's mode. It is written, given its mode and flushed through the
// descriptor of its creation, locked until it has taken the target's place.
//
// In a folder others may write to, another user may give the temporary's
// name to another file at any moment. The writer looks before the move that
// the name is still its file, then exchanges the two names in one step
// (renameat2 RENAME_EXCHANGE; RENAME_NOREPLACE where there is no target)
// and looks again: if what it moved was not its file, or what it took from
// the target's place was not the target it looked at, the names are
// exchanged back (moved back where the name was free). So another user's
// file never stays in the target's place and the old target is never lost;
// another user's file may stand at the target's name only between the two
// exchanges. The writer then fails with ERROR_FILE_NOT_FOUND. Where
// the file system has neither kind of rename (EINVAL), a plain rename
// follows the first look, and a swap in the moment between them is only
// found by the look after it, the old target then lost.
// Writing a target removes the user's temporaries of it that are more than
// a minute old and no writer holds, left by writers that were killed.
BOOL WriteFileAtomically(LPCWSTR fileName, std::string_view bytes, bool ownerOnly = false);

// As WriteFileAtomically, without waiting for the disk: readers see the new
// bytes at once, as after a write Windows has not flushed yet. A crash of the
// system before FlushFileToDisk leaves the old bytes or the new ones: the
// temporary's writing out is started before it takes the file's place, as
// ext4 and btrfs start it at a rename over a file, so that they write it
// out with the move, and a file that did not exist is flushed before it
// appears.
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
// MOVEFILE_WRITE_THROUGH (a read-only target, or one held open without
// sharing delete, is refused), by the exchange WriteFileAtomically makes.
// A `temporary` that no longer names the handle's file is never moved:
// ERROR_FILE_NOT_FOUND. FALSE with the last error set when it could not.
// The handle stays open either way.
BOOL ReplaceFileWithTemporaryW(LPCWSTR fileName, LPCWSTR temporary, HANDLE file);

namespace detail {

// For the layer's other writers that put a finished file in its target's
// place: removes the stale temporaries of the native path `target`, then
// creates a fresh one beside it, named as above, open for writing and
// readable by its owner alone. The descriptor, locked against sweeps until
// it is closed, or -1 with errno set. Give it every byte and attribute
// through the descriptor, then PutTemporaryInPlace, then close it.
int CreateTemporaryBeside(const std::string& target, std::string& temporary);
// What a new file of the user gets: 0666 filtered by the umask.
mode_t NewFileMode();
// The mode a file written in place of the native path gets, as above: from
// a regular file of the user's at the name itself, never through a link.
mode_t ModeReplacing(const std::string& path);
// Moves the temporary written through `fd` over `target`, or to it when
// free, as described above: never another user's file swapped in at the
// temporary's name. `replace` false refuses an existing target
// (ERROR_FILE_EXISTS), as does a folder there (ERROR_ACCESS_DENIED).
// ERROR_SUCCESS, or why not; the caller syncs the folder if it must.
DWORD PutTemporaryInPlace(int fd, const std::string& temporary, const std::string& target, bool replace);
// Removes the temporary if its name still is the file open as `fd`.
void RemoveTemporary(int fd, const std::string& temporary);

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
