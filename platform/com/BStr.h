// BSTR: the COM string. A length-prefixed, NUL-terminated UTF-16 buffer that
// the COM allocator owns; a null BSTR is the empty string.
#pragma once

#include "rtl/UString.h"
#include "win32/WinTypes.h"

namespace com {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using UINT = unsigned int;

// Null for a null source.
BSTR SysAllocString(const OLECHAR* text);
// length characters from text (uninitialised when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Accepts null.
void SysFreeString(BSTR text);
// Characters, not counting the terminator; 0 for null.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// A BSTR holding the wide string (embedded NULs included); the caller frees it.
BSTR SysAllocString(const rtl::WideString& text);
// The whole BSTR, embedded NULs included.
rtl::WideString WideStringFromBSTR(BSTR text);

} // namespace com
