// Writing a whole file so that a failure never leaves it truncated: the bytes
// go to a temporary file beside the target, which is then renamed over it.
#pragma once

#include "rtl/UString.h"
#include "win32/AtomicFile.h"

#include <string_view>

namespace rtl {

// Replaces fileName by bytes, keeping the permissions of an existing file.
// False with the last error set when it could not; the target is then as
// it was.
inline bool WriteFileAtomically(const UnicodeString& fileName, std::string_view bytes)
{
    return win32::WriteFileAtomically(fileName.c_str(), bytes);
}

// As WriteFileAtomically, but the bytes reach the disk only on a later
// FlushFileToDisk; readers see them at once.
inline bool ReplaceFileUnflushed(const UnicodeString& fileName, std::string_view bytes)
{
    return win32::ReplaceFileUnflushed(fileName.c_str(), bytes);
}

inline bool FlushFileToDisk(const UnicodeString& fileName)
{
    return win32::FlushFileToDisk(fileName.c_str());
}

} // namespace rtl
