// Writing a whole file so that a failure never leaves it truncated: the bytes
// go to a temporary file beside the target, which is then renamed over it.
#pragma once

#include "win32/WinTypes.h"

#include <string_view>

namespace win32 {

// Replaces the file by bytes. An existing file keeps its permissions and a
// new one may be read by everyone; with ownerOnly the file may be read and
// written by its owner alone, whatever it had. FALSE with the last error set
// when it could not; the target is then as it was.
BOOL WriteFileAtomically(LPCWSTR fileName, std::string_view bytes, bool ownerOnly = false);

} // namespace win32
