// Language ids (LANGID, the low word of a Windows locale id) and their names.
#pragma once

#include "win32/WinTypes.h"

#include <string_view>

namespace win32 {

using LANGID = WORD;

// The English display name of a language id ("English (United States)"),
// copied with a NUL into `buffer` (truncated to `size` characters). 0 gives
// "Language Neutral". Returns the characters copied without the NUL; 0 for
// an id no locale answers to.
DWORD VerLanguageNameW(DWORD language, LPWSTR buffer, DWORD size);

// The user's language from the locale environment (LC_ALL, LC_MESSAGES,
// LANG); C, POSIX or an unknown locale give U.S. English, 0x0409.
LANGID GetUserDefaultLangID();
// The language id of a POSIX locale name such as "de_CH.UTF-8@euro".
LANGID LangIdFromLocaleName(std::string_view locale);

} // namespace win32
