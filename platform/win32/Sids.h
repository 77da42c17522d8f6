// SIDs as text ("S-1-5-32-544") and back, as the Windows security functions
// write and read them.
#pragma once

#include "win32/Security.h"
#include "win32/WinTypes.h"

namespace win32 {

// *text: a LocalAlloc block the caller frees with LocalFree. The authority is
// decimal below 2^32, else "0x" and twelve hex digits.
BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text);
// Takes "S-1-<authority>-<sub>..." (at most 15 sub-authorities, each decimal
// or 0x-hex and below 2^32) and the SDDL names of the well-known SIDs (WD,
// BA, BU, SY, AU, NS, LS). Anything else gives ERROR_INVALID_SID. *sid: a
// LocalAlloc block for LocalFree.
BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid);

} // namespace win32
