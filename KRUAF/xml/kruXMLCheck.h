// The COM result check of the MSXML wrappers: a failed call brings up a
// task-modal question. Yes raises EKRUException with the box's text, No
// lets the caller go on with the zero value, Cancel stops in the debugger
// when there is one and otherwise acts as Yes. With no one to answer (no
// modal service installed) the box's default, Yes, holds.
#pragma once

#include "win32/WinTypes.h"

namespace Nkruaf {

// True when result succeeded. Otherwise asks as above and returns false
// when the answer was No. call is the text of the failed call.
bool CheckComResult(win32::HRESULT result, const char16_t* call, const char* file, int line);

} // namespace Nkruaf

// Checks the HRESULT of call, naming the call and where it was made.
#define KRU_CHECK_HR(call) ::Nkruaf::CheckComResult((call), u"" #call, __FILE__, __LINE__)
