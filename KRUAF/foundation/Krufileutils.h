// Whether a file exists and how large it is.
#pragma once

#include "rtl/UString.h"

#include <cstdint>

namespace Nkruaf {

// False for a folder, a missing file or an unreachable path; never raises.
bool FileExists(const rtl::UnicodeString& path);
// Opens the file for reading (read and write shared) and asks its size.
// EKRUWin32Exception "Unable to determine file size" when it cannot be
// opened or sized (code 6 for a file that could not be opened).
std::int64_t FileSize(const rtl::UnicodeString& path);

} // namespace Nkruaf
