// The per-user folder for what lives as long as the user's session: files
// and sockets through which the user's processes find each other. It is
// closed to everyone else, so what it holds can be trusted as the user's.
#pragma once

#include "win32/WinTypes.h"

#include <string>
#include <string_view>

namespace win32 {

// "$XDG_RUNTIME_DIR/<name>" when XDG_RUNTIME_DIR is an absolute path to a
// folder of this user that no one else may write to; else
// "<cache>/<name>-<host name>" in the user's cache folder ($XDG_CACHE_HOME,
// else ~/.cache, made with mode 0700 when missing, and then also one no one
// else may write to), never in a shared folder such as /tmp, where another
// user could take the name first. Made with mode 0700 when missing, whatever
// the umask. Empty when it is not a folder of this user closed to everyone
// else (no link, no group or other permission bits): then nothing may be
// kept there.
std::string PrivateRuntimeFolder(std::string_view name);

// A new folder "<TMPDIR or /tmp>/<prefix>XXXXXX" (mkdtemp): mode 0700
// whatever the umask and a name no one else could take first, for files
// handed to another program of the user. Empty, with the last error set,
// when it cannot be made.
std::u16string CreatePrivateTempFolder(std::u16string_view prefix);

// Removes what processes that were killed left of CreatePrivateTempFolder:
// the folders "<TMPDIR or /tmp>/<prefix>XXXXXX" of this user last changed
// more than olderThanSeconds ago, with what they hold. A link of such a
// name stays, and a link inside goes as a link: nothing is followed.
void RemoveStalePrivateTempFolders(std::u16string_view prefix, int64_t olderThanSeconds);

enum class PrivateFileRead { Read, Missing, Refused };

// Reads a file of that folder whole into bytes. Refused when it is not a
// regular file of this user closed to everyone else, is a link, or is
// larger than maxBytes.
PrivateFileRead ReadPrivateFile(const std::string& path, size_t maxBytes, std::string& bytes);

} // namespace win32
