// The shell's STRRET, a display name handed back in one of three forms,
// and StrRetToBufW, which turns it into text.
#pragma once

#include "win32/ShellFolders.h"
#include "win32/WinTypes.h"

namespace win32 {

constexpr UINT STRRET_WSTR = 0;   // pOleStr: a task-memory block, freed by the reader
constexpr UINT STRRET_OFFSET = 1; // uOffset: ANSI text at that byte of the item list
constexpr UINT STRRET_CSTR = 2;   // cStr: ANSI text in place

struct STRRET {
    UINT uType;
    union {
        LPWSTR pOleStr;
        UINT uOffset;
        char cStr[MAX_PATH];
    };
};

// The text into buffer (size characters with the NUL), cut to fit; ANSI
// forms are read in the ANSI code page. A STRRET_WSTR's block is freed and
// its pointer cleared. An offset must lie inside the item list (walked to
// its closing empty item), and ANSI text ends at the list's end at the
// latest. E_INVALIDARG for a missing argument, an unknown form, a
// STRRET_WSTR without text or an offset without a list or outside it;
// buffer then holds "" when it has room for it.
HRESULT StrRetToBufW(STRRET* str, LPCITEMIDLIST list, LPWSTR buffer, UINT size);

} // namespace win32
