// Writing a whole file so that a failure never leaves it truncated: the bytes
// go to a temporary file beside the target, which is then renamed over it.
#pragma once

#include "win32/WinTypes.h"

#include <string>
#include <string_view>

namespace win32 {

// Replaces the file by bytes. An existing file keeps its permissions and a
// new one gets 0666 filtered by the umask; with ownerOnly the file may be read
// and written by its owner alone, whatever it had. An existing file the
// caller may not write (read-only) is refused with ERROR_ACCESS_DENIED, as
// Windows refuses it. FALSE with the last error set when it could not; the
// target is then as it was.
//
// The temporary is the hidden ".<name>.~" plus six characters beside the
// target. Writing a target removes the user's temporaries of it that are more
// than a minute old, left by writers that were killed.
BOOL WriteFileAtomically(LPCWSTR fileName, std::string_view bytes, bool ownerOnly = false);

// As WriteFileAtomically, without waiting for the disk: readers see the new
// bytes at once, as after a write Windows has not flushed yet. Until
// FlushFileToDisk, a crash of the system may leave the file as it was or
// without its bytes.
BOOL ReplaceFileUnflushed(LPCWSTR fileName, std::string_view bytes);
// Waits until the file's bytes and its name in its folder are on the disk.
BOOL FlushFileToDisk(LPCWSTR fileName);

namespace detail {

// For the layer's other writers that rename a finished file over its target:
// removes the stale temporaries of the native path `target`, then creates a
// fresh one beside it, named as above, open for writing and readable by its
// owner alone unless `ownerOnly` is false (then 0666 filtered by the umask).
// The descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, bool ownerOnly, std::string& temporary);

} // namespace detail

} // namespace win32
