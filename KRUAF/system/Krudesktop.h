// Desktops of the process's window station, and the desktop a thread is on.
#pragma once

#include "foundation/kruTypes.h"

#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <utility>

namespace Nkruaf {

// Appends the name of every desktop of the process's window station, in the
// system's order; the list is not cleared first. A null list does nothing.
void EnumerateCurrentDesktopNames(TKRUStringQ* names);

// The text the system gives for informationIndex (UOI_NAME, ...) of the
// desktop of threadId; "" when it gives none.
rtl::UnicodeString GetUserDesktopObjectName(win32::DWORD threadId, int informationIndex);

// The name of threadId's desktop; 0 is the calling thread.
rtl::UnicodeString GetThreadDesktopName(win32::DWORD threadId);

// The first entry equal to name (case counts), or the end and false.
std::pair<TKRUStringQ::iterator, bool> DesktopNameExists(TKRUStringQ& names, const rtl::UnicodeString& name);

} // namespace Nkruaf
