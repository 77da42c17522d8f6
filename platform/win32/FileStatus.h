// What the attribute and search functions report about one directory entry,
// synthesised from the entry's POSIX status.
#pragma once

#include "win32/FileObject.h"
#include "win32/Time.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <string_view>

namespace win32 {

struct FileStatus {
    DWORD attributes;
    FILETIME creationTime;
    FILETIME lastAccessTime;
    FILETIME lastWriteTime;
    uint64_t size;
    FileKey key; // of the entry itself (the link, for a symbolic link)
};

// The status of `path`, relative to the folder descriptor dirFd (AT_FDCWD for
// the current folder). A symbolic link reports REPARSE_POINT with its
// target's other attributes, size and times (its own when it dangles).
// HIDDEN comes from `name`, the entry's last component. Sets errno on failure.
bool QueryFileStatus(int dirFd, const char* path, std::string_view name, FileStatus& status);

// The last component of a native path, ignoring trailing '/'.
std::string_view LastComponent(std::string_view path);

} // namespace win32
